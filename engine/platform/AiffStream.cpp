#include "engine/platform/AiffStream.h"

namespace Lectomat::Platform
{
namespace
{
    constexpr juce::uint32 typeOf (const char (&name)[5])
    {
        return (juce::uint32) (juce::uint8) name[0] << 24 | (juce::uint32) (juce::uint8) name[1] << 16
               | (juce::uint32) (juce::uint8) name[2] << 8 | (juce::uint32) (juce::uint8) name[3];
    }

    juce::uint32 readType (juce::InputStream& in) { return (juce::uint32) in.readIntBigEndian(); }

    /** The chunks JUCE's reader reads; at any other it may end its walk. */
    bool isKnown (juce::uint32 type)
    {
        for (const auto known :
             {typeOf ("FVER"), typeOf ("COMM"), typeOf ("SSND"), typeOf ("INST"), typeOf ("basc"), typeOf ("cate")})
            if (type == known)
                return true;

        return false;
    }

    // What JUCE reads instead of the type of a hidden chunk: a type it does not know.
    constexpr char replacement[4] {'s', 'k', 'i', 'p'};

    // The COMM chunk's sample size follows its channel count (2 bytes) and frame count (4),
    // its sample rate (an 80-bit float) the sample size.
    constexpr int sampleSizeOffset = 8 + 6;
    constexpr int sampleRateOffset = 8 + 8;

    /** JUCE's reader stops walking at a format version it does not know. */
    bool knownVersion (juce::InputStream& in, juce::int64 chunk)
    {
        const auto version = in.setPosition (chunk + 8) ? (juce::uint32) in.readIntBigEndian() : 0u;
        return version == 0 || version == 0xa2805140;
    }

    /** JUCE's reader stops walking at a sample rate of 2^29 Hz or more, or below 2 Hz. */
    bool rateJuceTakes (juce::InputStream& in, juce::int64 chunk)
    {
        juce::uint8 rate[2] {};

        if (! in.setPosition (chunk + sampleRateOffset) || in.read (rate, 2) != 2)
            return false;

        return (rate[0] & 0x80) == 0 && rate[0] > 0x3f && rate[0] <= 0x40 && ! (rate[0] == 0x40 && rate[1] > 0x1c);
    }
} // namespace

AiffStream::AiffStream (const juce::File& file)
    : HeaderPatchStream (file)
{
    if (openedOk())
        findChunks();
}

void AiffStream::findChunks()
{
    juce::BufferedInputStream in (new juce::FileInputStream (getFile()), 1 << 16, true);
    const auto size = in.getTotalLength();

    if (readType (in) != typeOf ("FORM"))
        return;

    // JUCE reads the form's length as a signed number, as here.
    const juce::int64 end = 8 + (juce::int64) in.readIntBigEndian();
    const auto form = readType (in);

    if (form != typeOf ("AIFF") && form != typeOf ("AIFC"))
        return;

    juce::int64 position = 12;
    bool version = false, common = false, sound = false;

    while (position < end && position + 8 <= size && in.setPosition (position))
    {
        const auto type = readType (in);
        const auto length = (juce::uint32) in.readIntBigEndian();

        if (type == typeOf ("COMT") || type == typeOf ("MARK") || ! isKnown (type))
        {
            // JUCE's reader ends its walk at an unknown chunk once it has all it needs.
            if (version && common && sound)
                return;

            if (type == typeOf ("COMT") || type == typeOf ("MARK"))
            {
                hidden.push_back (position);
                patch (position, replacement, 4);
            }
        }
        else if (type == typeOf ("FVER"))
        {
            if (! knownVersion (in, position))
                return;

            version = true;
        }
        else if (type == typeOf ("SSND"))
        {
            // JUCE's reader takes its audio from here, past the chunk's offset and block size.
            soundData = in.setPosition (position + 8) ? position + 16 + in.readIntBigEndian() : -1;
            sound = true;
        }
        else if (type == typeOf ("COMM"))
        {
            if (! rateJuceTakes (in, position))
                return;

            common = true;
            widenSampleSize (in, position);
        }

        // The next chunk starts at an even position, as JUCE's reader takes it.
        const auto chunkEnd = position + 8 + (juce::int64) length;
        position = chunkEnd + (chunkEnd & 1);
    }
}

void AiffStream::widenSampleSize (juce::InputStream& in, juce::int64 chunk)
{
    if (! in.setPosition (chunk + sampleSizeOffset))
        return;

    const auto bits = (int) (juce::uint16) in.readShortBigEndian();
    const auto container = (bits + 7) / 8 * 8;

    if (bits > 0 && container <= 32 && container != bits)
    {
        const char widened[2] {0, (char) container};
        patch (chunk + sampleSizeOffset, widened, 2);
    }
}
} // namespace Lectomat::Platform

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

    // What JUCE reads instead of the type of a hidden chunk: a type it does not know.
    constexpr char replacement[4] {'s', 'k', 'i', 'p'};

    // The COMM chunk's sample size follows its channel count (2 bytes) and frame count (4).
    constexpr int sampleSizeOffset = 8 + 6;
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

    while (position < end && position + 8 <= size && in.setPosition (position))
    {
        const auto type = readType (in);
        const auto length = (juce::uint32) in.readIntBigEndian();

        if (type == typeOf ("COMT") || type == typeOf ("MARK"))
        {
            hidden.push_back (position);
            patch (position, replacement, 4);
        }
        else if (type == typeOf ("COMM") && in.setPosition (position + sampleSizeOffset))
        {
            const auto bits = (int) (juce::uint16) in.readShortBigEndian();
            const auto container = (bits + 7) / 8 * 8;

            if (bits > 0 && container <= 32 && container != bits)
            {
                const char widened[2] {0, (char) container};
                patch (position + sampleSizeOffset, widened, 2);
            }
        }

        // The next chunk starts at an even position, as JUCE's reader takes it.
        const auto chunkEnd = position + 8 + (juce::int64) length;
        position = chunkEnd + (chunkEnd & 1);
    }
}
} // namespace Lectomat::Platform

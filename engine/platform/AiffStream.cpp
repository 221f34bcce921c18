#include "engine/platform/AiffStream.h"

#include <algorithm>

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
} // namespace

AiffStream::AiffStream (const juce::File& file)
    : source (file)
{
    if (source.openedOk())
        findHiddenChunks();
}

void AiffStream::findHiddenChunks()
{
    juce::BufferedInputStream in (new juce::FileInputStream (source.getFile()), 1 << 16, true);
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
            hidden.push_back (position);

        // The next chunk starts at an even position, as JUCE's reader takes it.
        const auto chunkEnd = position + 8 + (juce::int64) length;
        position = chunkEnd + (chunkEnd & 1);
    }
}

int AiffStream::read (void* destBuffer, int maxBytesToRead)
{
    const auto start = source.getPosition();
    const auto got = source.read (destBuffer, maxBytesToRead);

    // JUCE reads a chunk's type as one 4-byte read at its start.
    if (got == 4 && std::binary_search (hidden.begin(), hidden.end(), start))
        std::copy (std::begin (replacement), std::end (replacement), static_cast<char*> (destBuffer));

    return got;
}
} // namespace Lectomat::Platform

/*
 * Patches the sample width in a WAV header while the stream is being constructed, before a reader
 * can use it. The constructor walks the chunk list through a separate buffered stream, which
 * leaves this stream's own position alone, and hands each format chunk it meets to the step that
 * compares the sample width with its container.
 */
#include "engine/platform/WavStream.h"

namespace Lectomat::Platform
{
namespace
{
    bool isType (const char* id, const char (&name)[5]) { return std::memcmp (id, name, 4) == 0; }

    constexpr int pcmFormat = 1;
    constexpr int extensibleFormat = 0xfffe;
} // namespace

WavStream::WavStream (const juce::File& file)
    : HeaderPatchStream (file)
{
    if (openedOk())
        findFormatChunks();
}

void WavStream::findFormatChunks()
{
    juce::BufferedInputStream in (new juce::FileInputStream (getFile()), 1 << 16, true);
    const auto size = in.getTotalLength();
    char id[4] {};

    if (in.read (id, 4) != 4 || ! (isType (id, "RIFF") || isType (id, "RF64")))
        return;

    const bool rf64 = isType (id, "RF64");
    const juce::int64 end = rf64 ? size : 8 + (juce::int64) (juce::uint32) in.readInt();

    if (in.read (id, 4) != 4 || ! isType (id, "WAVE"))
        return;

    juce::int64 position = 12;

    while (position < end && position + 8 <= size && in.setPosition (position) && in.read (id, 4) == 4)
    {
        // Taken before widenSamples moves the stream; the next chunk is found from position, not
        // from where the stream stands.
        const auto length = (juce::int64) (juce::uint32) in.readInt();

        if (isType (id, "fmt "))
            widenSamples (in, position);

        // An RF64 data chunk's size lives in the ds64 chunk; the format comes before it.
        if (rf64 && isType (id, "data"))
            return;

        position += 8 + length + (length & 1);
    }
}

void WavStream::widenSamples (juce::InputStream& in, juce::int64 chunk)
{
    if (! in.setPosition (chunk + 8))
        return;

    const auto format = (int) (juce::uint16) in.readShort();
    const auto channels = (int) (juce::uint16) in.readShort();
    in.skipNextBytes (8); // rate and bytes per second
    const auto blockAlign = (int) (juce::uint16) in.readShort();
    const auto bits = (int) (juce::uint16) in.readShort();

    // The zero-channel test must come before the remainder, which would otherwise divide by zero.
    if ((format != pcmFormat && format != extensibleFormat) || channels == 0 || bits % 8 == 0
        || blockAlign % channels != 0)
        return;

    // With 12 bits, 2 channels and a block align of 4, this is 4 / 2 * 8 = 16, so 12 is patched to
    // 16.
    const auto container = blockAlign / channels * 8;

    if (bits < container && container <= 32)
    {
        const char widened[2] {(char) container, 0};
        // The width sits 14 bytes into the chunk's body, low byte first; at most 32, it fits the
        // low byte.
        patch (chunk + 8 + 14, widened, 2);
    }
}
} // namespace Lectomat::Platform

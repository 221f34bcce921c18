/*
 * Walks the chunk list from byte 12 to the first data chunk and counts whole frames from the
 * file's real length, not from the size that chunk claims.
 */
#include "engine/platform/WavLength.h"

namespace Lectomat::Platform
{
juce::int64 wavFramesPresent (const juce::File& file, int bytesPerFrame)
{
    juce::FileInputStream in (file);

    if (bytesPerFrame <= 0 || ! in.openedOk())
        return -1;

    const auto fileSize = in.getTotalLength();
    char header[12] = {};

    if (in.read (header, 12) != 12 || std::memcmp (header + 8, "WAVE", 4) != 0)
        return -1;

    juce::int64 position = 12;

    while (position + 8 <= fileSize)
    {
        char id[4] = {};

        if (! in.setPosition (position) || in.read (id, 4) != 4)
            return -1;

        // Read as unsigned, so a size of 2 GB or more cannot turn negative and send the walk
        // backwards.
        const auto size = (juce::int64) (juce::uint32) in.readInt();

        if (std::memcmp (id, "data", 4) == 0)
            return (fileSize - (position + 8)) / bytesPerFrame;

        // Odd sizes carry a pad byte: 5 moves on by 14.
        position += 8 + size + (size & 1);
    }

    return -1;
}
} // namespace Lectomat::Platform

/*
 * Reads copy buffered file bytes to the caller, then lay the patches over that copy, later ones
 * winning where they overlap.
 */
#include "engine/platform/HeaderPatchStream.h"

#include <algorithm>

namespace Lectomat::Platform
{
HeaderPatchStream::HeaderPatchStream (const juce::File& file)
    : fileStream (file)
{
}

void HeaderPatchStream::patch (juce::int64 position, const void* bytes, int size)
{
    Patch p {position, juce::jlimit (0, 4, size), {}};
    std::copy_n (static_cast<const char*> (bytes), p.size, p.bytes);
    patches.push_back (p);
}

int HeaderPatchStream::read (void* destBuffer, int maxBytesToRead)
{
    // Taken before the read, which moves it.
    const auto start = source.getPosition();
    const auto got = source.read (destBuffer, maxBytesToRead);
    auto* dest = static_cast<char*> (destBuffer);

    // Reaching the opening size is no shrinkage: 64 bytes asked at 990 of 1,000 expect 10.
    if (got < juce::jlimit ((juce::int64) 0, (juce::int64) maxBytesToRead, sizeAtOpen - start))
        shrunk = true;

    // A read from 42 takes only the last two bytes of a four-byte patch at 40.
    for (const auto& p : patches)
        for (int i = 0; i < p.size; ++i)
            if (const auto at = p.position + i - start; at >= 0 && at < got)
                dest[at] = p.bytes[i];

    return got;
}
} // namespace Lectomat::Platform

/*
 * Serves small reads from one buffered block that is refilled when a request falls outside it,
 * while large copies bypass the buffer.
 */
#include "engine/platform/Mp4FileWindow.h"

namespace Lectomat::Platform::Mp4
{
FileWindow::FileWindow (juce::FileInputStream& s, juce::int64 fileSize, size_t capacity)
    : stream (s)
    , size (fileSize)
    , buffer (capacity)
{
}

// The pointer aims into the buffer, so the next call that refills it overwrites those bytes.
const uint8_t* FileWindow::get (juce::int64 position, size_t n)
{
    if (position < 0 || n > buffer.size() || position > size || (juce::int64) n > size - position)
        return nullptr;

    if (position < start || position + (juce::int64) n > start + (juce::int64) length)
        if (! fill (position, n))
            return nullptr;

    return buffer.data() + (position - start);
}

bool FileWindow::copy (juce::int64 position, uint8_t* destination, size_t n)
{
    // With a capacity of 262144, copies up to 131072 bytes use the window.
    if (n <= buffer.size() / 2)
    {
        const auto* p = get (position, n);

        if (p != nullptr)
            memcpy (destination, p, n);

        return p != nullptr;
    }

    // Large packets go straight from the file.
    return position >= 0 && (juce::int64) n <= size - position && stream.setPosition (position)
           && stream.read (destination, (int) n) == (int) n;
}

bool FileWindow::fill (juce::int64 position, size_t n)
{
    const auto wanted = (size_t) juce::jmin ((juce::int64) buffer.size(), size - position);
    // Emptied before reading, so that after a failed read no overwritten bytes pass for the old
    // block. The position is set each time because other windows move the shared stream.
    length = 0;

    if (! stream.setPosition (position) || stream.read (buffer.data(), (int) wanted) != (int) wanted)
        return false;

    start = position;
    length = wanted;
    return length >= n;
}
} // namespace Lectomat::Platform::Mp4

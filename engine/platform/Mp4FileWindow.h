#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace Lectomat::Platform::Mp4
{
constexpr juce::uint32 fourCC (const char (&s)[5])
{
    return ((juce::uint32) (uint8_t) s[0] << 24) | ((juce::uint32) (uint8_t) s[1] << 16)
           | ((juce::uint32) (uint8_t) s[2] << 8) | (juce::uint32) (uint8_t) s[3];
}

inline juce::uint32 be32 (const uint8_t* p) { return juce::ByteOrder::bigEndianInt (p); }
inline juce::uint64 be64 (const uint8_t* p) { return juce::ByteOrder::bigEndianInt64 (p); }
inline juce::uint32 be16 (const uint8_t* p) { return juce::ByteOrder::bigEndianShort (p); }

/** A buffered window onto the file: reads in large blocks, so walking a table or the
    media data costs one system call per block, and never reads outside the file.
    The windows of one file share its stream. [any thread, one at a time]
*/
class FileWindow
{
public:
    FileWindow (juce::FileInputStream& stream, juce::int64 fileSize, size_t capacity);

    /** n bytes at the position (n at most the capacity), or nullptr past the file's end
        or on a read error. [any thread]
    */
    const uint8_t* get (juce::int64 position, size_t n);

    /** Copies n bytes (any number) at the position; false outside the file or on an error. [any thread] */
    bool copy (juce::int64 position, uint8_t* destination, size_t n);

private:
    bool fill (juce::int64 position, size_t n);

    juce::FileInputStream& stream;
    juce::int64 size;
    std::vector<uint8_t> buffer;
    juce::int64 start = 0;
    size_t length = 0;
};
} // namespace Lectomat::Platform::Mp4

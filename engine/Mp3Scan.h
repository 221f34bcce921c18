#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>

/** What the MPEG audio frame headers of an MP3 file say: bit rates and audio length. */
struct Mp3Scan
{
    int32_t frames = 0; // audio frames counted (tag frames are not)
    int32_t minKbps = 0;
    int32_t maxKbps = 0;
    int32_t sampleRate = 0; // of the last frame taken, in Hz
    bool mpeg1 = true;      // the last counted frame is MPEG-1
    double seconds = 0.0;   // the counted frames' audio, each at its own rate and kind
};

/** Where the audio starts: after the ID3v2 tag that begins the data (its header, body and
    footer), or 0 without one. Needs the first 10 bytes only. [any thread]
*/
size_t mp3AudioStart (const uint8_t* data, size_t length) noexcept;

/** Walks the Layer III frame headers of a whole MP3 file held in memory, skipping an ID3v2
    tag at the start, damaged stretches between frames, a leading Xing/Info/VBRI tag frame
    and stopping at an ID3v1 tag. Reads only inside [0, length). [any thread]
*/
Mp3Scan scanMp3Frames (const uint8_t* data, size_t length) noexcept;

/** The same walk over a file, read through a window of the given size that moves along the
    file (a step's reach is read again at each window's end), so a book of any length costs
    the same memory. Gives exactly what scanMp3Frames gives over the whole file; an empty scan
    when the file cannot be read. [any thread]
*/
Mp3Scan scanMp3Frames (const juce::File& file, size_t windowBytes = 1 << 20);

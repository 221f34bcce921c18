#pragma once

#include "engine/platform/HeaderPatchStream.h"

#include <vector>

namespace Lectomat::Platform
{
/** A file stream for JUCE's AIFF reader that hides the comment (COMT) and marker (MARK)
    chunks from it and shows it sample widths that are not whole bytes as their container's.

    JUCE 7.0.5 loops over the count a COMT or MARK chunk claims (up to 65,535 entries,
    three metadata strings each) whatever the chunk's size, so a small file with many of
    them takes minutes to open. This system reads no AIFF metadata: the type of such a
    chunk reads as one JUCE does not know, so it skips them like any unknown chunk.

    AIFF keeps a sample of, say, 12 bits left-justified in two bytes; JUCE 7.0.5 takes the
    frame as 12 bits wide and copies nothing at such widths, so the COMM chunk's sample
    size reads as the container's (16 here), which gives exactly the file's samples.

    The chunks are found by walking the chunk list from the file's start as JUCE does, and
    so is where its reader takes the audio from: JUCE 7.0.5 leaves that position unset when
    it meets no sound-data (SSND) chunk, and would read from wherever it points.
*/
class AiffStream final : public HeaderPatchStream
{
public:
    explicit AiffStream (const juce::File& file);

    /** Where the hidden chunks start (their type's position in the file). [any thread] */
    const std::vector<juce::int64>& getHiddenChunks() const noexcept { return hidden; }

    /** Where JUCE's reader takes the first frame from; -1 when it finds no sound data. [any thread] */
    juce::int64 getSoundDataStart() const noexcept { return soundData; }

private:
    std::vector<juce::int64> hidden; // ascending
    juce::int64 soundData = -1;

    void findChunks();
    void widenSampleSize (juce::InputStream& in, juce::int64 chunk);

    JUCE_DECLARE_NON_COPYABLE (AiffStream)
};
} // namespace Lectomat::Platform

#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace Lectomat::Platform
{
/** A file stream for JUCE's AIFF reader that hides the comment (COMT) and marker (MARK)
    chunks from it. JUCE 7.0.5 loops over the count such a chunk claims (up to 65,535
    entries, three metadata strings each) whatever the chunk's size, so a small file with
    many of them takes minutes to open. This system reads no AIFF metadata.

    The chunks are found by walking the chunk list from the file's start as JUCE does.
    Only a 4-byte read at one of their starts (JUCE reading the chunk's type) is changed,
    so JUCE skips them like any unknown chunk; every other byte reads as it is in the file.
    Once the reader is made, `showEverything` ends the hiding, so that no read of the audio
    can ever be changed.
*/
class AiffStream final : public juce::InputStream
{
public:
    explicit AiffStream (const juce::File& file);

    bool openedOk() const noexcept { return source.openedOk(); }

    /** Where the hidden chunks start (their type's position in the file). [any thread] */
    const std::vector<juce::int64>& getHiddenChunks() const noexcept { return hidden; }

    /** From now on every read gives the file's bytes. [any thread] */
    void showEverything() noexcept { hidden.clear(); }

    juce::int64 getTotalLength() override { return source.getTotalLength(); }
    bool isExhausted() override { return source.isExhausted(); }
    int read (void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override { return source.getPosition(); }
    bool setPosition (juce::int64 newPosition) override { return source.setPosition (newPosition); }

private:
    juce::FileInputStream source;
    std::vector<juce::int64> hidden; // ascending

    void findHiddenChunks();

    JUCE_DECLARE_NON_COPYABLE (AiffStream)
};
} // namespace Lectomat::Platform

#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace Lectomat::Platform
{
/** A file stream for JUCE's readers whose reads show a few bytes of the file's header
    changed: each patch replaces the bytes at its position in every read that covers them.
    Once the reader is made, `showEverything` ends the patching, so that no read of the
    audio can ever be changed. One thread at a time.

    It also notes when a read ends before bytes the file held when it was opened: JUCE's
    readers take such a read as zeros, so a file cut short while it is read would go on
    as silence.
*/
class HeaderPatchStream : public juce::InputStream
{
public:
    explicit HeaderPatchStream (const juce::File& file);

    bool openedOk() const noexcept { return fileStream.openedOk(); }

    /** From now on every read gives the file's bytes. [any thread] */
    void showEverything() noexcept { patches.clear(); }

    /** True once a read found the file shorter than when it was opened. [any thread] */
    bool hasShrunk() const noexcept { return shrunk; }

    juce::int64 getTotalLength() override { return source.getTotalLength(); }
    bool isExhausted() override { return source.isExhausted(); }
    int read (void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override { return source.getPosition(); }
    bool setPosition (juce::int64 newPosition) override { return source.setPosition (newPosition); }

protected:
    /** Reads at position show these bytes (at most 4) instead of the file's. */
    void patch (juce::int64 position, const void* bytes, int size);

    /** The file, for walking its header. */
    const juce::File& getFile() const noexcept { return fileStream.getFile(); }

private:
    struct Patch
    {
        juce::int64 position;
        int size;
        char bytes[4];
    };

    juce::FileInputStream fileStream;
    // JUCE's WAV reader asks for 5,760 bytes at a time, each a system call on a plain file
    // stream. The buffer lies beneath the patches, so that no byte it keeps can show a
    // patch after showEverything.
    juce::BufferedInputStream source {fileStream, 1 << 18};
    std::vector<Patch> patches;
    const juce::int64 sizeAtOpen = fileStream.getTotalLength();
    bool shrunk = false;

    JUCE_DECLARE_NON_COPYABLE (HeaderPatchStream)
};
} // namespace Lectomat::Platform

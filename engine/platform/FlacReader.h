#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <vector>

namespace Lectomat::Platform
{
/** Reads a FLAC file through libFLAC, as JUCE's FLAC reader does, except that every frame
    must be of the stream's bit depth and channel count.

    JUCE 7.0.5 scales every frame by the stream header's bit depth: a header that says 4
    bits over frames of 16 turns each sample into a value 4,096 times too large (wrapped),
    and one that says 32 into one 65,536 times too small. Such a file is unreadable, as it
    is for FFmpeg and the flac tool: the reader does not open when its first frame differs,
    and a read fails from the first frame that differs. A read also fails when the stream
    ends early because the file is shorter than when it was opened. Samples read as 32-bit
    integers (the frame's bits at the top); reads past the end give zeros. One thread at a time.
*/
class FlacReader final : public juce::AudioFormatReader
{
public:
    ~FlacReader() override;

    /** A reader for the file; none when it is not FLAC, has no frame or its first frame
        does not match its stream header. [any thread]
    */
    static std::unique_ptr<FlacReader> open (const juce::File& file);

    /** False once a frame did not match the stream header. [any thread] */
    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

private:
    struct Callbacks;

    FlacReader();
    bool openFile (const juce::File& file);
    bool decodeNext();
    void copyFrom (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                   juce::int64 startSampleInFile, int numSamples) const;

    void* decoder = nullptr; // FLAC__StreamDecoder
    juce::File file;
    juce::int64 sizeAtOpen = 0;
    std::vector<std::vector<int>> frame; // the last frame delivered, a vector per channel
    juce::int64 frameStart = 0;
    int frameLength = 0;
    bool counting = false; // the whole stream is decoded to find its length
    bool mismatched = false;
    bool hasStreamInfo = false;

    JUCE_DECLARE_NON_COPYABLE (FlacReader)
};
} // namespace Lectomat::Platform

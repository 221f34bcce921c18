#pragma once

#include "engine/platform/FfmpegSource.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace Lectomat::MediaFoundation
{
/** Reads MPEG-4 audio (M4B, M4A) as 32-bit float through the platform's source reader.
    The length comes from the audio stream's duration; blocks are placed by their time stamp
    after a seek; reads past the end of the stream are zero-filled. Opened, used and
    deleted on one thread.
*/
class Reader : public juce::AudioFormatReader
{
public:
    Reader();
    ~Reader() override;

    /** Opens the file and decodes its first block; false when it has no length or no block
        decodes. [any thread]
    */
    bool open (const juce::File& file);

    /** Float samples into the destination's channels, zeros past the end; false when the
        stream ended before its length because the file is shorter than when it was opened.
        [any thread]
    */
    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

protected:
    /** A reader of another container through the same source reader. */
    Reader (const juce::String& name, Platform::FfmpegSource::Container container);

private:
    void seekTo (juce::int64 frame);
    bool decodeNextBlock();

    Platform::FfmpegSource::Container container;
    juce::File file;
    juce::int64 sizeAtOpen = 0;
    std::unique_ptr<Platform::FfmpegSource> sourceReader;
    bool endOfStream = false;
    bool positionUnknown = false;
    juce::AudioBuffer<float> decoded;
    juce::int64 blockStart = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Reader)
};
} // namespace Lectomat::MediaFoundation

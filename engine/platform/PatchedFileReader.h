#pragma once

#include "engine/platform/HeaderPatchStream.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace Lectomat::Platform
{
/** JUCE's WAV or AIFF reader over a HeaderPatchStream, whose reads fail once the file has
    lost bytes that it held when it was opened. JUCE 7.0.5's readers fill what a read
    could not get with zeros and report success, so a file cut short while it is measured
    would be measured to its old length as silence. Same length, rate and channels as the
    reader it holds; used on one thread at a time.
*/
class PatchedFileReader final : public juce::AudioFormatReader
{
public:
    /** The reader must read from the stream (and own it). */
    PatchedFileReader (std::unique_ptr<juce::AudioFormatReader> reader, const HeaderPatchStream& stream);

    /** The held reader's samples; false when it read past what the file still holds. [any thread] */
    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

private:
    std::unique_ptr<juce::AudioFormatReader> source;
    const HeaderPatchStream& stream;

    JUCE_DECLARE_NON_COPYABLE (PatchedFileReader)
};
} // namespace Lectomat::Platform

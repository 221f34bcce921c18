/*
 * Forwards each read to a wrapped reader, then asks the stream whether the file has shrunk, so the
 * answer also covers the read just made.
 */
#include "engine/platform/PatchedFileReader.h"

namespace Lectomat::Platform
{
// The base class gets no stream, since it would delete one that the wrapped reader already owns.
// The format name is fetched before the move empties the pointer.
PatchedFileReader::PatchedFileReader (std::unique_ptr<juce::AudioFormatReader> reader, const HeaderPatchStream& s)
    : juce::AudioFormatReader (nullptr, reader->getFormatName())
    , source (std::move (reader))
    , stream (s)
{
    sampleRate = source->sampleRate;
    bitsPerSample = source->bitsPerSample;
    lengthInSamples = source->lengthInSamples;
    numChannels = source->numChannels;
    usesFloatingPointData = source->usesFloatingPointData;
}

bool PatchedFileReader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                     juce::int64 startSampleInFile, int numSamples)
{
    const auto read = source->readSamples (destChannels, numDestChannels, startOffsetInDestBuffer, startSampleInFile,
                                           numSamples);
    return read && ! stream.hasShrunk();
}
} // namespace Lectomat::Platform

/*
 * Opens MP3 files through the shared MediaFoundation::Reader, set to the mp3 container; create
 * returns null when opening fails.
 */
#include "engine/platform/FfmpegMp3Reader.h"

namespace Lectomat::Platform
{
FfmpegMp3Reader::FfmpegMp3Reader()
    : MediaFoundation::Reader ("Windows Media", FfmpegSource::Container::mp3)
{
}

std::unique_ptr<juce::AudioFormatReader> FfmpegMp3Reader::create (const juce::File& file)
{
    auto reader = std::make_unique<FfmpegMp3Reader>();

    if (! reader->open (file))
        return {};

    return reader;
}
} // namespace Lectomat::Platform

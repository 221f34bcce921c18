#pragma once

#include "engine/MediaFoundationReader.h"

namespace Lectomat::Platform
{
    /** Our stand-in for the platform's Windows Media MP3 reader: FFmpeg's MP3 demuxer and
        decoder behind the same source-reader algorithm as the MPEG-4 reader.
    */
    class FfmpegMp3Reader : public MediaFoundation::Reader
    {
    public:
        FfmpegMp3Reader();

        /** A reader for the file, or none when the platform decoder cannot open it. [any thread] */
        static std::unique_ptr<juce::AudioFormatReader> create (const juce::File& file);
    };
}

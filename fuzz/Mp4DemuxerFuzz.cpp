// Our MP4 demuxer against FFmpeg's on the same mutated file: whenever both take a file, the
// decoded blocks (straight through and after seeks), rate, channels and duration must be the
// same to the bit, and nothing may crash, hang or read outside the file.
#include "engine/platform/FfmpegSource.h"

#include <cstdint>
#include <cstring>
#include <unistd.h>
#include <vector>

using Lectomat::Platform::FfmpegSource;

namespace
{
juce::File scratchFile()
{
    static const juce::File file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                       .getChildFile ("lectomat-fuzz-mp4-" + juce::String ((int) getpid()) + ".m4a");
    return file;
}

/** Time stamps and samples of up to the given number of blocks, one after another. */
std::vector<float> blocks (FfmpegSource& source, int most)
{
    std::vector<float> out;
    FfmpegSource::Block block;

    for (int i = 0; i < most && source.read (block) == FfmpegSource::Status::block; ++i)
    {
        out.push_back ((float) block.frames);
        out.push_back ((float) block.timestamp);
        out.insert (out.end(), block.interleaved,
                    block.interleaved + (size_t) block.frames * (size_t) source.getNumChannels());
    }

    return out;
}

bool same (const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && (a.empty() || memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto file = scratchFile();

    if (! file.replaceWithData (data, size))
        return 0;

    auto ours = FfmpegSource::open (file, FfmpegSource::Container::mpeg4, FfmpegSource::Demuxer::own);

    if (ours == nullptr)
        return 0;

    // FFmpeg's demuxer also refuses files for damage it finds in their tags, which ours does
    // not read; those files are only read here, and not compared.
    auto theirs = FfmpegSource::open (file, FfmpegSource::Container::mpeg4, FfmpegSource::Demuxer::libavformat);

    if (theirs == nullptr)
        return 0;

    if (ours->getSampleRate() != theirs->getSampleRate() || ours->getNumChannels() != theirs->getNumChannels()
        || ours->getDuration() != theirs->getDuration() || ! same (blocks (*ours, 400), blocks (*theirs, 400)))
        __builtin_trap();

    for (auto time : {ours->getDuration() / 2, (juce::int64) 0, ours->getDuration() + 10000000})
        if (ours->setPosition (time) != theirs->setPosition (time) || ! same (blocks (*ours, 6), blocks (*theirs, 6)))
            __builtin_trap();

    return 0;
}

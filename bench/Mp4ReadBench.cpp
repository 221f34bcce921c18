// Decoding a 20-minute mono AAC book from end to end through each MP4 demuxer: ours must
// not be slower than FFmpeg's (it also keeps memory flat; see lectomat-measure's peak RSS).
#include "engine/platform/FfmpegSource.h"

#include <benchmark/benchmark.h>

using Lectomat::Platform::FfmpegSource;

namespace
{
constexpr double bookSeconds = 1200.0;

/** The book, made once per run by ffmpeg in the temporary folder and removed at exit. */
struct Book
{
    Book()
    {
        juce::ChildProcess ffmpeg;
        const auto source = "anoisesrc=d=" + juce::String (bookSeconds) + ":a=0.05:seed=3";

        if (ffmpeg.start (juce::StringArray {"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", source,
                                             "-ac", "1", "-c:a", "aac", "-b:a", "64k", file.getFullPathName()}))
            ffmpeg.waitForProcessToFinish (600000);
    }

    ~Book() { file.deleteFile(); }

    const juce::File file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getChildFile ("lectomat-bench-" + juce::String (juce::Time::currentTimeMillis())
                                               + ".m4b");
};

juce::File book()
{
    static const Book made;
    return made.file;
}

void readBook (benchmark::State& state, FfmpegSource::Demuxer demuxer)
{
    const auto file = book();

    for (auto _ : state)
    {
        auto source = FfmpegSource::open (file, FfmpegSource::Container::mpeg4, demuxer);

        if (source == nullptr)
        {
            state.SkipWithError ("the book could not be opened");
            break;
        }

        FfmpegSource::Block block;
        juce::int64 frames = 0;

        while (source->read (block) == FfmpegSource::Status::block)
            frames += block.frames;

        benchmark::DoNotOptimize (frames);
    }

    state.counters["audio s/s"] = benchmark::Counter (bookSeconds * (double) state.iterations(),
                                                      benchmark::Counter::kIsRate);
}

void ownDemuxer (benchmark::State& state) { readBook (state, FfmpegSource::Demuxer::own); }
void ffmpegDemuxer (benchmark::State& state) { readBook (state, FfmpegSource::Demuxer::libavformat); }
} // namespace

BENCHMARK (ownDemuxer)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (ffmpegDemuxer)->Unit (benchmark::kMillisecond)->Iterations (3);

// True-peak oversampler: time per frame of `step`, for each code path this CPU runs.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "engine/TruePeakOversampler.h"

namespace
{
    using Path = TruePeakOversampler::CodePath;

    void stepFrames (benchmark::State& state, Path path, int channels)
    {
        if (! TruePeakOversampler::supports (path))
        {
            state.SkipWithError ("this CPU lacks the code path");
            return;
        }

        constexpr size_t frames = 4096;   // fits the L1 cache with room to spare
        std::vector<float> left (frames), right (frames);
        std::mt19937 random (42);
        std::uniform_real_distribution<float> sample (-1.0f, 1.0f);

        for (size_t i = 0; i < frames; ++i)
        {
            left[i] = sample (random);
            right[i] = sample (random);
        }

        TruePeakOversampler oversampler;
        oversampler.setCodePath (path);
        size_t i = 0;

        // One iteration is one frame, so the reported time is the time per frame.
        for (auto _ : state)
        {
            benchmark::DoNotOptimize (oversampler.step (left[i], right[i], channels));
            i = (i + 1) & (frames - 1);
        }

        state.SetItemsProcessed ((int64_t) state.iterations());
        benchmark::DoNotOptimize (oversampler.getMaximum());
    }

    void stereoBaseline (benchmark::State& state) { stepFrames (state, Path::baseline, 2); }
    void stereoAvx2 (benchmark::State& state) { stepFrames (state, Path::avx2, 2); }
    void monoBaseline (benchmark::State& state) { stepFrames (state, Path::baseline, 1); }
    void monoAvx2 (benchmark::State& state) { stepFrames (state, Path::avx2, 1); }
}

BENCHMARK (stereoBaseline)->Name ("TruePeakOversampler/stereo/baseline");
BENCHMARK (stereoAvx2)->Name ("TruePeakOversampler/stereo/avx2");
BENCHMARK (monoBaseline)->Name ("TruePeakOversampler/mono/baseline");
BENCHMARK (monoAvx2)->Name ("TruePeakOversampler/mono/avx2");

// True-peak oversampler: time per frame of `step` and of `stepBlock`, for each code path
// this CPU runs.
#include <benchmark/benchmark.h>

#include <cstring>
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

    constexpr size_t frames = 4096; // fits the L1 cache with room to spare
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

// Blocks of 512 frames through stepBlock; the reported time is per frame.
void blockFrames (benchmark::State& state, Path path, int channels)
{
    if (! TruePeakOversampler::supports (path))
    {
        state.SkipWithError ("this CPU lacks the code path");
        return;
    }

    constexpr int frames = 512;
    std::vector<float> left (frames), right (frames);
    std::mt19937 random (42);
    std::uniform_real_distribution<float> sample (-1.0f, 1.0f);

    for (int i = 0; i < frames; ++i)
    {
        left[(size_t) i] = sample (random);
        right[(size_t) i] = sample (random);
    }

    TruePeakOversampler oversampler;
    oversampler.setCodePath (path);

    for (auto _ : state)
        benchmark::DoNotOptimize (oversampler.stepBlock (left.data(), right.data(), frames, channels));

    // One iteration is one block: the time per frame is the reported time / frames.
    state.SetItemsProcessed ((int64_t) state.iterations() * frames);
    state.counters["frames"] = frames;
}

/*  48 dependent vector adds, one after the other. Each phase of step sums its 48 products
    in tap order, so a step cannot finish sooner than this chain; calls overlap only as far
    as the CPU's reordering window holds more than one call's instructions.
*/
void addChain (benchmark::State& state)
{
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    float start[4] {1.0f, 1.0f, 1.0f, 1.0f}, step[4] {1.0e-30f, 1.0e-30f, 1.0e-30f, 1.0e-30f};
    typedef float Quad __attribute__ ((vector_size (16)));
    Quad sum, increment;
    std::memcpy (&sum, start, sizeof (sum));
    std::memcpy (&increment, step, sizeof (increment));

    for (auto _ : state)
        for (int i = 0; i < TruePeakOversampler::taps; ++i)
            asm volatile("addps %1, %0" : "+x"(sum) : "x"(increment));

    float end[4]; // a copy: taking sum's own address would keep it in memory
    std::memcpy (end, &sum, sizeof (end));
    benchmark::DoNotOptimize (end);
#else
    state.SkipWithError ("x86-64 only");
#endif
}

void stereoBaseline (benchmark::State& state) { stepFrames (state, Path::baseline, 2); }
void stereoAvx2 (benchmark::State& state) { stepFrames (state, Path::avx2, 2); }
void monoBaseline (benchmark::State& state) { stepFrames (state, Path::baseline, 1); }
void monoAvx2 (benchmark::State& state) { stepFrames (state, Path::avx2, 1); }
// The path a new oversampler picks on this CPU, under the name bench/compare looks for.
void stereoDispatched (benchmark::State& state) { stepFrames (state, TruePeakOversampler().getCodePath(), 2); }
void stereoBlockBaseline (benchmark::State& state) { blockFrames (state, Path::baseline, 2); }
void stereoBlockAvx2 (benchmark::State& state) { blockFrames (state, Path::avx2, 2); }
void monoBlockAvx2 (benchmark::State& state) { blockFrames (state, Path::avx2, 1); }
void stereoBlockAvx512 (benchmark::State& state) { blockFrames (state, Path::avx512, 2); }
void monoBlockAvx512 (benchmark::State& state) { blockFrames (state, Path::avx512, 1); }
// The block path a new oversampler picks on this CPU, under the name bench/compare looks for.
void stereoBlockDispatched (benchmark::State& state) { blockFrames (state, TruePeakOversampler().getCodePath(), 2); }
} // namespace

BENCHMARK (addChain)->Name ("TruePeakOversampler/addChain48");
BENCHMARK (stereoBaseline)->Name ("TruePeakOversampler/stereo/baseline");
BENCHMARK (stereoAvx2)->Name ("TruePeakOversampler/stereo/avx2");
BENCHMARK (monoBaseline)->Name ("TruePeakOversampler/mono/baseline");
BENCHMARK (monoAvx2)->Name ("TruePeakOversampler/mono/avx2");
BENCHMARK (stereoDispatched)->Name ("OversamplerStereo");
BENCHMARK (stereoBlockBaseline)->Name ("TruePeakOversampler/stereo/block512/baseline");
BENCHMARK (stereoBlockAvx2)->Name ("TruePeakOversampler/stereo/block512/avx2");
BENCHMARK (monoBlockAvx2)->Name ("TruePeakOversampler/mono/block512/avx2");
BENCHMARK (stereoBlockAvx512)->Name ("TruePeakOversampler/stereo/block512/avx512");
BENCHMARK (monoBlockAvx512)->Name ("TruePeakOversampler/mono/block512/avx512");
BENCHMARK (stereoBlockDispatched)->Name ("OversamplerStereoBlock");

// The processor's audio path at 48 kHz stereo in 512-frame blocks, during an export take,
// with the allocations it makes per block (there must be none).
#include "plugin/LectomatProcessor.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

namespace
{
std::atomic<long> allocations {0};

class MovingPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setTimeInSamples (position);
        info.setTimeInSeconds ((double) position / 48000.0);
        info.setIsPlaying (true);
        return info;
    }

    // Advanced by the timing loop, so the processor sees a transport that runs on without gaps;
    // three blocks put it at 1536 samples, 0.032 s.
    juce::int64 position = 0;
};
} // namespace

#if ! LECTOMAT_SANITIZED
namespace
{
void* countedAllocation (std::size_t size)
{
    allocations.fetch_add (1, std::memory_order_relaxed);
    // malloc may answer a request for zero bytes with null, which operator new must not return, so
    // one byte is asked for instead.
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

// These forms must be replaced together: memory from malloc has to go back through free, whichever
// delete the compiler picks.
void* operator new (std::size_t size) { return countedAllocation (size); }
void* operator new[] (std::size_t size) { return countedAllocation (size); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
#endif

static void ProcessBlock (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    constexpr int blockSize = 512;
    constexpr double rate = 48000.0;

    auto processor = std::make_unique<LectomatProcessor>();
    MovingPlayHead head;
    processor->setPlayHead (&head);
    processor->setNonRealtime (true);
    processor->prepareToPlay (rate, blockSize);

    // A bank of noise blocks, filled before timing; the processor leaves them unchanged.
    std::vector<juce::AudioBuffer<float>> bank (16, juce::AudioBuffer<float> (2, blockSize));
    juce::Random random (42);
    for (auto& block : bank)
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                block.setSample (c, i, (random.nextFloat() * 2.0f - 1.0f) * 0.3f);

    juce::MidiBuffer midi;

    long blocks = 0;
    // Read after the setup, so preparing the processor and filling the bank do not count.
    const auto before = allocations.load();

    for (auto _ : state)
    {
        processor->processBlock (bank[(size_t) (blocks % 16)], midi);
        head.position += blockSize;
        ++blocks;
        benchmark::ClobberMemory();
    }

    // Taken before the counters are written, because adding an entry to their map allocates as
    // well.
    const auto made = allocations.load() - before;
#if LECTOMAT_SANITIZED
    state.counters["allocations"] = -1.0; // not counted: the sanitizer owns operator new
    juce::ignoreUnused (made);
#else
    state.counters["allocations"] = blocks > 0 ? (double) made / (double) blocks : 0.0;
#endif
    // Each iteration handles 512 / 48000 s, about 10.67 ms of audio; the flag multiplies by the
    // iterations and divides by the time, so 0.1 ms per block reads as about 107.
    state.counters["realtime_factor"] = benchmark::Counter ((double) blockSize / rate,
                                                            benchmark::Counter::kIsIterationInvariantRate);
    processor->releaseResources();
    // Destroyed here while the play head it was given still exists; head is declared later and
    // would otherwise go first.
    processor.reset();
}

BENCHMARK (ProcessBlock)->Unit (benchmark::kMicrosecond)->MinTime (2.0);

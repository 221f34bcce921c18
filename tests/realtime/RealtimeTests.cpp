#include <gtest/gtest.h>

#include "tests/plugin/LectomatProcessorTestHost.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <new>

// Every allocation through operator new and every mutex lock made on a thread while its
// audio scope is open is counted. Other threads (the batch's pools, JUCE's timer) are not.
namespace
{
thread_local bool inAudioScope = false;
std::atomic<int> allocations {0};
std::atomic<int> locks {0};

void* allocate (std::size_t size)
{
    if (inAudioScope)
        ++allocations;

    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    if (inAudioScope)
        ++allocations;

    const auto align = std::max ((std::size_t) alignment, sizeof (void*));
    void* p = nullptr;

    if (posix_memalign (&p, align, size == 0 ? 1 : size) != 0)
        throw std::bad_alloc();

    return p;
}

struct AudioScope
{
    AudioScope() { inAudioScope = true; }
    ~AudioScope() { inAudioScope = false; }
};

template <typename Function>
Function next (const char* name)
{
    return reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { std::free (p); }

extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    static const auto real = next<int (*) (pthread_mutex_t*)> ("pthread_mutex_lock");

    if (inAudioScope)
        ++locks;

    return real (mutex);
}

extern "C" int pthread_mutex_trylock (pthread_mutex_t* mutex)
{
    static const auto real = next<int (*) (pthread_mutex_t*)> ("pthread_mutex_trylock");

    if (inAudioScope)
        ++locks;

    return real (mutex);
}

using ProcessorTestHost::Host;
using ProcessorTestHost::silence;
using ProcessorTestHost::sine;

//==============================================================================
TEST (Realtime, CountersSeeAllocationsAndLocksInTheScope)
{
    allocations = 0;
    locks = 0;
    juce::CriticalSection section;
    {
        AudioScope scope;
        std::unique_ptr<int> value (new int (3));
        const juce::ScopedLock lock (section);
    }
    std::unique_ptr<int> outside (new int (4));

    EXPECT_EQ (allocations.load(), 1);
    EXPECT_EQ (locks.load(), 1);
}

TEST (Realtime, ProcessBlockNeitherAllocatesNorLocks)
{
    LectomatProcessor p;
    Host host (p);

    // The test's own signals are made outside the scope.
    const auto quiet = sine (0.1f), loud = sine (0.8f), louder = sine (0.95f), render = sine (0.9f);
    allocations = 0;
    locks = 0;
    {
        AudioScope scope;

        // Playback: take start, live values every 30 ms, the map every 0.2 s, the meter.
        host.play (300, loud);
        p.resetHeldPeaks = true;
        host.play (5, louder);
        // A seek restarts the take; a stop finishes it.
        host.position += 96000;
        host.play (50, quiet);
        host.stop();
        // An offline render without "playing", long enough for the map to merge its columns.
        p.setNonRealtime (true);
        host.renderWithoutPlaying (10500, render);
        host.repeatPosition();
        // A render that reports playing, then no play head at all.
        host.play (50, quiet);
        host.stop();
        p.setNonRealtime (false);
        host.head.hasTime = false;
        host.play (50, quiet);
        host.stop();
    }

    EXPECT_EQ (allocations.load(), 0);
    EXPECT_EQ (locks.load(), 0);

    // The scenario did run: the takes and the long render reached the slots.
    p.pollResults (1.0);
    EXPECT_EQ (p.takeCounter, 5);
    EXPECT_EQ (p.lastPlayback.record.pass, 5);
    ASSERT_NE (p.newestMap, nullptr);
}

TEST (Realtime, LongExportMergedItsMap)
{
    LectomatProcessor p;
    p.setNonRealtime (true);
    Host host (p);
    const auto signal = sine (0.5f);
    allocations = 0;

    {
        AudioScope scope;
        host.renderWithoutPlaying (10500, signal);
        host.repeatPosition();
    }

    p.pollResults (1.0);
    ASSERT_NE (p.lastExport.history, nullptr);
    EXPECT_EQ (p.lastExport.history->binSeconds, 0.2);
    EXPECT_EQ (allocations.load(), 0);
}

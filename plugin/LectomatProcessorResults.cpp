#include "plugin/LectomatProcessor.h"

#include <thread>

// The slots are sequence locks: the writer makes the counter odd, stores the data and
// makes it even again; a reader's copy counts only when it saw the same even value
// before and after. The data words are relaxed atomics, so a torn read is a discarded
// copy rather than a data race; the fences order them against the counter.

namespace
{
// Bounds the wait for a level map, whose write is far longer than that of the 18 result values.
constexpr int mapReadTries = 50;

// Sequence counters wrap rather than overflow: readers only compare them for equality.
int32_t advanced (int32_t sequence, uint32_t step) noexcept { return (int32_t) ((uint32_t) sequence + step); }

int64_t wallClockMillis() { return juce::Time::currentTimeMillis(); }
} // namespace

namespace
{
int32_t beginWrite (std::atomic<int32_t>& sequence) noexcept
{
    const auto s = sequence.load (std::memory_order_relaxed);
    sequence.store (advanced (s, 1), std::memory_order_relaxed);
    std::atomic_thread_fence (std::memory_order_release);
    return s;
}

void endWrite (std::atomic<int32_t>& sequence, int32_t s) noexcept
{
    sequence.store (advanced (s, 2), std::memory_order_release);
}

/** The counter's value before a copy, or an odd value while the writer is busy. */
int32_t beginRead (const std::atomic<int32_t>& sequence) noexcept { return sequence.load (std::memory_order_acquire); }

bool endRead (const std::atomic<int32_t>& sequence, int32_t before) noexcept
{
    std::atomic_thread_fence (std::memory_order_acquire);
    return sequence.load (std::memory_order_relaxed) == before;
}

void storeValues (std::atomic<float> (&slot)[18], const ResultValues& values) noexcept
{
    for (size_t i = 0; i < values.size(); ++i)
        slot[i].store (values[i], std::memory_order_relaxed);
}

ResultValues loadValues (const std::atomic<float> (&slot)[18]) noexcept
{
    ResultValues values {};

    for (size_t i = 0; i < values.size(); ++i)
        values[i] = slot[i].load (std::memory_order_relaxed);

    return values;
}

void storeMap (LectomatProcessor::MapData& data, const Lectomat::History& map, int32_t pass) noexcept
{
    const int columns = juce::jlimit (0, Lectomat::History::maxColumns, (int) map.columns);
    const int events = juce::jlimit (0, Lectomat::History::maxEvents, (int) map.eventsKept);

    for (int i = 0; i < columns; ++i)
    {
        data.power[i].store (map.power[i], std::memory_order_relaxed);
        data.peak[i].store (map.peak[i], std::memory_order_relaxed);
    }

    for (int i = 0; i < events; ++i)
    {
        data.eventSeconds[i].store (map.eventSeconds[i], std::memory_order_relaxed);
        data.eventPeak[i].store (map.eventPeak[i], std::memory_order_relaxed);
    }

    data.columns.store (columns, std::memory_order_relaxed);
    data.eventsKept.store (events, std::memory_order_relaxed);
    data.eventsTotal.store (map.eventsTotal, std::memory_order_relaxed);
    data.binSeconds.store (map.binSeconds, std::memory_order_relaxed);
    data.pass.store (pass, std::memory_order_relaxed);
}

/** Copies the map into history and gives its take number. */
int32_t loadMap (const LectomatProcessor::MapData& data, Lectomat::History& history) noexcept
{
    history.columns = juce::jlimit (0, Lectomat::History::maxColumns,
                                    (int) data.columns.load (std::memory_order_relaxed));
    history.eventsKept = juce::jlimit (0, Lectomat::History::maxEvents,
                                       (int) data.eventsKept.load (std::memory_order_relaxed));
    history.eventsTotal = data.eventsTotal.load (std::memory_order_relaxed);
    history.binSeconds = data.binSeconds.load (std::memory_order_relaxed);

    for (int i = 0; i < history.columns; ++i)
    {
        history.power[i] = data.power[i].load (std::memory_order_relaxed);
        history.peak[i] = data.peak[i].load (std::memory_order_relaxed);
    }

    for (int i = 0; i < history.eventsKept; ++i)
    {
        history.eventSeconds[i] = data.eventSeconds[i].load (std::memory_order_relaxed);
        history.eventPeak[i] = data.eventPeak[i].load (std::memory_order_relaxed);
    }

    return data.pass.load (std::memory_order_relaxed);
}
} // namespace

//==============================================================================
void LectomatProcessor::writeResultSlot (ResultSlot& slot, const MeasurementRecord& record)
{
    const auto s = beginWrite (slot.sequence);
    storeValues (slot.values, toValues (record));
    endWrite (slot.sequence, s);
}

void LectomatProcessor::publishLevelMap()
{
    const auto s = beginWrite (mapSlot.sequence);
    storeMap (mapSlot.map, analyzer.getMap(), takeCounter);
    endWrite (mapSlot.sequence, s);
}

void LectomatProcessor::queueFinished (const MeasurementRecord& record)
{
    const auto written = finishedWritten.load (std::memory_order_relaxed);
    const bool full = written - finishedRead.load (std::memory_order_acquire) >= (uint32_t) finishedQueueLength;

    // Only when the message thread has not run for the length of the queue's takes is the
    // newest waiting take written over, so the older ones still arrive.
    const auto index = full ? written - 1 : written;
    auto& slot = finishedQueue[index % finishedQueueLength];

    const auto s = beginWrite (slot.sequence);
    storeValues (slot.values, toValues (record));
    storeMap (slot.map, analyzer.getMap(), takeCounter);
    endWrite (slot.sequence, s);

    if (! full)
        finishedWritten.store (written + 1, std::memory_order_release);
}

MeasurementRecord LectomatProcessor::readResultSlot (const ResultSlot& slot, int32_t& sequence) const
{
    for (;;)
    {
        const auto before = beginRead (slot.sequence);

        if ((before & 1) != 0)
        {
            // The audio thread's write is a few stores and never blocks.
            std::this_thread::yield();
            continue;
        }

        const auto values = loadValues (slot.values);

        if (endRead (slot.sequence, before))
        {
            sequence = before;
            return recordFromValues (values, audioSuite);
        }
    }
}

bool LectomatProcessor::readMapSlot (Lectomat::History& history, int32_t& sequence, int32_t& take) const
{
    for (int attempt = 0; attempt < mapReadTries; ++attempt)
    {
        const auto before = beginRead (mapSlot.sequence);

        if ((before & 1) != 0)
            continue;

        const auto pass = loadMap (mapSlot.map, history);

        if (endRead (mapSlot.sequence, before))
        {
            sequence = before;
            take = pass;
            return true;
        }
    }

    return false; // the audio thread kept writing; the next tick tries again
}

MeasurementRecord LectomatProcessor::readFinished (uint32_t index, Lectomat::History& history) const
{
    const auto& slot = finishedQueue[index % finishedQueueLength];

    for (;;)
    {
        const auto before = beginRead (slot.sequence);

        if ((before & 1) != 0)
        {
            std::this_thread::yield(); // a take's end is written once, without blocking
            continue;
        }

        const auto values = loadValues (slot.values);
        loadMap (slot.map, history);

        if (endRead (slot.sequence, before))
            return recordFromValues (values, audioSuite);
    }
}

void LectomatProcessor::commitQueuedTakes()
{
    const auto written = finishedWritten.load (std::memory_order_acquire);

    for (auto index = finishedRead.load (std::memory_order_relaxed); index != written; ++index)
    {
        auto history = Lectomat::makeHistory();
        const auto record = readFinished (index, *history);

        if (record.kind != 0)
            commitFinished (record, true, std::move (history));

        // Counted only once committed: until then getStateInformation finds the take here.
        finishedRead.store (index + 1, std::memory_order_release);
    }
}

ResultSnapshot LectomatProcessor::newestExport() const
{
    ResultSnapshot newest = saved;
    // A take committed by the stalled-take rule may still go on, so only settled takes
    // are left to saved.
    auto newestTake = settledTake;

    const auto consider = [&] (MeasurementRecord record, std::shared_ptr<const Lectomat::History> map)
    {
        if (record.kind == 2 && record.seconds >= 0.5f && record.pass > newestTake)
        {
            record.finished = true;
            newest = {record, wallClockMillis(), std::move (map)};
            newestTake = record.pass;
        }
    };

    const auto written = finishedWritten.load (std::memory_order_acquire);

    for (auto index = finishedRead.load (std::memory_order_acquire); index != written; ++index)
    {
        auto history = Lectomat::makeHistory();
        const auto record = readFinished (index, *history);
        consider (record, std::move (history));
    }

    // A render the host has not ended yet: its live values are those of its last block.
    int32_t sequence = 0;
    const auto running = readResultSlot (liveSlot, sequence);

    if (running.kind == 2 && running.pass > newestTake)
    {
        auto history = Lectomat::makeHistory();
        int32_t mapSequence = 0, take = 0;
        std::shared_ptr<const Lectomat::History> map;

        if (readMapSlot (*history, mapSequence, take) && take == running.pass)
            map = std::move (history);

        consider (running, std::move (map));
    }

    return newest;
}

//==============================================================================
void LectomatProcessor::pollResults (double now)
{
    if (restorePending.exchange (false))
        commitRestored();

    if (mapSlot.sequence.load (std::memory_order_acquire) != mapSeen)
    {
        auto history = Lectomat::makeHistory();
        int32_t sequence = 0, take = 0;

        if (readMapSlot (*history, sequence, take) && sequence != mapSeen)
        {
            mapSeen = sequence;
            newestMap = std::move (history);
            newestMapTake = take;

            if (liveRunning && live.record.pass == take)
            {
                live.history = newestMap;
                ++resultsChanged;
            }
        }
    }

    commitQueuedTakes();

    int32_t liveSequence = 0;
    const auto record = readResultSlot (liveSlot, liveSequence);

    if (liveSequence != liveSeen)
    {
        liveChangedAt = now;
        liveSeen = liveSequence;

        // Live values of a take already committed from the finished slot come late.
        if (record.kind != 0 && record.pass > highestCommittedTake)
        {
            if (record.pass != live.record.pass)
            {
                // A newer take never replaces one that is not committed yet.
                if (liveRunning)
                    commitFinished (live.record, false, live.history);

                live.history.reset();
            }

            live.record = record;
            live.finishedAt = 0;

            if (newestMapTake == record.pass)
                live.history = newestMap;

            liveRunning = true;

            if (record.seconds >= 0.5f)
                lastSource = record.kind;

            ++resultsChanged;
            return;
        }
    }

    // The host stopped calling the audio thread in the middle of a take.
    if (liveRunning && now - liveChangedAt > 1.5)
        commitFinished (live.record, false, live.history);
}

void LectomatProcessor::commitFinished (MeasurementRecord record, bool fromSlot,
                                        std::shared_ptr<const Lectomat::History> map)
{
    record.finished = true;

    if (fromSlot)
        highestCommittedTake = std::max (highestCommittedTake, record.pass);

    const auto now = wallClockMillis();

    if (record.pass >= live.record.pass)
    {
        live = {record, now, map};
        liveRunning = false;
    }

    const bool counts = record.seconds >= 0.5f;

    if (counts)
    {
        lastSource = record.kind;

        if (record.kind == 2)
            lastExport = {record, now, map};
        else
            lastPlayback = {record, now, map};
    }

    {
        const juce::ScopedLock lock (savedLock);

        if (fromSlot)
            settledTake = std::max (settledTake, record.pass);

        if (counts && record.kind == 2)
            saved = lastExport;
    }

    ++resultsChanged;
}

// Also runs for a state without an export, which empties lastExport.
void LectomatProcessor::commitRestored()
{
    {
        const juce::ScopedLock lock (savedLock);
        lastExport = saved;
    }

    ++resultsChanged;

    // A restored export becomes the current source only when no take has set one yet.
    if (lastExport.record.kind != 0 && lastSource == 0)
        lastSource = 2;
}

void LectomatProcessor::clearResults()
{
    lastExport = {};
    lastPlayback = {};

    const juce::ScopedLock lock (savedLock);
    saved = {};

    // A take still running is saved when it ends; one that stopped is gone with the rest.
    if (! liveRunning)
    {
        settledTake = std::max (settledTake, live.record.pass);
        live = {};
    }

    ++resultsChanged;
}

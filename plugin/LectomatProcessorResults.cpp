/*
 * Carries measurements from the audio thread to the message thread and sorts them into the live
 * result, the last export and the last playback. The audio thread fills the slots through
 * writeResultSlot and publishLevelMap; pollResults copies them out and passes finished takes to
 * commitFinished. A take's pass number ties its live values, finished values and level map
 * together, since they arrive separately. The saved export is also used by the state functions, so
 * it is touched only under savedLock.
 */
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

//==============================================================================
void LectomatProcessor::writeResultSlot (ResultSlot& slot, const MeasurementRecord& record)
{
    // Converted before the counter turns odd, so the time in which readers must wait covers only
    // the stores.
    const auto values = toValues (record);
    const auto s = slot.sequence.load (std::memory_order_relaxed);

    // One write takes the counter from, say, 4 to 5 and then to 6. A reader that began at 4 finds
    // another number at its second look and drops its copy.
    slot.sequence.store (advanced (s, 1), std::memory_order_relaxed);
    // Without this fence a reader could pick up a new value and still find the old even counter,
    // and so accept a mixed copy.
    std::atomic_thread_fence (std::memory_order_release);

    for (size_t i = 0; i < values.size(); ++i)
        slot.values[i].store (values[i], std::memory_order_relaxed);

    slot.sequence.store (advanced (s, 2), std::memory_order_release);
}

// Copies only the columns and events in use. Entries beyond the counts keep data from earlier
// maps, so a reader must stop at the counts stored with them.
void LectomatProcessor::publishLevelMap()
{
    const auto& map = analyzer.getMap();
    const int columns = juce::jlimit (0, Lectomat::History::maxColumns, (int) map.columns);
    const int events = juce::jlimit (0, Lectomat::History::maxEvents, (int) map.eventsKept);
    const auto s = mapSlot.sequence.load (std::memory_order_relaxed);

    mapSlot.sequence.store (advanced (s, 1), std::memory_order_relaxed);
    std::atomic_thread_fence (std::memory_order_release);

    for (int i = 0; i < columns; ++i)
    {
        mapSlot.power[i].store (map.power[i], std::memory_order_relaxed);
        mapSlot.peak[i].store (map.peak[i], std::memory_order_relaxed);
    }

    for (int i = 0; i < events; ++i)
    {
        mapSlot.eventSeconds[i].store (map.eventSeconds[i], std::memory_order_relaxed);
        mapSlot.eventPeak[i].store (map.eventPeak[i], std::memory_order_relaxed);
    }

    mapSlot.columns.store (columns, std::memory_order_relaxed);
    mapSlot.eventsKept.store (events, std::memory_order_relaxed);
    mapSlot.eventsTotal.store (map.eventsTotal, std::memory_order_relaxed);
    mapSlot.binSeconds.store (map.binSeconds, std::memory_order_relaxed);
    // Tags the map with its take, which lets pollResults and commitFinished refuse a map that
    // belongs to another one.
    mapSlot.pass.store (takeCounter, std::memory_order_relaxed);

    mapSlot.sequence.store (advanced (s, 2), std::memory_order_release);
}

// Retries until it has a whole copy, so it returns a record even when nothing new was written. The
// caller compares the returned sequence with the one it saw last to tell the two cases apart.
MeasurementRecord LectomatProcessor::readResultSlot (const ResultSlot& slot, int32_t& sequence) const
{
    ResultValues values {};

    for (;;)
    {
        const auto before = slot.sequence.load (std::memory_order_acquire);

        if ((before & 1) != 0)
        {
            // The audio thread's write is a few stores and never blocks.
            std::this_thread::yield();
            continue;
        }

        for (size_t i = 0; i < values.size(); ++i)
            values[i] = slot.values[i].load (std::memory_order_relaxed);

        // Keeps the value loads above from moving past the second look at the counter, which would
        // make that check meaningless.
        std::atomic_thread_fence (std::memory_order_acquire);

        if (slot.sequence.load (std::memory_order_relaxed) == before)
        {
            sequence = before;
            return recordFromValues (values, audioSuite);
        }
    }
}

// Gives up after mapReadTries attempts. On false, history may hold a mixed copy and must be thrown
// away, while sequence and take are left untouched.
bool LectomatProcessor::readMapSlot (Lectomat::History& history, int32_t& sequence, int32_t& take) const
{
    for (int attempt = 0; attempt < mapReadTries; ++attempt)
    {
        const auto before = mapSlot.sequence.load (std::memory_order_acquire);

        if ((before & 1) != 0)
            continue;

        history.columns = juce::jlimit (0, Lectomat::History::maxColumns,
                                        (int) mapSlot.columns.load (std::memory_order_relaxed));
        history.eventsKept = juce::jlimit (0, Lectomat::History::maxEvents,
                                           (int) mapSlot.eventsKept.load (std::memory_order_relaxed));
        history.eventsTotal = mapSlot.eventsTotal.load (std::memory_order_relaxed);
        history.binSeconds = mapSlot.binSeconds.load (std::memory_order_relaxed);
        const auto pass = mapSlot.pass.load (std::memory_order_relaxed);

        for (int i = 0; i < history.columns; ++i)
        {
            history.power[i] = mapSlot.power[i].load (std::memory_order_relaxed);
            history.peak[i] = mapSlot.peak[i].load (std::memory_order_relaxed);
        }

        for (int i = 0; i < history.eventsKept; ++i)
        {
            history.eventSeconds[i] = mapSlot.eventSeconds[i].load (std::memory_order_relaxed);
            history.eventPeak[i] = mapSlot.eventPeak[i].load (std::memory_order_relaxed);
        }

        std::atomic_thread_fence (std::memory_order_acquire);

        if (mapSlot.sequence.load (std::memory_order_relaxed) == before)
        {
            sequence = before;
            take = pass;
            return true;
        }
    }

    return false; // the audio thread kept writing; the next tick tries again
}

//==============================================================================
void LectomatProcessor::pollResults (double now)
{
    if (restorePending.exchange (false))
        commitRestored();

    // Looking at the counter first avoids making a History on ticks without a new map.
    if (mapSlot.sequence.load (std::memory_order_acquire) != mapSeen)
    {
        auto history = Lectomat::makeHistory();
        int32_t sequence = 0, take = 0;

        if (readMapSlot (*history, sequence, take) && sequence != mapSeen)
        {
            mapSeen = sequence;
            // Each update gets its own History, so snapshots that share an earlier one keep it
            // unchanged.
            newestMap = std::move (history);
            newestMapTake = take;

            // The map can arrive after the live values of its take, so it is attached here without
            // waiting for the next ones.
            if (liveRunning && live.record.pass == take)
            {
                live.history = newestMap;
                ++resultsChanged;
            }
        }
    }

    int32_t finishedSequence = 0;
    const auto finished = readResultSlot (finishedSlot, finishedSequence);

    if (finishedSequence != finishedSeen)
    {
        finishedSeen = finishedSequence;

        if (finished.kind != 0)
            commitFinished (finished, true);
    }

    int32_t liveSequence = 0;
    const auto record = readResultSlot (liveSlot, liveSequence);

    if (liveSequence != liveSeen)
    {
        // Restarts the 1.5 s wait after which a silent take is committed below.
        liveChangedAt = now;
        liveSeen = liveSequence;

        // Live values of a take already committed from the finished slot come late.
        if (record.kind != 0 && record.pass > highestCommittedTake)
        {
            // A new take must not be shown with the level map of the one before.
            if (record.pass != live.record.pass)
                live.history.reset();

            live.record = record;
            live.finishedAt = 0;

            if (newestMapTake == record.pass)
                live.history = newestMap;

            liveRunning = true;

            // Takes shorter than 0.5 s leave lastSource alone, the same limit commitFinished uses.
            if (record.seconds >= 0.5f)
                lastSource = record.kind;

            ++resultsChanged;
            return;
        }
    }

    // The host stopped calling the audio thread in the middle of a take.
    if (liveRunning && now - liveChangedAt > 1.5)
        commitFinished (live.record, false);
}

// Takes records from the finished slot and, with fromSlot false, the last live values of a take
// that went silent.
void LectomatProcessor::commitFinished (MeasurementRecord record, bool fromSlot)
{
    record.finished = true;

    // A take committed by the timeout does not raise the mark, so it can go on. If take 7 stalls
    // while the mark is 6, later live values still pass the 7 > 6 test and set it running again,
    // and its finished record then replaces the early one.
    if (fromSlot)
        highestCommittedTake = std::max (highestCommittedTake, record.pass);

    std::shared_ptr<const Lectomat::History> map;
    // Without a matching map the result is committed with none.
    if (record.pass == newestMapTake)
        map = newestMap;

    const auto now = wallClockMillis();

    // A finished record of an older take must not replace a newer one on show: with take 8 live,
    // take 7 can only become the last export or playback.
    if (record.pass >= live.record.pass)
    {
        live = {record, now, map};
        liveRunning = false;
    }

    if (record.seconds >= 0.5f)
    {
        lastSource = record.kind;

        if (record.kind == 2)
        {
            lastExport = {record, now, map};
            // getStateInformation may read saved on another thread, so the copy is made under the
            // lock.
            const juce::ScopedLock lock (savedLock);
            saved = lastExport;
        }
        else
        {
            lastPlayback = {record, now, map};
        }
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

    // A running take keeps its values and fills the results again when it finishes.
    if (! liveRunning)
        live = {};

    const juce::ScopedLock lock (savedLock);
    // Otherwise the host's next save would still contain the cleared export.
    saved = {};
    ++resultsChanged;
}

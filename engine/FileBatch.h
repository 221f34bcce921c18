#pragma once

#include "engine/FileResult.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace Lectomat
{

/** The list of audio files the user has added, each checked in the background.

    Whole-file checks run on the "Lectomat files" pool, part re-checks on the one-thread
    "Lectomat part" pool. Workers publish into the entries under `mutex` and bump the change
    counter; the message thread polls getChangeCount() and takes a snapshot() when it moved,
    and never holds on to an entry of the batch itself. A generation counter makes the jobs
    of a cleared batch stop and drop their results; each entry's part generation does the
    same for a superseded part re-check.

    Lock order: `mutex`, then a pool's own lock. Nothing waits on a pool while holding `mutex`,
    because running jobs need it to publish.
*/
class FileBatch
{
public:
    /** One file of the batch. States: 0 waiting, 1 checking, 2 done, 3 unreadable.
        Part states: 0 none, 1 checking, 2 done, 3 failed.
    */
    struct Entry
    {
        juce::String file;
        int32_t state = 0;
        float progress = 0.0f;
        FileResult result;
        float partStart = 0.0f;
        float partEnd = 0.0f;
        int32_t partState = 0;
        float partProgress = 0.0f;
        FileResult partResult;
        int32_t partGeneration = 0; // a part job carrying another value is stale
    };

    /** Starts both pools, the files pool first. [message thread] */
    FileBatch();

    /** Stops and removes every job (part pool first, up to 4000 ms per pool), then destroys
        the pools and the entries. [message thread]
    */
    ~FileBatch();

    /** Copies of all entries in list order. [message thread] */
    std::vector<Entry> snapshot() const;

    /** Starts a re-check of the range start..end (seconds) of a done entry; ignored for an
        index outside the list or an entry that is not done. [message thread]
    */
    void checkPart (int32_t index, float start, float end);

    /** Returns an entry's part to none and makes a running re-check of it stale; ignored for
        an index outside the list. [message thread]
    */
    void clearPart (int32_t index);

    /** Empties the batch at once, then stops the running jobs (up to 4000 ms per pool);
        their results are dropped. [message thread]
    */
    void clear();

    /** Adds the audio files among the given full paths (folders searched recursively) in
        natural order, skipping paths already listed, and queues their checks. Returns the
        index of the first new entry, or -1 when nothing was added. [message thread]
    */
    int32_t addFiles (const juce::StringArray& paths);

    /** Moves after every change to the list or to any entry; compare for inequality only.
        [any thread]
    */
    int32_t getChangeCount() const noexcept { return changeCount.load(); }

    /** Threads of the files pool for a machine with the given number of logical processors:
        half of them, at least one and at most four. [any thread]
    */
    static int filesThreadCount (int logicalProcessors) noexcept;

private:
    class Job;
    class PartJob;

    static juce::StringArray collectAudioFiles (const juce::StringArray& paths);
    void stopAllJobs();

    mutable std::mutex mutex;
    std::vector<std::shared_ptr<Entry>> entries;
    std::atomic<int32_t> changeCount {0};
    std::atomic<int32_t> generation {0};
    juce::ThreadPool filesPool;
    juce::ThreadPool partPool;

    JUCE_DECLARE_NON_COPYABLE (FileBatch)
};

} // namespace Lectomat

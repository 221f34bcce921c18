#pragma once

#include "engine/FileResult.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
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

    A path already listed is checked again when its file's size or last-write time differs
    from what the entry saw when its check started; a file that changes while it is checked
    is checked again once that check ends. Paths are compared as the file system compares
    them: exactly where names are case-sensitive.

    Every change to an entry stamps it with the batch's version, so refreshSnapshot() copies
    only what changed: a tick of the editor costs what moved, not the length of the list.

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
        int64_t checkedSize = -1;   // the file's size when its last check started; -1 none
        int64_t checkedTime = 0;    // its last-write time then, ms since 1970; 0 none
        bool recheck = false;       // the file changed while it was being checked
        int64_t version = 0;        // the batch's version at the entry's last change
    };

    /** Where a copy kept up to date by refreshSnapshot() stands. */
    struct SnapshotMark
    {
        int64_t version = -1;
        int32_t generation = -1;
    };

    /** Starts both pools, the files pool first. [message thread] */
    FileBatch();

    /** Stops and removes every job (part pool first, up to 4000 ms per pool), then destroys
        the pools and the entries. [message thread]
    */
    ~FileBatch();

    /** Copies of all entries in list order. [message thread] */
    std::vector<Entry> snapshot() const;

    /** Brings a copy of the list up to date, copying only the entries that changed since the
        mark (all of them after a clear() or with a fresh mark), and moves the mark. Returns
        false when nothing changed. [message thread]
    */
    bool refreshSnapshot (std::vector<Entry>& copy, SnapshotMark& mark) const;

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

    /** addFiles() on the batch's own thread, so that a large folder never holds up the
        caller; then calls whenAdded on that thread with what addFiles() returned. Requests
        run in the order given; one made before a clear() adds nothing. [message thread]
    */
    void addFilesInBackground (const juce::StringArray& paths, std::function<void (int32_t first)> whenAdded);

    /** Moves after every change to the list or to any entry; compare for inequality only.
        [any thread]
    */
    int32_t getChangeCount() const noexcept { return changeCount.load(); }

    /** Threads of the files pool for a machine with the given number of logical processors:
        half of them, at least one and at most four. [any thread]
    */
    static int filesThreadCount (int logicalProcessors) noexcept;

    /** Whether two paths name the same file where the file system compares names
        exactly (Linux) or ignoring case (Windows, macOS). [any thread] */
    static bool samePath (const juce::String& a, const juce::String& b);

private:
    class Job;
    class PartJob;
    class AddJob;
    struct Candidate;

    static std::vector<Candidate> collectAudioFiles (const juce::StringArray& paths,
                                                     const std::function<bool()>& shouldStop);
    int32_t addCandidates (const std::vector<Candidate>& candidates, int32_t requestGeneration);
    int32_t appendOrRecheck (const std::vector<Candidate>& candidates, int32_t requestGeneration,
                             std::vector<std::unique_ptr<Job>>& jobs); // [under mutex]
    bool recheckIfChanged (size_t index, const Candidate& candidate,
                           std::vector<std::unique_ptr<Job>>& jobs); // [under mutex]
    void markChanged (Entry& entry);                                 // [under mutex]
    void stopAllJobs();

    mutable std::mutex mutex;
    std::vector<std::shared_ptr<Entry>> entries;
    std::atomic<int32_t> changeCount {0};
    std::atomic<int32_t> generation {0};
    int64_t version = 0; // [under mutex]
    juce::ThreadPool filesPool;
    juce::ThreadPool partPool;
    juce::ThreadPool addPool;

    JUCE_DECLARE_NON_COPYABLE (FileBatch)
};

} // namespace Lectomat

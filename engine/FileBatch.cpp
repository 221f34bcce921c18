#include "engine/FileBatch.h"

#include "engine/FileType.h"
#include "engine/MeasureFile.h"
#include "engine/platform/RegularFile.h"

#include <algorithm>
#include <unordered_map>

namespace Lectomat
{

namespace
{
    constexpr int poolStopTimeoutMs = 4000;
    constexpr float fileProgressStep = 0.02f;
    constexpr float partProgressStep = 0.05f;

    const char* const filesThreadName = "Lectomat files";
    const char* const partThreadName = "Lectomat part";
    const char* const addThreadName = "Lectomat add";

    /** What tells one version of a file from the next: its size and last-write time, or
        0 and 0 when there is no such file. */
    struct FileStamp
    {
        int64_t size = 0;
        int64_t time = 0;

        static FileStamp of (const juce::String& path)
        {
            const juce::File file (path);
            return {file.getSize(), Platform::lastWriteMillis (file)};
        }

        bool matches (const FileBatch::Entry& entry) const
        {
            return size == entry.checkedSize && time == entry.checkedTime;
        }
    };

    // A path as the file system compares names: exactly where they are case-sensitive.
    juce::String pathKey (const juce::String& path)
    {
        return juce::File::areFileNamesCaseSensitive() ? path : path.toUpperCase();
    }

    // No part check: a part of the old contents means nothing for new ones.
    void resetPart (FileBatch::Entry& entry)
    {
        entry.partState = 0;
        entry.partStart = 0.0f;
        entry.partEnd = 0.0f;
        entry.partProgress = 0.0f;
        entry.partResult = FileResult();
        ++entry.partGeneration;
    }

    // JUCE's pools name their threads "Pool" and take no name of their own, so each job
    // names the thread it runs on; the name shows in debuggers, profilers and /proc.
    void nameCurrentThread (const char* name) { juce::Thread::setCurrentThreadName (name); }

    // A reader that throws (say, running out of memory on a damaged file) must not leave the
    // entry checking for ever: the file counts as unreadable instead.
    void measureSafely (FileResult& result, const juce::String& path, const std::function<bool (float)>& progress,
                        double partStart, double partEnd)
    {
        try
        {
            measureFile (result, juce::File (path), progress, partStart, partEnd);
        }
        catch (...)
        {
            result = FileResult();
            result.fileName = juce::File (path).getFileName();
            result.error = "Couldn't read this file.";
        }
    }
} // namespace

//==============================================================================
/** The whole-file check of one entry, on a files-pool thread. */
class FileBatch::Job : public juce::ThreadPoolJob
{
public:
    Job (FileBatch& owner, std::shared_ptr<Entry> entryToCheck, int32_t queuedGeneration)
        : juce::ThreadPoolJob ("Lectomat file")
        , batch (&owner)
        , entry (std::move (entryToCheck))
        , generation (queuedGeneration)
    {
    }

    JobStatus runJob() override
    {
        nameCurrentThread (filesThreadName);

        // A file that changed while it was measured is measured again at once: the result of
        // a half-written export is no verdict.
        while (! isStale())
        {
            juce::String path;
            {
                const std::lock_guard<std::mutex> lock (batch->mutex);
                path = entry->file;
            }

            // Stamped before the file is opened, so any later write shows as a change.
            const auto stamp = FileStamp::of (path);
            {
                const std::lock_guard<std::mutex> lock (batch->mutex);
                entry->state = 1;
                entry->progress = 0.0f;
                entry->checkedSize = stamp.size;
                entry->checkedTime = stamp.time;
                entry->recheck = false;
                batch->markChanged (*entry);
            }

            lastPublished = 0.0f;
            FileResult result;
            const std::function<bool (float)> progress = [this] (float fraction) { return publishProgress (fraction); };
            measureSafely (result, path, progress, 0.0, -1.0);
            const auto after = FileStamp::of (path);

            const std::lock_guard<std::mutex> lock (batch->mutex);

            // Tested under the mutex, so a clear() cannot slip in between the test and the
            // publish.
            if (isStale())
                break;

            if (entry->recheck || ! after.matches (*entry))
                continue;

            entry->state = result.error.isNotEmpty() ? 3 : 2;
            entry->progress = 1.0f;
            entry->result = std::move (result);
            batch->markChanged (*entry);
            break;
        }

        return jobHasFinished;
    }

private:
    bool isStale() const { return shouldExit() || batch->generation.load() != generation; }

    // Returns false to make the measurement give up.
    bool publishProgress (float fraction)
    {
        if (fraction - lastPublished >= fileProgressStep)
        {
            lastPublished = fraction;
            const std::lock_guard<std::mutex> lock (batch->mutex);
            entry->progress = fraction;
            batch->markChanged (*entry);
        }

        return ! isStale();
    }

    FileBatch* batch;
    std::shared_ptr<Entry> entry;
    int32_t generation;
    float lastPublished = 0.0f; // only touched by the job's own thread
};

//==============================================================================
/** A re-check of a range of one done entry, on the part-pool thread. It reads the range
    from the entry when it starts.
*/
class FileBatch::PartJob : public juce::ThreadPoolJob
{
public:
    PartJob (FileBatch& owner, std::shared_ptr<Entry> entryToCheck, int32_t queuedGeneration,
             int32_t queuedPartGeneration)
        : juce::ThreadPoolJob (partThreadName)
        , batch (&owner)
        , entry (std::move (entryToCheck))
        , generation (queuedGeneration)
        , partGeneration (queuedPartGeneration)
    {
    }

    JobStatus runJob() override
    {
        nameCurrentThread (partThreadName);

        juce::String path;
        float start = 0.0f, end = 0.0f;
        bool stale = false;
        {
            const std::lock_guard<std::mutex> lock (batch->mutex);
            path = entry->file;
            start = entry->partStart;
            end = entry->partEnd;
            stale = isStaleLocked();
        }

        // A re-check superseded while it waited in the queue is not worth opening the file.
        FileResult result;

        if (! stale)
        {
            const std::function<bool (float)> progress = [this] (float fraction) { return publishProgress (fraction); };
            measureSafely (result, path, progress, start, end);
        }

        const std::lock_guard<std::mutex> lock (batch->mutex);

        if (! stale && partGeneration == entry->partGeneration && ! shouldExit())
        {
            entry->partState = result.error.isNotEmpty() ? 3 : 2;
            entry->partProgress = 1.0f;
            entry->partResult = std::move (result);
            entry->version = ++batch->version;
        }

        ++batch->changeCount;
        return jobHasFinished;
    }

private:
    bool isStaleLocked() const
    {
        return shouldExit() || batch->generation.load() != generation || partGeneration != entry->partGeneration;
    }

    // Returns false to make the measurement give up.
    bool publishProgress (float fraction)
    {
        const std::lock_guard<std::mutex> lock (batch->mutex);

        if (isStaleLocked())
            return false;

        if (fraction - lastPublished < partProgressStep)
            return true;

        lastPublished = fraction;
        entry->partProgress = fraction;
        batch->markChanged (*entry);
        return true;
    }

    FileBatch* batch;
    std::shared_ptr<Entry> entry;
    int32_t generation;
    int32_t partGeneration;
    float lastPublished = 0.0f; // only touched by the job's own thread
};

//==============================================================================
/** A path to add, with what its file looked like when the paths were collected. */
struct FileBatch::Candidate
{
    juce::String path;
    FileStamp stamp;
};

/** One addFilesInBackground() request, on the add-pool thread. */
class FileBatch::AddJob : public juce::ThreadPoolJob
{
public:
    AddJob (FileBatch& owner, juce::StringArray pathsToAdd, int32_t requestGeneration,
            std::function<void (int32_t)> callback)
        : juce::ThreadPoolJob (addThreadName)
        , batch (&owner)
        , paths (std::move (pathsToAdd))
        , generation (requestGeneration)
        , whenAdded (std::move (callback))
    {
    }

    JobStatus runJob() override
    {
        nameCurrentThread (addThreadName);
        const auto candidates = collectAudioFiles (paths, [this] { return isStale(); });
        const auto first = isStale() ? -1 : batch->addCandidates (candidates, generation);

        // Also when nothing was added: the caller may be waiting for its request to land.
        if (whenAdded)
            whenAdded (first);

        return jobHasFinished;
    }

private:
    bool isStale() const { return shouldExit() || batch->generation.load() != generation; }

    FileBatch* batch;
    juce::StringArray paths;
    int32_t generation;
    std::function<void (int32_t)> whenAdded;
};

//==============================================================================
FileBatch::FileBatch()
    : filesPool (filesThreadCount (juce::SystemStats::getNumCpus()), 0, juce::Thread::Priority::low)
    , partPool (1, 0, juce::Thread::Priority::normal)
    , addPool (1, 0, juce::Thread::Priority::normal)
{
}

FileBatch::~FileBatch()
{
    // The members then go in reverse order: the add pool, the part pool, the files pool, the
    // entries.
    stopAllJobs();
}

void FileBatch::markChanged (Entry& entry)
{
    entry.version = ++version;
    ++changeCount;
}

bool FileBatch::samePath (const juce::String& a, const juce::String& b) { return pathKey (a) == pathKey (b); }

int FileBatch::filesThreadCount (int logicalProcessors) noexcept { return juce::jlimit (1, 4, logicalProcessors / 2); }

void FileBatch::stopAllJobs()
{
    // An add first: it would queue more checks.
    addPool.removeAllJobs (true, poolStopTimeoutMs);
    partPool.removeAllJobs (true, poolStopTimeoutMs);
    filesPool.removeAllJobs (true, poolStopTimeoutMs);
}

std::vector<FileBatch::Entry> FileBatch::snapshot() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    std::vector<Entry> copies;
    copies.reserve (entries.size());

    for (const auto& entry : entries)
        copies.push_back (*entry);

    return copies;
}

bool FileBatch::refreshSnapshot (std::vector<Entry>& copy, SnapshotMark& mark) const
{
    const std::lock_guard<std::mutex> lock (mutex);

    if (mark.version == version && mark.generation == generation.load() && copy.size() == entries.size())
        return false;

    // Entries are only ever appended, until a clear() moves the generation.
    if (mark.version < 0 || mark.generation != generation.load() || copy.size() > entries.size())
    {
        copy.clear();
        copy.reserve (entries.size());
    }

    for (size_t i = 0; i < copy.size(); ++i)
        if (entries[i]->version > mark.version)
            copy[i] = *entries[i];

    for (auto i = copy.size(); i < entries.size(); ++i)
        copy.push_back (*entries[i]);

    mark = {version, generation.load()};
    return true;
}

void FileBatch::checkPart (int32_t index, float start, float end)
{
    const std::lock_guard<std::mutex> lock (mutex);

    if (index < 0 || (size_t) index >= entries.size() || entries[(size_t) index]->state != 2)
        return;

    auto& entry = entries[(size_t) index];
    entry->partState = 1;
    entry->partProgress = 0.0f;
    entry->partResult = FileResult();
    entry->partStart = start;
    entry->partEnd = end;
    ++entry->partGeneration;
    markChanged (*entry);

    partPool.addJob (new PartJob (*this, entry, generation.load(), entry->partGeneration), true);
}

void FileBatch::clearPart (int32_t index)
{
    const std::lock_guard<std::mutex> lock (mutex);

    if (index < 0 || (size_t) index >= entries.size())
        return;

    auto& entry = *entries[(size_t) index];
    resetPart (entry);
    markChanged (entry);
}

void FileBatch::clear()
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        ++generation;
        entries.clear();
        ++changeCount;
    }

    stopAllJobs();
}

std::vector<FileBatch::Candidate> FileBatch::collectAudioFiles (const juce::StringArray& paths,
                                                                const std::function<bool()>& shouldStop)
{
    juce::StringArray found;
    const auto extensions = audioExtensions();

    for (const auto& path : paths)
    {
        // juce::File only takes absolute paths; anything else cannot name a file we could open.
        if (! juce::File::isAbsolutePath (path))
            continue;

        const juce::File file (path);

        if (file.isDirectory())
        {
            // noCycles: a link back up the tree must not make the walk endless.
            for (const auto& child : juce::RangedDirectoryIterator (file, true, "*", juce::File::findFiles,
                                                                    juce::File::FollowSymlinks::noCycles))
            {
                if (shouldStop())
                    return {};

                const auto& childFile = child.getFile();

                if (childFile.hasFileExtension (extensions) && ! childFile.getFileName().startsWithChar ('.'))
                    found.add (childFile.getFullPathName());
            }
        }
        else if (file.hasFileExtension (extensions))
        {
            found.add (path);
        }
    }

    if (found.size() > 1)
        std::stable_sort (found.begin(), found.end(),
                          [] (const juce::String& a, const juce::String& b)
                          { return a.compareNatural (b, false) < 0; });

    // Stamped here, without the mutex: a listed path whose stamp moved is checked again.
    std::vector<Candidate> candidates;
    candidates.reserve ((size_t) found.size());

    for (const auto& path : found)
        candidates.push_back ({path, FileStamp::of (path)});

    return candidates;
}

int32_t FileBatch::addFiles (const juce::StringArray& paths)
{
    // The file system is walked before the mutex is taken, so workers can publish meanwhile.
    return addCandidates (collectAudioFiles (paths, [] { return false; }), generation.load());
}

void FileBatch::addFilesInBackground (const juce::StringArray& paths, std::function<void (int32_t)> whenAdded)
{
    addPool.addJob (new AddJob (*this, paths, generation.load(), std::move (whenAdded)), true);
}

int32_t FileBatch::addCandidates (const std::vector<Candidate>& candidates, int32_t requestGeneration)
{
    std::vector<std::unique_ptr<Job>> jobs;
    int32_t first = -1;
    {
        const std::lock_guard<std::mutex> lock (mutex);
        first = appendOrRecheck (candidates, requestGeneration, jobs);
    }

    // Queued after the mutex is released, so that the many wake-ups of a large folder never
    // hold up a snapshot. A clear() in between makes these jobs stale.
    for (auto& job : jobs)
        filesPool.addJob (job.release(), true);

    return first;
}

int32_t FileBatch::appendOrRecheck (const std::vector<Candidate>& candidates, int32_t requestGeneration,
                                    std::vector<std::unique_ptr<Job>>& jobs)
{
    // A request made before a clear() is not for the list that is there now.
    if (generation.load() != requestGeneration)
        return -1;

    std::unordered_map<juce::String, size_t> listed;
    listed.reserve (entries.size() + candidates.size());

    for (size_t i = 0; i < entries.size(); ++i)
        listed.emplace (pathKey (entries[i]->file), i);

    int32_t first = -1;
    const auto chosen = [&first] (size_t index)
    {
        if (first < 0 || (int32_t) index < first)
            first = (int32_t) index;
    };

    for (const auto& candidate : candidates)
    {
        const auto [at, added] = listed.emplace (pathKey (candidate.path), entries.size());

        if (! added)
        {
            if (recheckIfChanged (at->second, candidate, jobs))
                chosen (at->second);

            continue;
        }

        chosen (entries.size());
        auto entry = std::make_shared<Entry>();
        entry->file = candidate.path;
        entry->version = ++version;
        entries.push_back (entry);
        jobs.push_back (std::make_unique<Job> (*this, std::move (entry), generation.load()));
    }

    ++changeCount;
    return first;
}

bool FileBatch::recheckIfChanged (size_t index, const Candidate& candidate, std::vector<std::unique_ptr<Job>>& jobs)
{
    auto& entry = entries[index];
    const auto& stamp = candidate.stamp;

    // Waiting: its check has not looked at the file yet. Checked with this very file: nothing
    // to do, as for any path already listed.
    if (entry->state == 0 || stamp.matches (*entry))
        return false;

    if (entry->state == 1)
    {
        entry->recheck = true; // its job measures again once this check ends
        markChanged (*entry);
        return true;
    }

    // Checked again as a new file would be, in its place.
    entry->state = 0;
    entry->progress = 0.0f;
    entry->result = FileResult();
    entry->checkedSize = -1;
    entry->checkedTime = 0;
    resetPart (*entry);
    markChanged (*entry);
    jobs.push_back (std::make_unique<Job> (*this, entry, generation.load()));
    return true;
}

} // namespace Lectomat

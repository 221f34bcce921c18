#include "engine/FileBatch.h"

#include "engine/FileType.h"
#include "engine/MeasureFile.h"

#include <algorithm>
#include <unordered_set>

namespace Lectomat
{

namespace
{
    constexpr int poolStopTimeoutMs = 4000;
    constexpr float fileProgressStep = 0.02f;
    constexpr float partProgressStep = 0.05f;

    const char* const filesThreadName = "Lectomat files";
    const char* const partThreadName = "Lectomat part";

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

        if (isStale())
            return jobHasFinished;

        juce::String path;
        {
            const std::lock_guard<std::mutex> lock (batch->mutex);
            entry->state = 1;
            path = entry->file;
            ++batch->changeCount;
        }

        FileResult result;
        const std::function<bool (float)> progress = [this] (float fraction) { return publishProgress (fraction); };
        measureSafely (result, path, progress, 0.0, -1.0);

        const std::lock_guard<std::mutex> lock (batch->mutex);

        // Tested under the mutex, so a clear() cannot slip in between the test and the
        // publish.
        if (! isStale())
        {
            entry->state = result.error.isNotEmpty() ? 3 : 2;
            entry->progress = 1.0f;
            entry->result = std::move (result);
            ++batch->changeCount;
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
            ++batch->changeCount;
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
        ++batch->changeCount;
        return true;
    }

    FileBatch* batch;
    std::shared_ptr<Entry> entry;
    int32_t generation;
    int32_t partGeneration;
    float lastPublished = 0.0f; // only touched by the job's own thread
};

//==============================================================================
FileBatch::FileBatch()
    : filesPool (filesThreadCount (juce::SystemStats::getNumCpus()), 0, juce::Thread::Priority::low)
    , partPool (1, 0, juce::Thread::Priority::normal)
{
}

FileBatch::~FileBatch()
{
    // The members then go in reverse order: the part pool, the files pool, the entries.
    stopAllJobs();
}

int FileBatch::filesThreadCount (int logicalProcessors) noexcept { return juce::jlimit (1, 4, logicalProcessors / 2); }

void FileBatch::stopAllJobs()
{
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
    ++changeCount;

    partPool.addJob (new PartJob (*this, entry, generation.load(), entry->partGeneration), true);
}

void FileBatch::clearPart (int32_t index)
{
    const std::lock_guard<std::mutex> lock (mutex);

    if (index < 0 || (size_t) index >= entries.size())
        return;

    auto& entry = *entries[(size_t) index];
    entry.partState = 0;
    entry.partStart = 0.0f;
    entry.partEnd = 0.0f;
    entry.partProgress = 0.0f;
    entry.partResult = FileResult();
    ++entry.partGeneration;
    ++changeCount;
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

juce::StringArray FileBatch::collectAudioFiles (const juce::StringArray& paths)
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

    return found;
}

int32_t FileBatch::addFiles (const juce::StringArray& paths)
{
    // The file system is walked before the mutex is taken, so workers can publish meanwhile.
    const auto candidates = collectAudioFiles (paths);
    int32_t first = -1;

    const std::lock_guard<std::mutex> lock (mutex);

    // Upper-cased, as juce::String::equalsIgnoreCase compares.
    std::unordered_set<juce::String> listed;
    listed.reserve (entries.size() + (size_t) candidates.size());

    for (const auto& entry : entries)
        listed.insert (entry->file.toUpperCase());

    for (const auto& path : candidates)
    {
        if (! listed.insert (path.toUpperCase()).second)
            continue;

        if (first < 0)
            first = (int32_t) entries.size();

        auto entry = std::make_shared<Entry>();
        entry->file = path;
        entries.push_back (entry);
        filesPool.addJob (new Job (*this, std::move (entry), generation.load()), true);
    }

    ++changeCount;
    return first;
}

} // namespace Lectomat

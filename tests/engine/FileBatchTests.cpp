/*
 * Exercises FileBatch through its public calls: paths go in with addFiles, worker threads check
 * them, and the tests poll snapshots until the entries reach the awaited state. A state of 1 means
 * the check is running, 2 that the entry holds a result and 3 that the file could not be read;
 * partState uses the same numbers for a re-check of a range, with 0 for no range. addFiles answers
 * with the index of the first entry it added or queued again, or -1 if there was none. Because
 * results arrive from other threads, the tests use versions, generations and the change count to
 * tell new work from stale. Audio comes from shared fixtures, which a test copies into its own
 * folder before altering it.
 */
#include <gtest/gtest.h>

#include "engine/FileBatch.h"
#include "Fixtures.h"

#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <functional>
#include <set>
#include <thread>

using Lectomat::FileBatch;
using Entries = std::vector<FileBatch::Entry>;

namespace
{
constexpr int waitLimitMs = 180000; // sanitizer builds measure many times slower

// Deletes what an earlier run left under this name, so a folder walk finds just what the test puts
// there. Give each test its own name: with tests running in parallel processes, a shared one would
// let one test delete another's files.
juce::File freshFolder (const juce::String& name)
{
    auto folder = juce::File (LECTOMAT_TEST_SCRATCH_DIR).getChildFile ("FileBatch").getChildFile (name);
    folder.deleteRecursively();
    folder.createDirectory();
    return folder;
}

// Files whose content does not matter (the listing tests); they end unreadable.
juce::File emptyFile (const juce::File& folder, const juce::String& relativePath)
{
    auto file = folder.getChildFile (relativePath);
    file.getParentDirectory().createDirectory();
    file.create();
    return file;
}

// Keeps the list's order, so comparing the result with an expected array checks the order as well
// as the contents.
juce::StringArray pathsOf (const Entries& entries)
{
    juce::StringArray paths;

    for (const auto& entry : entries)
        paths.add (entry.file);

    return paths;
}

// Polls snapshots, as the editor does, until done holds; false on time-out.
bool waitUntil (const FileBatch& batch, const std::function<bool (const Entries&)>& done, int limitMs = waitLimitMs)
{
    // The steady clock keeps the limit right even if the system time is changed during the wait.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (limitMs);

    while (std::chrono::steady_clock::now() < end)
    {
        if (done (batch.snapshot()))
            return true;

        // A state that lasts less than the pause between two polls can go unseen, so conditions
        // should test for "this far or further" (>= 2) when a check may move on quickly.
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }

    return false;
}

// Counts unreadable files (3) as finished too, so a test that needs a result must still compare
// the state with 2. An empty list is finished at once, which is why files are added before waiting
// on this.
bool allFinished (const Entries& entries)
{
    return std::all_of (entries.begin(), entries.end(), [] (const auto& e) { return e.state >= 2; });
}

// False for an empty list and while the entries still wait for a thread.
bool anyChecking (const Entries& entries)
{
    return std::any_of (entries.begin(), entries.end(), [] (const auto& e) { return e.state == 1; });
}

double millisecondsOf (const std::function<void()>& action)
{
    const auto start = std::chrono::steady_clock::now();
    action();
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
}
} // namespace

TEST (FileBatch, FilesPoolGetsHalfTheProcessorsFromOneToFour)
{
    // Half the processors, rounded down and then held between 1 and 4: 7 gives 3, 0 and 3 both
    // give 1, and 64 would give 32 but is capped at 4.
    const std::pair<int, int> cases[] {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 2}, {7, 3}, {8, 4}, {16, 4}, {64, 4}};

    for (const auto& [processors, threads] : cases)
        EXPECT_EQ (FileBatch::filesThreadCount (processors), threads) << processors << " processors";
}

TEST (FileBatch, FolderAddsAudioAtAnyDepthInNaturalOrder)
{
    const auto root = freshFolder ("dropped");
    // Written in the expected order. Numbers compare by value, so "Chapter 2" comes before
    // "Chapter 10" and "Part 2" before "Part 10", where a plain character sort would swap them.
    // The extensions vary in case because the filter must ignore it.
    const juce::String kept[] {"Chapter 1.WAV",
                               "Chapter 2.mp3",
                               "Chapter 10.flac",
                               "Part 2/Chapter 11.m4b",
                               "Part 2/deeper/Chapter 12.aif",
                               "Part 2/deeper/Chapter 13.AIFF",
                               "Part 10/Chapter 20.m4a"};
    // A folder walk skips names that begin with a dot even when the extension is audio, and judges
    // a name by its last extension, so "Chapter 3.wav.bak" counts as .bak.
    const juce::String leftOut[] {"._Chapter 1.wav", "Part 2/.Chapter 11.m4b", "notes.txt", "cover.jpg",
                                  "Chapter 3.wav.bak"};

    for (const auto& name : leftOut)
        emptyFile (root, name);

    for (const auto& name : kept)
        emptyFile (root, name);

    FileBatch batch;
    EXPECT_EQ (batch.addFiles ({root.getFullPathName()}), 0);

    juce::StringArray expected;

    for (const auto& name : kept)
        expected.add (root.getChildFile (name).getFullPathName());

    EXPECT_EQ (pathsOf (batch.snapshot()), expected);
}

TEST (FileBatch, FolderLinkedBackUpTheTreeIsWalkedOnce)
{
    const auto root = freshFolder ("cycle");
    emptyFile (root, "Ch 1.wav");
    emptyFile (root, "inner/Ch 2.wav");
    // The link inside "inner" points back to the root. A walk that followed it without remembering
    // where it had been would find "Ch 1.wav" again as "inner/back/Ch 1.wav", and so on ever
    // deeper.
    ASSERT_TRUE (root.createSymbolicLink (root.getChildFile ("inner/back"), true));

    FileBatch batch;
    batch.addFiles ({root.getFullPathName()});

    EXPECT_EQ (pathsOf (batch.snapshot()), juce::StringArray (root.getChildFile ("Ch 1.wav").getFullPathName(),
                                                              root.getChildFile ("inner/Ch 2.wav").getFullPathName()));
}

TEST (FileBatch, PathsOfOneCallAreSortedNaturallyIgnoringCase)
{
    const auto folder = freshFolder ("sorted");
    const auto path = [&] (const char* name) { return folder.getChildFile (name).getFullPathName(); };

    FileBatch batch;
    // Given out of order on purpose. A case-sensitive sort would put "ch 2" last, after both names
    // with a capital C, and a sort by characters would put "Ch 10" before "ch 2".
    EXPECT_EQ (batch.addFiles ({path ("Ch 10.wav"), path ("ch 2.wav"), path ("Ch 1.wav")}), 0);
    EXPECT_EQ (pathsOf (batch.snapshot()),
               juce::StringArray (path ("Ch 1.wav"), path ("ch 2.wav"), path ("Ch 10.wav")));
}

TEST (FileBatch, PathsAlreadyListedAddNothing)
{
    const auto folder = freshFolder ("duplicates");
    const auto path = [&] (const char* name) { return folder.getChildFile (name).getFullPathName(); };

    FileBatch batch;
    // The same path twice in one call gives one entry, so three paths make a list of two.
    EXPECT_EQ (batch.addFiles ({path ("Ch 1.wav"), path ("Ch 1.wav"), path ("Ch 2.wav")}), 0);
    EXPECT_EQ (batch.snapshot().size(), 2u);

    const auto before = batch.getChangeCount();
    // Nothing is new here, hence -1, yet the change count still moves: a new count tells that a
    // call was handled, not that the list grew.
    EXPECT_EQ (batch.addFiles ({path ("Ch 2.wav"), path ("Ch 1.wav")}), -1);
    EXPECT_NE (batch.getChangeCount(), before);
    EXPECT_EQ (pathsOf (batch.snapshot()), juce::StringArray (path ("Ch 1.wav"), path ("Ch 2.wav")));
}

TEST (FileBatch, NamesDifferingOnlyInCaseAreTwoFilesWhereTheFileSystemSaysSo)
{
    ASSERT_TRUE (juce::File::areFileNamesCaseSensitive()) << "this test is for Linux's file systems";

    const auto folder = freshFolder ("case");
    const auto lower = folder.getChildFile ("chapter.wav"), upper = folder.getChildFile ("Chapter.wav");
    // The two lengths, 2 s and 3 s, show later which file each entry was measured from. With equal
    // lengths, a mix-up of the two paths would pass unnoticed.
    ASSERT_TRUE (Fixtures::sox ("batch case 2 s.wav", 2.0, 44100, 1).copyFileTo (lower));
    ASSERT_TRUE (Fixtures::sox ("batch case 3 s.wav", 3.0, 44100, 1).copyFileTo (upper));

    FileBatch batch;
    EXPECT_EQ (batch.addFiles ({lower.getFullPathName()}), 0);
    // "Chapter.wav" becomes the second entry, at index 1, while "chapter.wav" is already listed
    // and is skipped. The folder on the next line then finds both names known.
    EXPECT_EQ (batch.addFiles ({upper.getFullPathName(), lower.getFullPathName()}), 1);
    EXPECT_EQ (batch.addFiles ({folder.getFullPathName()}), -1);
    ASSERT_TRUE (waitUntil (batch, allFinished));

    const auto entries = batch.snapshot();
    ASSERT_EQ (entries.size(), 2u);
    EXPECT_EQ (entries[0].file, lower.getFullPathName());
    EXPECT_EQ (entries[1].file, upper.getFullPathName());
    EXPECT_EQ (entries[0].state, 2);
    EXPECT_EQ (entries[1].state, 2);
    EXPECT_NEAR (entries[0].result.record.seconds, 2.0f, 0.01f);
    EXPECT_NEAR (entries[1].result.record.seconds, 3.0f, 0.01f);
    EXPECT_FALSE (FileBatch::samePath (lower.getFullPathName(), upper.getFullPathName()));
    EXPECT_TRUE (FileBatch::samePath (lower.getFullPathName(), lower.getFullPathName()));
}

TEST (FileBatch, FurtherFilesReturnTheIndexOfTheFirstNewOne)
{
    const auto folder = freshFolder ("further");
    const auto path = [&] (const char* name) { return folder.getChildFile (name).getFullPathName(); };

    FileBatch batch;
    EXPECT_EQ (batch.addFiles ({path ("a.wav"), path ("b.wav"), path ("c.wav")}), 0);
    // "b.wav" is already listed, and the two new paths are sorted before they are appended:
    // "d.wav" lands at index 3, which is the answer, and "e.wav" at 4.
    EXPECT_EQ (batch.addFiles ({path ("e.wav"), path ("b.wav"), path ("d.wav")}), 3);
    juce::StringArray expected;

    for (const auto* name : {"a.wav", "b.wav", "c.wav", "d.wav", "e.wav"})
        expected.add (path (name));

    EXPECT_EQ (pathsOf (batch.snapshot()), expected);
}

TEST (FileBatch, EmptyCallAddsNothingAndBumpsTheChangeCountOnce)
{
    FileBatch batch;
    const auto before = batch.getChangeCount();
    EXPECT_EQ (batch.addFiles ({}), -1);
    // An exact step can be asked for because the list is empty, so no check is running that could
    // move the count as well.
    EXPECT_EQ (batch.getChangeCount(), before + 1);
    EXPECT_TRUE (batch.snapshot().empty());
}

TEST (FileBatch, OnlyAbsolutePathsWithAnAudioExtensionAreAdded)
{
    const auto folder = freshFolder ("filter");
    const auto path = [&] (const char* name) { return folder.getChildFile (name).getFullPathName(); };

    FileBatch batch;
    // Five of the seven paths are dropped: one has another extension, one has none, one is empty
    // and two are relative. The dot name stays because it was named directly; the rule against
    // such names holds for folder walks. A missing file is accepted too, and it is the check that
    // finds it unreadable.
    const auto first = batch.addFiles ({path ("notes.txt"), path ("take"), "", "relative.wav", "../up.wav",
                                        path (".hidden take.wav"), path ("missing.flac")});
    EXPECT_EQ (first, 0);
    EXPECT_EQ (pathsOf (batch.snapshot()), juce::StringArray (path (".hidden take.wav"), path ("missing.flac")));

    // Neither exists: both end unreadable with the reader's text.
    ASSERT_TRUE (waitUntil (batch, allFinished));

    for (const auto& entry : batch.snapshot())
    {
        EXPECT_EQ (entry.state, 3) << entry.file;
        EXPECT_EQ (entry.result.error, "Couldn't read this file.") << entry.file;
    }
}

//==============================================================================
namespace
{
// Fixtures are made once and reused, so each call gives the same file, shared with other tests. A
// test that changes a file must work on a copy. The three lengths serve different ends: 3 s ends
// quickly, 120 s leaves time to supersede a re-check, and 900 s keeps a check running while the
// test acts.
juce::File shortWav() { return Fixtures::sox ("batch short.wav", 3.0, 44100, 2); }
juce::File mediumWav() { return Fixtures::sox ("batch medium.wav", 120.0, 44100, 1); }
juce::File longWav() { return Fixtures::sox ("batch long.wav", 900.0, 44100, 1); }

// Several paths that name one long file, so that many slow checks run at once.
juce::StringArray longWavs (const juce::String& folderName, int count)
{
    // Links instead of copies: 900 s of 16-bit mono at 44100 Hz is about 79 MB, so the 40 paths
    // one test asks for would take over 3 GB. The batch lists by path, so each link still becomes
    // an entry with a check of its own.
    const auto target = longWav();
    const auto folder = freshFolder (folderName);
    juce::StringArray paths;

    for (int i = 1; i <= count; ++i)
    {
        const auto link = folder.getChildFile ("Long " + juce::String (i) + ".wav");
        target.createSymbolicLink (link, true);
        paths.add (link.getFullPathName());
    }

    return paths;
}
} // namespace

TEST (FileBatch, WholeFileCheckPublishesTheResultIntoTheEntry)
{
    const auto file = shortWav();
    // A fixture whose tool failed does not exist. Stopping here names that cause, where the entry
    // would merely end as unreadable.
    ASSERT_TRUE (file.existsAsFile());

    FileBatch batch;
    batch.addFiles ({file.getFullPathName()});
    ASSERT_TRUE (waitUntil (batch, allFinished));

    const auto entry = batch.snapshot().front();
    EXPECT_EQ (entry.state, 2);
    EXPECT_EQ (entry.progress, 1.0f);
    EXPECT_TRUE (entry.result.error.isEmpty());
    EXPECT_EQ (entry.result.fileName, file.getFileName());
    EXPECT_EQ (entry.partState, 0);
}

TEST (FileBatch, CheckPartIgnoresAFileNotYetDone)
{
    // The file must be long enough for its check to be still running when the snapshot is taken.
    // Otherwise the request would be accepted, or the assertion on the state below would stop the
    // test.
    const auto file = longWav();
    ASSERT_TRUE (file.existsAsFile());

    FileBatch batch;
    batch.addFiles ({file.getFullPathName()});
    batch.checkPart (0, 1.0f, 5.0f);
    const auto entry = batch.snapshot().front();

    // States only move forward, so one not done now was not done at the call either.
    ASSERT_LT (entry.state, 2);
    EXPECT_EQ (entry.partState, 0);
    // The request is dropped, not kept for later: not even the generation moves.
    EXPECT_EQ (entry.partGeneration, 0);
    EXPECT_EQ (entry.partStart, 0.0f);
}

TEST (FileBatch, CheckPartAndClearPartIgnoreAnIndexOutsideTheList)
{
    FileBatch batch;
    batch.addFiles ({shortWav().getFullPathName()});
    ASSERT_TRUE (waitUntil (batch, allFinished));

    const auto before = batch.getChangeCount();

    // One below the list, one just past its single entry and one far outside. None may change the
    // entry or the change count.
    for (const int index : {-1, 1, 1000})
    {
        batch.checkPart (index, 0.0f, 2.0f);
        batch.clearPart (index);
    }

    EXPECT_EQ (batch.getChangeCount(), before);
    EXPECT_EQ (batch.snapshot().front().partState, 0);
}

TEST (FileBatch, CheckPartOnADoneFileStartsAtOnceAndEndsWithThePart)
{
    struct Case
    {
        float start, end;
        int partState;
        const char* error;
    };

    // The first range lasts 2 s and is measured. The second lasts 0.9 s, under the one-second
    // minimum, and ends in state 3 with the text for the user.
    const Case cases[] {{0.5f, 2.5f, 2, ""}, {1.0f, 1.9f, 3, "Too short to measure: pick at least a second."}};

    FileBatch batch;
    batch.addFiles ({shortWav().getFullPathName()});
    ASSERT_TRUE (waitUntil (batch, allFinished));
    ASSERT_EQ (batch.snapshot().front().state, 2);

    int generation = 0;

    for (const auto& c : cases)
    {
        const auto before = batch.getChangeCount();
        batch.checkPart (0, c.start, c.end);
        ++generation;

        // checkPart itself sets the range, the zero progress and state 1 before it returns, so a
        // snapshot taken straight after it shows the new request. This holds for the too-short
        // range as well, whose refusal arrives later like a result.
        const auto started = batch.snapshot().front();
        EXPECT_NE (batch.getChangeCount(), before);
        EXPECT_EQ (started.partState, 1);
        EXPECT_EQ (started.partProgress, 0.0f);
        EXPECT_EQ (started.partStart, c.start);
        EXPECT_EQ (started.partEnd, c.end);
        // The generation starts at 0 and goes up by one with each accepted request, so it is 1
        // after the first case and 2 after the second.
        EXPECT_EQ (started.partGeneration, generation);

        ASSERT_TRUE (waitUntil (batch, [] (const Entries& e) { return e.front().partState >= 2; }));
        const auto ended = batch.snapshot().front();
        EXPECT_EQ (ended.partState, c.partState) << c.start << ".." << c.end;
        // Progress reaches 1 in the refused case too, so it tells that the re-check has ended and
        // not that it succeeded.
        EXPECT_EQ (ended.partProgress, 1.0f);
        EXPECT_EQ (ended.partResult.error, c.error);

        if (c.partState == 2)
        {
            EXPECT_EQ (ended.partResult.partStart, c.start);
            EXPECT_EQ (ended.partResult.partEnd, c.end);
        }

        EXPECT_EQ (ended.state, 2); // the whole-file result stays
        EXPECT_TRUE (ended.result.error.isEmpty());
    }
}

TEST (FileBatch, SupersededPartResultNeverReachesTheEntry)
{
    FileBatch batch;
    batch.addFiles ({mediumWav().getFullPathName()});
    ASSERT_TRUE (waitUntil (batch, allFinished));
    ASSERT_EQ (batch.snapshot().front().state, 2);

    batch.checkPart (0, 0.0f, 120.0f);
    // Waits until the first re-check is really under way, so that the second request overtakes a
    // running job and not a queued one. The partState test ends the wait early if the job has
    // already finished; the next assertion then reports that instead of a time-out.
    ASSERT_TRUE (
        waitUntil (batch, [] (const Entries& e) { return e.front().partProgress > 0.0f || e.front().partState >= 2; }));
    ASSERT_EQ (batch.snapshot().front().partState, 1) << "the first re-check must still be running";
    batch.checkPart (0, 10.0f, 20.0f);

    // Every snapshot from now on shows the second range or no result at all.
    bool sawFirstResult = false;
    ASSERT_TRUE (waitUntil (batch,
                            [&] (const Entries& e)
                            {
                                const auto& entry = e.front();
                                // The flag only ever goes from false to true, so one wrong
                                // snapshot is remembered even if later ones are right. Start 10
                                // marks the second request and 0 the first; exact comparison works
                                // because the value is handed through, not computed.
                                sawFirstResult |= entry.partState >= 2 && entry.partResult.partStart != 10.0f;
                                sawFirstResult |= entry.partStart != 10.0f;
                                return entry.partState >= 2;
                            }));

    const auto entry = batch.snapshot().front();
    EXPECT_FALSE (sawFirstResult);
    EXPECT_EQ (entry.partState, 2);
    EXPECT_EQ (entry.partGeneration, 2);
    EXPECT_EQ (entry.partResult.partStart, 10.0f);
    EXPECT_EQ (entry.partResult.partEnd, 20.0f);
}

TEST (FileBatch, ClearPartReturnsToNoPartAndDropsARunningRecheck)
{
    FileBatch batch;
    batch.addFiles ({mediumWav().getFullPathName()});
    ASSERT_TRUE (waitUntil (batch, allFinished));

    batch.checkPart (0, 0.0f, 120.0f);
    batch.clearPart (0);

    const auto cleared = batch.snapshot().front();
    EXPECT_EQ (cleared.partState, 0);
    EXPECT_EQ (cleared.partStart, 0.0f);
    EXPECT_EQ (cleared.partEnd, 0.0f);
    // clearPart counts as a request: checkPart made generation 1 and the clear made it 2, so the
    // running job belongs to an outdated generation.
    EXPECT_EQ (cleared.partGeneration, 2);

    // The stale job's last act is one bump of the change counter; the entry stays untouched.
    const auto before = batch.getChangeCount();
    ASSERT_TRUE (waitUntil (batch, [&] (const Entries&) { return batch.getChangeCount() != before; }));
    // The wait above proves only that the counter moved. The pause gives a wrong late write time
    // to show up before the entry is looked at.
    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    const auto after = batch.snapshot().front();
    EXPECT_EQ (after.partState, 0);
    EXPECT_EQ (after.partProgress, 0.0f);
    // An empty file name shows that the part result was never filled in.
    EXPECT_TRUE (after.partResult.fileName.isEmpty());
}

TEST (FileBatch, RapidPartRequestsEndWithTheLastRange)
{
    FileBatch batch;
    batch.addFiles ({mediumWav().getFullPathName()});
    ASSERT_TRUE (waitUntil (batch, allFinished));

    // As a drag on the level map gives them: each request supersedes the queued and running ones.
    constexpr int requests = 12;

    // The last round has i = 11, so the range that must win is 11 to 16 and the generation ends at
    // 12, one for each request.
    for (int i = 0; i < requests; ++i)
        batch.checkPart (0, (float) i, (float) i + 5.0f);

    ASSERT_TRUE (waitUntil (batch, [] (const Entries& e) { return e.front().partState >= 2; }));
    // A superseded job that still wrote its result would overwrite the last one during this pause.
    std::this_thread::sleep_for (std::chrono::milliseconds (50));

    const auto entry = batch.snapshot().front();
    EXPECT_EQ (entry.partState, 2);
    EXPECT_EQ (entry.partGeneration, requests);
    EXPECT_EQ (entry.partResult.partStart, (float) requests - 1.0f);
    EXPECT_EQ (entry.partResult.partEnd, (float) requests + 4.0f);
}

TEST (FileBatch, ClearWhileCheckingEmptiesAtOnceAndNoResultComesBack)
{
    FileBatch batch;
    batch.addFiles (longWavs ("clear", 6));
    // Clears only once a check is running: with queued files alone, the test would not show that
    // clear() copes with a job in progress.
    ASSERT_TRUE (waitUntil (batch, anyChecking));

    const auto ms = millisecondsOf ([&] { batch.clear(); });
    EXPECT_TRUE (batch.snapshot().empty());
    // The limit works out at 8000 ms for the whole call.
    EXPECT_LT (ms, 2 * 4000.0);

    // A file added afterwards is checked as usual and stays the only entry.
    const auto shortPath = shortWav().getFullPathName();
    // Indices start again at 0 after a clear.
    EXPECT_EQ (batch.addFiles ({shortPath}), 0);
    ASSERT_TRUE (waitUntil (batch, allFinished));
    // Time for a leftover check of the long files to put something back, which the size and file
    // name below would reveal.
    std::this_thread::sleep_for (std::chrono::milliseconds (100));

    const auto entries = batch.snapshot();
    ASSERT_EQ (entries.size(), 1u);
    EXPECT_EQ (entries.front().state, 2);
    EXPECT_EQ (entries.front().result.fileName, shortWav().getFileName());
}

TEST (FileBatch, DestroyingWhileCheckingReturnsWithinTheTimeouts)
{
    // Held by pointer so that the destructor can be run, and timed, by reset() while checks are
    // still in progress.
    auto batch = std::make_unique<FileBatch>();
    batch->addFiles (longWavs ("destroy", 6));
    ASSERT_TRUE (waitUntil (*batch, anyChecking));

    batch->addFiles ({mediumWav().getFullPathName()});
    batch->checkPart (0, 0.0f, 10.0f); // ignored: not done

    const auto ms = millisecondsOf ([&] { batch.reset(); });
    EXPECT_LT (ms, 2 * 4000.0);
}

#if JUCE_LINUX
TEST (FileBatch, PoolThreadsCarryTheirNames)
{
    FileBatch batch;
    batch.addFiles ({shortWav().getFullPathName()});
    ASSERT_TRUE (waitUntil (batch, allFinished));
    // The part re-check has to run as well, so that its thread has been started by the time the
    // names are read.
    batch.checkPart (0, 0.0f, 2.0f);
    ASSERT_TRUE (waitUntil (batch, [] (const Entries& e) { return e.front().partState >= 2; }));

    std::multiset<juce::String> names;

    // Linux lists each thread of the process as a folder here, with its name in "comm" followed by
    // a line break, hence the trim. The kernel keeps at most 15 characters of a name: "Lectomat
    // files" has 14 and fits, but a longer one would be cut and no longer match.
    for (const auto& task :
         juce::RangedDirectoryIterator (juce::File ("/proc/self/task"), false, "*", juce::File::findDirectories))
        names.insert (task.getFile().getChildFile ("comm").loadFileAsString().trim());

    // Several threads may share this name, so a multiset counts them. One file need not bring up
    // the whole pool, so any number from 1 to its size will do, whereas re-checks of parts have
    // exactly one thread.
    EXPECT_GE (names.count ("Lectomat files"), 1u);
    EXPECT_LE (names.count ("Lectomat files"), (size_t) FileBatch::filesThreadCount (juce::SystemStats::getNumCpus()));
    EXPECT_EQ (names.count ("Lectomat part"), 1u);
}
#endif

//==============================================================================
namespace
{
// A chapter exported again over the same name: other bytes, and a later write time even
// when the export is as long as before.
void exportAgain (const juce::File& chapter, const juce::File& newContents)
{
    // Read before the copy, which may change it. Two seconds are then added to the old time, so
    // the new time is later even after JUCE drops the fraction: 10.9 s becomes 12.9 s and is
    // stored as 12 s.
    const auto before = chapter.getLastModificationTime();
    ASSERT_TRUE (newContents.copyFileTo (chapter));
    chapter.setLastModificationTime (before + juce::RelativeTime::seconds (2.0));
}

// Sets the file's last-write time to the millisecond: JUCE sets whole seconds only.
void setLastWrite (const juce::File& file, int64_t millis)
{
    // Splits the milliseconds into whole seconds and nanoseconds: 1767225600100 gives 1767225600 s
    // and 100 * 1000000 = 100000000 ns.
    const timespec at {(time_t) (millis / 1000), (long) (millis % 1000) * 1000000L};
    // utimensat takes the access time first and the write time second; both get the same value.
    const timespec times[2] = {at, at};
    ASSERT_EQ (utimensat (AT_FDCWD, file.getFullPathName().toRawUTF8(), times, 0), 0);
}

bool done (const FileBatch::Entry& e) { return e.state >= 2; }

// Copies of the short fixture under these names in a fresh folder; their full paths.
juce::StringArray shortWavCopies (const juce::String& folderName, std::initializer_list<const char*> names)
{
    const auto folder = freshFolder (folderName);
    juce::StringArray paths;

    for (const auto* name : names)
    {
        const auto file = folder.getChildFile (name);
        // EXPECT and not ASSERT, because GoogleTest's fatal assertions return without a value and
        // so don't compile in a function that returns one.
        EXPECT_TRUE (shortWav().copyFileTo (file));
        paths.add (file.getFullPathName());
    }

    return paths;
}
} // namespace

TEST (FileBatch, ChangedFileIsCheckedAgainInItsPlaceAndUnchangedOnesAreSkipped)
{
    const auto paths = shortWavCopies ("again", {"Ch 1.wav", "Ch 2.wav", "Ch 3.wav"});
    const auto folder = juce::File (paths[0]).getParentDirectory();

    FileBatch batch;
    batch.addFiles (paths);
    ASSERT_TRUE (waitUntil (batch, allFinished));
    // Gives the second entry a part result, so that its removal can be seen once the file has
    // changed.
    batch.checkPart (1, 0.5f, 2.5f);
    ASSERT_TRUE (waitUntil (batch, [] (const Entries& e) { return e[1].partState >= 2; }));
    const auto old = batch.snapshot();
    ASSERT_NEAR (old[1].result.record.seconds, 3.0f, 0.01f);

    // Unchanged: skipped, whatever its state, as any path already listed.
    EXPECT_EQ (batch.addFiles (paths), -1);
    EXPECT_EQ (batch.addFiles ({folder.getFullPathName()}), -1);
    const auto same = batch.snapshot();

    for (size_t i = 0; i < same.size(); ++i)
    {
        EXPECT_EQ (same[i].version, old[i].version) << i;
        EXPECT_EQ (same[i].state, 2) << i;
    }

    // Ch 2 exported again, longer: checked again in its own row; its part is dropped.
    exportAgain (folder.getChildFile ("Ch 2.wav"), mediumWav());
    // Only "Ch 2.wav" has changed, so the answer is its existing index, 1: a file queued again
    // counts like a new one. The reversed order of the paths must not move any row.
    EXPECT_EQ (batch.addFiles ({paths[2], paths[1], paths[0]}), 1);
    const auto queued = batch.snapshot();
    EXPECT_EQ (pathsOf (queued), paths);
    EXPECT_LT (queued[1].state, 2);
    EXPECT_EQ (queued[1].partState, 0);
    // The generation goes on rising instead of returning to 0. After a reset, the next request
    // would be number 1 again and could not be told from the one made for the old contents.
    EXPECT_GT (queued[1].partGeneration, old[1].partGeneration);
    EXPECT_EQ (queued[0].version, old[0].version);
    EXPECT_EQ (queued[2].version, old[2].version);

    ASSERT_TRUE (waitUntil (batch, allFinished));
    const auto checked = batch.snapshot();
    EXPECT_EQ (checked[1].state, 2);
    EXPECT_NEAR (checked[1].result.record.seconds, 120.0f, 0.01f);
    EXPECT_EQ (checked[1].partState, 0);
    // The entry keeps the size of the file it was checked from. It must match the file on disk, or
    // the call below would take the file for changed again.
    EXPECT_EQ (checked[1].checkedSize, folder.getChildFile ("Ch 2.wav").getSize());
    EXPECT_NEAR (checked[0].result.record.seconds, 3.0f, 0.01f);

    // And once checked, the new file is skipped as well.
    EXPECT_EQ (batch.addFiles ({paths[1]}), -1);
    EXPECT_EQ (batch.snapshot()[1].version, checked[1].version);
}

TEST (FileBatch, FileExportedAgainWithinTheSecondAtTheSameSizeIsCheckedAgain)
{
    const auto path = shortWavCopies ("again-same-second", {"Ch 1.wav"})[0];
    const juce::File chapter (path);
    const int64_t second = 1767225600000; // a whole second
    setLastWrite (chapter, second + 100);

    FileBatch batch;
    batch.addFiles ({path});
    ASSERT_TRUE (waitUntil (batch, allFinished));
    // Makes sure the fixture is audible at first; otherwise the silent level expected at the end
    // would prove nothing.
    ASSERT_GT (batch.snapshot().front().result.record.rms, -99.0f);

    // The same size, its audio now silence, written 400 ms later within the same second.
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (chapter.loadFileAsData (bytes));
        // Keeps the first 44 bytes, the header of a plain PCM WAV file, and zeroes the samples
        // after it. The file therefore stays readable, with the same size and length.
        std::fill (static_cast<char*> (bytes.getData()) + 44, static_cast<char*> (bytes.getData()) + bytes.getSize(),
                   0);
        ASSERT_TRUE (chapter.replaceWithData (bytes.getData(), bytes.getSize()));
    }
    // Set after the write, which changes the time itself. Both times fall within the same second,
    // at 100 and 500 ms, and the sizes are equal, so comparing sizes and whole seconds would miss
    // the change.
    setLastWrite (chapter, second + 500);

    EXPECT_EQ (batch.addFiles ({path}), 0);
    ASSERT_TRUE (waitUntil (batch, allFinished));
    EXPECT_EQ (batch.snapshot().front().result.record.rms, -100.0f);
    EXPECT_EQ (batch.snapshot().front().checkedTime, second + 500);
}

TEST (FileBatch, FileDeletedAndWrittenAgainIsCheckedAgain)
{
    const auto folder = freshFolder ("rewritten");
    const auto chapter = folder.getChildFile ("Ch 1.wav");
    ASSERT_TRUE (shortWav().copyFileTo (chapter));

    FileBatch batch;
    batch.addFiles ({chapter.getFullPathName()});
    ASSERT_TRUE (waitUntil (batch, allFinished));
    const auto first = batch.snapshot().front();

    // Gone: dropping it again finds another file (none), which cannot be read.
    ASSERT_TRUE (chapter.deleteFile());
    // A listed file that has vanished counts as changed: its entry stays at index 0, is checked
    // again and ends unreadable.
    EXPECT_EQ (batch.addFiles ({chapter.getFullPathName()}), 0);
    ASSERT_TRUE (waitUntil (batch, allFinished));
    EXPECT_EQ (batch.snapshot().front().state, 3);
    EXPECT_EQ (batch.addFiles ({chapter.getFullPathName()}), -1); // still gone: unchanged

    // Written again with the very same bytes: a new file all the same.
    const auto time = first.checkedTime;
    ASSERT_TRUE (shortWav().copyFileTo (chapter));
    // Moves the time 3 s past that of the first check, so the new file differs from it in time
    // even though its bytes and size are the same.
    setLastWrite (chapter, time + 3000);
    EXPECT_EQ (batch.addFiles ({chapter.getFullPathName()}), 0);
    ASSERT_TRUE (waitUntil (batch, allFinished));

    const auto again = batch.snapshot().front();
    EXPECT_EQ (again.state, 2);
    // Exact equality is right here, since the same bytes must give the same measurement.
    EXPECT_EQ (again.result.record.seconds, first.result.record.seconds);
    EXPECT_EQ (again.result.record.rms, first.result.record.rms);
    EXPECT_EQ (again.checkedTime, time + 3000);
}

TEST (FileBatch, FileRewrittenDuringItsCheckIsCheckedAgainWhenTheCheckEnds)
{
    // Rewritten unseen, and rewritten and dropped again while its check runs.
    for (const bool droppedAgain : {false, true})
    {
        const auto folder = freshFolder (droppedAgain ? "during dropped" : "during");
        const auto chapter = folder.getChildFile ("Long.wav");
        ASSERT_TRUE (longWav().copyFileTo (chapter));

        FileBatch batch;
        batch.addFiles ({chapter.getFullPathName()});
        // Progress above 0 means that the check has already begun on the old contents, so the
        // rewrite falls in the middle of it.
        ASSERT_TRUE (waitUntil (batch, [] (const Entries& e) { return e[0].state == 1 && e[0].progress > 0.0f; }));
        exportAgain (chapter, shortWav());

        if (droppedAgain)
        {
            // Dropping the file during its check leaves that check running and sets recheck on the
            // entry. In the first round nothing is dropped, so the batch has to notice the change
            // by itself when the check ends.
            EXPECT_EQ (batch.addFiles ({chapter.getFullPathName()}), 0);
            EXPECT_TRUE (batch.snapshot().front().recheck);
        }

        // No snapshot ever shows the verdict on the old contents.
        bool sawOld = false;
        ASSERT_TRUE (waitUntil (batch,
                                [&] (const Entries& e)
                                {
                                    // The old contents last 900 s and the new ones 3 s, so a
                                    // finished entry above 10 s can only be the outdated verdict.
                                    sawOld |= done (e[0]) && e[0].result.record.seconds > 10.0f;
                                    return done (e[0]);
                                }));

        const auto entry = batch.snapshot().front();
        EXPECT_FALSE (sawOld) << droppedAgain;
        EXPECT_EQ (entry.state, 2) << droppedAgain;
        EXPECT_NEAR (entry.result.record.seconds, 3.0f, 0.01f) << droppedAgain;
        EXPECT_FALSE (entry.recheck);
        EXPECT_EQ (batch.addFiles ({chapter.getFullPathName()}), -1);
    }
}

TEST (FileBatch, RefreshedSnapshotCopiesOnlyTheEntriesThatChanged)
{
    const auto paths = shortWavCopies ("refresh", {"a.wav", "b.wav", "c.wav"});
    const auto folder = juce::File (paths[0]).getParentDirectory();

    FileBatch batch;
    batch.addFiles (paths);
    ASSERT_TRUE (waitUntil (batch, allFinished));

    // The copy and the mark belong together: the mark records how far this copy is up to date.
    // Used with another copy, it would leave outdated entries in place.
    Entries copy;
    FileBatch::SnapshotMark mark;
    ASSERT_TRUE (batch.refreshSnapshot (copy, mark));
    EXPECT_EQ (pathsOf (copy), paths);
    EXPECT_FALSE (batch.refreshSnapshot (copy, mark)); // nothing moved

    // Marked in the copy: an entry copied again loses the mark.
    for (auto& e : copy)
        e.progress = -7.0f;

    // Two changes before one refresh: entry 1 gets a part and a fourth entry is added. Entries 0
    // and 2 must keep the -7 written above, a value outside the range of real progress.
    batch.checkPart (1, 0.0f, 2.0f);
    const auto more = folder.getChildFile ("d.wav");
    ASSERT_TRUE (shortWav().copyFileTo (more));
    batch.addFiles ({more.getFullPathName()});
    ASSERT_TRUE (batch.refreshSnapshot (copy, mark));

    ASSERT_EQ (copy.size(), 4u);
    EXPECT_EQ (copy[0].progress, -7.0f);
    EXPECT_EQ (copy[1].progress, 1.0f);
    EXPECT_EQ (copy[1].partState, 1);
    EXPECT_EQ (copy[2].progress, -7.0f);
    EXPECT_EQ (copy[3].file, more.getFullPathName());

    // Every refresh agrees with a whole snapshot.
    ASSERT_TRUE (waitUntil (batch, [] (const Entries& e) { return allFinished (e) && e[1].partState >= 2; }));
    batch.refreshSnapshot (copy, mark);
    const auto whole = batch.snapshot();

    for (size_t i = 1; i < whole.size(); ++i)
    {
        EXPECT_EQ (copy[i].state, whole[i].state) << i;
        EXPECT_EQ (copy[i].partState, whole[i].partState) << i;
        EXPECT_EQ (copy[i].version, whole[i].version) << i;
    }

    // After a clear the copy is made afresh.
    batch.clear();
    // Clearing counts as a change although no entry is left to copy. The next refresh must then
    // put "c.wav" at index 0, where the old copy held "a.wav".
    ASSERT_TRUE (batch.refreshSnapshot (copy, mark));
    EXPECT_TRUE (copy.empty());
    batch.addFiles ({paths[2]});
    ASSERT_TRUE (batch.refreshSnapshot (copy, mark));
    EXPECT_EQ (pathsOf (copy), juce::StringArray (paths[2]));
}

TEST (FileBatch, BackgroundAddsLandInOrderAndNotAfterAClear)
{
    const auto folder = freshFolder ("background");
    const auto a = folder.getChildFile ("a.wav"), b = folder.getChildFile ("b.wav");
    ASSERT_TRUE (shortWav().copyFileTo (a));
    ASSERT_TRUE (shortWav().copyFileTo (b));

    FileBatch batch;
    // Guards the list of answers, since the callback may run on another thread while the test
    // reads it.
    std::mutex lock;
    std::vector<int32_t> firsts;
    const auto record = [&] (int32_t first)
    {
        const std::lock_guard<std::mutex> guard (lock);
        firsts.push_back (first);
    };
    const auto landed = [&] (size_t n)
    {
        // Up to 10000 rounds of at least 1 ms, so it gives up after 10 s or a little more. The
        // lock is released before each pause; otherwise the callback could hardly get in to add
        // its answer.
        for (int i = 0; i < 10000; ++i)
        {
            {
                const std::lock_guard<std::mutex> guard (lock);

                if (firsts.size() >= n)
                    return true;
            }

            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        return false;
    };

    batch.addFilesInBackground ({folder.getFullPathName()}, record);
    batch.addFilesInBackground ({a.getFullPathName()}, record);
    ASSERT_TRUE (landed (2));
    // The answers prove the order. The folder went first and added both files at 0, leaving
    // nothing new for "a.wav". The other way round, "a.wav" would have given 0 and the folder 1.
    EXPECT_EQ (firsts, (std::vector<int32_t> {0, -1}));
    EXPECT_EQ (pathsOf (batch.snapshot()), juce::StringArray (a.getFullPathName(), b.getFullPathName()));

    // A request made before a clear adds nothing to the list that follows it.
    const auto many = longWavs ("background many", 40);
    batch.addFilesInBackground (many, record);
    // The request may have landed already or may still be waiting. In the first case the clear
    // removes its entries, in the second the request itself has to be dropped; the list must stay
    // empty either way.
    batch.clear();
    std::this_thread::sleep_for (std::chrono::milliseconds (100));
    EXPECT_TRUE (batch.snapshot().empty());
}

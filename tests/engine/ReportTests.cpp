/*
 * Checks the batch report in two stages: the exact text that summariseFiles and buildReport make
 * from invented entries, and the bytes writeReportFile leaves on disk. The text tests pin the date
 * and compare whole strings, so a change of wording, spacing or order shows up. The saving tests
 * use real folders and count what is in them afterwards, since a leftover temporary file is as
 * much a failure as wrong content. Saves under lowered rights or a size limit run in a child
 * process that answers through its exit code, because the test process could not take those
 * changes back.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <grp.h>
#include <sys/resource.h>
#include <unistd.h>

#include "BatchEntries.h"
#include "engine/Report.h"
#include "engine/TextHelpers.h"

using namespace BatchEntries;

namespace
{
// 5 December 2026, local time.
const juce::Time fifthOfDecember (2026, 11, 5, 14, 30, 0, 0, true);

// Starts with a newline for the blank line above it, so an expected text stops at the newline of
// its last entry and adds this.
const std::string closing = "\nChecked against ACX's published audio requirements. ACX's reviewers also listen.\n";

// The date is fixed, so the expected texts hold on whatever day the tests run. toStdString gives
// UTF-8 bytes, the same form as the \x escapes in the expected strings.
std::string reportOf (const std::vector<Entry>& entries)
{
    return buildReport (summariseFiles (entries, 0), fifthOfDecember).toStdString();
}

// Expected texts hold the bare name, so a folder that slipped into the report would fail the
// comparison.
Entry passingWav (const char* name, int channels = 1)
{
    return done (juce::String ("/home/n/Book/") + name, FileType::wav, 44100.0f, channels);
}

// Shows up in the report as "192 kbps CBR": the number is the bit rate and the last argument marks
// it as constant.
Entry passingMp3 (const char* name, int channels = 1)
{
    return done (juce::String ("/home/n/Book/") + name, FileType::mp3, 44100.0f, channels, 192, true);
}

// The figures line of the entries made by BatchEntries::done.
const std::string figures = "  12:34, level \xe2\x88\x92"
                            "20.0 dB, peak \xe2\x88\x92"
                            "6.3 dB, noise \xe2\x88\x92"
                            "65.3 dB\n";
// The space after \xb7 ends the escape, so this string needs no split.
const std::string dot = " \xc2\xb7 ";

// Gives a test an empty folder of its own under the scratch directory, whatever an earlier run
// left there. Tests that count files rely on it starting empty.
juce::File freshFolder (const juce::String& name)
{
    auto folder = juce::File (LECTOMAT_TEST_SCRATCH_DIR).getChildFile ("Report").getChildFile (name);
    // Read-only leftovers could stop the delete below, so write access comes back first, through
    // the whole tree.
    folder.setReadOnly (false, true);
    folder.deleteRecursively();
    folder.createDirectory();
    return folder;
}

// A report of many passing files, about `bytes` long.
juce::String longReport (int bytes)
{
    std::vector<Entry> entries;

    // One entry for each 140 bytes asked for, rounded up: 8000 gives 58 entries and 100000 gives
    // 715.
    for (int size = 0; size < bytes; size += 140)
        entries.push_back (passingWav ("Chapter.wav"));

    return buildReport (summariseFiles (entries, 0), fifthOfDecember);
}

// Takes the raw bytes as UTF-8, so line endings stay as written. loadFileAsString would drop a
// byte order mark and hide it from the tests. A file that can't be read gives an empty string.
std::string contentOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block.toString().toStdString();
}

// Exits 0 when saving as a user without rights to the folder fails, as it must. Root
// writes into any folder, so the child gives up its rights first.
[[noreturn]] void saveAsNobody (const juce::File& target)
{
    // The order matters: setgroups and setgid need root's rights, which setuid gives up for good.
    // A user other than root skips all three. Exit code 2 means the rights could not be dropped,
    // so the save was never tried.
    if (geteuid() == 0 && (setgroups (0, nullptr) != 0 || setgid (65534) != 0 || setuid (65534) != 0))
        _exit (2);

    // A save that succeeds exits with 1. _exit ends the child at once, without running the test
    // program's own exit handlers.
    _exit (writeReportFile (target, longReport (3000)) ? 1 : 0);
}

// Exits 0 when, with files limited to 2000 bytes, a short report saves and both long ones
// fail.
[[noreturn]] void saveUnderSizeLimit (const juce::File& small, const juce::File& buffered, const juce::File& direct)
{
    // Going over the limit raises SIGXFSZ, which by default kills the process. Once it is ignored,
    // the write returns an error instead, and writeReportFile gets the chance to report it.
    std::signal (SIGXFSZ, SIG_IGN);
    // Soft and hard limit alike. It holds for each file by itself, not for the three together, so
    // the short report still fits after or before a long one.
    const rlimit limit {2000, 2000};

    if (setrlimit (RLIMIT_FSIZE, &limit) != 0)
        _exit (2);

    const auto smallSaved = writeReportFile (small, "short\n");
    // JUCE's file stream buffers 16384 bytes by default; 8000 and 100000 lie on either side of
    // that.
    const auto bufferedSaved = writeReportFile (buffered, longReport (8000));
    const auto directSaved = writeReportFile (direct, longReport (100000));
    _exit (smallSaved && ! bufferedSaved && ! directSaved ? 0 : 1);
}
} // namespace

TEST (Report, ByteForByte)
{
    // Noise at -100 dB with the gate flag set prints as "silent" instead of a figure. The file
    // still counts as a pass, with an advice line under it.
    auto gated = passingMp3 ("Gated.mp3", 2);
    gated.result.record.noiseGated = true;
    gated.result.record.noise = -100.0f;

    // Breaks three rules at once (level, peak, bit rate) and has a short start. The heading says
    // "3 TO FIX" because the short start is only advice. The +3.8 dB in the expected text is the
    // -1.0 dB peak raised by 4.8 dB.
    auto toFix = done ("/home/n/Book/Quiet.mp3", FileType::mp3, 44100.0f, 2, 128, true);
    toFix.result.record.rms = -25.0f;
    toFix.result.record.peak = -1.0f;
    toFix.result.record.head = 0.5f;

    struct Case
    {
        const char* what;
        std::vector<Entry> entries;
        std::string expected;
    };

    // Strings are split after \x92 wherever a digit follows: a hex escape runs on for as long as
    // hex digits do, so "\x92" and "20.0" in one literal would be read as a single escape. The
    // line on how files are made needs at least two finished files: with one finished file among
    // three it stays out, and with two alike a third that is still checking doesn't hold it back.
    // An odd file is told only what differs, so a mono MP3 among mono WAVs reads "MP3, not WAV".
    const Case cases[] = {
        {"empty batch", {}, "Lectomat report, 5 Dec 2026\n0 files: 0 pass, 0 to fix.\n" + closing},
        {"one file",
         {passingWav ("Chapter 01.wav")},
         "Lectomat report, 5 Dec 2026\n1 file: 1 pass, 0 to fix.\n\nChapter 01.wav: PASS\n" + figures + "  WAV" + dot
             + "44.1 kHz" + dot + "mono\n" + closing},
        {"one unreadable, one checking",
         {passingWav ("Chapter 01.wav"), notDone ("/home/n/Book/Chapter 02.wav", 1, 0.4f),
          notDone ("/home/n/Book/Bad.mp3", 3)},
         "Lectomat report, 5 Dec 2026\n3 files: 1 pass, 0 to fix.\n\nChapter 01.wav: PASS\n" + figures + "  WAV" + dot
             + "44.1 kHz" + dot + "mono\n\nChapter 02.wav: still checking\n\nBad.mp3: couldn't read it\n" + closing},
        {"two alike",
         {passingWav ("1.wav", 2), passingWav ("2.wav", 2), notDone ("/home/n/Book/3.wav", 0)},
         "Lectomat report, 5 Dec 2026\n3 files: 2 pass, 0 to fix. Every file is made the same way: WAV" + dot
             + "44.1 kHz" + dot + "stereo.\n\n1.wav: PASS\n" + figures + "  WAV" + dot + "44.1 kHz" + dot
             + "stereo\n\n2.wav: PASS\n" + figures + "  WAV" + dot + "44.1 kHz" + dot
             + "stereo\n\n3.wav: still checking\n" + closing},
        {"one odd out of three",
         {passingWav ("1.wav"), passingMp3 ("2.mp3"), passingWav ("3.wav")},
         "Lectomat report, 5 Dec 2026\n3 files: 3 pass, 0 to fix. 1 file is made differently from the rest (most are "
         "WAV"
             + dot + "44.1 kHz" + dot + "mono): every file should be the same.\n\n1.wav: PASS\n" + figures + "  WAV"
             + dot + "44.1 kHz" + dot + "mono\n\n2.mp3: PASS\n" + figures + "  MP3" + dot + "192 kbps CBR" + dot
             + "44.1 kHz" + dot + "mono\n  Doesn't match the other files: MP3, not WAV.\n\n3.wav: PASS\n" + figures
             + "  WAV" + dot + "44.1 kHz" + dot + "mono\n" + closing},
        {"two odd out of four",
         {passingWav ("1.wav"), passingMp3 ("2.mp3"), passingWav ("3.wav", 2), passingWav ("4.wav")},
         "Lectomat report, 5 Dec 2026\n4 files: 4 pass, 0 to fix. 2 files are made differently from the rest (most "
         "are WAV"
             + dot + "44.1 kHz" + dot + "mono): every file should be the same.\n\n1.wav: PASS\n" + figures + "  WAV"
             + dot + "44.1 kHz" + dot + "mono\n\n2.mp3: PASS\n" + figures + "  MP3" + dot + "192 kbps CBR" + dot
             + "44.1 kHz" + dot + "mono\n  Doesn't match the other files: MP3, not WAV.\n\n3.wav: PASS\n" + figures
             + "  WAV" + dot + "44.1 kHz" + dot
             + "stereo\n  Doesn't match the other files: stereo, not mono.\n\n4.wav: PASS\n" + figures + "  WAV" + dot
             + "44.1 kHz" + dot + "mono\n" + closing},
        {"a gated file",
         {gated},
         "Lectomat report, 5 Dec 2026\n1 file: 1 pass, 0 to fix.\n\nGated.mp3: PASS\n  12:34, level \xe2\x88\x92"
         "20.0 dB, peak \xe2\x88\x92"
         "6.3 dB, noise silent\n  MP3"
             + dot + "192 kbps CBR" + dot + "44.1 kHz" + dot
             + "stereo\n  Advice: Dead silence between words: every pause\n" + closing},
        {"fixes and cautions in advice order, passes left out",
         {toFix},
         "Lectomat report, 5 Dec 2026\n1 file: 0 pass, 1 to fix.\n\nQuiet.mp3: 3 TO FIX\n  12:34, level \xe2\x88\x92"
         "25.0 dB, peak \xe2\x88\x92"
         "1.0 dB, noise \xe2\x88\x92"
         "65.3 dB\n  MP3"
             + dot + "128 kbps CBR" + dot + "44.1 kHz" + dot
             + "stereo\n"
               "  Fix: Too quiet: average \xe2\x88\x92"
               "25.0 dB (ACX: \xe2\x88\x92"
               "23 dB to \xe2\x88\x92"
               "18 dB)\n"
               "  Fix: Peaks will go over \xe2\x88\x92"
               "3 dB once the level goes up (to +3.8 dB)\n"
               "  Advice: Short room tone at the start: 0.5 s (ACX recommends 1 to 5 s)\n"
               "  Fix: Wrong MP3 settings: 128 kbps\n"
             + closing},
    };

    for (const auto& c : cases)
        EXPECT_EQ (reportOf (c.entries), c.expected) << c.what;
}

TEST (Report, HostileNamesKeepOneLineEach)
{
    // 304 characters with the extension; the report must carry the name whole, neither cut nor
    // wrapped.
    const auto longName = juce::String::repeatedString ("x", 300) + ".wav";
    // A line break in a name could fake a line of the report, such as a "PASS" of its own. The
    // second name starts with a right-to-left mark, which could reorder the text on screen. It is
    // a literal of its own because the "a" of "abc" is a hex digit and would join the escape.
    const auto report = buildReport (
        summariseFiles ({done ("/b/Evil\nPASS\r.wav", FileType::wav),
                         done (fromUtf8 ("/b/\xe2\x80\x8f"
                                         "abc.wav"),
                               FileType::wav),
                         done ("/b/" + longName, FileType::wav), notDone ("/b/Next\n.mp3", 0)},
                        0),
        fifthOfDecember);

    auto lines = juce::StringArray::fromLines (report);
    // U+FFFD, the replacement character: one stands in for each bad character, so a reader can
    // tell that something was there.
    const auto r = fromUtf8 ("\xef\xbf\xbd");
    // Two heading lines, four for each of the three finished files (blank, name, figures, format),
    // two for the unfinished one, and three at the end: blank, closing, and the empty string
    // fromLines adds after the last newline. That makes 19, and a line break let through from a
    // name would raise it.
    EXPECT_EQ (lines.size(), 2 + 3 * 4 + 2 + 3);
    EXPECT_TRUE (lines.contains ("Evil" + r + "PASS" + r + ".wav: PASS"));
    EXPECT_TRUE (lines.contains (r + "abc.wav: PASS"));
    EXPECT_TRUE (lines.contains (longName + ": PASS"));
    EXPECT_TRUE (lines.contains ("Next" + r + ".mp3: still checking"));
    EXPECT_FALSE (report.containsChar ('\r'));
}

TEST (Report, DatesAndDefaultName)
{
    // juce::Time counts months from 0, so 11 is December and 0 is January. Five past midnight and
    // 23:59 lie at the edges of the day: a date taken in UTC would be a day off in zones ahead of
    // it for the first, and behind it for the second.
    const juce::Time christmas (2026, 11, 25, 0, 5, 0, 0, true);
    const juce::Time newYear (2027, 0, 1, 23, 59, 0, 0, true);

    EXPECT_EQ (reportDate (fifthOfDecember), "5 Dec 2026");
    EXPECT_EQ (reportDate (christmas), "25 Dec 2026");
    EXPECT_EQ (reportDate (newYear), "1 Jan 2027");
    // The day is padded to two digits here but not in the report's heading, so file names sort by
    // date.
    EXPECT_EQ (defaultReportName (fifthOfDecember), "Lectomat report 2026-12-05.txt");
    EXPECT_EQ (defaultReportName (newYear), "Lectomat report 2027-01-01.txt");
}

TEST (Report, SavedNameEndsInTxt)
{
    const auto folder = juce::File ("/home/n/Documents");

    struct Case
    {
        const char* chosen;
        const char* written;
    };

    // Only the last extension is swapped, so "book.v2.doc" keeps its "v2". An extension that is
    // already txt in any case stays as typed, which "notes.TXT" shows.
    const Case cases[] = {
        {"notes.md", "notes.txt"}, {"notes.TXT", "notes.TXT"},     {"notes.txt", "notes.txt"},
        {"notes", "notes.txt"},    {"book.v2.doc", "book.v2.txt"},
    };

    // Compares paths only; no file is created or read.
    for (const auto& c : cases)
        EXPECT_EQ (reportFileFor (folder.getChildFile (c.chosen)), folder.getChildFile (c.written)) << c.chosen;
}

TEST (Report, WrittenWithCrLfAndNoByteOrderMark)
{
    const auto folder = freshFolder ("crlf");
    const auto target = folder.getChildFile ("report.txt");
    // Longer than the new report, so writing over it without cutting it off would leave its tail
    // behind.
    target.replaceWithText ("an older and much longer report that must be gone entirely afterwards");

    // Mixes both line endings: "\n" has to become "\r\n", while the "\r\n" after "two" must not
    // turn into "\r\r\n".
    const auto report = fromUtf8 ("Lectomat report, 5 Dec 2026\nline \xe2\x88\x92two\r\nthree\n\n");
    ASSERT_TRUE (writeReportFile (target, report));
    EXPECT_EQ (contentOf (target), "Lectomat report, 5 Dec 2026\r\nline \xe2\x88\x92two\r\nthree\r\n\r\n");
    // The first count leaves hidden files out and so shows that the report itself is visible. The
    // second takes them in and would find a hidden temporary file.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"),
               1);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);

    // A whole report round-trips to the text the clipboard gets.
    const auto full = longReport (4000);
    ASSERT_TRUE (writeReportFile (target, full));
    EXPECT_EQ (juce::String::fromUTF8 (contentOf (target).c_str()).replace ("\r\n", "\n"), full);
}

TEST (Report, NamesUpToTheFileSystemsLimitSave)
{
    // The name may take the whole of the file system's 255 bytes: the temporary file
    // beside it must not need more.
    const auto folder = freshFolder ("long names");

    for (const auto bytes : {241, 250, 255})
    {
        // "n" takes one byte in UTF-8, so with the four of ".txt" the name is exactly as long as
        // asked. The check below guards that sum.
        const auto target = folder.getChildFile (juce::String::repeatedString ("n", bytes - 4) + ".txt");
        ASSERT_EQ (target.getFileName().getNumBytesAsUTF8(), (size_t) bytes);

        ASSERT_TRUE (writeReportFile (target, "first\n")) << bytes;
        // The first save creates the file and the second replaces it, two cases that both have to
        // cope with the long name.
        ASSERT_TRUE (writeReportFile (target, "second\n")) << bytes << ", over the first";
        EXPECT_EQ (contentOf (target), "second\r\n");
    }

    // One file for each length, with no temporary file left over.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 3);
}

TEST (Report, TargetThatCannotBeReplacedIsKept)
{
    // A folder in the target's place cannot be replaced by a file.
    const auto folder = freshFolder ("locked");
    const auto target = folder.getChildFile ("report.txt");
    ASSERT_TRUE (target.createDirectory());
    // With something inside, the folder can't be removed as an empty one to make room for the
    // report.
    ASSERT_TRUE (target.getChildFile ("inside").replaceWithText ("kept"));

    EXPECT_FALSE (writeReportFile (target, longReport (2000)));
    EXPECT_TRUE (target.isDirectory());
    EXPECT_EQ (target.getChildFile ("inside").loadFileAsString(), "kept");
    // Counts the folder "report.txt" itself; a temporary file left beside it would make two.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
}

TEST (Report, ReadOnlyFolderKeepsTheOldFile)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("lectomat-report-readonly-" + juce::String ((int) getpid()));
    folder.deleteRecursively();
    folder.createDirectory();
    const auto target = folder.getChildFile ("report.txt");
    target.replaceWithText ("old report");
    // Has to come after the old report is written. Without write permission on the folder, no file
    // in it can be created, renamed or deleted.
    chmod (folder.getFullPathName().toRawUTF8(), 0555);

    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (saveAsNobody (target), testing::ExitedWithCode (0), "");

    EXPECT_EQ (target.loadFileAsString(), "old report");
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
    // Deleting the file needs write permission on the folder, so that returns before the clean-up.
    chmod (folder.getFullPathName().toRawUTF8(), 0755);
    folder.deleteRecursively();
}

TEST (Report, WriteFailingPartWayKeepsTheOldFile)
{
    // A file-size limit stands in for a full disk: writes stop at 2000 bytes. The short
    // report goes through the stream's buffer and fails only at its last flush; the long
    // one fails in a direct write.
    const auto folder = freshFolder ("partway");
    const auto small = folder.getChildFile ("small.txt");
    const auto buffered = folder.getChildFile ("buffered.txt");
    const auto direct = folder.getChildFile ("direct.txt");

    for (const auto& f : {small, buffered, direct})
        f.replaceWithText ("old report");

    // In this style the child starts the test program anew and runs this test from its first line
    // up to EXPECT_EXIT. It therefore rebuilds the folder and the three old files before it saves,
    // and the checks below read what it left. The size limit ends with the child.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (saveUnderSizeLimit (small, buffered, direct), testing::ExitedWithCode (0), "");

    EXPECT_EQ (contentOf (small), "short\r\n");
    EXPECT_EQ (buffered.loadFileAsString(), "old report");
    EXPECT_EQ (direct.loadFileAsString(), "old report");
    // The three reports only: a failed save has to clear away its half-written file too.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 3);
}

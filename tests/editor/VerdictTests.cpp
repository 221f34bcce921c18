/*
 * Checks the words and colours derived from a ViewState without painting anything: the verdict's
 * caption, headline and footnote, the rows and signature of the advice list, the status chip, the
 * status line and the note about a previous take. Hand-made records become views through
 * exportView, filesView and the local playbackView, and adviceOf works out the advice that the
 * verdict and chip functions take beside the view. No editor is created, so chip colours are
 * compared with the global palette directly. Tables of named cases hold the expected texts, and
 * SCOPED_TRACE names the one that fails.
 */
#include "editor/Verdict.h"
#include "tests/editor/VerdictTestSupport.h"

#include "engine/TextHelpers.h"

using namespace verdicttest;

namespace
{
// The texts as bytes: "\u2212" and the like are UTF-8 in this build's narrow literals.
std::string bytes (const juce::String& s) { return s.toStdString(); }

// The middle dot with two blanks on each side, which joins the parts of the status line and of the
// previous take's note. Being a std::string, it lets the expected texts be put together with +
// from plain literals.
const std::string sep = "  \u00b7  ";

// Keeps the figures of the given result and changes only the view flag and the record's kind, from
// 2 to 1. Any difference in wording against exportView therefore comes from the kind of take and
// not from its levels. The snapshot passed in stays as it was, since the view holds a copy.
ViewState playbackView (const ResultSnapshot& shown)
{
    auto v = exportView (shown);
    v.exportView = false;
    v.shown.record.kind = 1;
    return v;
}
} // namespace

//==============================================================================
TEST (Verdict, CaptionHeadlineAndFootnoteFollowTheShownResult)
{
    const auto passing = snapshotOf (exportRecord (-20.0f, -4.0f, -65.0f), todayAt (14, 5));
    const auto failing = snapshotOf (fiveFixRecord(), todayAt (14, 5));

    auto live = exportView (passing);
    live.hasLive = true;
    auto livePlayback = playbackView (passing);
    livePlayback.hasLive = true;

    ViewState noFiles;
    noFiles.filesView = true;

    ViewState unreadable;
    unreadable.filesView = true;
    unreadable.fileCount = 1;
    unreadable.error = "The file ends before its first audio frame.";

    ViewState checking;
    checking.filesView = true;
    checking.fileCount = 1;
    checking.fileName = "Chapter 01.wav";
    checking.pending = true;
    // 40.4 percent, which the footnote must give as a whole number, "40%".
    checking.progress = 0.404f;

    struct Case
    {
        const char* name;
        ViewState view;
        // An empty headline is a real expectation: no headline at all. An empty footnote instead
        // means that the advice's own summary is expected, as the loop below decides.
        std::string caption, headline, footnote;
        bool strong;
    };

    // The first four cases share the same levels but not the same claim. Only the export and the
    // MP3 file are called ready for ACX; playback vouches just for what was played, and a WAV is
    // referred on to its MP3. The cases without a finished result have no headline, and their
    // footnote, drawn strong, says what to do or wait for.
    const Case cases[] = {
        {"passing export", exportView (passing), "VERDICT",
         "Ready for ACX: this chapter meets every audio requirement.",
         "Export as MP3: 192 kbps or higher, CBR, 44.1 kHz. ACX's reviewers also listen for edits, mouth noises and a "
         "steady sound across chapters.",
         false},
        {"passing playback", playbackView (passing), "VERDICT", "Level, peaks and noise pass for what you played.",
         "From playback: only what you played. Export the whole chapter for the full check.", false},
        {"passing WAV file", filesView (passing, FileType::wav, "Chapter 01.wav"), "VERDICT",
         "Level, peaks and noise pass. Check the MP3 too.",
         "Level, peaks and noise pass. ACX's reviewers also listen for edits, mouth noises and a steady sound across "
         "chapters.",
         false},
        {"passing MP3 file", filesView (passing, FileType::mp3, "Chapter 01.mp3"), "VERDICT",
         "Ready for ACX: this file meets every audio requirement.", "", false},
        {"failing export", exportView (failing), "WHAT TO FIX, IN ORDER", "",
         "Then export again, with this plugin still last.", false},
        {"live export", live, "MEASURING", "", "Results appear when the export finishes.", true},
        {"live playback", livePlayback, "MEASURING", "", "Results appear when you stop.", true},
        {"no files", noFiles, "CHECK FILES", "",
         "Each file is checked like an export, plus what only a file can show: an MP3's bit rate, CBR and sample "
         "rate. Or click Add files.",
         true},
        {"unreadable file", unreadable, "CAN'T READ IT", "",
         "The file ends before its first audio frame. Lectomat reads WAV, MP3, AIFF, FLAC, M4B and M4A files.", true},
        {"file being checked", checking, "CHECKING", "", "Checking Chapter 01.wav: 40%.", true},
        {"nothing measured", ViewState(), "HOW TO USE IT", "",
         "Put it last on your output and bounce a chapter (offline is fine). The result appears here when it "
         "finishes. Or press play for a quick look.",
         true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto advice = adviceOf (c.view);
        // False means that no note about an earlier take stands beside the caption, so the
        // ordinary caption is expected and not the source tag.
        const auto words = verdictWords (c.view, advice, false);
        EXPECT_EQ (bytes (words.caption), c.caption);
        EXPECT_EQ (bytes (words.headline), c.headline);

        // For the passing MP3 the table leaves the footnote open; the check is then that the
        // summary is passed through unchanged, whatever its wording.
        if (! c.footnote.empty())
            EXPECT_EQ (bytes (words.footnote), c.footnote);
        else
            EXPECT_EQ (words.footnote, advice.summary);

        EXPECT_EQ (words.footnoteStrong, c.strong);
    }
}

TEST (Verdict, ALevelCheckThatDoesNotApplyGivesNoHeadlineAndZeroToFix)
{
    auto silent = exportView (snapshotOf (exportRecord (-100.0f, -100.0f, -100.0f)));
    const auto advice = adviceOf (silent);
    // Confirms the premise that levels of -100 switch the level check off. Without it the checks
    // below would say nothing about this case, so the test stops here.
    ASSERT_FALSE (advice.level.applies);

    const auto words = verdictWords (silent, advice, false);
    EXPECT_EQ (words.caption, "VERDICT");
    EXPECT_TRUE (words.headline.isEmpty());
    ASSERT_TRUE (statusChip (silent, advice).has_value());
    // The result neither passes nor has a fix to offer, so the chip shows a count of 0 and not a
    // pass.
    EXPECT_EQ (statusChip (silent, advice)->text, "0 TO FIX");
}

TEST (Verdict, TheSourceTagReplacesTheCaptionBesideANote)
{
    const auto shown = snapshotOf (exportRecord (-20.0f, -4.0f, -65.0f));
    auto clip = exportView (shown);
    // The record's kind stays 2, as for an export, so this flag alone turns "EXPORT" into "CLIP"
    // in the tag.
    clip.shown.record.audioSuite = true;

    const std::pair<ViewState, std::string> cases[] = {
        {exportView (shown), "FROM THE LAST EXPORT"},
        {clip, "FROM THE LAST CLIP"},
        {playbackView (shown), "FROM THE LAST PLAYBACK"},
    };

    for (const auto& [view, tag] : cases)
        EXPECT_EQ (bytes (verdictWords (view, adviceOf (view), true).caption), tag);
}

TEST (Verdict, RowsNumberTheFixesAndTakeCompanionStepsOnlyWhereThereAreSome)
{
    const auto view = exportView (snapshotOf (fiveFixRecord()));
    const auto advice = adviceOf (view);

    for (const bool showQ7 : {false, true})
    {
        const auto rows = adviceRows (view, advice, showQ7);
        ASSERT_EQ (rows.size(), advice.items.size());
        int fixes = 0;

        for (size_t i = 0; i < rows.size(); ++i)
        {
            const auto& item = advice.items[i];
            EXPECT_EQ (rows[i].kind, item.kind);
            // Only fixes are counted, and other kinds of item carry 0: for a fix, another kind and
            // a fix the numbers would be 1, 0, 2.
            EXPECT_EQ (rows[i].number, item.kind == AdviceKind::fix ? ++fixes : 0);
            EXPECT_EQ (rows[i].title, item.title);
            // The switch alone is not enough. An item without companion steps keeps its plain
            // lines even when the switch is on, so one list can mix both sorts of row.
            const bool steps = showQ7 && ! item.companionSteps.isEmpty();
            EXPECT_EQ (rows[i].showSteps, steps);
            EXPECT_EQ (rows[i].lines, steps ? item.companionSteps : item.lines);
        }

        EXPECT_EQ (fixes, 5);
    }

    // While a new take is measured the rows are left out, even though the advice handed in still
    // has its items.
    auto live = view;
    live.hasLive = true;
    EXPECT_TRUE (adviceRows (live, advice, true).empty());
}

TEST (Verdict, TheSignatureChangesWithTheWordingTheSwitchAndTheItems)
{
    const auto view = exportView (snapshotOf (fiveFixRecord()));
    const auto advice = adviceOf (view);
    const auto words = verdictWords (view, advice, false);
    const auto base = adviceListSignature (words, view, advice, false);

    // Equal input has to give an equal signature. If it did not, every repaint would refill the
    // list and scroll it back to the top.
    EXPECT_EQ (base, adviceListSignature (words, view, advice, false));
    EXPECT_NE (base, adviceListSignature (words, view, advice, true));

    auto fewer = advice;
    fewer.items.pop_back();
    EXPECT_NE (base, adviceListSignature (words, view, fewer, false));

    auto reworded = advice;
    // The switch is off, so these steps would not be displayed, yet the signature must change: it
    // covers an item's companion steps whichever way the switch stands.
    reworded.items[0].companionSteps.add ("x");
    EXPECT_NE (base, adviceListSignature (words, view, reworded, false));

    // Caption, headline and footnote come first, parted by bars. A failing result has no headline,
    // which explains the two bars in a row. Only the start is compared, so the items that follow
    // may change their wording without breaking this check.
    EXPECT_TRUE (base.startsWith ("WHAT TO FIX, IN ORDER||Then export again, with this plugin still last.|00|0"));
}

//==============================================================================
TEST (StatusLine, ChipTextsAndColours)
{
    // Must come before the table, which copies its colours from `palette` when it is built. The
    // last line of the test returns to dark for the tests that follow.
    setPalette (false);
    const auto passing = snapshotOf (exportRecord (-20.0f, -4.0f, -65.0f));
    auto part = filesView (passing, FileType::wav, "Chapter 01.wav");
    part.partActive = true;
    part.partStart = 60.0f;
    part.partEnd = 90.0f;
    // The header's bounds match those of the view, so the result shown is that of the part from
    // 1:00 to 1:30, and the chip may say "PART PASSES".
    part.header.partStart = 60.0f;
    part.header.partEnd = 90.0f;
    auto partRunning = part;
    partRunning.partRunning = true;
    // While the part is still being checked the header has no part bounds, given as -1. The result
    // on show is then still the whole file's, so the chip reads "PASSES ACX" although a part is
    // active.
    partRunning.header.partStart = partRunning.header.partEnd = -1.0f;

    struct Case
    {
        const char* name;
        ViewState view;
        const char* text;
        juce::Colour fill, ink;
    };

    const Case cases[] = {
        {"export", exportView (passing), "PASSES ACX", palette.passGreen, palette.passInk},
        {"playback", playbackView (passing), "PLAYBACK ONLY", palette.neutralFill, palette.textSecondary},
        {"M4B", filesView (passing, FileType::m4b, "Book.m4b"), "BOOK PASSES", palette.passGreen, palette.passInk},
        {"part", part, "PART PASSES", palette.passGreen, palette.passInk},
        {"part still checking", partRunning, "PASSES ACX", palette.passGreen, palette.passInk},
        {"five fixes", exportView (snapshotOf (fiveFixRecord())), "5 TO FIX", palette.failRed, palette.failInk},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto chip = statusChip (c.view, adviceOf (c.view));
        // Stops before an empty optional would be dereferenced below.
        ASSERT_TRUE (chip.has_value());
        EXPECT_EQ (bytes (chip->text), c.text);
        EXPECT_EQ (chip->fill, c.fill);
        EXPECT_EQ (chip->ink, c.ink);
    }

    auto live = exportView (passing);
    live.hasLive = true;
    EXPECT_FALSE (statusChip (live, adviceOf (live)).has_value());
    EXPECT_FALSE (statusChip (ViewState(), {}).has_value());
    setPalette (true);
}

TEST (StatusLine, LeadAndTextByView)
{
    const auto finishedAt = todayAt (14, 5);
    // 754.4 s is 12 minutes and 34.4 seconds, shown as "12:34"; the fraction is dropped.
    const auto shown = snapshotOf (exportRecord (-20.0f, -4.0f, -65.0f, 754.4f), finishedAt);
    auto live = exportView (shown);
    live.hasLive = true;
    live.shown.record.seconds = 75.4f;
    auto noClock = exportView (shown);
    noClock.shown.finishedAt = 0;

    auto waitingPlayback = ViewState();
    // A default view counts as the export view, as the first case shows with "Export a chapter".
    // Turning the flag off gives the playback wording.
    waitingPlayback.exportView = false;

    auto second = filesView (shown, FileType::wav, "Chapter 02.wav", 1, 3);
    second.partActive = true;
    second.partRunning = true;
    // Times are cut and not rounded: 65.9 s gives 1:05, where rounding would give 1:06. The end,
    // 3725 s, is 3600 + 2 * 60 + 5 and so gains an hours field, 1:02:05.
    second.partStart = 65.9f;
    second.partEnd = 3725.0f;
    // The empty snapshot stands for a file with no result yet. Index 2 of 3 counts from 0 and
    // reads as "3 of 3".
    auto pending = filesView ({}, FileType::mp3, "Chapter 03.mp3", 2, 3);
    pending.pending = true;
    pending.progress = 0.4f;
    auto part = second;
    // Differs from `second` only here, so the word "checking" in front of the part must come from
    // this flag.
    part.partRunning = false;
    auto unreadable = filesView ({}, FileType::other, "notes.txt");
    // The status line does not repeat this text. It keeps the file name and reports the failure
    // through `cantRead`; the lead stays empty because there is only one file.
    unreadable.error = "Not an audio file.";
    ViewState noFiles;
    noFiles.filesView = true;

    struct Case
    {
        const char* name;
        ViewState view;
        std::string lead, text;
        bool cantRead;
    };

    const Case cases[] = {
        {"waiting for an export", ViewState(), "Waiting", "Export a chapter", false},
        {"waiting for playback", waitingPlayback, "Waiting", "Play a chapter", false},
        {"measuring", live, "Measuring", "1:15 so far", false},
        {"finished export", exportView (shown), "", "12:34 long" + sep + "finished 14:05", false},
        {"finished playback", playbackView (shown), "", "12:34 played" + sep + "stopped 14:05", false},
        {"no finish time", noClock, "", "12:34 long", false},
        {"no files", noFiles, "", "", false},
        {"one file", filesView (shown, FileType::wav, "Chapter 01.wav"), "", "Chapter 01.wav", false},
        {"part being checked", second, "2 of 3", "Chapter 02.wav" + sep + "checking part 1:05\u20131:02:05", false},
        {"part", part, "2 of 3", "Chapter 02.wav" + sep + "part 1:05\u20131:02:05", false},
        {"pending", pending, "3 of 3", "Chapter 03.mp3" + sep + "checking 40%", false},
        {"unreadable", unreadable, "", "notes.txt", true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto words = statusWords (c.view);
        EXPECT_EQ (bytes (words.lead), c.lead);
        EXPECT_EQ (bytes (words.text), c.text);
        EXPECT_EQ (words.cantRead, c.cantRead);
    }
}

TEST (StatusLine, ThePreviousTakeNoteNamesItsLengthTimeAndTheNewTake)
{
    // The new take lasts 12 s and the previous one 754 s, so "12:34" in the note can only come
    // from the previous take.
    auto view = exportView (snapshotOf (exportRecord (-20.0f, -4.0f, -65.0f, 12.0f)));
    view.hasLive = true;
    view.previous = snapshotOf (exportRecord (-20.0f, -4.0f, -65.0f, 754.0f), todayAt (14, 5));
    EXPECT_EQ (bytes (previousTakeNote (view)), "12:34 export" + sep + "14:05" + sep + "measuring a new one");

    // The previous record keeps its export kind, so "played" follows from the view flag alone.
    // Without a finish time the clock drops out together with its separator.
    view.exportView = false;
    view.previous.finishedAt = 0;
    EXPECT_EQ (bytes (previousTakeNote (view)), "12:34 played" + sep + "measuring a new one");
}

/*
 * Checks the advice buildAdvice gives on room tone, length, dead silence, sample rate and file
 * format, by comparing whole lists of items, texts and order included. Most tests start from a
 * passing live export, change a few measurements and run a table of cases close to the limits.
 * Without a file the record is judged as a live take; with one, the file's type, format and part
 * range decide which checks apply. Item kinds matter beyond wording: in these cases a fix counts
 * in countFailed, while cautions and passes don't.
 */
#include <gtest/gtest.h>

#include <optional>

#include "AdviceExpectations.h"

using namespace AdviceExpectations;

namespace
{
const std::string uploadLine =
    "Make the MP3 (192 kbps or higher, CBR, 44.1 kHz) and check that too: encoding can raise the peaks.";
const std::string mp3Line = "Export the MP3 again at 192 kbps or higher, CBR, 44.1 kHz. ACX rejects anything else.";
const Lines gateLines = {"On your gate, set the range, not its threshold, to about −12 dB.",
                         "In Logic's Noise Gate that's the Reduction slider (it starts at −100 dB)."};
// Goes into the last field of an Item, apart from the advice lines in the third.
const Lines expanderStep = {"EXPANDER: turn RANGE down from FULL to about 12 dB."};

// A negative length means that end was not measured, and its check then doesn't apply. 2.0 is used
// where an end should pass without an item.
MeasurementRecord ends (float head, float tail)
{
    auto m = liveExport();
    m.head = head;
    m.tail = tail;
    return m;
}

// Takes both amounts as text, so the expected wording doesn't repeat the arithmetic under test.
// They must add up to 1.5 s, the length the advice aims for: 0.9 s measured means "Add 0.6 s".
Item shortTone (const std::string& where, const std::string& figure, const std::string& add)
{
    return {AdviceKind::caution,
            "Short room tone at " + where + ": " + figure + " (ACX recommends 1 to 5 s)",
            {"Add " + add + " of room tone at " + where + " (silence is fine)."},
            {}};
}

// Takes its first list by value and appends to that copy, so shared constants such as gateLines
// stay unchanged.
Lines concat (Lines a, const Lines& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

// A check that doesn't apply is expected to have passes false as well, so passes means something
// only once applies is true.
struct Check
{
    bool applies, passes;
};

struct EndCase
{
    const char* what;
    float head, tail;
    std::vector<Item> items;
    Check headCheck, tailCheck;
    // Kept apart from the checks because a short end is only a caution: its check still passes
    // while this flag is set.
    bool shortHead, shortTail;
};
} // namespace

TEST (RoomToneAdvice, EachEndOfALiveExport)
{
    // Lengths are judged after rounding to one decimal, as the text shows them: 0.96 becomes 1.0
    // and is fine, 0.94 becomes 0.9 and is short, 5.04 becomes 5.0 and passes, 5.05 becomes 5.1
    // and fails. An end that is too long is trimmed to 3 s, so 7.5 s gives "Trim 4.5 s". At 30 s
    // the advice names the stretch without voice instead of an amount to trim. The line about a
    // bounce tail belongs to the end only.
    const EndCase cases[] = {
        {"head 0.0",
         0.0f,
         -1.0f,
         {shortTone ("the start", "0.0 s", "1.5 s")},
         {true, true},
         {false, false},
         true,
         false},
        {"head 0.96 rounds to 1.0", 0.96f, -1.0f, {}, {true, true}, {false, false}, false, false},
        {"head 0.94 rounds to 0.9",
         0.94f,
         -1.0f,
         {shortTone ("the start", "0.9 s", "0.6 s")},
         {true, true},
         {false, false},
         true,
         false},
        {"tail 0.3", -1.0f, 0.3f, {shortTone ("the end", "0.3 s", "1.2 s")}, {false, false}, {true, true}, false, true},
        {"tail 7.5",
         -1.0f,
         7.5f,
         {{AdviceKind::fix,
           "Too much room tone at the end: 7.5 s (ACX: 5 s at most)",
           {"Trim 4.5 s from the end.", "A bounce tail counts too."},
           {}}},
         {false, false},
         {true, false},
         false,
         false},
        {"head 30",
         30.0f,
         2.0f,
         {{AdviceKind::fix,
           "Too much room tone at the start: 30.0 s (ACX: 5 s at most)",
           {"Trim the start: there's no voice in the first 30 s."},
           {}}},
         {true, false},
         {true, true},
         false,
         false},
        {"tail 30",
         2.0f,
         30.0f,
         {{AdviceKind::fix,
           "Too much room tone at the end: 30.0 s (ACX: 5 s at most)",
           {"Trim the end: there's no voice in the last 30 s.", "A bounce tail counts too."},
           {}}},
         {true, true},
         {true, false},
         false,
         false},
        {"head 5.04 rounds to 5.0", 5.04f, 2.0f, {}, {true, true}, {true, true}, false, false},
        {"head 5.05 rounds to 5.1",
         5.05f,
         2.0f,
         {{AdviceKind::fix,
           "Too much room tone at the start: 5.1 s (ACX: 5 s at most)",
           {"Trim 2.1 s from the start."},
           {}}},
         {true, false},
         {true, true},
         false,
         false},
        {"both ends short, start first",
         0.5f,
         0.2f,
         {shortTone ("the start", "0.5 s", "1.0 s"), shortTone ("the end", "0.2 s", "1.3 s")},
         {true, true},
         {true, true},
         true,
         true},
        {"both ends too long",
         12.0f,
         6.0f,
         {{AdviceKind::fix,
           "Too much room tone at the start: 12.0 s (ACX: 5 s at most)",
           {"Trim 9.0 s from the start."},
           {}},
          {AdviceKind::fix,
           "Too much room tone at the end: 6.0 s (ACX: 5 s at most)",
           {"Trim 3.0 s from the end.", "A bounce tail counts too."},
           {}}},
         {true, false},
         {true, false},
         false,
         false},
        {"none measured", -1.0f, -1.0f, {}, {false, false}, {false, false}, false, false},
    };

    for (const auto& c : cases)
    {
        const auto r = buildAdvice (ends (c.head, c.tail), nullptr, nullptr);
        // Compares the lists as a whole, so an extra item or a swapped order fails too.
        EXPECT_EQ (itemsOf (r), c.items) << c.what;
        EXPECT_EQ (r.headRoomTone.applies, c.headCheck.applies) << c.what;
        EXPECT_EQ (r.headRoomTone.passes, c.headCheck.passes) << c.what;
        EXPECT_EQ (r.tailRoomTone.applies, c.tailCheck.applies) << c.what;
        EXPECT_EQ (r.tailRoomTone.passes, c.tailCheck.passes) << c.what;
        EXPECT_EQ (r.shortHeadRoomTone, c.shortHead) << c.what;
        EXPECT_EQ (r.shortTailRoomTone, c.shortTail) << c.what;
    }
}

TEST (RoomToneAdvice, Length)
{
    struct Case
    {
        float seconds;
        // No title means that the length passes and no item is expected.
        std::optional<std::string> title;
    };

    // The limit is 7200 s, with exactly 120 minutes still allowed. Length is not rounded before it
    // is judged, so 7200.04 fails although its title also says 120 minutes. Halves in the title go
    // to the even minute: 121.5 gives 122, 120.5 gives 120 and 122.5 gives 122. Rounding halves up
    // would break the last two cases.
    const Case cases[] = {
        {600.0f, std::nullopt},
        {7200.0f, std::nullopt},
        {7200.04f, "Too long: 120 minutes (ACX: 120 at most)"},
        {7290.0f, "Too long: 122 minutes (ACX: 120 at most)"},
        {7230.0f, "Too long: 120 minutes (ACX: 120 at most)"},
        {7350.0f, "Too long: 122 minutes (ACX: 120 at most)"},
    };

    for (const auto& c : cases)
    {
        // Both ends pass at 2 s, so an item in the result can only come from the length.
        auto m = ends (2.0f, 2.0f);
        m.seconds = c.seconds;
        const auto r = buildAdvice (m, nullptr, nullptr);

        std::vector<Item> expected;

        if (c.title)
            expected.push_back ({AdviceKind::fix, *c.title, {"Split this chapter into two files."}, {}});

        EXPECT_EQ (itemsOf (r), expected) << c.seconds;
        EXPECT_TRUE (r.length.applies) << c.seconds;
        EXPECT_EQ (r.length.passes, ! c.title.has_value()) << c.seconds;
        EXPECT_EQ (r.countFailed(), c.title ? 1 : 0) << c.seconds;
    }
}

TEST (RoomToneAdvice, TooLongComesAfterBothEnds)
{
    // The caution about the end stands between two fixes: items follow the order of the checks,
    // not how serious they are. 9000 s is 150 minutes.
    auto m = ends (7.0f, 0.0f);
    m.seconds = 9000.0f;
    const std::vector<Item> expected {
        {AdviceKind::fix,
         "Too much room tone at the start: 7.0 s (ACX: 5 s at most)",
         {"Trim 4.0 s from the start."},
         {}},
        shortTone ("the end", "0.0 s", "1.5 s"),
        {AdviceKind::fix, "Too long: 150 minutes (ACX: 120 at most)", {"Split this chapter into two files."}, {}},
    };
    EXPECT_EQ (itemsOf (buildAdvice (m, nullptr, nullptr)), expected);
}

TEST (RoomToneAdvice, PlaybackAndPartsGetNoRoomToneLengthOrFormat)
{
    // Each value here would raise an item for an export: no tone at the start, 40 s at the end,
    // 150 minutes. Kind 1 marks playback, which covers only what was played, so its ends and
    // length say nothing about the chapter.
    auto playback = ends (0.0f, 40.0f);
    playback.kind = 1;
    playback.seconds = 9000.0f;
    const auto live = buildAdvice (playback, nullptr, nullptr);
    EXPECT_TRUE (live.items.empty());
    EXPECT_FALSE (live.headRoomTone.applies || live.tailRoomTone.applies || live.length.applies);
    EXPECT_EQ (live.summary.toStdString(),
               "From playback: only what you played. Export the whole chapter for the full check.");

    // The record stays an export, so here it is the part range alone that switches these checks
    // off.
    auto partRecord = ends (0.0f, 40.0f);
    partRecord.seconds = 9000.0f;

    for (auto type : {FileType::wav, FileType::mp3, FileType::m4b})
    {
        // 48 kHz and 96 kbps would fail the settings check of a whole MP3, so an empty list shows
        // that format is skipped for a part as well.
        auto part = fileOf (type, partRecord, 48000.0f);
        part.minKbps = 96;
        // A part may start at 0. The end of 9000 s reads "2:30:00" in the summary, while a time
        // under an hour drops the hours, as in "0:00".
        part.partStart = 0.0f;
        part.partEnd = 9000.0f;
        const auto r = buildAdvice (partRecord, nullptr, &part);
        EXPECT_TRUE (r.items.empty()) << (int) type;
        EXPECT_FALSE (r.headRoomTone.applies || r.tailRoomTone.applies || r.length.applies || r.mp3Settings.applies)
            << (int) type;
        EXPECT_EQ (r.summary.toStdString(), "Just this part, 0:00 to 2:30:00, measured as if it were a file of its "
                                            "own. Press Esc, or click Whole file, to go back.");
    }

    // A part range that is not a part (end not after start) is a whole file.
    auto whole = fileOf (FileType::wav, partRecord);
    whole.partStart = 5.0f;
    whole.partEnd = 5.0f;
    // The same record now gives four items: short start, long end, too long, and the note to
    // upload an MP3 instead of a WAV.
    EXPECT_EQ (buildAdvice (partRecord, nullptr, &whole).items.size(), 4u);
}

TEST (RoomToneAdvice, AnM4bGetsRoomToneButNoLengthOrFormat)
{
    auto m = ends (0.0f, 2.0f);
    // Ten hours at 48 kHz: as a chapter this would be far too long, but an M4B holds the whole
    // book, so neither length nor format is judged. The missing tone at the start still is.
    m.seconds = 36000.0f;
    const auto book = fileOf (FileType::m4b, m, 48000.0f);
    const auto r = buildAdvice (m, nullptr, &book);

    EXPECT_EQ (itemsOf (r), std::vector<Item> {shortTone ("the start", "0.0 s", "1.5 s")});
    EXPECT_TRUE (r.headRoomTone.applies);
    EXPECT_FALSE (r.length.applies);
    EXPECT_FALSE (r.mp3Settings.applies);
    EXPECT_EQ (r.summary.toStdString(), "The whole book, measured as one file: level, peaks and noise pass. Reviewers "
                                        "also listen for edits, mouth noises and a steady sound across chapters.");
}

TEST (RoomToneAdvice, DeadSilence)
{
    struct Case
    {
        const char* what;
        float gapSilence;
        bool noiseGated;
        int kind;
        std::vector<Item> items;
    };

    const std::string edit = "It sounds like an edit: ACX wants room tone throughout.";
    // Expected only when the noise floor was gated; gaps alone don't bring it up.
    const std::string hides = "It passes, but hides how quiet your room really is.";

    // Gaps count from 0.5 s, and unrounded: 0.49 would show as 0.5 but gives no item, unlike the
    // rounded lengths of the ends. A gated noise floor is enough without measured gaps, and the
    // title then says "every pause". When both are present the title gives the seconds and the
    // extra line stays, so 12.35 reads "12.4 s". Playback is checked as well, because a gate can
    // be heard in any stretch.
    const Case cases[] = {
        {"gaps 1.24 s",
         1.24f,
         false,
         2,
         {{AdviceKind::caution, "Dead silence between words: 1.2 s of the gaps", concat ({edit}, gateLines),
           expanderStep}}},
        {"gaps 0.5 s",
         0.5f,
         false,
         2,
         {{AdviceKind::caution, "Dead silence between words: 0.5 s of the gaps", concat ({edit}, gateLines),
           expanderStep}}},
        {"gaps 0.49 s", 0.49f, false, 2, {}},
        {"gated, no gaps",
         0.0f,
         true,
         2,
         {{AdviceKind::caution, "Dead silence between words: every pause", concat ({edit, hides}, gateLines),
           expanderStep}}},
        {"gated with gaps 12.35 s",
         12.35f,
         true,
         2,
         {{AdviceKind::caution, "Dead silence between words: 12.4 s of the gaps", concat ({edit, hides}, gateLines),
           expanderStep}}},
        {"playback too",
         2.0f,
         false,
         1,
         {{AdviceKind::caution, "Dead silence between words: 2.0 s of the gaps", concat ({edit}, gateLines),
           expanderStep}}},
    };

    for (const auto& c : cases)
    {
        auto m = liveExport();
        m.kind = c.kind;
        m.gapSilence = c.gapSilence;
        m.noiseGated = c.noiseGated;
        const auto r = buildAdvice (m, nullptr, nullptr);
        EXPECT_EQ (itemsOf (r), c.items) << c.what;
        EXPECT_EQ (r.soundsEdited, ! c.items.empty()) << c.what;
        // Dead silence is a caution, so the take has nothing counted as failed.
        EXPECT_EQ (r.countFailed(), 0) << c.what;
    }

    // A part of a file is checked for dead silence too.
    auto m = liveExport();
    m.gapSilence = 3.0f;
    auto part = fileOf (FileType::wav, m);
    part.partStart = 1.0f;
    part.partEnd = 20.0f;
    EXPECT_TRUE (buildAdvice (m, nullptr, &part).soundsEdited);
}

TEST (RoomToneAdvice, SampleRateOfALiveTake)
{
    struct Case
    {
        float rate;
        int kind;
        std::optional<std::string> title;
    };

    // One hertz either side of 44100 is let through, and 0 gives no warning. 44102 is the first
    // whole rate above that to be flagged, so its title names 44.1 kHz twice. The text has at most
    // one decimal and drops a zero: 88200 reads "88.2 kHz", 48000 reads "48 kHz" and 22050 reads
    // "22 kHz". Playback and export are treated alike.
    const Case cases[] = {
        {44100.0f, 2, std::nullopt},
        {44101.0f, 2, std::nullopt},
        {44099.0f, 2, std::nullopt},
        {0.0f, 2, std::nullopt},
        {44102.0f, 2, "Project runs at 44.1 kHz (ACX wants 44.1 kHz)"},
        {48000.0f, 2, "Project runs at 48 kHz (ACX wants 44.1 kHz)"},
        {48000.0f, 1, "Project runs at 48 kHz (ACX wants 44.1 kHz)"},
        {88200.0f, 2, "Project runs at 88.2 kHz (ACX wants 44.1 kHz)"},
        {22050.0f, 2, "Project runs at 22 kHz (ACX wants 44.1 kHz)"},
    };

    for (const auto& c : cases)
    {
        auto m = liveExport();
        m.kind = c.kind;
        m.sampleRate = c.rate;
        const auto r = buildAdvice (m, nullptr, nullptr);

        std::vector<Item> expected;

        if (c.title)
            expected.push_back ({AdviceKind::caution, *c.title, {"Choose 44.1 kHz when you export."}, {}});

        EXPECT_EQ (itemsOf (r), expected) << c.rate;
        EXPECT_EQ (r.wrongSampleRate, c.title.has_value()) << c.rate;
        // The settings check needs a file, so a live take gets the caution and never this check.
        EXPECT_FALSE (r.mp3Settings.applies) << c.rate;
    }

    // A file is judged by its own format, not by the take's rate.
    auto m = liveExport();
    m.sampleRate = 48000.0f;
    const auto file = fileOf (FileType::wav, m, 44100.0f);
    EXPECT_FALSE (buildAdvice (m, nullptr, &file).wrongSampleRate);
}

TEST (RoomToneAdvice, FileFormat)
{
    struct Case
    {
        const char* what;
        FileType type;
        float rate;
        int minKbps, maxKbps;
        bool cbr;
        std::vector<Item> items;
        Check mp3Settings;
    };

    // An MP3's lowest bit rate decides: 191 fails and 192 passes. The title lists only what is
    // wrong, in the order bit rate, VBR, sample rate, and says "as low as" when the rate varies.
    // VBR fails even when it never goes under 192. Bit rates of 0 mean unknown and aren't held
    // against the file, nor is the missing CBR flag, so only the sample rate can fail there. Other
    // types get a pass item about uploading MP3s, which names the rate once it is more than 1 Hz
    // off; an M4B gets none.
    const Case cases[] = {
        {"MP3 128 kbps CBR at 48 kHz",
         FileType::mp3,
         48000.0f,
         128,
         128,
         true,
         {{AdviceKind::fix, "Wrong MP3 settings: 128 kbps, 48 kHz", {mp3Line}, {}}},
         {true, false}},
        {"MP3 VBR from 96 kbps",
         FileType::mp3,
         44100.0f,
         96,
         256,
         false,
         {{AdviceKind::fix, "Wrong MP3 settings: as low as 96 kbps, variable bit rate (VBR)", {mp3Line}, {}}},
         {true, false}},
        {"MP3 VBR never under 192 kbps",
         FileType::mp3,
         44100.0f,
         192,
         320,
         false,
         {{AdviceKind::fix, "Wrong MP3 settings: variable bit rate (VBR)", {mp3Line}, {}}},
         {true, false}},
        {"MP3 VBR from 160 kbps at 22.05 kHz",
         FileType::mp3,
         22050.0f,
         160,
         192,
         false,
         {{AdviceKind::fix, "Wrong MP3 settings: as low as 160 kbps, variable bit rate (VBR), 22 kHz", {mp3Line}, {}}},
         {true, false}},
        {"MP3 191 kbps CBR",
         FileType::mp3,
         44100.0f,
         191,
         191,
         true,
         {{AdviceKind::fix, "Wrong MP3 settings: 191 kbps", {mp3Line}, {}}},
         {true, false}},
        {"MP3 192 kbps CBR at 44.1 kHz", FileType::mp3, 44100.0f, 192, 192, true, {}, {true, true}},
        {"MP3 320 kbps CBR at 44099 Hz", FileType::mp3, 44099.0f, 320, 320, true, {}, {true, true}},
        {"MP3 with no bit rate known", FileType::mp3, 44100.0f, 0, 0, false, {}, {true, true}},
        {"MP3 with no bit rate known at 48 kHz",
         FileType::mp3,
         48000.0f,
         0,
         0,
         false,
         {{AdviceKind::fix, "Wrong MP3 settings: 48 kHz", {mp3Line}, {}}},
         {true, false}},
        {"WAV at 48 kHz",
         FileType::wav,
         48000.0f,
         0,
         0,
         false,
         {{AdviceKind::pass, "For ACX, upload MP3s: this is a WAV at 48 kHz", {uploadLine}, {}}},
         {false, false}},
        {"WAV at 44.1 kHz",
         FileType::wav,
         44100.0f,
         0,
         0,
         false,
         {{AdviceKind::pass, "For ACX, upload MP3s: this is a WAV", {uploadLine}, {}}},
         {false, false}},
        {"AIFF at 44101 Hz",
         FileType::aiff,
         44101.0f,
         0,
         0,
         false,
         {{AdviceKind::pass, "For ACX, upload MP3s: this is an AIFF", {uploadLine}, {}}},
         {false, false}},
        {"FLAC at 96 kHz",
         FileType::flac,
         96000.0f,
         0,
         0,
         false,
         {{AdviceKind::pass, "For ACX, upload MP3s: this is a FLAC at 96 kHz", {uploadLine}, {}}},
         {false, false}},
        {"M4A at 44102 Hz",
         FileType::m4a,
         44102.0f,
         0,
         0,
         false,
         {{AdviceKind::pass, "For ACX, upload MP3s: this is an M4A at 44.1 kHz", {uploadLine}, {}}},
         {false, false}},
        {"other type",
         FileType::other,
         44100.0f,
         0,
         0,
         false,
         {{AdviceKind::pass, "For ACX, upload MP3s: this is an audio", {uploadLine}, {}}},
         {false, false}},
        {"M4B", FileType::m4b, 48000.0f, 0, 0, false, {}, {false, false}},
    };

    for (const auto& c : cases)
    {
        // Ends that pass keep room tone out of the list, so each item comes from the format.
        const auto m = ends (2.0f, 2.0f);
        auto file = fileOf (c.type, m, c.rate);
        file.minKbps = c.minKbps;
        file.maxKbps = c.maxKbps;
        file.cbr = c.cbr;
        const auto r = buildAdvice (m, nullptr, &file);

        EXPECT_EQ (itemsOf (r), c.items) << c.what;
        EXPECT_EQ (r.mp3Settings.applies, c.mp3Settings.applies) << c.what;
        EXPECT_EQ (r.mp3Settings.passes, c.mp3Settings.passes) << c.what;
        // Reads as (applies and not passes) ? 1 : 0. The note on a WAV or FLAC is a pass item and
        // adds nothing.
        EXPECT_EQ (r.countFailed(), c.mp3Settings.applies && ! c.mp3Settings.passes ? 1 : 0) << c.what;
        // This flag is for live takes. A file at the wrong rate is reported through its settings
        // or its upload note instead.
        EXPECT_FALSE (r.wrongSampleRate) << c.what;
    }
}

TEST (RoomToneAdvice, FamiliesComeInOrder)
{
    // One item from each group at once: a start short by rounding to 0.4 s, an end of 8 s, 7500 s
    // or 125 minutes, 0.8 s of gaps, and an MP3 wrong in both bit rate and sample rate.
    auto m = ends (0.4f, 8.0f);
    m.seconds = 7500.0f;
    m.gapSilence = 0.8f;
    auto file = fileOf (FileType::mp3, m, 48000.0f);
    file.minKbps = file.maxKbps = 128;
    file.cbr = true;

    const std::vector<Item> expected {
        shortTone ("the start", "0.4 s", "1.1 s"),
        {AdviceKind::fix,
         "Too much room tone at the end: 8.0 s (ACX: 5 s at most)",
         {"Trim 5.0 s from the end.", "A bounce tail counts too."},
         {}},
        {AdviceKind::fix, "Too long: 125 minutes (ACX: 120 at most)", {"Split this chapter into two files."}, {}},
        {AdviceKind::caution, "Dead silence between words: 0.8 s of the gaps",
         concat ({"It sounds like an edit: ACX wants room tone throughout."}, gateLines), expanderStep},
        {AdviceKind::fix, "Wrong MP3 settings: 128 kbps, 48 kHz", {mp3Line}, {}},
    };

    const auto r = buildAdvice (m, nullptr, &file);
    EXPECT_EQ (itemsOf (r), expected);
    // The long end, the length and the MP3 settings. Two faults in the settings make one item, and
    // the two cautions don't count.
    EXPECT_EQ (r.countFailed(), 3);
    EXPECT_TRUE (r.shortHeadRoomTone);
    EXPECT_TRUE (r.soundsEdited);
    EXPECT_EQ (r.summary.toStdString(), "Fix it in the project, export again, and drop the new file in.");
}

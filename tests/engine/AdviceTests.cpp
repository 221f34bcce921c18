/*
 * Feeds hand-built measurement records to buildAdvice, with no audio involved, and pins down its
 * rules: what counts as silence, rounding, limits, the choice of summary, the failure count and
 * what a move leaves behind. liveExport supplies a record whose level, peaks and noise pass, and
 * each test changes just the fields it judges. A null file pointer stands for a live export or
 * playback, while a FileResult from fileOf stands for a file on disk. When a file is given, the
 * same record goes into it and into the first argument, so the two agree.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "AdviceExpectations.h"

using namespace AdviceExpectations;

namespace
{
const std::string silenceSummary =
    "Nothing to measure: it was silent. Is this plugin on the output your chapter plays through?";

// A check that does not apply must not report a pass either, so both flags are tested. The list is
// written by hand: a check added to AdviceResult has to be added here too.
void expectNoCheckApplies (const AdviceResult& r)
{
    for (const auto* check :
         {&r.level, &r.peaks, &r.noise, &r.headRoomTone, &r.tailRoomTone, &r.length, &r.mp3Settings})
    {
        EXPECT_FALSE (check->applies);
        EXPECT_FALSE (check->passes);
    }

    EXPECT_FALSE (r.truePeakRisk || r.soundsEdited || r.wrongSampleRate || r.justOver || r.shortHeadRoomTone
                  || r.shortTailRoomTone);
}
} // namespace

TEST (Advice, SilenceGivesOnlyTheSilenceSummary)
{
    // Silence is -99 dB or less. NaN needs its own case because every ordered comparison with it
    // is false, so a simple limit test could let it through to the other checks.
    for (float rms : {-100.0f, -99.0f, std::numeric_limits<float>::quiet_NaN()})
    {
        // The other figures are bad on purpose: a peak of -1 or noise of -20 would fail in an
        // audible chapter, so empty advice shows that silence is decided first.
        auto m = liveExport (rms, -1.0f, 0.0f, -20.0f);
        m.head = 0.0f;
        m.gapSilence = 3.0f;
        m.sampleRate = 48000.0f;
        const auto file = fileOf (FileType::mp3, m, 48000.0f);

        // The cast gives both list elements the same pointer type, without which the loop's list
        // could not be deduced.
        for (const auto* f : {(const FileResult*) nullptr, &file})
        {
            const auto r = buildAdvice (m, nullptr, f);
            EXPECT_EQ (r.summary.toStdString(), silenceSummary) << rms;
            EXPECT_TRUE (r.items.empty());
            EXPECT_EQ (r.countFailed(), 0);
            expectNoCheckApplies (r);
        }
    }

    // One tenth above the limit the record is judged like any other, and fails for being too
    // quiet.
    const auto judged = buildAdvice (liveExport (-98.9f), nullptr, nullptr);
    EXPECT_TRUE (judged.level.applies);
    EXPECT_FALSE (judged.level.passes);
    EXPECT_NE (judged.summary.toStdString(), silenceSummary);
}

TEST (Advice, ChecksJudgeFiguresRoundedToATenth)
{
    // The fields are filled by position and four of them are plain bools, so a swapped pair would
    // compile unnoticed.
    struct Case
    {
        const char* what;
        float rms, peak, noise;
        bool levelPasses, peaksPass, justOver, noisePasses;
    };

    // The level range includes both ends, -23.0 and -18.0, after rounding: -17.96 counts as -18.0
    // and passes, -17.94 counts as -17.9 and fails. Peaks have a middle band: -2.9 to -2.7 still
    // passes but sets justOver, and -2.6 fails.
    const Case cases[] = {
        {"L -23.0 passes", -23.0f, -10.0f, -65.0f, true, true, false, true},
        {"L -18.0 passes", -18.0f, -10.0f, -65.0f, true, true, false, true},
        {"rms -23.05 rounds to -23.1", -23.05f, -10.0f, -65.0f, false, true, false, true},
        {"rms -17.96 rounds to -18.0", -17.96f, -10.0f, -65.0f, true, true, false, true},
        {"rms -17.94 rounds to -17.9", -17.94f, -10.0f, -65.0f, false, true, false, true},
        {"P -3.0 passes without justOver", -20.0f, -3.0f, -65.0f, true, true, false, true},
        {"P -3.04 rounds to -3.0", -20.0f, -3.04f, -65.0f, true, true, false, true},
        {"P -2.9 is just over", -20.0f, -2.9f, -65.0f, true, true, true, true},
        {"P -2.7 is just over", -20.0f, -2.7f, -65.0f, true, true, true, true},
        {"P -2.6 fails", -20.0f, -2.6f, -65.0f, true, false, false, true},
        {"P -2.66 rounds to -2.7", -20.0f, -2.66f, -65.0f, true, true, true, true},
        {"N -60.0 passes", -20.0f, -10.0f, -60.0f, true, true, false, true},
        {"noise -59.96 rounds to -60.0", -20.0f, -10.0f, -59.96f, true, true, false, true},
        {"noise -59.94 rounds to -59.9", -20.0f, -10.0f, -59.94f, true, true, false, false},
    };

    for (const auto& c : cases)
    {
        // The true peak stays at -10 even where the sample peak is higher, so the outcome depends
        // on the sample peak alone.
        const auto r = buildAdvice (liveExport (c.rms, c.peak, -10.0f, c.noise), nullptr, nullptr);
        EXPECT_TRUE (r.level.applies && r.peaks.applies && r.noise.applies) << c.what;
        EXPECT_EQ (r.level.passes, c.levelPasses) << c.what;
        EXPECT_EQ (r.peaks.passes, c.peaksPass) << c.what;
        EXPECT_EQ (r.justOver, c.justOver) << c.what;
        EXPECT_EQ (r.noise.passes, c.noisePasses) << c.what;
    }
}

TEST (Advice, SummaryFollowsTheSettingAndWhetherAnythingNeedsFixing)
{
    auto passing = liveExport();
    passing.head = 2.0f;
    passing.tail = 2.0f;
    // Copied after the room tone is set, so the level of -30 is the one difference between the two
    // records.
    auto failing = passing;
    failing.rms = -30.0f;

    // Takes the file by value, so the case's own file is what changes. The end time of 75.5 s is
    // shown as 1:15: fractions of a second are dropped.
    auto part = [] (FileResult file)
    {
        file.partStart = 10.0f;
        file.partEnd = 75.5f;
        return file;
    };

    // These settings pass, so a fix in an MP3 case can come only from the measurement.
    auto mp3 = [] (const MeasurementRecord& m)
    {
        auto file = fileOf (FileType::mp3, m);
        file.minKbps = file.maxKbps = 192;
        file.cbr = true;
        return file;
    };

    // Kind 1 is playback, where liveExport sets 2. Its summary is the same whether the checks pass
    // or fail, because part of a chapter cannot settle either.
    auto playback = passing;
    playback.kind = 1;
    auto failingPlayback = failing;
    failingPlayback.kind = 1;

    const std::string partSummary = "Just this part, 0:10 to 1:15, measured as if it were a file of its own. Press "
                                    "Esc, or click Whole file, to go back.";
    // The M4B summary starts this sentence with "Reviewers" instead, so that case spells out its
    // text in full.
    const std::string reviewers =
        "ACX's reviewers also listen for edits, mouth noises and a steady sound across chapters.";

    struct Case
    {
        const char* what;
        MeasurementRecord measurement;
        std::optional<FileResult> file;
        std::string summary;
    };

    const Case cases[] = {
        {"part of a WAV, passing", passing, part (fileOf (FileType::wav, passing)), partSummary},
        {"part of a WAV, failing", failing, part (fileOf (FileType::wav, failing)), partSummary},
        {"part of an M4B", failing, part (fileOf (FileType::m4b, failing)), partSummary},
        {"M4B with a fix", failing, fileOf (FileType::m4b, failing),
         "The whole book, measured as one file. Fix it in the project, export again, and drop the new file in."},
        {"M4B without a fix", passing, fileOf (FileType::m4b, passing),
         "The whole book, measured as one file: level, peaks and noise pass. Reviewers also listen for edits, mouth "
         "noises and a steady sound across chapters."},
        {"MP3 with a fix", failing, mp3 (failing), "Fix it in the project, export again, and drop the new file in."},
        {"WAV with a fix", failing, fileOf (FileType::wav, failing),
         "Fix it in the project, export again, and drop the new file in."},
        {"MP3 without a fix", passing, mp3 (passing), "Ready to upload. " + reviewers},
        {"WAV without a fix", passing, fileOf (FileType::wav, passing), "Level, peaks and noise pass. " + reviewers},
        {"AIFF without a fix", passing, fileOf (FileType::aiff, passing), "Level, peaks and noise pass. " + reviewers},
        {"FLAC without a fix", passing, fileOf (FileType::flac, passing), "Level, peaks and noise pass. " + reviewers},
        {"M4A without a fix", passing, fileOf (FileType::m4a, passing), "Level, peaks and noise pass. " + reviewers},
        {"other file without a fix", passing, fileOf (FileType::other, passing),
         "Level, peaks and noise pass. " + reviewers},
        {"live export with a fix", failing, std::nullopt, "Then export again, with this plugin still last."},
        {"live export without a fix", passing, std::nullopt,
         "Export as MP3: 192 kbps or higher, CBR, 44.1 kHz. " + reviewers},
        {"playback, passing", playback, std::nullopt,
         "From playback: only what you played. Export the whole chapter for the full check."},
        {"playback, failing", failingPlayback, std::nullopt,
         "From playback: only what you played. Export the whole chapter for the full check."},
    };

    for (const auto& c : cases)
    {
        // The pointer refers to the optional inside the case, which outlives the call; an empty
        // optional becomes null.
        const auto r = buildAdvice (c.measurement, nullptr, c.file ? &*c.file : nullptr);
        EXPECT_EQ (r.summary.toStdString(), c.summary) << c.what;
    }
}

TEST (Advice, OnlyAFixItemAsksForANewExport)
{
    // A caution (short room tone) and a pass note do not count as fixes.
    auto m = liveExport();
    m.head = 0.5f;
    m.gapSilence = 2.0f;
    const auto r = buildAdvice (m, nullptr, nullptr);

    // Fatal, because the next lines index both items.
    ASSERT_EQ (r.items.size(), 2u);
    EXPECT_EQ (r.items[0].kind, AdviceKind::caution);
    EXPECT_EQ (r.items[1].kind, AdviceKind::caution);
    EXPECT_EQ (r.summary.toStdString(), "Export as MP3: 192 kbps or higher, CBR, 44.1 kHz. ACX's reviewers also listen "
                                        "for edits, mouth noises and a steady sound across chapters.");
    // Half a second of head is a caution and not a failed check, unlike the 8 s head in the next
    // test.
    EXPECT_EQ (r.countFailed(), 0);
}

TEST (Advice, CountFailedCountsChecksThatApplyAndFail)
{
    auto m = liveExport();
    m.head = 2.0f;
    m.tail = 2.0f;

    // The rate and the bit rate are both wrong here, yet they count once, since mp3Settings is a
    // single check.
    auto mp3 = fileOf (FileType::mp3, m, 48000.0f);
    mp3.minKbps = mp3.maxKbps = 128;
    mp3.cbr = true;
    const auto onlyMp3 = buildAdvice (m, nullptr, &mp3);
    EXPECT_EQ (onlyMp3.countFailed(), 1);
    EXPECT_TRUE (onlyMp3.mp3Settings.applies);
    EXPECT_FALSE (onlyMp3.mp3Settings.passes);

    // Level, peaks, noise, both ends, length and MP3 settings all fail.
    auto bad = m;
    bad.rms = -10.0f;
    bad.peak = 1.0f;
    bad.noise = -40.0f;
    bad.head = 8.0f;
    bad.tail = 9.0f;
    bad.seconds = 8000.0f;
    // The file's record is replaced too, so that it matches the record passed beside it; its 128
    // kbps and 48 kHz remain and give the seventh failure.
    mp3.record = bad;
    EXPECT_EQ (buildAdvice (bad, nullptr, &mp3).countFailed(), 7);

    // Each pair is applies, then passes. Only peaks and mp3Settings are {true, false}, which gives
    // 2; the checks left at their defaults must add nothing.
    AdviceResult r;
    r.level = {false, false};
    r.peaks = {true, false};
    r.noise = {true, true};
    r.length = {false, false};
    r.mp3Settings = {true, false};
    EXPECT_EQ (r.countFailed(), 2);
}

TEST (Advice, MovingTakesTheItemsAndTheSummary)
{
    auto m = liveExport (-30.0f, -1.0f, 0.0f, -50.0f);
    m.head = 0.2f;
    auto source = buildAdvice (m, nullptr, nullptr);
    // Taken before the move, as the record of what the source held.
    const auto copy = source;
    ASSERT_FALSE (copy.items.empty());
    ASSERT_TRUE (copy.shortHeadRoomTone);

    // Reading the source afterwards is deliberate: its emptiness is part of what AdviceResult
    // promises.
    AdviceResult moved (std::move (source));
    EXPECT_TRUE (source.items.empty());
    EXPECT_TRUE (source.summary.isEmpty());
    EXPECT_EQ (itemsOf (moved), itemsOf (copy));
    EXPECT_EQ (moved.summary, copy.summary);

    // The checks and flags are copied, so the source keeps them.
    EXPECT_TRUE (source.level.applies);
    EXPECT_TRUE (source.shortHeadRoomTone);
    EXPECT_EQ (source.countFailed(), copy.countFailed());

    // Assigning over a result that has items and a summary leaves the source empty too.
    auto other = buildAdvice (liveExport (-10.0f), nullptr, nullptr);
    ASSERT_FALSE (other.summary.isEmpty());
    // The target needs contents of its own: a move that merely swapped would leave this too-quiet
    // advice in the source. The title checked last shows that the too-loud advice arrived.
    auto target = buildAdvice (liveExport (-40.0f), nullptr, nullptr);
    target = std::move (other);
    EXPECT_TRUE (other.items.empty());
    EXPECT_TRUE (other.summary.isEmpty());
    EXPECT_EQ (target.items[0].title.toStdString(), "Too loud: average −10.0 dB (ACX: −23 dB to −18 dB)");
}

TEST (Advice, SameMeasurementGivesTheSameAdvice)
{
    // Chosen to reach many branches at once: a low level, a peak in the justOver band, a long
    // tail, and below it two peak events and a 48 kHz file.
    auto m = liveExport (-26.0f, -2.8f, -1.0f, -63.0f);
    m.tail = 7.5f;
    const auto history = historyWithEvents ({12.0f, 30.5f});
    const auto file = fileOf (FileType::wav, m, 48000.0f);

    const auto first = buildAdvice (m, history.get(), &file);
    const auto second = buildAdvice (m, history.get(), &file);
    EXPECT_EQ (itemsOf (first), itemsOf (second));
    EXPECT_EQ (first.summary, second.summary);
}

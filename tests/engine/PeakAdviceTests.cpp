/*
 * Checks the advice given about peaks: a clear pass, a little over −3 dB, in need of a limiter, or
 * passing while the true peak is over. A table pairs a measurement, and in some rows a history of
 * peak events, with the complete list of items expected from buildAdvice. Whole lists are
 * compared, so an extra item or a changed order fails a row as well as changed wording. Two
 * further tests cover the wording for an MP3 file and a history whose counts don't match its
 * events.
 */
#include <gtest/gtest.h>

#include "AdviceExpectations.h"

using namespace AdviceExpectations;

namespace
{
// For rows where the level stays as it is. The next constant is for rows with a gain change,
// because the limiter has to act on the changed level.
const std::string limiterLine = "Add a limiter with its ceiling a little under −3 dB (−3.1 to −3.5 dB).";
const std::string limiterAfterGain =
    "Add a limiter with its ceiling a little under −3 dB (−3.1 to −3.5 dB), after the gain.";
const Lines holdsSteps = withLoudness ("Its CEILING holds every peak under −3 dB.");
// Takes the place of holdsSteps when an earlier item in the same list already gives the LOUDNESS
// step, so the advice doesn't repeat it.
const Lines coveredStep = {"The LOUDNESS step above covers this: AUDIOBOOK sets CEILING to −3 dB."};
const Lines justOverSteps = withLoudness (
    "Its CEILING measures between samples, so MP3 encoding has less to push over.");
const Lines justOverLines = {"ACX usually accepts this, but MP3 encoding can push peaks a little higher.",
                             "To be safe, set your limiter a little under −3 dB (−3.1 to −3.5 dB)."};
// The plural form. With a single event the line reads "Listen to it first", which that row spells
// out itself.
const Lines listenToThem = {"Listen to them first: a pop or knock is better fixed by hand."};

// The figure is the true peak after any level change, already formatted with its sign and unit:
// −0.5 dB lowered by 2.0 dB is passed as "−2.5 dB".
Item truePeakCaution (const std::string& figure)
{
    return {AdviceKind::caution,
            "Peaks pass, but only just: " + figure + " between samples",
            {"ACX's MP3 encoding can push that over −3 dB.",
             "A limiter a little under −3 dB (−3.1 to −3.5 dB) (true-peak mode, if it has one) removes the risk."},
            withLoudness ("Its CEILING measures between samples, so the risk goes.")};
}

// Takes its first list by value, so the shared constants passed in stay unchanged.
Lines concat (Lines a, const Lines& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

struct Case
{
    const char* what;
    MeasurementRecord measurement;
    // Null means no history at all. A history without events is a separate input, but both lead to
    // a "Peaks too high" title with no count or times.
    std::shared_ptr<Lectomat::History> history;
    std::vector<Item> items;
    // Compared apart from the items, so the flag and the true-peak caution have to agree.
    bool truePeakRisk;
};

// Takes the peak first, while liveExport wants the average first. The defaults, average −20 dB and
// noise −65 dB, lie inside ACX's limits, so a row that leaves them out expects no loudness or
// noise item.
MeasurementRecord peaks (float peak, float truePeak, float rms = -20.0f, float noise = -65.0f)
{
    return liveExport (rms, peak, truePeak, noise);
}

// Counts from 1, so the first event is at 10 s: n = 9 gives 10, 20 and so on up to 90 s. The first
// six show in a title as 0:10 to 1:00.
std::vector<float> everyTenSeconds (int n)
{
    std::vector<float> times;

    for (int i = 1; i <= n; ++i)
        times.push_back (10.0f * (float) i);

    return times;
}

// A full raise from −25.0 dB to −20 dB takes 5.0 dB. The row using this has noise at −63.5 dB,
// which would then end at −58.5 dB, over the limit. A raise of 3.0 dB stops at −60.5 dB and still
// brings the average inside the range.
const Item partialRaise {
    AdviceKind::fix,
    "Too quiet: average −25.0 dB (ACX: −23 dB to −18 dB)",
    {"Raise the level by 3.0 dB, with a gain plugin before this one or the region's gain.",
     "That puts the average at −22.0 dB. Not all the way to −20 dB: higher would lift the room noise over −60 dB."},
    {"Raise OUTPUT LEVEL by 3.0 dB.", "Not LOUDNESS's AUDIOBOOK: its −19 LUFS would lift the room noise over −60 dB."}};

// Valid only for an average of −20.0 dB with noise at −58.5 dB; a row with other values needs its
// own text.
const Item lowerForNoise {AdviceKind::fix,
                          "Room noise too loud: −58.5 dB (ACX: −60 dB or lower)",
                          {"Lower the level by 2.0 dB, with a gain plugin before this one or the region's gain.",
                           "The average stays in range at −22.0 dB, and the room noise drops to −60.5 dB."},
                          {"Lower OUTPUT LEVEL by 2.0 dB."}};

const std::vector<Case>& cases()
{
    // Several rows sit on either side of a limit. Eight events keep the Listen line, nine drop it.
    // A peak of +2.5 dB needs 6.0 dB of limiting to reach −3.5 dB and gets no compressor line;
    // +3.0 dB needs 6.5 dB and does. Titles show six times and count the rest from the total, not
    // from the events kept: 64 kept of 100 gives "94 more". Times are cut to whole seconds, so 7.9
    // s shows as 0:07. A true peak of exactly −3.0 dB is no risk.
    static const std::vector<Case> all {
        {"P -2.8, no gain, no history: just over",
         peaks (-2.8f, -2.5f),
         nullptr,
         {{AdviceKind::caution, "Peaks just over −3 dB: loudest −2.8 dB, 0.2 dB over", justOverLines, justOverSteps}},
         false},

        {"P -2.8, no gain, one event: just over",
         peaks (-2.8f, -2.5f),
         historyWithEvents ({61.0f}),
         {{AdviceKind::caution, "One peak just over −3 dB: loudest −2.8 dB, 0.2 dB over", justOverLines,
           justOverSteps}},
         false},

        {"P -2.9, no gain, three events: just over",
         peaks (-2.9f, -2.9f),
         historyWithEvents ({1.0f, 2.0f, 3.0f}),
         {{AdviceKind::caution, "Three peaks just over −3 dB: loudest −2.9 dB, 0.1 dB over", justOverLines,
           justOverSteps}},
         false},

        {"P -2.8 with a planned raise of 3.0: over after the gain",
         peaks (-2.8f, -2.8f, -25.0f, -63.5f),
         historyWithEvents ({61.0f}),
         {partialRaise,
          {AdviceKind::fix,
           "Peaks will go over −3 dB once the level goes up (to +0.2 dB)",
           {limiterAfterGain},
           holdsSteps},
          {AdviceKind::pass, "Noise floor: no change needed (−60.5 dB after the raise, still a pass)", {}, {}}},
         false},

        {"P -6 with a full raise of 5.0: the LOUDNESS step covers it",
         peaks (-6.0f, -6.0f, -25.0f, -70.0f),
         nullptr,
         {{AdviceKind::fix,
           "Too quiet: average −25.0 dB (ACX: −23 dB to −18 dB)",
           {"Raise the level by 5.0 dB, with a gain plugin before this one or the region's gain.",
            "That puts the average at −20.0 dB, mid-range."},
           withLoudness ("That sets about −19 LUFS, every peak under −3 dB. (Or raise OUTPUT LEVEL by 5.0 dB.)")},
          {AdviceKind::fix,
           "Peaks will go over −3 dB once the level goes up (to −1.0 dB)",
           {limiterAfterGain},
           coveredStep},
          {AdviceKind::pass, "Noise floor: no change needed (−65.0 dB after the raise, still a pass)", {}, {}}},
         false},

        {"P -1.0, no gain, 9 of 9 events",
         peaks (-1.0f, -1.0f),
         historyWithEvents (everyTenSeconds (9)),
         {{AdviceKind::fix,
           "Nine peaks over −3 dB: 0:10, 0:20, 0:30, 0:40, 0:50, 1:00 and 3 more (loudest −1.0 dB, 2.0 dB over)",
           {limiterLine},
           holdsSteps}},
         false},

        {"P -1.0, no gain, one event at 754 s",
         peaks (-1.0f, -1.0f),
         historyWithEvents ({754.0f}),
         {{AdviceKind::fix,
           "One peak over −3 dB: 12:34 (loudest −1.0 dB, 2.0 dB over)",
           {"Listen to it first: a pop or knock is better fixed by hand.", limiterLine},
           holdsSteps}},
         false},

        {"P -1.0, no gain, 8 events: still a Listen line",
         peaks (-1.0f, -1.0f),
         historyWithEvents (everyTenSeconds (8)),
         {{AdviceKind::fix,
           "Eight peaks over −3 dB: 0:10, 0:20, 0:30, 0:40, 0:50, 1:00 and 2 more (loudest −1.0 dB, 2.0 dB over)",
           concat (listenToThem, {limiterLine}), holdsSteps}},
         false},

        {"P -1.0, no gain, 12 events",
         peaks (-1.0f, -1.0f),
         historyWithEvents (everyTenSeconds (12)),
         {{AdviceKind::fix,
           "12 peaks over −3 dB: 0:10, 0:20, 0:30, 0:40, 0:50, 1:00 and 6 more (loudest −1.0 dB, 2.0 dB over)",
           {limiterLine},
           holdsSteps}},
         false},

        {"P -1.0, no gain, 64 kept of 100",
         peaks (-1.0f, -1.0f),
         historyWithEvents (everyTenSeconds (64), 100),
         {{AdviceKind::fix,
           "100 peaks over −3 dB: 0:10, 0:20, 0:30, 0:40, 0:50, 1:00 and 94 more (loudest −1.0 dB, 2.0 dB over)",
           {limiterLine},
           holdsSteps}},
         false},

        {"P -1.0, no gain, an empty history",
         peaks (-1.0f, -1.0f),
         historyWithEvents ({}),
         {{AdviceKind::fix, "Peaks too high: −1.0 dB, 2.0 dB over (ACX: −3 dB or lower)", {limiterLine}, holdsSteps}},
         false},

        {"Pa +3.0: 6.5 dB of limiting",
         peaks (3.0f, 3.0f),
         nullptr,
         {{AdviceKind::fix,
           "Peaks too high: +3.0 dB, 6.0 dB over (ACX: −3 dB or lower)",
           {limiterLine, "That's 6.5 dB of limiting: a gentle compressor before it sounds more natural."},
           holdsSteps}},
         false},

        {"Pa +2.5: exactly 6.0 dB of limiting",
         peaks (2.5f, 2.5f),
         nullptr,
         {{AdviceKind::fix, "Peaks too high: +2.5 dB, 5.5 dB over (ACX: −3 dB or lower)", {limiterLine}, holdsSteps}},
         false},

        {"a cut of 5.0 with two events: the events still name the peaks",
         peaks (3.0f, 3.5f, -15.0f, -70.0f),
         historyWithEvents ({5.0f, 7.9f}),
         {{AdviceKind::fix,
           "Too loud: average −15.0 dB (ACX: −23 dB to −18 dB)",
           {"Lower the level by 5.0 dB, with a gain plugin before this one or the region's gain.",
            "That puts the average at −20.0 dB, mid-range."},
           withLoudness ("That sets about −19 LUFS, every peak under −3 dB. (Or lower OUTPUT LEVEL by 5.0 dB.)")},
          {AdviceKind::fix, "Two peaks over −3 dB: 0:05, 0:07 (loudest +3.0 dB, 6.0 dB over)",
           concat (listenToThem, {limiterAfterGain}), coveredStep}},
         false},

        {"P -3.2, T -2.6: true-peak risk", peaks (-3.2f, -2.6f), nullptr, {truePeakCaution ("−2.6 dB")}, true},
        {"P -3.2, T -3.0: nothing", peaks (-3.2f, -3.0f), nullptr, {}, false},

        {"P -2.8 and a lowering of 2.0, T over after it",
         peaks (-2.8f, -0.5f, -20.0f, -58.5f),
         nullptr,
         {lowerForNoise, truePeakCaution ("−2.5 dB")},
         true},
        {"P -2.8 and a lowering of 2.0, T under after it",
         peaks (-2.8f, -1.5f, -20.0f, -58.5f),
         nullptr,
         {lowerForNoise},
         false},
    };
    return all;
}
} // namespace

TEST (PeakAdvice, Cases)
{
    for (const auto& c : cases())
    {
        const auto r = buildAdvice (c.measurement, c.history.get(), nullptr);
        // EXPECT lets the remaining rows run after a failure, and the label tells which row it
        // was.
        EXPECT_EQ (itemsOf (r), c.items) << c.what;
        EXPECT_EQ (r.truePeakRisk, c.truePeakRisk) << c.what;
    }
}

TEST (PeakAdvice, JustOverInAnMp3FileAsksForANewExport)
{
    const auto m = peaks (-2.8f, -2.5f);
    auto file = fileOf (FileType::mp3, m);
    // A constant 192 kbps adds no item about the MP3 settings, which leaves the peak caution as
    // the only one expected.
    file.minKbps = file.maxKbps = 192;
    file.cbr = true;

    const auto r = buildAdvice (m, nullptr, &file);
    const std::vector<Item> expected {
        {AdviceKind::caution,
         "Peaks just over −3 dB: loudest −2.8 dB, 0.2 dB over",
         {"Typical after MP3 encoding, and ACX usually accepts it.",
          "To be safe, set your limiter a little under −3 dB (−3.1 to −3.5 dB) and export again."},
         justOverSteps}};
    EXPECT_EQ (itemsOf (r), expected);
    // Just over still counts as a pass: at −2.8 dB both flags are set, and the summary says the
    // file is ready to upload.
    EXPECT_TRUE (r.justOver);
    EXPECT_TRUE (r.peaks.passes);
    EXPECT_EQ (
        r.summary.toStdString(),
        "Ready to upload. ACX's reviewers also listen for edits, mouth noises and a steady sound across chapters.");

    // A WAV file gets the wording of a live take.
    const auto wav = fileOf (FileType::wav, m);
    const auto w = buildAdvice (m, nullptr, &wav);
    // Ends the test when the list is empty, because the next line reads its first item.
    ASSERT_FALSE (w.items.empty());
    EXPECT_EQ (linesOf (w.items[0].lines), justOverLines);
}

TEST (PeakAdvice, BadEventCountsDoNotReadPastTheEvents)
{
    auto history = historyWithEvents ({1.0f, 2.0f});
    // Claims far more events than the two that exist. The title must still name two peaks and list
    // only 0:01 and 0:02.
    history->eventsKept = 1000;
    history->eventsTotal = 2;

    const auto r = buildAdvice (peaks (-1.0f, -1.0f), history.get(), nullptr);
    ASSERT_EQ (r.items.size(), 1u);
    EXPECT_EQ (r.items[0].title.toStdString(), "Two peaks over −3 dB: 0:01, 0:02 (loudest −1.0 dB, 2.0 dB over)");
}

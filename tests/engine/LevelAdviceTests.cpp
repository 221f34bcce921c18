/*
 * Checks the advice on level and room noise, which depend on each other because a gain change
 * moves both by the same amount. One test compares the complete advice text for a set of
 * measurements, the next checks the numbers planGain returns for most of the same pairs, and the
 * last checks how the gain instruction is worded for a live track, a clip and an exported file. A
 * change to the target level, a limit or a margin therefore shows up in both the texts and the
 * plan values.
 */
#include <gtest/gtest.h>

#include "AdviceExpectations.h"
#include "engine/AdviceFamilies.h"

using namespace AdviceExpectations;

namespace
{
// Ends the gain instruction for a live measurement, whether the level is to go up or down.
const std::string liveGain = ", with a gain plugin before this one or the region's gain.";
// These three texts recur in each case that asks for noise reduction; only the decibel figures
// differ from case to case.
const std::string noiseLine2 = "Use only as much as it takes: too much sounds watery.";
const std::string noiseLine3 = "Next recording: fans and computers off, blankets around you, closer to the mic.";
const std::string noiseStep2 = "For steady hiss, a noise-reduction plugin is still best.";

struct Case
{
    const char* what;
    // All in dB. In the cases with a peak of −10, even the largest raise, 6 dB, leaves it at −4,
    // under the −3 limit, so peaks don't affect the advice.
    float rms, peak, noise;
    // In the order shown to the user: noise that must come down first is listed before the level
    // change that would lift it.
    std::vector<Item> items;
    // Counts the checks that fail as measured, not the fix items. The case at −26 and −63 has two
    // fixes but one failure, since its noise passes until the level is raised.
    int failed;
};

const std::vector<Case>& cases()
{
    // The plan aims for an average of −20. At −25 with noise at −63 a full raise of 5 would put
    // the noise at −58, over −60, so it stops at 2.5: noise −60.5, average −22.5, still in range.
    // At −26 the same 2.5 would end at −23.5, below −23, so the full 6 is advised after noise
    // reduction. The noise would reach −57, and a cut of 4 brings it to −61.
    static const std::vector<Case> all {
        {"L -25, N -70: a full raise",
         -25.0f,
         -10.0f,
         -70.0f,
         {{AdviceKind::fix,
           "Too quiet: average −25.0 dB (ACX: −23 dB to −18 dB)",
           {"Raise the level by 5.0 dB" + liveGain, "That puts the average at −20.0 dB, mid-range."},
           withLoudness ("That sets about −19 LUFS, every peak under −3 dB. (Or raise OUTPUT LEVEL by 5.0 dB.)")},
          {AdviceKind::pass, "Noise floor: no change needed (−65.0 dB after the raise, still a pass)", {}, {}}},
         1},

        {"L -25, N -63: a partial raise",
         -25.0f,
         -10.0f,
         -63.0f,
         {{AdviceKind::fix,
           "Too quiet: average −25.0 dB (ACX: −23 dB to −18 dB)",
           {"Raise the level by 2.5 dB" + liveGain, "That puts the average at −22.5 dB. Not all the way to −20 dB: "
                                                    "higher would lift the room noise over −60 dB."},
           {"Raise OUTPUT LEVEL by 2.5 dB.",
            "Not LOUDNESS's AUDIOBOOK: its −19 LUFS would lift the room noise over −60 dB."}},
          {AdviceKind::pass, "Noise floor: no change needed (−60.5 dB after the raise, still a pass)", {}, {}}},
         1},

        {"L -26, N -63: noise reduction before a full raise",
         -26.0f,
         -10.0f,
         -63.0f,
         {{AdviceKind::fix,
           "Room noise will be too loud once the level goes up",
           {"Bring the room noise down by at least 4.0 dB first, with noise reduction.", noiseLine2, noiseLine3},
           {"EXPANDER: THRESHOLD just above your room noise (−63.0 dB), RATIO 2:1, RANGE about 12 dB.", noiseStep2}},
          {AdviceKind::fix,
           "Too quiet: average −26.0 dB (ACX: −23 dB to −18 dB)",
           {"Raise the level by 6.0 dB" + liveGain, "That puts the average at −20.0 dB, mid-range."},
           withLoudness ("That sets about −19 LUFS, every peak under −3 dB. (Or raise OUTPUT LEVEL by 6.0 dB.)")}},
         1},

        {"L -20, N -58: lower to hide the noise",
         -20.0f,
         -10.0f,
         -58.0f,
         {{AdviceKind::fix,
           "Room noise too loud: −58.0 dB (ACX: −60 dB or lower)",
           {"Lower the level by 2.5 dB" + liveGain,
            "The average stays in range at −22.5 dB, and the room noise drops to −60.5 dB."},
           {"Lower OUTPUT LEVEL by 2.5 dB."}}},
         1},

        {"L -21, N -58, peaks pass: keep the level",
         -21.0f,
         -10.0f,
         -58.0f,
         {{AdviceKind::fix,
           "Room noise too loud: −58.0 dB (ACX: −60 dB or lower)",
           {"Bring the room noise down by at least 3.0 dB first, with noise reduction.", noiseLine2, noiseLine3},
           {"EXPANDER: THRESHOLD just above your room noise (−58.0 dB), RATIO 2:1, RANGE about 12 dB.", noiseStep2}},
          {AdviceKind::pass,
           "Level and peaks already pass",
           {"Don't turn the whole chapter down to hide the noise: the average would fall to −23.0 dB, under −23 dB."},
           {}}},
         1},

        {"L -21, N -58, peaks over: keep the level, after the peak item",
         -21.0f,
         -1.0f,
         -58.0f,
         {{AdviceKind::fix,
           "Room noise too loud: −58.0 dB (ACX: −60 dB or lower)",
           {"Bring the room noise down by at least 3.0 dB first, with noise reduction.", noiseLine2, noiseLine3},
           {"EXPANDER: THRESHOLD just above your room noise (−58.0 dB), RATIO 2:1, RANGE about 12 dB.", noiseStep2}},
          {AdviceKind::fix,
           "Peaks too high: −1.0 dB, 2.0 dB over (ACX: −3 dB or lower)",
           {"Add a limiter with its ceiling a little under −3 dB (−3.1 to −3.5 dB)."},
           withLoudness ("Its CEILING holds every peak under −3 dB.")},
          {AdviceKind::pass,
           "Level already passes",
           {"Don't turn the whole chapter down to hide the noise: the average would fall to −23.0 dB, under −23 dB."},
           {}}},
         2},

        {"L -15, N -50: lower, and noise reduction still needed",
         -15.0f,
         -10.0f,
         -50.0f,
         {{AdviceKind::fix,
           "Room noise too loud: −50.0 dB (ACX: −60 dB or lower)",
           {"Bring the room noise down by at least 6.0 dB first, with noise reduction.", noiseLine2, noiseLine3},
           {"EXPANDER: THRESHOLD just above your room noise (−50.0 dB), RATIO 2:1, RANGE about 12 dB.", noiseStep2}},
          {AdviceKind::fix,
           "Too loud: average −15.0 dB (ACX: −23 dB to −18 dB)",
           {"Lower the level by 5.0 dB" + liveGain, "That puts the average at −20.0 dB, mid-range."},
           withLoudness ("That sets about −19 LUFS, every peak under −3 dB. (Or lower OUTPUT LEVEL by 5.0 dB.)")}},
         2},

        {"L -15, N -70: lower, the noise stays under",
         -15.0f,
         -10.0f,
         -70.0f,
         {{AdviceKind::fix,
           "Too loud: average −15.0 dB (ACX: −23 dB to −18 dB)",
           {"Lower the level by 5.0 dB" + liveGain, "That puts the average at −20.0 dB, mid-range."},
           withLoudness ("That sets about −19 LUFS, every peak under −3 dB. (Or lower OUTPUT LEVEL by 5.0 dB.)")}},
         1},

        {"level and noise pass: nothing", -20.0f, -10.0f, -65.0f, {}, 0},
        {"L -18.0, N -60.0: nothing", -18.0f, -10.0f, -60.0f, {}, 0},
    };
    return all;
}
} // namespace

TEST (LevelAdvice, GainPlanItems)
{
    for (const auto& c : cases())
    {
        // The same number is given for both peak arguments, and no case is expected to report a
        // true peak risk.
        const auto r = buildAdvice (liveExport (c.rms, c.peak, c.peak, c.noise), nullptr, nullptr);
        // Items are compared with their order and exact wording. An empty list means nothing to
        // advise, as at −18.0 and −60.0: values exactly on a limit pass.
        EXPECT_EQ (itemsOf (r), c.items) << c.what;
        EXPECT_EQ (r.countFailed(), c.failed) << c.what;
        EXPECT_FALSE (r.truePeakRisk) << c.what;
    }
}

TEST (LevelAdvice, GainPlanValues)
{
    // Hides the Case of the same name above within this test.
    struct Case
    {
        float level, noise;
        // An input, not a result: planGain is told whether the level passes, so each row has to
        // agree with its level.
        bool levelPasses;
        float gain, noiseCut;
        bool partialRaise, keepLevel, loudnessFix, noiseOver;
    };

    // noiseOver describes the noise as measured, so it is false at −63 even where the raise would
    // lift it past −60. loudnessFix is true only where a failing level moves all the way to −20; a
    // partial raise rules it out. keepLevel marks −21 with noise at −58: the 2.5 dB lowering that
    // works from −20 would end at −23.5, out of range. The noise cuts leave it at −61 after the
    // gain: −50 − 5 − 6.
    const Case cases[] = {
        {-25.0f, -70.0f, false, 5.0f, 0.0f, false, false, true, false},
        {-25.0f, -63.0f, false, 2.5f, 0.0f, true, false, false, false},
        {-26.0f, -63.0f, false, 6.0f, 4.0f, false, false, true, false},
        {-20.0f, -58.0f, true, -2.5f, 0.0f, false, false, false, true},
        {-21.0f, -58.0f, true, 0.0f, 3.0f, false, true, false, true},
        {-15.0f, -50.0f, false, -5.0f, 6.0f, false, false, true, true},
        {-20.0f, -65.0f, true, 0.0f, 0.0f, false, false, false, false},
    };

    for (const auto& c : cases)
    {
        const auto plan = Lectomat::advice::planGain (c.level, c.noise, c.levelPasses);
        // Built once per row, so each failed check names the measurements it belongs to.
        const auto where = ::testing::Message() << "L " << c.level << ", N " << c.noise;
        EXPECT_FLOAT_EQ (plan.gain, c.gain) << where;
        EXPECT_FLOAT_EQ (plan.noiseCut, c.noiseCut) << where;
        EXPECT_EQ (plan.partialRaise, c.partialRaise) << where;
        EXPECT_EQ (plan.keepLevel, c.keepLevel) << where;
        EXPECT_EQ (plan.loudnessFix, c.loudnessFix) << where;
        EXPECT_EQ (plan.noiseOver, c.noiseOver) << where;
    }
}

TEST (LevelAdvice, GainWordingFollowsWhatWasMeasured)
{
    const auto m = liveExport (-25.0f, -10.0f, -10.0f, -70.0f);
    // Same measurements with only this flag changed, so a difference in the text can come from
    // nothing else.
    auto clip = m;
    clip.audioSuite = true;
    // Holds the same record as the live case; passing it as the file result is what selects the
    // wording about exporting again.
    const auto file = fileOf (FileType::wav, m);

    // Returns a copy of the text, because the advice passed in is a temporary. at() throws when
    // there are no items, which fails the test instead of reading past the end.
    const auto firstLine = [] (const AdviceResult& r) { return r.items.at (0).lines[0].toStdString(); };

    EXPECT_EQ (firstLine (buildAdvice (m, nullptr, nullptr)),
               "Raise the level by 5.0 dB, with a gain plugin before this one or the region's gain.");
    EXPECT_EQ (firstLine (buildAdvice (clip, nullptr, nullptr)),
               "Raise the level by 5.0 dB with Clip Gain, then check the clip here again.");
    EXPECT_EQ (firstLine (buildAdvice (m, nullptr, &file)),
               "Raise the level by 5.0 dB in your project (a gain plugin or region gain), then export again.");

    // The opposite direction and another file type: from −15 the way to −20 is 5 dB down, and only
    // the verb changes.
    const auto loud = liveExport (-15.0f, -10.0f, -10.0f, -70.0f);
    const auto loudFile = fileOf (FileType::flac, loud);
    EXPECT_EQ (firstLine (buildAdvice (loud, nullptr, &loudFile)),
               "Lower the level by 5.0 dB in your project (a gain plugin or region gain), then export again.");
}

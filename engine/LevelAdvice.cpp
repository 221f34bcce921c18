// The level and room-noise family of the advice: the gain plan and its items.

#include "engine/AdviceFamilies.h"

namespace Lectomat::advice
{
namespace
{
    juce::String acxRange() { return "(ACX: " + formatWholeDb (-23.0f) + " to " + formatWholeDb (-18.0f) + ")"; }

    juce::String noiseTooLoudTitle (float noise)
    {
        return "Room noise too loud: " + formatSignedDb (noise) + " (ACX: " + formatWholeDb (-60.0f) + " or lower)";
    }

    // Where the gain is applied depends on what was measured.
    juce::String gainWording (const Context& context)
    {
        // The file case is tested first, so it wins even when the measurement is marked
        // audioSuite. Each text follows the gain amount directly and brings its own leading space
        // or comma.
        if (context.file != nullptr)
            return " in your project (a gain plugin or region gain), then export again.";

        if (context.measurement.audioSuite)
            return " with Clip Gain, then check the clip here again.";

        return ", with a gain plugin before this one or the region's gain.";
    }

    // Used only when plan.loudnessFix is set, so the average is going all the way to -20 dB. A
    // partial raise must not get these steps, because the loudness target would lift the room
    // noise over its limit.
    juce::StringArray loudnessFixSteps (const Context& context, const char* direction, float gain)
    {
        return appendLines (context.loudnessSteps) ({"That sets about " + minusSign() + "19 LUFS, every peak under "
                                                     + formatWholeDb (-3.0f) + ". (Or " + direction
                                                     + " OUTPUT LEVEL by " + formatDbAmount (gain) + ".)"});
    }

    AdviceItem roomNoiseItem (const Context& context, const GainPlan& plan)
    {
        AdviceItem item;
        item.kind = AdviceKind::fix;
        // A noise cut without noiseOver means the noise passes now and only the planned raise
        // would push it over the limit.
        item.title = plan.noiseOver ? noiseTooLoudTitle (context.noise)
                                    : juce::String ("Room noise will be too loud once the level goes up");
        item.lines.add ("Bring the room noise down by at least " + formatDbAmount (plan.noiseCut)
                        + " first, with noise reduction.");
        item.lines.add ("Use only as much as it takes: too much sounds watery.");
        item.lines.add ("Next recording: fans and computers off, blankets around you, closer to the mic.");
        item.companionSteps.add ("EXPANDER: THRESHOLD just above your room noise (" + formatSignedDb (context.noise)
                                 + "), RATIO 2:1, RANGE about 12 dB.");
        item.companionSteps.add ("For steady hiss, a noise-reduction plugin is still best.");
        return item;
    }

    // Called for a positive gain, which planGain gives only when the level fails: for a passing
    // level its gain is negative or left alone. That is why the title can say "Too quiet" without
    // a check.
    AdviceItem raiseItem (const Context& context, const GainPlan& plan)
    {
        const auto L = context.level;
        const auto gain = plan.gain;

        AdviceItem item;
        item.kind = AdviceKind::fix;
        item.title = "Too quiet: average " + formatSignedDb (L) + " " + acxRange();
        item.lines.add ("Raise the level by " + formatDbAmount (gain) + gainWording (context));

        if (plan.partialRaise)
            item.lines.add ("That puts the average at " + formatSignedDb (L + gain) + ". Not all the way to "
                            + formatWholeDb (-20.0f) + ": higher would lift the room noise over "
                            + formatWholeDb (-60.0f) + ".");
        else
            item.lines.add ("That puts the average at " + formatSignedDb (L + gain) + ", mid-range.");

        if (plan.loudnessFix)
        {
            item.companionSteps = loudnessFixSteps (context, "raise", gain);
        }
        else
        {
            // With a positive gain, loudnessFix is off only for a partial raise, so the warning
            // about the loudness target fits each time this branch runs.
            item.companionSteps.add ("Raise OUTPUT LEVEL by " + formatDbAmount (gain) + ".");
            item.companionSteps.add ("Not LOUDNESS's AUDIOBOOK: its " + minusSign()
                                     + "19 LUFS would lift the room noise over " + formatWholeDb (-60.0f) + ".");
        }

        return item;
    }

    // Serves two cases: an average that is too loud, and a passing average lowered only to bring
    // the noise under its limit. The title and the explanation follow the level's verdict to tell
    // them apart.
    AdviceItem lowerItem (const Context& context, const GainPlan& plan)
    {
        const auto L = context.level;
        const auto N = context.noise;
        const auto gain = plan.gain;
        const auto levelPasses = context.result.level.passes;

        AdviceItem item;
        item.kind = AdviceKind::fix;
        item.title = levelPasses ? noiseTooLoudTitle (N) : "Too loud: average " + formatSignedDb (L) + " " + acxRange();
        item.lines.add ("Lower the level by " + formatDbAmount (gain) + gainWording (context));

        if (levelPasses)
            item.lines.add ("The average stays in range at " + formatSignedDb (L + gain)
                            + ", and the room noise drops to " + formatSignedDb (gain + N) + ".");
        else
            item.lines.add ("That puts the average at " + formatSignedDb (L + gain) + ", mid-range.");

        if (plan.loudnessFix)
            item.companionSteps = loudnessFixSteps (context, "lower", gain);
        else
            item.companionSteps.add ("Lower OUTPUT LEVEL by " + formatDbAmount (gain) + ".");

        return item;
    }
} // namespace

// Chooses the gain and noise cut, in dB, that bring the average into range and the noise under -60
// dB. The thresholds -60.5 and -22.5 keep half a dB of margin from the limits of -60 and -23.
// Fields not set here keep GainPlan's defaults, and the item builders take a zero gain or noise
// cut as nothing to do.
GainPlan planGain (float level, float noise, bool levelPasses)
{
    const auto L = level;
    const auto N = noise;

    GainPlan plan;
    plan.noiseOver = N > -60.0f;

    if (levelPasses)
    {
        if (plan.noiseOver)
        {
            // The cut that would put the noise at -60.5 dB, if the average can take it.
            const auto g = roundTenth (-60.5f - N);

            // With level -19 and noise -59 the gain is -1.5, giving an average of -20.5 and noise
            // at -60.5. With level -21.5 and noise -58 the gain would be -2.5 and the average -24,
            // so the noise is reduced instead.
            if (g + L >= -22.5f)
            {
                plan.gain = g;
            }
            else
            {
                // Rounds up to whole decibels so that the noise ends at -61 dB or lower: noise at
                // -58.4 needs 2.6, which becomes 3 and gives -61.4.
                plan.noiseCut = std::ceil (N + 61.0f);
                plan.keepLevel = true;
            }
        }
    }
    else
    {
        // The gain that puts the average at -20 dB.
        const auto A = roundTenth (-20.0f - L);

        // Only a raise can lift the noise, so a zero or negative gain goes straight to the last
        // branch.
        if (A > 0.0f && A + N > -60.5f)
        {
            // Raising all the way would lift the noise over -60.5 dB.
            const auto g = roundTenth (-60.5f - N);

            // Accepts the smaller raise if it still brings the average to about -22.5 dB. With
            // level -24 and noise -64 the full raise would be 4; 3.5 is enough, giving -20.5 and
            // noise at -60.5.
            if (g >= roundTenth (-22.5f - L))
            {
                plan.gain = g;
                plan.partialRaise = true;
            }
            else
            {
                // With level -30 and noise -62 the noise allows only 1.5 dB where 7.5 is needed.
                // The full raise of 10 is kept and the cut becomes 9, so the noise ends at -61.
                plan.gain = A;
                plan.noiseCut = std::ceil (A + N + 61.0f);
            }
        }
        else
        {
            // Takes a lowering, or a raise that leaves the noise at -60.5 dB or lower. With level
            // -14 and noise -50 the gain is -6, which leaves the noise at -56, so the step below
            // asks for a further cut of 5.
            plan.gain = A;
        }

        // Lowering alone may not bring the noise under the limit.
        if (plan.gain < 0.0f && plan.noiseOver && plan.gain + N > -60.0f)
            plan.noiseCut = std::ceil (plan.gain + N + 61.0f);
    }

    // Only a move all the way to -20 dB qualifies; a partial raise, or a cut made for the noise,
    // stops at another average.
    plan.loudnessFix = plan.gain != 0.0f && ! plan.partialRaise && ! levelPasses;
    return plan;
}

void addGainItems (Context& context, const GainPlan& plan)
{
    auto& items = context.result.items;

    // The noise item goes first because the gain that follows counts on the noise having been
    // reduced already.
    if (plan.noiseCut > 0.0f)
        items.push_back (roomNoiseItem (context, plan));

    if (plan.gain > 0.0f)
        items.push_back (raiseItem (context, plan));
    else if (plan.gain < 0.0f)
        items.push_back (lowerItem (context, plan));
}

// Reads the noise and peak verdicts from the result, so they must be filled in before this call.
void addLevelNotes (Context& context, const GainPlan& plan)
{
    auto& result = context.result;

    // Also covers a partial raise: noise at -64 raised by 3.5 is reported as -60.5. With a noise
    // cut planned, the noise does need work and the note would contradict the first item.
    if (plan.gain > 0.0f && result.noise.passes && plan.noiseCut == 0.0f)
    {
        AdviceItem item;
        item.kind = AdviceKind::pass;
        item.title = "Noise floor: no change needed (" + formatSignedDb (plan.gain + context.noise)
                     + " after the raise, still a pass)";
        result.items.push_back (std::move (item));
    }

    // planGain sets no gain together with keepLevel, so addGainItems has listed only the noise
    // cut, and this item speaks for the level.
    if (plan.keepLevel)
    {
        AdviceItem item;
        item.kind = AdviceKind::pass;
        item.title = result.peaks.passes ? "Level and peaks already pass" : "Level already passes";
        // The average after a cut that puts the noise exactly at -60 dB.
        item.lines.add ("Don't turn the whole chapter down to hide the noise: the average would fall to "
                        + formatSignedDb (context.level - (context.noise + 60.0f)) + ", under " + formatWholeDb (-23.0f)
                        + ".");
        result.items.push_back (std::move (item));
    }
}
} // namespace Lectomat::advice

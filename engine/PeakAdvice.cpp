// The peak family of the advice: at most one item, about the peaks after the planned gain.

#include <algorithm>

#include "engine/AdviceFamilies.h"

namespace Lectomat::advice
{
namespace
{
    // An event title lists at most this many times; the rest are folded into "and N more".
    constexpr int maxTimesShown = 6;
    // Above this count the title still names the events, but the line asking the user to listen to
    // them is left out.
    constexpr int maxEventsToListenTo = 8;

    // Cutting three characters drops the unit from the first figure, so it is printed once, after
    // the second. A change to the length of the suffix formatSignedDb writes must be matched here.
    juce::String limiterSetting()
    {
        return "a little under " + formatWholeDb (-3.0f) + " (" + formatSignedDb (-3.1f).dropLastCharacters (3) + " to "
               + formatSignedDb (-3.5f) + ")";
    }

    // A missing history counts as no events, so code that has seen a count above zero may
    // dereference context.history.
    int eventCount (const Context& context) { return context.history != nullptr ? context.history->eventsTotal : 0; }

    // The first few event times, and how many more there are.
    juce::String eventTimes (const Lectomat::History& history)
    {
        // The history can count more events than it keeps. With 9 counted and 8 kept, 6 times are
        // shown followed by "and 3 more": the remainder comes from the total, not from the kept
        // ones.
        const auto total = history.eventsTotal;
        // Limiting by both the kept count and the total keeps the loop below on filled entries,
        // and the lower bound of 0 makes it skip a negative count.
        const auto shown = juce::jlimit (0, maxTimesShown, std::min (history.eventsKept, total));

        juce::StringArray times;

        for (int i = 0; i < shown; ++i)
            times.add (formatTime (history.eventSeconds[i]));

        auto text = times.joinIntoString (", ");

        if (shown < total)
            text << " and " << juce::String (total - shown) << " more";

        return text;
    }

    // Builds the fix in layers: a title from the predicted peak, a limiter line, then a title
    // naming the events where that applies. The compressor line needs more than 6 dB of reduction
    // to -3.5 dB: a peakAfter of 3.0 needs 6.5 and gets it, while 2.5 needs exactly 6.0 and does
    // not.
    AdviceItem peaksOverItem (const Context& context, const GainPlan& plan, float peakAfter)
    {
        const auto gain = plan.gain;
        // Taken from the measured peak, not peakAfter, because the event title that uses it quotes
        // the measured peak: -2.4 gives 0.6 over.
        const auto over = roundTenth (context.peak + 3.0f);

        AdviceItem item;
        item.kind = AdviceKind::fix;

        if (gain > 0.0f)
            item.title = "Peaks will go over " + formatWholeDb (-3.0f) + " once the level goes up (to "
                         + formatSignedDb (peakAfter) + ")";
        else
            item.title = "Peaks too high: " + formatSignedDb (peakAfter) + ", " + formatDbAmount (peakAfter + 3.0f)
                         + " over (ACX: " + formatWholeDb (-3.0f) + " or lower)";

        item.lines.add ("Add a limiter with its ceiling " + limiterSetting()
                        + (gain != 0.0f ? ", after the gain." : "."));

        const auto n = eventCount (context);

        // Named events only make sense while the peaks stay where they were measured.
        if (n > 0 && gain <= 0.0f)
        {
            // Replaces the title chosen above. The history can be dereferenced here because a
            // count above zero means it is not null.
            item.title = (n == 1 ? juce::String ("One peak over ") : numberWord (n) + " peaks over ")
                         + formatWholeDb (-3.0f) + ": " + eventTimes (*context.history) + " (loudest "
                         + formatSignedDb (context.peak) + ", " + formatDbAmount (over) + " over)";

            if (n <= maxEventsToListenTo)
                item.lines.insert (0, juce::String ("Listen to ") + (n == 1 ? "it" : "them")
                                          + " first: a pop or knock is better fixed by hand.");
        }

        // More than 6 dB of limiting to bring the peak to -3.5 dB.
        if (peakAfter + 3.5f > 6.0f)
            item.lines.add ("That's " + formatDbAmount (peakAfter + 3.5f)
                            + " of limiting: a gentle compressor before it sounds more natural.");

        // With a loudness fix in the plan, the companion advice points back to that step instead
        // of repeating its settings. Otherwise it builds on context.loudnessSteps.
        if (plan.loudnessFix)
            item.companionSteps.add ("The LOUDNESS step above covers this: AUDIOBOOK sets CEILING to "
                                     + formatWholeDb (-3.0f) + ".");
        else
            item.companionSteps = appendLines (context.loudnessSteps) (
                {"Its CEILING holds every peak under " + formatWholeDb (-3.0f) + "."});

        return item;
    }

    AdviceItem truePeakRiskItem (const Context& context, float truePeakAfter)
    {
        AdviceItem item;
        item.kind = AdviceKind::caution;
        item.title = "Peaks pass, but only just: " + formatSignedDb (truePeakAfter) + " between samples";
        item.lines.add ("ACX's MP3 encoding can push that over " + formatWholeDb (-3.0f) + ".");
        item.lines.add ("A limiter " + limiterSetting() + " (true-peak mode, if it has one) removes the risk.");
        item.companionSteps = appendLines (context.loudnessSteps) (
            {"Its CEILING measures between samples, so the risk goes."});
        return item;
    }

    // Quotes the measured peak without any gain, which holds because addPeakItem picks this item
    // only when the planned gain is zero. Without events to count, the title falls back to a
    // general one.
    AdviceItem justOverItem (const Context& context)
    {
        const auto over = roundTenth (context.peak + 3.0f);
        const auto n = eventCount (context);
        const auto figures = ": loudest " + formatSignedDb (context.peak) + ", " + formatDbAmount (over) + " over";

        AdviceItem item;
        item.kind = AdviceKind::caution;

        if (n > 0)
            item.title = numberWord (n) + (n == 1 ? " peak" : " peaks") + " just over " + formatWholeDb (-3.0f)
                         + figures;
        else
            item.title = "Peaks just over " + formatWholeDb (-3.0f) + figures;

        // A null file takes the other branch, whose wording treats MP3 encoding as still to come.
        if (context.file != nullptr && context.file->type == FileType::mp3)
            item.lines = twoLines ("Typical after MP3 encoding, and ACX usually accepts it.",
                                   "To be safe, set your limiter " + limiterSetting() + " and export again.");
        else
            item.lines = twoLines ("ACX usually accepts this, but MP3 encoding can push peaks a little higher.",
                                   "To be safe, set your limiter " + limiterSetting() + ".");

        item.companionSteps = appendLines (context.loudnessSteps) (
            {"Its CEILING measures between samples, so MP3 encoding has less to push over."});
        return item;
    }
} // namespace

// The branches run from measured to predicted and the first match wins, so one call adds at most
// one item. A peak of -4.0 with 1.5 dB of gain lands at -2.5 and is a fix; a peak of -3.2 with a
// true peak of -2.8 and no gain is a caution. result.justOver must be settled before this call.
void addPeakItem (Context& context, const GainPlan& plan)
{
    auto& result = context.result;
    const auto peakAfter = roundTenth (plan.gain + context.peak);
    const auto truePeakAfter = roundTenth (plan.gain + context.truePeak);

    // justOver describes the peak as measured, so any planned gain sends the decision on to the
    // predicted figures.
    if (result.justOver && plan.gain == 0.0f)
    {
        result.items.push_back (justOverItem (context));
    }
    else if (peakAfter > -3.0f)
    {
        result.items.push_back (peaksOverItem (context, plan, peakAfter));
    }
    else if (truePeakAfter > -3.0f)
    {
        result.truePeakRisk = true;
        result.items.push_back (truePeakRiskItem (context, truePeakAfter));
    }
}
} // namespace Lectomat::advice

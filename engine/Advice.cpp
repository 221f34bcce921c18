/*
 * Turns one measurement into checks, flags, an ordered list of advice items and a summary
 * sentence. buildAdvice rounds the measured values, judges level, peaks and noise itself, then
 * passes one shared context through the item families, which append to the same result. The
 * summary comes last because its wording depends on whether any fix was added. A silent
 * measurement returns early with a summary alone.
 */
#include "engine/Advice.h"

#include <algorithm>

#include "engine/AdviceFamilies.h"

using namespace Lectomat::advice;

AdviceResult::AdviceResult (AdviceResult&& other) noexcept { *this = std::move (other); }

AdviceResult& AdviceResult::operator= (AdviceResult&& other) noexcept
{
    // Without this test a self-move would go on to clear its own items and summary.
    if (this == &other)
        return *this;

    level = other.level;
    peaks = other.peaks;
    noise = other.noise;
    headRoomTone = other.headRoomTone;
    tailRoomTone = other.tailRoomTone;
    length = other.length;
    mp3Settings = other.mp3Settings;
    truePeakRisk = other.truePeakRisk;
    soundsEdited = other.soundsEdited;
    wrongSampleRate = other.wrongSampleRate;
    justOver = other.justOver;
    shortHeadRoomTone = other.shortHeadRoomTone;
    shortTailRoomTone = other.shortTailRoomTone;

    // juce::String's move assignment swaps, so the source is emptied explicitly.
    items = std::move (other.items);
    other.items.clear();
    summary = std::move (other.summary);
    other.summary.clear();
    return *this;
}

// Checks that don't apply are skipped, so a default or silent result counts 0.
int AdviceResult::countFailed() const noexcept
{
    int failed = 0;

    for (const auto* check : {&level, &peaks, &noise, &headRoomTone, &tailRoomTone, &length, &mp3Settings})
        if (check->applies && ! check->passes)
            ++failed;

    return failed;
}

namespace
{
// The order of the tests matters: a part of an M4B gets the part wording, not the whole-book one.
juce::String summaryFor (const MeasurementRecord& measurement, const FileResult* file, bool anyFix)
{
    if (isPart (file))
        return "Just this part, " + formatTime (file->partStart) + " to " + formatTime (file->partEnd)
               + ", measured as if it were a file of its own. Press Esc, or click Whole file, to go back.";

    if (isM4b (file))
        return anyFix ? "The whole book, measured as one file. Fix it in the project, export again, and drop the new "
                        "file in."
                      : "The whole book, measured as one file: level, peaks and noise pass. Reviewers also listen for "
                        "edits, mouth noises and a steady sound across chapters.";

    if (file != nullptr)
    {
        if (anyFix)
            return "Fix it in the project, export again, and drop the new file in.";

        if (file->type == FileType::mp3)
            return "Ready to upload. ACX's reviewers also listen for edits, mouth noises and a steady sound across "
                   "chapters.";

        return "Level, peaks and noise pass. ACX's reviewers also listen for edits, mouth noises and a steady sound "
               "across chapters.";
    }

    if (measurement.kind == 2)
        return anyFix ? "Then export again, with this plugin still last."
                      : "Export as MP3: 192 kbps or higher, CBR, 44.1 kHz. ACX's reviewers also listen for edits, "
                        "mouth noises and a steady sound across chapters.";

    // Reached without a file for any kind but 2; anyFix makes no difference here.
    return "From playback: only what you played. Export the whole chapter for the full check.";
}
} // namespace

AdviceResult buildAdvice (const MeasurementRecord& measurement, const Lectomat::History* history,
                          const FileResult* file)
{
    AdviceResult result;

    // The sentinel for nothing measured is -100 dB.
    if (! (measurement.rms > -99.0f))
    {
        // A NaN level ends here too, since the test above is negated. No check has been set to
        // apply yet.
        result.summary = "Nothing to measure: it was silent. Is this plugin on the output your chapter plays through?";
        return result;
    }

    // The checks judge rounded values: a level of -17.96 becomes -18.0 and passes, while -17.94
    // becomes -17.9 and fails.
    Context context {measurement,
                     history,
                     file,
                     roundTenth (measurement.rms),
                     roundTenth (measurement.peak),
                     roundTenth (measurement.truePeak),
                     roundTenth (measurement.noise),
                     {},
                     result};

    const auto L = context.level;
    const auto P = context.peak;
    const auto N = context.noise;

    result.level = {true, L >= -23.0f && L <= -18.0f};
    // P moves in steps of 0.1, so this accepts -2.9, -2.8 and -2.7. The odd bound keeps float
    // error from excluding -2.7: a raw peak of -2.66 still passes, -2.64 rounds to -2.6 and fails.
    result.justOver = P > -3.0f && P <= -2.699f;
    result.peaks = {true, P <= -3.0f || result.justOver};
    result.noise = {true, N <= -60.0f};

    context.loudnessSteps.add ("LOUDNESS: pick AUDIOBOOK and press MEASURE.");
    context.loudnessSteps.add ("Export the chapter, then press APPLY and export it again.");

    // Needs result.level, so it follows the checks; one plan keeps the gain, peak and level items
    // consistent.
    const auto plan = planGain (L, N, result.level.passes);
    // The order of these calls sets the order of the items in the list.
    addGainItems (context, plan);
    addPeakItem (context, plan);
    addLevelNotes (context, plan);
    addRoomToneAndLengthItems (context);
    addDeadSilenceItem (context);
    addFormatItem (context);

    // Passes and cautions don't count, so a result holding only those still gets the passing
    // summary.
    const auto anyFix = std::any_of (result.items.begin(), result.items.end(),
                                     [] (const AdviceItem& item) { return item.kind == AdviceKind::fix; });
    result.summary = summaryFor (measurement, file, anyFix);
    return result;
}

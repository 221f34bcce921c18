// The last families of the advice: room tone at each end, length, dead silence and format.

#include "engine/AdviceFamilies.h"

namespace Lectomat::advice
{
namespace
{
    // Both limits are in seconds and are compared with the rounded figure, not the raw one.
    constexpr float maxRoomTone = 5.0f;
    constexpr float minRoomTone = 1.0f;
    constexpr float noVoiceFound = 30.0f; // what the analyzer reports for an end without voice
    constexpr float maxSeconds = 7200.0f;

    // Judges one end of the recording. A negative length leaves `check` and `shortFlag` as the
    // caller set them, and `shortFlag` is only raised here, never cleared.
    void roomToneAdvice (Context& context, float seconds, bool atStart, AdviceResult::Check& check, bool& shortFlag)
    {
        if (seconds < 0.0f)
            return;

        // One rounded figure serves the verdict, the title and the advice, so they can't disagree:
        // 5.04 s counts as 5.0 and passes, 5.06 s counts as 5.1 and fails.
        const auto e = roundTenth (seconds);
        const juce::String where (atStart ? "the start" : "the end");
        // Only the upper limit decides the check. An end under 1 s still passes and gets a caution
        // instead of a fix.
        check = {true, e <= maxRoomTone};

        if (e > maxRoomTone)
        {
            AdviceItem item;
            item.kind = AdviceKind::fix;
            item.title = "Too much room tone at " + where + ": " + formatSeconds (e) + " (ACX: 5 s at most)";

            // At this value the figure is a ceiling rather than a length, so no amount to trim can
            // be worked out. Below it the amount is exact: 7.2 s gives "Trim 4.2 s".
            if (e >= noVoiceFound)
                item.lines.add ("Trim " + where + ": there's no voice in " + (atStart ? "the first" : "the last")
                                + " 30 s.");
            else
                item.lines.add ("Trim " + formatSeconds (e - 3.0f) + " from " + where + "."); // leaves 3 s

            if (! atStart)
                item.lines.add ("A bounce tail counts too.");

            context.result.items.push_back (std::move (item));
        }
        else if (e < minRoomTone)
        {
            shortFlag = true;

            AdviceItem item;
            item.kind = AdviceKind::caution;
            item.title = "Short room tone at " + where + ": " + formatSeconds (e) + " (ACX recommends 1 to 5 s)";
            // Aims at 1.5 s, a little inside the recommended range: 0.4 s measured gives "Add 1.1
            // s".
            item.lines.add ("Add " + formatSeconds (1.5f - e) + " of room tone at " + where + " (silence is fine).");
            context.result.items.push_back (std::move (item));
        }
    }

    // Gathers every fault into one item, so a file with several gets a single "export again".
    void addMp3SettingsItem (Context& context, const FileResult& file, bool rateOk)
    {
        juce::StringArray problems;

        // A minKbps of 0 or less adds neither a bit-rate nor a VBR problem, which leaves the
        // sample rate to decide alone. "as low as" is for VBR, where the lowest rate is just one
        // of several.
        if (file.minKbps >= 1 && file.minKbps <= 191)
            problems.add ((file.cbr ? juce::String() : juce::String ("as low as ")) + juce::String (file.minKbps)
                          + " kbps");

        if (file.minKbps > 0 && ! file.cbr)
            problems.add ("variable bit rate (VBR)");

        if (! rateOk)
            problems.add (formatKhz (file.sampleRate));

        // Recorded before the early return, so that a file without problems also gets its verdict.
        context.result.mp3Settings = {true, problems.isEmpty()};

        if (problems.isEmpty())
            return;

        AdviceItem item;
        item.kind = AdviceKind::fix;
        item.title = "Wrong MP3 settings: " + problems.joinIntoString (", ");
        item.lines.add ("Export the MP3 again at 192 kbps or higher, CBR, 44.1 kHz. ACX rejects anything else.");
        context.result.items.push_back (std::move (item));
    }

    // "a WAV", "an AIFF": WAV and FLAC are said as words; AIFF, the M4 names and "audio"
    // begin with a vowel sound.
    juce::String withArticle (FileType type)
    {
        return (type == FileType::wav || type == FileType::flac ? "a " : "an ") + typeName (type);
    }

    // A pass, not a fault: the format is fine to check, and a rate other than 44.1 kHz is only
    // mentioned in the title. `mp3Settings` stays untouched.
    void addUploadMp3Item (Context& context, const FileResult& file, bool rateOk)
    {
        AdviceItem item;
        item.kind = AdviceKind::pass;
        item.title = "For ACX, upload MP3s: this is " + withArticle (file.type)
                     + (rateOk ? juce::String() : " at " + formatKhz (file.sampleRate));
        item.lines.add (
            "Make the MP3 (192 kbps or higher, CBR, 44.1 kHz) and check that too: encoding can raise the peaks.");
        context.result.items.push_back (std::move (item));
    }
} // namespace

void addRoomToneAndLengthItems (Context& context)
{
    const auto& measurement = context.measurement;
    auto& result = context.result;

    // Returning here leaves the room tone and length checks as they were, so nothing is claimed
    // about them.
    if (measurement.kind != 2 || isPart (context.file))
        return;

    roomToneAdvice (context, measurement.head, true, result.headRoomTone, result.shortHeadRoomTone);
    roomToneAdvice (context, measurement.tail, false, result.tailRoomTone, result.shortTailRoomTone);

    // An M4B is a whole book, so no chapter length applies.
    if (isM4b (context.file))
        return;

    // Uses the unrounded seconds: exactly 7200 passes. A length of 7500 s fails and is shown as
    // 125 minutes.
    result.length = {true, measurement.seconds <= maxSeconds};

    if (result.length.passes)
        return;

    AdviceItem item;
    item.kind = AdviceKind::fix;
    item.title = "Too long: " + juce::String (juce::roundToInt (measurement.seconds / 60.0f))
                 + " minutes (ACX: 120 at most)";
    item.lines.add ("Split this chapter into two files.");
    result.items.push_back (std::move (item));
}

void addDeadSilenceItem (Context& context)
{
    const auto& measurement = context.measurement;
    // The raw figure is compared, so 0.46 s gives no item even though it would round to 0.5.
    const auto gaps = measurement.gapSilence >= 0.5f;

    if (! gaps && ! measurement.noiseGated)
        return;

    context.result.soundsEdited = true;

    AdviceItem item;
    item.kind = AdviceKind::caution;
    // When both signs are present the measured gap goes into the title, and the gate shows only in
    // the extra line below.
    item.title = gaps ? "Dead silence between words: " + formatOneDecimal (roundTenth (measurement.gapSilence))
                            + " s of the gaps"
                      : juce::String ("Dead silence between words: every pause");
    item.lines.add ("It sounds like an edit: ACX wants room tone throughout.");

    if (measurement.noiseGated)
        item.lines.add ("It passes, but hides how quiet your room really is.");

    item.lines.add ("On your gate, set the range, not its threshold, to about " + formatWholeDb (-12.0f) + ".");
    item.lines.add ("In Logic's Noise Gate that's the Reduction slider (it starts at " + formatWholeDb (-100.0f)
                    + ").");
    item.companionSteps.add ("EXPANDER: turn RANGE down from FULL to about 12 dB.");
    context.result.items.push_back (std::move (item));
}

void addFormatItem (Context& context)
{
    const auto* file = context.file;

    if (file == nullptr)
    {
        // Without a file there is only the running project's rate to judge. A rate of 0 gives no
        // item.
        const auto rate = context.measurement.sampleRate;

        if (rate > 0.0f && std::abs (rate - 44100.0f) > 1.0f)
        {
            context.result.wrongSampleRate = true;

            AdviceItem item;
            item.kind = AdviceKind::caution;
            item.title = "Project runs at " + formatKhz (rate) + " (ACX wants 44.1 kHz)";
            item.lines.add ("Choose 44.1 kHz when you export.");
            context.result.items.push_back (std::move (item));
        }

        return;
    }

    if (isPart (file) || isM4b (file))
        return;

    // A difference of exactly 1 Hz is still fine.
    const auto rateOk = std::abs (file->sampleRate - 44100.0f) <= 1.0f;

    // The sample rate is a fault only for an MP3, the format that gets uploaded. Any other type
    // must be encoded first.
    if (file->type == FileType::mp3)
        addMp3SettingsItem (context, *file, rateOk);
    else
        addUploadMp3Item (context, *file, rateOk);
}
} // namespace Lectomat::advice

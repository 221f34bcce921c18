#pragma once

#include <vector>

#include "engine/FileResult.h"
#include "engine/MeasurementRecord.h"

/** The kind of an advice item. */
namespace AdviceKind
{
constexpr int fix = 0;     // ACX rejects it or the user must change it; numbered in the list
constexpr int pass = 1;    // a check passes, nothing to do; drawn with a check mark
constexpr int caution = 2; // passes but deserves attention; drawn with "!"
} // namespace AdviceKind

/** One fix or note of the advice. */
struct AdviceItem
{
    int kind = AdviceKind::fix;
    juce::String title;
    juce::StringArray lines;          // one entry a paragraph
    juce::StringArray companionSteps; // the same fix as Q-7 settings; empty when none
};

/** The verdict on one measurement: seven ACX checks, six further flags, the ordered
    advice and one summary sentence. Moving it copies the checks and flags and takes the
    items and the summary, leaving the source's list and summary empty.
*/
struct AdviceResult
{
    /** Whether a check applies and, when it does, whether it passes. A check that does
        not apply has passes false and is ignored.
    */
    struct Check
    {
        bool applies = false;
        bool passes = false;
    };

    Check level;        // average level within -23 to -18 dB
    Check peaks;        // sample peak at -3 dB or lower, or just over
    Check noise;        // noise floor at -60 dB or lower
    Check headRoomTone; // room tone at the start at most 5 s
    Check tailRoomTone; // room tone at the end at most 5 s
    Check length;       // at most 7200 s
    Check mp3Settings;  // MP3 bit rate, constant bit rate and 44.1 kHz

    bool truePeakRisk = false;
    bool soundsEdited = false;
    bool wrongSampleRate = false;
    bool justOver = false;
    bool shortHeadRoomTone = false;
    bool shortTailRoomTone = false;

    std::vector<AdviceItem> items;
    juce::String summary;

    AdviceResult() = default;
    AdviceResult (const AdviceResult&) = default;
    AdviceResult& operator= (const AdviceResult&) = default;
    AdviceResult (AdviceResult&& other) noexcept;
    AdviceResult& operator= (AdviceResult&& other) noexcept;
    ~AdviceResult() = default;

    /** How many of the seven checks apply and fail (0 to 7). [any thread] */
    int countFailed() const noexcept;
};

/** Judges one measurement against ACX's requirements. history (or nullptr) supplies only
    the peak events; file is the dropped file or part that was measured, or nullptr for a
    live take in a host. Keeps no state: the same arguments always give the same
    result. [message thread]
*/
AdviceResult buildAdvice (const MeasurementRecord& measurement, const Lectomat::History* history,
                          const FileResult* file);

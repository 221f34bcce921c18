#include "engine/TextHelpers.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Rounds to 0.1 in single precision, halves away from zero, as every judged figure is.
float roundToTenth (float x) { return std::roundf (x * 10.0f) / 10.0f; }

juce::String digitsOf (int64_t n) { return juce::String (n); }
} // namespace

juce::String formatOneDecimal (float x)
{
    // Built by hand rather than through a stream, so that no locale can change it and the
    // half-way digit is rounded away from zero. A float times 10 is exact in a double.
    const auto magnitude = std::abs ((double) x);

    if (! std::isfinite (magnitude) || magnitude >= 1.0e15)
        return juce::String (x, 1);

    const auto tenths = (int64_t) std::floor (magnitude * 10.0 + 0.5);
    const auto sign = (x < 0.0f && tenths > 0) ? "-" : "";
    return sign + digitsOf (tenths / 10) + "." + digitsOf (tenths % 10);
}

juce::String formatSignedDb (float db)
{
    const auto r = roundToTenth (db);
    const auto prefix = r < 0.0f ? minusSign() : (r > 0.0f ? juce::String ("+") : juce::String());
    return prefix + formatOneDecimal (std::abs (r)) + " dB";
}

juce::String formatWholeDb (float db)
{
    const auto prefix = db < 0.0f ? minusSign() : juce::String();
    return prefix + juce::String (juce::roundToInt (std::abs (db))) + " dB";
}

juce::String formatDbAmount (float db) { return formatOneDecimal (std::abs (roundToTenth (db))) + " dB"; }

juce::String formatSeconds (float seconds) { return formatOneDecimal (roundToTenth (seconds)) + " s"; }

juce::String formatTime (float seconds)
{
    // Out-of-range or NaN input would make the truncation undefined; callers pass times
    // of 0 or more, so such values are shown as 0.
    const auto limit = (float) std::numeric_limits<int>::max();
    const auto s = (seconds > -limit && seconds < limit) ? (int) seconds : 0;
    const auto hours = s / 3600;
    const auto minutes = s / 60 - hours * 60;
    const auto secs = s - (s / 60) * 60;

    if (hours <= 0)
        return juce::String::formatted ("%d:%02d", minutes, secs);

    return juce::String::formatted ("%d:%02d:%02d", hours, minutes, secs);
}

juce::String formatRoundedDuration (double seconds)
{
    // Above a thousand years nothing is a chapter any more; the cap keeps the conversion defined.
    const auto clamped = std::isfinite (seconds) ? std::clamp (seconds, 0.0, 3.2e10) : 0.0;
    const auto s = static_cast<int64_t> (std::nearbyint (clamped));
    const auto hours = s / 3600;
    const auto minutes = s / 60 - 60 * hours;
    const auto secs = s % 60;

    if (hours <= 0)
        return juce::String (minutes) + ":" + juce::String (secs).paddedLeft ('0', 2);

    return juce::String (hours) + ":" + juce::String (minutes).paddedLeft ('0', 2) + ":"
           + juce::String (secs).paddedLeft ('0', 2);
}

juce::String numberWord (int n)
{
    static const char* const words[] = {"No",  "One",   "Two",   "Three", "Four", "Five",
                                        "Six", "Seven", "Eight", "Nine",  "Ten"};

    if ((unsigned int) n <= 10u)
        return words[n];

    return juce::String (n);
}

juce::String formatKhz (float hz)
{
    const auto k = hz / 1000.0f;

    if (std::abs (k - std::roundf (k)) < 0.05f)
        return juce::String (juce::roundToInt (k)) + " kHz";

    return formatOneDecimal (k) + " kHz";
}

juce::String minusSign() { return juce::String::charToString ((juce::juce_wchar) 0x2212); }

juce::StringArray AppendLines::operator() (juce::StringArray extra) const
{
    auto lines = head;
    lines.addArray (extra);
    return lines;
}

AppendLines appendLines (const juce::StringArray& head) { return {head}; }

juce::StringArray twoLines (const char* utf8Text, juce::String second)
{
    juce::StringArray lines;
    lines.ensureStorageAllocated (8);
    lines.add (fromUtf8 (utf8Text));
    lines.add (std::move (second));
    return lines;
}

#pragma once

#include <juce_core/juce_core.h>

/*  Short texts for measured numbers, shared by the advice, the files summary, the report
    and the editor. Every helper is a pure function of its arguments: no state, and no
    dependence on the user's locale (the decimal separator is always a point). Negative
    decibels are written with the true minus sign U+2212, never the ASCII hyphen.
*/

/** The fixed-point text of x with exactly one decimal ("0.2", "3.0", "-1.5"), the last
    digit rounded half away from zero on the magnitude; the sign, when x rounds to a
    negative value, is an ASCII "-". [any thread]
*/
juce::String formatOneDecimal (float x);

/** x rounded to 0.1 dB with its sign and " dB": "−18.0 dB", "+2.3 dB", "0.0 dB". [any thread] */
juce::String formatSignedDb (float db);

/** x as a whole number of dB, halves to even; the minus sign follows x itself, there is
    never a "+": "−60 dB". [any thread]
*/
juce::String formatWholeDb (float db);

/** The size of an amount in dB with one decimal and never a sign: −4.26 gives "4.3 dB". [any thread] */
juce::String formatDbAmount (float db);

/** Seconds with one decimal and " s": 4 gives "4.0 s". [any thread] */
juce::String formatSeconds (float seconds);

/** Truncated minutes and seconds below an hour ("1:05"), hours, minutes and seconds from
    an hour on ("1:02:05"). [any thread]
*/
juce::String formatTime (float seconds);

/** A length rounded to whole seconds (halves to even) as "1:15", or "1:02:05" from an
    hour on; a negative or non-finite length gives "0:00". [any thread]
*/
juce::String formatRoundedDuration (double seconds);

/** "No", "One" ... "Ten" for 0 to 10, otherwise the decimal digits. [any thread] */
juce::String numberWord (int n);

/** A sample rate in kHz, whole when within 0.05 of a whole number, else with one
    decimal: "48 kHz", "44.1 kHz". [any thread]
*/
juce::String formatKhz (float hz);

/** A string holding only U+2212, the true minus sign. [any thread] */
juce::String minusSign();

/** Appends further lines to a list that it refers to (not copies); the list must outlive it. */
struct AppendLines
{
    const juce::StringArray& head;

    /** A copy of the referred list followed by every string of extra. [any thread] */
    juce::StringArray operator() (juce::StringArray extra) const;
};

/** Makes an AppendLines that refers to head. [any thread] */
AppendLines appendLines (const juce::StringArray& head);

/** A list of exactly two strings: the UTF-8 text, then second. [any thread] */
juce::StringArray twoLines (const char* utf8Text, juce::String second);

/** A String from UTF-8 text, for the literal pieces of user texts. [any thread] */
inline juce::String fromUtf8 (const char* utf8Text) { return juce::String (juce::CharPointer_UTF8 (utf8Text)); }

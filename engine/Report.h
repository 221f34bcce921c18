#pragma once

#include "engine/FilesSummary.h"

/** The plain-text report of a files summary, "\n" line ends: the date, the counts, whether
    the files are made alike, each file's verdict, figures, format and advice titles, and a
    closing line. Nothing is judged again. `now` gives the date (local). [any thread] */
juce::String buildReport (const FilesSummary& summary, const juce::Time& now);

/** The local date as "5 Dec 2026": day without padding, English month, year. [any thread] */
juce::String reportDate (const juce::Time& now);

/** "Lectomat report 2026-12-05.txt" for the local date. [any thread] */
juce::String defaultReportName (const juce::Time& now);

/** The file a report chosen as `chosen` is written to: the same file when its extension is
    "txt" in any case, else with its extension replaced by (or given) ".txt". [any thread] */
juce::File reportFileFor (const juce::File& chosen);

/** Writes the report as UTF-8 without a byte-order mark and with "\r\n" line ends into a
    hidden temporary file beside the target, then moves it over the target. Returns true
    only when every byte reached the disk and the target was replaced; otherwise the
    target keeps what it held and the temporary file is removed. [any thread] */
bool writeReportFile (const juce::File& target, const juce::String& report);

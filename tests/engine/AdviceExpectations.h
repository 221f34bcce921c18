#pragma once

// Whole-item comparison for advice tests: an item becomes plain UTF-8 strings, so a
// failing test prints every title, line and step side by side.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "engine/Advice.h"

namespace AdviceExpectations
{
using Lines = std::vector<std::string>;

struct Item
{
    int kind = AdviceKind::fix;
    std::string title;
    Lines lines;
    Lines steps;

    bool operator== (const Item& other) const
    {
        return kind == other.kind && title == other.title && lines == other.lines && steps == other.steps;
    }
};

inline void PrintTo (const Item& item, std::ostream* os)
{
    static const char* const kinds[] = {"fix", "pass", "caution"};
    *os << "\n  [" << (item.kind >= 0 && item.kind <= 2 ? kinds[item.kind] : "?") << "] " << item.title;

    for (const auto& line : item.lines)
        *os << "\n      line: " << line;

    for (const auto& step : item.steps)
        *os << "\n      step: " << step;
}

inline Lines linesOf (const juce::StringArray& strings)
{
    Lines lines;

    for (const auto& s : strings)
        lines.push_back (s.toStdString());

    return lines;
}

inline std::vector<Item> itemsOf (const AdviceResult& result)
{
    std::vector<Item> items;

    for (const auto& item : result.items)
        items.push_back ({item.kind, item.title.toStdString(), linesOf (item.lines), linesOf (item.companionSteps)});

    return items;
}

// The two LOUDNESS steps that open most companion instructions.
inline const std::string loudness1 = "LOUDNESS: pick AUDIOBOOK and press MEASURE.";
inline const std::string loudness2 = "Export the chapter, then press APPLY and export it again.";

inline Lines withLoudness (const std::string& last) { return {loudness1, loudness2, last}; }

/** A finished live export at 44.1 kHz with no room-tone figures and a mid-range
    level, so that each test sets only what it judges.
*/
inline MeasurementRecord liveExport (float rms = -20.0f, float peak = -10.0f, float truePeak = -10.0f,
                                     float noise = -65.0f)
{
    MeasurementRecord m;
    m.kind = 2;
    m.finished = true;
    m.seconds = 600.0f;
    m.rms = rms;
    m.peak = peak;
    m.truePeak = truePeak;
    m.noise = noise;
    m.channels = 2;
    m.sampleRate = 44100.0f;
    return m;
}

inline FileResult fileOf (FileType type, const MeasurementRecord& record, float sampleRate = 44100.0f)
{
    FileResult file;
    file.type = type;
    file.fileName = "chapter";
    file.sampleRate = sampleRate;
    file.channels = 2;
    file.record = record;
    return file;
}

inline std::shared_ptr<Lectomat::History> historyWithEvents (std::vector<float> seconds, int total = -1)
{
    auto history = Lectomat::makeHistory();
    const auto kept = std::min ((int) seconds.size(), Lectomat::History::maxEvents);

    for (int i = 0; i < kept; ++i)
    {
        history->eventSeconds[i] = seconds[(size_t) i];
        history->eventPeak[i] = 0.9f;
    }

    history->eventsKept = kept;
    history->eventsTotal = total < 0 ? (int) seconds.size() : total;
    return history;
}
} // namespace AdviceExpectations

#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include <juce_core/juce_core.h>

/** One finished or running measurement. Sentinels stand in for optional values:
    -100 dB means nothing was measured, -1 s means there is none.
*/
struct MeasurementRecord
{
    int32_t kind = 0; // 0 nothing, 1 playback, 2 export or file
    bool finished = false;
    int32_t pass = 0; // take number, pairs a result with its level map
    float seconds = 0.0f;
    float rms = -100.0f;
    float peak = -100.0f;
    float truePeak = -100.0f;
    float noise = -100.0f;
    float head = -1.0f;
    float tail = -1.0f;
    bool headSilent = false;
    bool tailSilent = false;
    float gapSilence = 0.0f;
    bool noiseGated = false;
    bool audioSuite = false;
    int32_t channels = 0;
    bool sameChannels = false;
    float sampleRate = 0.0f;
    float startSeconds = -1.0f;
};

/** The 18 values of a record in their fixed order; what crosses the processor's slots
    and what the saved state stores. audioSuite has no place here.
*/
using ResultValues = std::array<float, 18>;

/** The names of the 18 values, in order; also the saved state's attribute names. */
extern const std::array<const char*, 18> resultValueNames;

/** A record flattened to its 18 values. [any thread] */
ResultValues toValues (const MeasurementRecord& record) noexcept;

/** The reverse of toValues: booleans from value > 0.5, integers by truncation (0 when the
    value is out of range or not a number); audioSuite as given. [any thread]
*/
MeasurementRecord recordFromValues (const ResultValues& values, bool audioSuite) noexcept;

namespace Lectomat
{
/** The level map of a take or file and its peak events over -3 dBFS.
    Filled by one owner, then shared read-only.
*/
struct History
{
    static constexpr int maxColumns = 1024;
    static constexpr int maxEvents = 64;

    float power[maxColumns] {};
    float peak[maxColumns] {};
    int32_t columns = 0;
    double binSeconds = 0.1;
    float eventSeconds[maxEvents] {};
    float eventPeak[maxEvents] {};
    int32_t eventsKept = 0;
    int32_t eventsTotal = 0;
};

/** A new zeroed history in one allocation with its reference count. [any thread] */
std::shared_ptr<History> makeHistory();
} // namespace Lectomat

/** A record with its commit time and its level map: what the processor keeps and the
    editor shows.
*/
struct ResultSnapshot
{
    MeasurementRecord record;
    int64_t finishedAt = 0; // milliseconds since 1970, 0 = none
    std::shared_ptr<const Lectomat::History> history;
};

/** Decodes Base64 text into whole little-endian float32 values; returns how many were
    copied (at most the array's size). Text that is not Base64 gives 0 and leaves the
    destination untouched. [any thread]
*/
int decodeFloatArray (const juce::String& text, float (&destination)[Lectomat::History::maxColumns]);
int decodeFloatArray (const juce::String& text, float (&destination)[Lectomat::History::maxEvents]);

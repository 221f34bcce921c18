#pragma once

// The item families of buildAdvice, each in its own file; shared by those files only.

#include <cmath>

#include "engine/Advice.h"
#include "engine/TextHelpers.h"

namespace Lectomat::advice
{
/** r1: rounds to 0.1 in single precision, halves away from zero. */
inline float roundTenth (float x) { return std::roundf (x * 10.0f) / 10.0f; }

/** A file whose measured range is a part of it, not the whole file. */
inline bool isPart (const FileResult* file)
{
    return file != nullptr && file->partStart >= 0.0f && file->partEnd > file->partStart;
}

inline bool isM4b (const FileResult* file) { return file != nullptr && file->type == FileType::m4b; }

/** Everything one buildAdvice call judges, with the result the families append to. */
struct Context
{
    const MeasurementRecord& measurement;
    const Lectomat::History* history;
    const FileResult* file;
    float level;    // L, the average level rounded to 0.1 dB
    float peak;     // P, the sample peak rounded to 0.1 dB
    float truePeak; // T
    float noise;    // N
    juce::StringArray loudnessSteps;
    AdviceResult& result;
};

/** How much to raise or lower the whole chapter, and what the room noise needs first. */
struct GainPlan
{
    float gain = 0.0f;     // a multiple of 0.1 dB: above 0 raise, below 0 lower
    float noiseCut = 0.0f; // whole dB of noise reduction needed first; 0 none
    bool partialRaise = false;
    bool keepLevel = false;
    bool loudnessFix = false;
    bool noiseOver = false;
};

GainPlan planGain (float level, float noise, bool levelPasses);

/** The room-noise item and the raise or lower item. */
void addGainItems (Context& context, const GainPlan& plan);

/** The noise-floor note and the level-already-passes note. */
void addLevelNotes (Context& context, const GainPlan& plan);

/** At most one item about peaks; sets truePeakRisk. */
void addPeakItem (Context& context, const GainPlan& plan);

/** Room tone at both ends and the length, for a finished export or a whole file. */
void addRoomToneAndLengthItems (Context& context);

/** Dead silence between words, or noise hidden by a gate. */
void addDeadSilenceItem (Context& context);

/** The sample rate of a live take, or the format of a file. */
void addFormatItem (Context& context);
} // namespace Lectomat::advice

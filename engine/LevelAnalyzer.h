#pragma once

#include <cstdint>

#include "engine/MeasurementRecord.h"
#include "engine/TruePeakOversampler.h"

/** Measures one stream of mono or stereo frames in one pass, without allocation: RMS
    level, sample and true peak, noise floor in the quietest half second wherever it lies
    (and whether a gate hides it), room tone at both ends, digitally silent gaps,
    identical channels, the level map and the peak events over -3 dBFS.

    The power of a frame is computed in double from the float samples (left² for one
    channel, (left² + right²) x 0.5 for two); a power below 1e-9 is digital silence.
    One thread at a time.
*/
class LevelAnalyzer
{
public:
    /** Ready for 48 kHz and reset. [any thread] */
    LevelAnalyzer() noexcept;

    /** Sets the sample rate and the block lengths that follow from it, then resets. A rate
        that is not a positive finite number is ignored (the lengths stay). [audio thread]
    */
    void prepare (double newSampleRate) noexcept;

    /** Forgets everything fed; the rate, the lengths and the given true peak stay. [audio thread] */
    void reset() noexcept;

    /** Feeds one frame; channels is 1 or 2 (more counts as 2), with 1 the right value is ignored. [audio thread] */
    void process (float left, float right, int channels) noexcept;

    /** Feeds frames one after another, exactly as that many process calls would, but runs
        the true peak over the whole block at once, which is much faster. [audio thread]
    */
    void processBlock (const float* left, const float* right, int frames, int channels) noexcept;

    /** The measurement of everything fed since the last reset; leaves kind, finished, pass,
        audioSuite and startSeconds for the caller. The true peak includes the outputs the
        last samples still owe, as if silence followed. Changes nothing, so it may be called
        again later in the same take. [audio thread]
    */
    MeasurementRecord finish() const noexcept;

    /** The level map and peak events so far. [audio thread] */
    const Lectomat::History& getMap() const noexcept { return map; }

    /** Frames fed since the last reset. [audio thread] */
    int64_t getSamplesFed() const noexcept { return samplesFed; }

    /** The rate set by prepare (48000 until then). [audio thread] */
    double getSampleRate() const noexcept { return sampleRate; }

    // Room tone is kept for 30 s at each end, in blocks of 20 ms.
    static constexpr int edgeBlocks = 1500;

private:
    // Noise-floor meter: the quietest half second, as five sub-blocks of 100 ms. The window
    // slides in steps of a hundredth of a sub-block (1 ms), so what it finds does not depend
    // on where measuring began: a part of a file finds the pauses its file finds.
    static constexpr int slotsPerSubBlockMax = 100;
    static constexpr int slotRingSize = 5 * slotsPerSubBlockMax + 1; // five sub-blocks and the slot leaving them

    double totalPower = 0.0;
    double slotPower = 0.0;        // sum of power in the open slot
    double quietestFull = -1.0;    // windows without a silent sub-block; -1 = none yet
    double quietestPartial = -1.0; // windows with two to four sub-blocks of sound
    int64_t samplesCounted = 0;
    int32_t subBlockLength = 4800;
    int32_t slotsPerSubBlock = slotsPerSubBlockMax;
    int32_t slotIndex = 0;   // the open slot's place in its sub-block
    int32_t slotLength = 48; // frames of the open slot
    int32_t slotFill = 0;
    int32_t slotsSeen = 0;       // closed slots, at most five sub-blocks' worth
    int32_t ringPosition = 0;    // next write in the slot ring
    int32_t quietRun = 0;        // consecutive frames of digital silence
    int32_t quietRunNeeded = 96; // 2 ms of them mark a sub-block as silent
    bool slotSilent = false;
    double slotRing[slotRingSize] {};
    bool slotSilentRing[slotRingSize] {};
    double windowPower[5] {};   // power summed over each sub-block of the window, newest first
    int32_t windowSilent[5] {}; // silent slots in each of them

    TruePeakOversampler oversampler;

public:
    /** When set, the oversampler is not fed and finish takes givenTruePeak (linear)
        instead; reset leaves both alone.
    */
    bool useGivenTruePeak = false;
    float givenTruePeak = 0.0f;

private:
    // Level, 20 ms blocks, room tone, gaps.
    double sampleRate = 48000.0;
    double blockPower = 0.0;
    float samplePeak = 0.0f;
    int64_t samplesFed = 0;
    int32_t blockLength = 960;
    int32_t blockFill = 0;
    float headBlocks[edgeBlocks] {}; // mean power of the first 1500 blocks
    float tailBlocks[edgeBlocks] {}; // ring of the mean power of the last 1500 blocks
    int32_t headCount = 0;
    int32_t tailCount = 0;
    int32_t tailPosition = 0;  // next write in the ring
    bool leading = true;       // no block with sound yet
    int32_t silentBlocks = 0;  // the current run of silent blocks
    int64_t gapBlocks = 0;     // silent runs of 13 blocks or more after the first sound
    int64_t leadingBlocks = 0; // the silent run before the first sound
    int32_t channels = 0;
    bool channelsDiffer = false;

    // Level map.
    Lectomat::History map;
    double columnPower = 0.0;
    float columnPeak = 0.0f;
    int64_t columnFill = 0;
    int64_t columnLength = 4800;
    int64_t lastOverSample = -1; // last frame above -3 dBFS; -1 = none

    void stepFrame (float left, float right, int channels) noexcept;
    template <bool stereo>
    void accumulateRun (const float* left, const float* right, int frames) noexcept;
    void stepNoiseFloor (double power) noexcept;
    int32_t slotEnd (int32_t index) const noexcept;
    void closeSlot() noexcept;
    void slideWindow() noexcept;
    void sumWindow() noexcept;
    void judgeWindow() noexcept;
    void stepPeakEvents (float magnitude) noexcept;
    void closeBlock() noexcept;
    void closeColumn() noexcept;
    void findRoomTone (MeasurementRecord& record) const noexcept;
};

#include "engine/LevelAnalyzer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
constexpr double silencePower = 1e-9;
constexpr float overThreshold = 0.70794576f; // -3 dBFS
constexpr int32_t gapBlocksNeeded = 13;      // longer than 240 ms
constexpr double blockSeconds = 0.02;

/** What the frame loop needs of a few frames, worked out several frames at a time: each
    frame's power (the same operations as the frame loop, lane by lane, so the same bits),
    the largest magnitude and whether the channels differ anywhere.
*/
constexpr int surveyFrames = 64;

struct Survey
{
    double power[surveyFrames];
    float loudest = 0.0f;
    bool differ = false;
};

/** Fills survey and returns true when the frames are plain: no NaN, no magnitude over
    -3 dBFS and no power of digital silence, so that the frame loop would only add up the
    powers and raise the maxima. Otherwise returns false and the frame loop takes them.
*/
template <bool stereo>
bool surveyFramesOf (const float* left, const float* right, int n, Survey& survey) noexcept
{
#if defined(__SSE2__)
    const __m128 sign = _mm_set1_ps (-0.0f);
    const __m128 over = _mm_set1_ps (overThreshold);
    const __m128d silence = _mm_set1_pd (silencePower);
    __m128 loudest = _mm_setzero_ps(), special = _mm_setzero_ps(), differ = _mm_setzero_ps();
    __m128d quiet = _mm_setzero_pd();
    int i = 0;

    for (; i + 4 <= n; i += 4)
    {
        const __m128 l = _mm_loadu_ps (left + i);
        const __m128 r = stereo ? _mm_loadu_ps (right + i) : l;
        const __m128 magnitude = stereo ? _mm_max_ps (_mm_andnot_ps (sign, l), _mm_andnot_ps (sign, r))
                                        : _mm_andnot_ps (sign, l);

        special = _mm_or_ps (special, _mm_or_ps (_mm_cmpunord_ps (l, r), _mm_cmpgt_ps (magnitude, over)));
        loudest = _mm_max_ps (loudest, magnitude);

        if (stereo)
            differ = _mm_or_ps (differ, _mm_cmpgt_ps (_mm_andnot_ps (sign, _mm_sub_ps (l, r)), _mm_setzero_ps()));

        for (int half = 0; half < 2; ++half)
        {
            const __m128d a = _mm_cvtps_pd (half == 0 ? l : _mm_movehl_ps (l, l));
            const __m128d b = _mm_cvtps_pd (half == 0 ? r : _mm_movehl_ps (r, r));
            const __m128d power = stereo ? _mm_mul_pd (_mm_add_pd (_mm_mul_pd (a, a), _mm_mul_pd (b, b)),
                                                       _mm_set1_pd (0.5))
                                         : _mm_mul_pd (a, a);
            quiet = _mm_or_pd (quiet, _mm_cmplt_pd (power, silence));
            _mm_storeu_pd (survey.power + i + 2 * half, power);
        }
    }

    if (_mm_movemask_ps (special) != 0 || _mm_movemask_pd (quiet) != 0)
        return false;

    float lanes[4];
    _mm_storeu_ps (lanes, loudest);
    survey.loudest = std::max (std::max (lanes[0], lanes[1]), std::max (lanes[2], lanes[3]));
    survey.differ = _mm_movemask_ps (differ) != 0;

    for (; i < n; ++i)
    {
        const float l = left[i];
        const float r = right[i];
        const double power = stereo ? ((double) l * l + (double) r * r) * 0.5 : (double) l * l;
        const float magnitude = stereo ? std::max (std::abs (l), std::abs (r)) : std::abs (l);

        if (l != l || r != r || magnitude > overThreshold || power < silencePower)
            return false;

        survey.power[i] = power;
        survey.loudest = std::max (survey.loudest, magnitude);
        survey.differ = survey.differ || (stereo && std::abs (l - r) > 0.0f);
    }

    return true;
#else
    (void) left, (void) right, (void) n, (void) survey;
    return false;
#endif
}

// Nearest integer with halves to even, whatever rounding mode the host has set.
double roundHalfEven (double value) noexcept
{
    const double below = std::floor (value);
    const double fraction = value - below;

    if (fraction > 0.5 || (fraction == 0.5 && std::fmod (below, 2.0) != 0.0))
        return below + 1.0;

    return below;
}

// The ring index of the slot that many slots before the newest one.
int32_t slotBefore (int32_t nextWrite, int32_t slots, int32_t ringSize) noexcept
{
    return ((nextWrite - 1 - slots) % ringSize + ringSize) % ringSize;
}

// max(1, round(rate x seconds)), kept inside int32.
int32_t samplesIn (double rate, double seconds) noexcept
{
    const double rounded = roundHalfEven (rate * seconds);
    return (int32_t) std::clamp (rounded, 1.0, (double) std::numeric_limits<int32_t>::max());
}
} // namespace

LevelAnalyzer::LevelAnalyzer() noexcept { reset(); }

void LevelAnalyzer::prepare (double newSampleRate) noexcept
{
    if (std::isfinite (newSampleRate) && newSampleRate > 0.0)
    {
        sampleRate = newSampleRate;
        blockLength = samplesIn (sampleRate, 0.02);
        subBlockLength = samplesIn (sampleRate, 0.1);
        slotsPerSubBlock = std::min (slotsPerSubBlockMax, subBlockLength);
        quietRunNeeded = std::max (1, subBlockLength / 50);
    }

    reset();
}

void LevelAnalyzer::reset() noexcept
{
    totalPower = 0.0;
    slotPower = 0.0;
    samplesCounted = 0;
    slotIndex = 0;
    slotLength = slotEnd (0);
    slotFill = 0;
    slotsSeen = 0;
    ringPosition = 0;
    quietRun = 0;
    std::fill (std::begin (slotRing), std::end (slotRing), 0.0);
    std::fill (std::begin (slotSilentRing), std::end (slotSilentRing), false);
    std::fill (std::begin (windowPower), std::end (windowPower), 0.0);
    std::fill (std::begin (windowSilent), std::end (windowSilent), 0);
    slotSilent = false;
    quietestFull = -1.0;
    quietestPartial = -1.0;

    oversampler.reset();

    samplePeak = 0.0f;
    samplesFed = 0;
    blockPower = 0.0;
    blockFill = 0;
    headCount = 0;
    tailCount = 0;
    tailPosition = 0;
    silentBlocks = 0;
    gapBlocks = 0;
    leadingBlocks = 0;
    channels = 0;
    leading = true;
    channelsDiffer = false;

    // The map's arrays keep stale values beyond the counts.
    map.columns = 0;
    map.eventsKept = 0;
    map.eventsTotal = 0;
    map.binSeconds = 0.1;
    columnPower = 0.0;
    columnPeak = 0.0f;
    columnFill = 0;
    columnLength = samplesIn (sampleRate, 0.1);
    lastOverSample = -1;
}

void LevelAnalyzer::process (float left, float right, int channelCount) noexcept
{
    stepFrame (left, right, channelCount);

    if (! useGivenTruePeak)
        oversampler.step (left, right, channels);
}

void LevelAnalyzer::stepFrame (float left, float right, int channelCount) noexcept
{
    const bool stereo = channelCount > 1;
    const double power = stereo ? ((double) left * left + (double) right * right) * 0.5 : (double) left * left;
    const float magnitude = stereo ? std::max (std::abs (left), std::abs (right)) : std::abs (left);

    stepNoiseFloor (power);

    channels = stereo ? 2 : 1;

    if (stereo && std::abs (left - right) > 0.0f)
        channelsDiffer = true;

    samplePeak = std::max (samplePeak, magnitude);
    blockPower += power;

    columnPower += power;
    columnFill += 1;
    columnPeak = std::max (columnPeak, magnitude);

    if (columnFill >= columnLength)
        closeColumn();

    if (magnitude > overThreshold)
        stepPeakEvents (magnitude);

    samplesFed += 1;

    if (++blockFill >= blockLength)
        closeBlock();
}

void LevelAnalyzer::processBlock (const float* left, const float* right, int frames, int channelCount) noexcept
{
    if (frames <= 0)
        return;

    const bool stereo = channelCount > 1;

    if (! stereo)
        right = left;

    channels = stereo ? 2 : 1;

    for (int done = 0; done < frames;)
    {
        // A run ends where a slot, block or column closes, so the frames inside it only
        // accumulate.
        const auto columnRoom = (int) std::min<int64_t> (columnLength - columnFill, std::numeric_limits<int>::max());
        const int n = std::max (1,
                                std::min ({frames - done, slotLength - slotFill, blockLength - blockFill, columnRoom}));

        if (stereo)
            accumulateRun<true> (left + done, right + done, n);
        else
            accumulateRun<false> (left + done, left + done, n);

        if (slotFill >= slotLength)
            closeSlot();

        if (columnFill >= columnLength)
            closeColumn();

        if (blockFill >= blockLength)
            closeBlock();

        done += n;
    }

    // The oversampler depends on nothing else the frame step touches, so it takes the
    // whole block afterwards with the same outcome, and much faster.
    if (! useGivenTruePeak)
        oversampler.stepBlock (left, right, frames, channels);
}

template <bool stereo>
void LevelAnalyzer::accumulateRun (const float* left, const float* right, int n) noexcept
{
    // The same operations in the same order as stepFrame, with the running sums held in
    // locals so they stay in registers.
    double total = totalPower, slot = slotPower, block = blockPower, column = columnPower;
    float peak = samplePeak, columnMax = columnPeak;
    int32_t quiet = quietRun;
    bool silent = slotSilent, differ = channelsDiffer;
    const int64_t firstFrame = samplesFed;

    for (int start = 0; start < n; start += surveyFrames)
    {
        const int count = std::min (surveyFrames, n - start);
        const float* const l = left + start;
        const float* const r = right + start;
        Survey survey;

        if (surveyFramesOf<stereo> (l, r, count, survey))
        {
            // Plain frames: only the sums are left, each still one frame after the other.
            for (int i = 0; i < count; ++i)
            {
                const double power = survey.power[i];
                total += power;
                slot += power;
                block += power;
                column += power;
            }

            quiet = 0; // no frame was digital silence, so no run goes on
            differ = differ || survey.differ;
            peak = std::max (peak, survey.loudest);
            columnMax = std::max (columnMax, survey.loudest);
            continue;
        }

        for (int i = 0; i < count; ++i)
        {
            const double power = stereo ? ((double) l[i] * l[i] + (double) r[i] * r[i]) * 0.5 : (double) l[i] * l[i];
            const float magnitude = stereo ? std::max (std::abs (l[i]), std::abs (r[i])) : std::abs (l[i]);

            total += power;
            slot += power;
            quiet = power < silencePower ? quiet + 1 : 0;
            silent = silent || quiet >= quietRunNeeded;

            if (stereo)
                differ = differ || std::abs (l[i] - r[i]) > 0.0f;

            peak = std::max (peak, magnitude);
            block += power;
            column += power;
            columnMax = std::max (columnMax, magnitude);

            if (magnitude > overThreshold)
            {
                samplesFed = firstFrame + start + i;
                stepPeakEvents (magnitude);
            }
        }
    }

    totalPower = total;
    slotPower = slot;
    blockPower = block;
    columnPower = column;
    samplePeak = peak;
    columnPeak = columnMax;
    quietRun = quiet;
    slotSilent = silent;
    channelsDiffer = differ;
    samplesCounted += n;
    slotFill += n;
    blockFill += n;
    columnFill += n;
    samplesFed = firstFrame + n;
}

void LevelAnalyzer::stepNoiseFloor (double power) noexcept
{
    totalPower += power;
    slotPower += power;
    samplesCounted += 1;

    if (power < silencePower)
        quietRun += 1;
    else
        quietRun = 0;

    if (quietRun >= quietRunNeeded)
        slotSilent = true;

    if (++slotFill >= slotLength)
        closeSlot();
}

int32_t LevelAnalyzer::slotEnd (int32_t index) const noexcept
{
    // The same boundaries in every sub-block, so any run of slotsPerSubBlock slots holds
    // exactly subBlockLength frames.
    return (int32_t) ((int64_t) (index + 1) * subBlockLength / slotsPerSubBlock);
}

void LevelAnalyzer::closeSlot() noexcept
{
    slotRing[ringPosition] = slotPower;
    slotSilentRing[ringPosition] = slotSilent;
    ringPosition = (ringPosition + 1) % slotRingSize;
    slotsSeen = std::min (slotsSeen + 1, 5 * slotsPerSubBlock);

    slotPower = 0.0;
    slotSilent = quietRun >= quietRunNeeded; // a silent run that goes on marks the next slot too
    slotFill = 0;
    slotIndex = (slotIndex + 1) % slotsPerSubBlock;
    slotLength = slotEnd (slotIndex) - (slotIndex == 0 ? 0 : slotEnd (slotIndex - 1));

    // Summed afresh once per sub-block, so the sliding sums never drift.
    if (slotIndex == 0)
        sumWindow();
    else
        slideWindow();

    if (slotsSeen == 5 * slotsPerSubBlock)
        judgeWindow();
}

void LevelAnalyzer::slideWindow() noexcept
{
    // Each sub-block of the window takes in the slot that joins it and gives up the one
    // that moves on to the next (older) sub-block, or out of the window. Slots before the
    // first are zero in the ring.
    const int32_t m = slotsPerSubBlock;

    for (int32_t k = 0; k < 5; ++k)
    {
        const auto in = slotBefore (ringPosition, k * m, slotRingSize);
        const auto out = slotBefore (ringPosition, (k + 1) * m, slotRingSize);
        windowPower[k] += slotRing[in] - slotRing[out];
        windowSilent[k] += (slotSilentRing[in] ? 1 : 0) - (slotSilentRing[out] ? 1 : 0);
    }
}

void LevelAnalyzer::sumWindow() noexcept
{
    const int32_t m = slotsPerSubBlock;

    for (int32_t k = 0; k < 5; ++k)
    {
        double power = 0.0;
        int32_t silent = 0;

        for (int32_t i = m - 1; i >= 0; --i)
        {
            const auto slot = slotBefore (ringPosition, k * m + i, slotRingSize);
            power += slotRing[slot];
            silent += slotSilentRing[slot] ? 1 : 0;
        }

        windowPower[k] = power;
        windowSilent[k] = silent;
    }
}

void LevelAnalyzer::judgeWindow() noexcept
{
    // A window is as loud as its loudest sub-block that is not digital silence.
    int sounding = 0;
    double loudest = 0.0;

    for (int k = 0; k < 5; ++k)
    {
        if (windowSilent[k] == 0)
        {
            ++sounding;
            loudest = std::max (loudest, windowPower[k] / subBlockLength);
        }
    }

    if (loudest <= silencePower || sounding < 2)
        return;

    double& quietest = sounding == 5 ? quietestFull : quietestPartial;

    if (quietest < 0.0 || loudest < quietest)
        quietest = loudest;
}

void LevelAnalyzer::stepPeakEvents (float magnitude) noexcept
{
    const auto eventGap = (int64_t) std::trunc (sampleRate * 0.5);

    if (lastOverSample < 0 || samplesFed - lastOverSample > eventGap)
    {
        if (map.eventsKept < Lectomat::History::maxEvents)
        {
            map.eventSeconds[map.eventsKept] = (float) ((double) samplesFed / sampleRate);
            map.eventPeak[map.eventsKept] = magnitude;
            map.eventsKept += 1;
        }

        map.eventsTotal += 1;
    }
    else if (map.eventsKept > 0 && map.eventsTotal == map.eventsKept)
    {
        // Only the last stored event may still grow; once one was dropped none does.
        float& last = map.eventPeak[map.eventsKept - 1];
        last = std::max (last, magnitude);
    }

    lastOverSample = samplesFed;
}

void LevelAnalyzer::closeBlock() noexcept
{
    const double mean = blockPower / blockLength;
    blockPower = 0.0;
    blockFill = 0;

    if (headCount < edgeBlocks)
        headBlocks[headCount++] = (float) mean;

    tailBlocks[tailPosition] = (float) mean;
    tailPosition = (tailPosition + 1) % edgeBlocks;
    tailCount = std::min (tailCount + 1, edgeBlocks);

    if (mean < silencePower)
    {
        silentBlocks += 1;
        return;
    }

    if (leading)
        leadingBlocks = silentBlocks;
    else if (silentBlocks >= gapBlocksNeeded)
        gapBlocks += silentBlocks;

    leading = false;
    silentBlocks = 0;
}

void LevelAnalyzer::closeColumn() noexcept
{
    auto& columns = map.columns;

    if (columns == Lectomat::History::maxColumns)
    {
        for (int i = 0; i < Lectomat::History::maxColumns / 2; ++i)
        {
            map.power[i] = (map.power[2 * i] + map.power[2 * i + 1]) * 0.5f;
            map.peak[i] = std::max (map.peak[2 * i], map.peak[2 * i + 1]);
        }

        columns = Lectomat::History::maxColumns / 2;
        columnLength *= 2;
        map.binSeconds *= 2.0;

        // The open column goes on filling to the new length.
        if (columnFill < columnLength)
            return;
    }

    map.power[columns] = (float) (columnPower / (double) columnFill);
    map.peak[columns] = columnPeak;
    columns += 1;
    columnPower = 0.0;
    columnPeak = 0.0f;
    columnFill = 0;
}

MeasurementRecord LevelAnalyzer::finish() const noexcept
{
    MeasurementRecord record;
    record.seconds = (float) ((double) samplesFed / sampleRate);

    if (samplesCounted > 0 && totalPower > 0.0)
        record.rms = (float) (10.0 * std::log10 (totalPower / (double) samplesCounted));

    const double quietest = quietestFull > 0.0 ? quietestFull : quietestPartial;

    if (quietest > 0.0)
        record.noise = (float) (10.0 * std::log10 (quietest));

    if (samplePeak > 0.0f)
    {
        // The last samples' outputs count too, as if the take ended here in silence.
        const float t = useGivenTruePeak ? givenTruePeak : oversampler.getFinalMaximum (channels);

        if (t > 0.0f)
            record.truePeak = 20.0f * std::log10 (std::max (t, 1e-6f));

        record.peak = 20.0f * std::log10 (std::max (samplePeak, 1e-6f));
    }

    record.gapSilence = (float) ((double) gapBlocks * blockSeconds);
    record.channels = channels;
    record.sameChannels = channels > 1 && ! channelsDiffer;
    record.sampleRate = (float) sampleRate;

    if (record.rms > -99.0f)
    {
        const double silentSeconds = (double) (silentBlocks + leadingBlocks + gapBlocks) * blockSeconds;

        if (record.noise > record.rms - 15.0f && silentSeconds >= 0.5)
        {
            record.noise = -100.0f;
            record.noiseGated = true;
        }

        findRoomTone (record);
    }

    return record;
}

void LevelAnalyzer::findRoomTone (MeasurementRecord& record) const noexcept
{
    const double threshold = std::pow (10.0, (double) std::max (record.rms - 30.0f, record.noise + 10.0f) / 10.0);
    constexpr float noVoiceFound = 30.0f; // the whole kept edge is room tone

    // This runs on every live update, so the search over the kept edges is kept lean: the
    // first block above the threshold is found first, and the digitally silent blocks
    // before it are counted only once it is known.
    const auto firstAbove = [threshold] (const float* blocks, int count)
    {
        for (int i = 0; i < count; ++i)
            if ((double) blocks[i] > threshold)
                return i;

        return -1;
    };

    const auto silentIn = [] (const float* blocks, int count)
    {
        int silent = 0;

        for (int i = 0; i < count; ++i)
            silent += blocks[i] < silencePower ? 1 : 0;

        return silent;
    };

    // Mostly digital silence: at least half of the blocks before the voice.
    const auto mostlySilent = [] (int silent, int blocks) { return blocks > 0 && 2 * silent >= blocks; };

    record.head = headCount >= edgeBlocks ? noVoiceFound : -1.0f;

    if (const int i = firstAbove (headBlocks, headCount); i >= 0)
    {
        record.head = (float) (i * blockSeconds);
        record.headSilent = mostlySilent (silentIn (headBlocks, i), i);
    }

    // The tail ring, newest first, is two stretches read backwards: just before
    // tailPosition down to 0, then from the end of the array down.
    record.tail = tailCount >= edgeBlocks ? noVoiceFound : -1.0f;

    const int newer = std::min (tailPosition, tailCount);
    const int older = tailCount - newer;

    const auto lastAbove = [threshold] (const float* blocks, int count)
    {
        for (int i = count - 1; i >= 0; --i)
            if ((double) blocks[i] > threshold)
                return i;

        return -1;
    };

    int found = -1;
    int silent = 0;

    if (const int j = lastAbove (tailBlocks + tailPosition - newer, newer); j >= 0)
    {
        found = newer - 1 - j;
        silent = silentIn (tailBlocks + tailPosition - newer + j + 1, found);
    }
    else if (const int k = lastAbove (tailBlocks + edgeBlocks - older, older); k >= 0)
    {
        found = newer + older - 1 - k;
        silent = silentIn (tailBlocks + tailPosition - newer, newer)
                 + silentIn (tailBlocks + edgeBlocks - older + k + 1, older - 1 - k);
    }

    if (found >= 0)
    {
        record.tail = (float) ((double) blockFill / sampleRate + found * blockSeconds);
        record.tailSilent = mostlySilent (silent, found);
    }
}

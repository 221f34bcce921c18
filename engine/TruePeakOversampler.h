#pragma once

#include <cstdint>

/** Estimates the true (inter-sample) peak of one or two channels: every new sample is
    upsampled eight times by a polyphase windowed-sinc interpolator (8 phases of 48 taps)
    and the largest absolute output is kept.

    All state lives in fixed arrays inside the object; nothing is allocated after
    construction. One thread at a time.
*/
class TruePeakOversampler
{
public:
    static constexpr int phases = 8;
    static constexpr int taps = 48;

    /** The code paths of `step`; each gives the same bits. */
    enum class CodePath
    {
        baseline, // the x86-64 baseline (SSE2), also used elsewhere
        avx2,     // 256-bit vectors, chosen at run time when the CPU has AVX2
        avx512    // stepBlock in 512-bit vectors (16 frames side by side), step as avx2
    };

    /** Designs the filter, picks the fastest code path this CPU supports, then resets. [any thread] */
    TruePeakOversampler() noexcept;

    /** Clears both channels' histories, the write position and the maximum; the filter stays. [any thread] */
    void reset() noexcept;

    /** Pushes one sample per channel (left into channel 0, right into channel 1; with
        channels 1 the right value is ignored, more than 2 counts as 2) and returns the
        largest absolute output of all phases and channels for it; also raises the maximum.
        [audio thread]
    */
    float step (float left, float right, int channels) noexcept;

    /** Pushes frames samples per channel (right may be null with channels 1), exactly as
        that many calls of step would, and returns the largest of their results. Faster
        than step: several frames' filter sums run side by side. [audio thread]
    */
    float stepBlock (const float* left, const float* right, int frames, int channels) noexcept;

    /** The same as stepBlock where some result exceeds floor. Outputs that provably cannot
        exceed floor may be left uncomputed, so a result at or below floor only says that
        none exceeds it; the maximum is raised by the computed outputs only. The history
        always ends as stepBlock leaves it. [audio thread]
    */
    float stepBlockAbove (const float* left, const float* right, int frames, int channels, float floor) noexcept;

    /** The largest output the samples already pushed still owe: the outputs of 47 more
        zero samples, after which every sample has met every tap. The state is left as it
        is, so the filter runs on unchanged. At the end of a file or take this completes the
        maximum. A fixed amount of work, without allocation. [audio thread]
    */
    float getTrailingPeak (int channels) const noexcept;

    /** The maximum once every sample pushed has met every tap: the larger of the maximum
        and the trailing peak. Only the trailing outputs that the gain bound leaves able to
        exceed the maximum are computed, so it mostly costs a few comparisons. Changes
        nothing. [audio thread]
    */
    float getFinalMaximum (int channels) const noexcept;

    /** The largest output magnitude since the last reset (linear). [any thread] */
    float getMaximum() const noexcept { return maximum; }

    /** Coefficient of one phase (0..7) at one tap (0..47); tap 0 meets the newest sample. [any thread] */
    float getCoefficient (int phase, int tap) const noexcept { return coefficients[tap][phase]; }

    /** A bound on the gain of every phase, rounding included: no output's magnitude exceeds
        this times the largest magnitude among the 48 samples it is made of. [any thread]
    */
    double getGainBound() const noexcept { return gainBound; }

    /** True when this CPU can run the given path. [any thread] */
    static bool supports (CodePath path) noexcept;

    /** Forces a code path (tests and benchmarks); an unsupported one falls back to the baseline. [any thread] */
    void setCodePath (CodePath path) noexcept;

    /** The path `step` currently takes. [any thread] */
    CodePath getCodePath() const noexcept { return codePath; }

private:
    // Tap-major ([tap][phase]) so that the eight phases of one tap are one vector: each
    // phase still sums its own products in tap order, which keeps the result exact.
    alignas (32) float coefficients[taps][phases];

    // The same coefficients, each repeated across a vector, for stepBlock, which puts
    // consecutive frames side by side instead of phases.
    alignas (32) float splats[taps][phases][8];

    // Each channel's last 48 samples, kept twice (at position and position + 48) so the
    // newest 48 always lie side by side.
    alignas (32) float history[2][2 * taps];

    int32_t position = 0;
    float maximum = 0.0f;
    double gainBound = 0.0;            // see getGainBound
    double trailingGains[taps + 1] {}; // [j]: the same bound for the outputs after j or more zeros
    CodePath codePath = CodePath::baseline;

    void designFilter() noexcept;
    void boundTheGains() noexcept;
    float pushBlock (const float* left, const float* right, int frames, int channels, float floor) noexcept;
    float trailingPeak (int channels, int zeros) const noexcept;
};

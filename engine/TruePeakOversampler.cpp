#include "engine/TruePeakOversampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define LECTOMAT_OVERSAMPLER_AVX2 1
#include <immintrin.h>
#else
#define LECTOMAT_OVERSAMPLER_AVX2 0
#endif

namespace
{
// Vectors across phases: four on the baseline target (SSE2), eight under
// target("avx2"). Lane-wise IEEE arithmetic gives the same bits at any width, and the
// engine is built with -ffp-contract=off, so no multiply and add are ever fused.
typedef float Quad __attribute__ ((vector_size (16)));
typedef float Octet __attribute__ ((vector_size (32)));

// Keeps the larger magnitude lane by lane; a NaN candidate never wins, so best
// stays free of NaN.
template <typename Vector>
__attribute__ ((always_inline)) inline void keepLarger (Vector& best, const Vector& candidate) noexcept
{
    const Vector magnitude = candidate < 0 ? -candidate : candidate;
    best = magnitude > best ? magnitude : best;
}

/*  The largest |y| of all phases of a few independent filter runs (channels, or
    frames and channels), where run r's phase p gives
    y = sum over k of c[k][p] x newest[r][-k], accumulated in k order from tap 0.
    Starting from the tap-0 product instead of from 0 only changes the sign of an
    all-zero sum, which the magnitude removes. The runs share one loop so that
    their sums, each a chain of dependent adds, overlap in the pipeline.
*/
template <typename Vector, int runs>
__attribute__ ((always_inline)) inline float filterPeak (const float* coefficients, const float* const* newest) noexcept
{
    constexpr int phases = TruePeakOversampler::phases;
    constexpr int lanes = (int) (sizeof (Vector) / sizeof (float));
    constexpr int parts = phases / lanes;
    static_assert (parts * lanes == phases);

    Vector sums[(size_t) runs][(size_t) parts];

    for (int q = 0; q < parts; ++q)
    {
        Vector tap;
        std::memcpy (&tap, coefficients + q * lanes, sizeof (tap));

        for (int r = 0; r < runs; ++r)
            sums[r][q] = tap * newest[r][0];
    }

    // A compact loop: unrolled, GCC hoists the coefficient loads and spills them.
#pragma GCC unroll 1
    for (int k = 1; k < TruePeakOversampler::taps; ++k)
    {
        for (int q = 0; q < parts; ++q)
        {
            Vector tap;
            std::memcpy (&tap, coefficients + k * phases + q * lanes, sizeof (tap));

            for (int r = 0; r < runs; ++r)
                sums[r][q] = sums[r][q] + tap * newest[r][-k];
        }
    }

    Vector best {};

    for (int r = 0; r < runs; ++r)
        for (int q = 0; q < parts; ++q)
            keepLarger (best, sums[r][q]);

    float result = 0.0f;

    for (int i = 0; i < lanes; ++i)
        result = best[i] > result ? best[i] : result;

    return result;
}

/*  Consecutive frames of one channel side by side, one frame per lane: line holds the
    channel's 47 older samples followed by the new ones, and lane j is new frame
    firstFrame + j. At tap k the lanes meet the contiguous samples k steps older, so
    every tap takes one plain load of samples; splats holds each coefficient repeated
    across a vector ([tap][phase][8]). Each lane of each phase sums its products in
    tap order, as filterPeak does. Returns the largest |y| over the lanes and phases.
*/
template <typename Vector>
__attribute__ ((always_inline)) inline float framesPeak (const float* splats, const float* line,
                                                         int firstFrame) noexcept
{
    constexpr int phases = TruePeakOversampler::phases;
    constexpr int width = 8; // floats per splat
    const float* newest = line + TruePeakOversampler::taps - 1 + firstFrame;

    Vector samples, coefficient, sums[phases];
    std::memcpy (&samples, newest, sizeof (samples));

    for (int p = 0; p < phases; ++p)
    {
        std::memcpy (&coefficient, splats + p * width, sizeof (coefficient));
        sums[p] = coefficient * samples;
    }

#pragma GCC unroll 1
    for (int k = 1; k < TruePeakOversampler::taps; ++k)
    {
        std::memcpy (&samples, newest - k, sizeof (samples));

        for (int p = 0; p < phases; ++p)
        {
            std::memcpy (&coefficient, splats + (k * phases + p) * width, sizeof (coefficient));
            sums[p] = sums[p] + coefficient * samples;
        }
    }

    Vector best {};

    for (int p = 0; p < phases; ++p)
        keepLarger (best, sums[p]);

    float result = 0.0f;

    for (int i = 0; i < (int) (sizeof (Vector) / sizeof (float)); ++i)
        result = best[i] > result ? best[i] : result;

    return result;
}

template <typename Vector>
__attribute__ ((always_inline)) inline float chunkPeak (const float* splats, const float* const* lines, int frames,
                                                        bool stereo) noexcept
{
    constexpr int lanes = (int) (sizeof (Vector) / sizeof (float));
    float result = 0.0f;

    for (int c = 0; c < (stereo ? 2 : 1); ++c)
    {
        for (int f = 0; f < frames; f += lanes)
        {
            const float peak = framesPeak<Vector> (splats, lines[c], f);
            result = peak > result ? peak : result;
        }
    }

    return result;
}

// stepBlock works in chunks whose length is a multiple of every path's lane count.
constexpr int chunkAlignment = 8;
constexpr int chunkFrames = 256;

float larger (float a, float b) noexcept { return a > b ? a : b; }

float peakBaseline (const float* coefficients, const float* const* newest, bool stereo) noexcept
{
    return stereo ? filterPeak<Quad, 2> (coefficients, newest) : filterPeak<Quad, 1> (coefficients, newest);
}

float chunkBaseline (const float* splats, const float* const* lines, int frames, bool stereo) noexcept
{
    return chunkPeak<Quad> (splats, lines, frames, stereo);
}

#if LECTOMAT_OVERSAMPLER_AVX2
/*  AVX2 only: "fma" stays off so that no multiply-add is fused.

    Each tap is written as assembly so that its loads stay next to their use. Unrolled as
    plain code, GCC hoists all the loads to the top and spills them to the stack; as a
    loop, the counter and the pointers cost half as many instructions again as the sums.
    Either way fewer calls fit in the processor's reordering window, and consecutive
    calls can only overlap there: each call's sums are chains of 48 dependent adds.
*/
__attribute__ ((target ("avx2"), always_inline)) inline void addTap (Octet& sum, const float* coefficients,
                                                                     const float* sample) noexcept
{
    Octet product;
    asm("vbroadcastss %[x], %[p]\n\t"
        "vmulps %[c], %[p], %[p]\n\t"
        "vaddps %[p], %[s], %[s]"
        : [s] "+x"(sum), [p] "=&x"(product)
        : [x] "m"(*sample), [c] "m"(*(const float (*)[TruePeakOversampler::phases]) coefficients));
}

__attribute__ ((target ("avx2"), always_inline)) inline void addTap (Octet& left, Octet& right,
                                                                     const float* coefficients, const float* leftSample,
                                                                     const float* rightSample) noexcept
{
    Octet p, q;
    asm("vbroadcastss %[xl], %[p]\n\t"
        "vbroadcastss %[xr], %[q]\n\t"
        "vmulps %[c], %[p], %[p]\n\t"
        "vmulps %[c], %[q], %[q]\n\t"
        "vaddps %[p], %[l], %[l]\n\t"
        "vaddps %[q], %[r], %[r]"
        : [l] "+x"(left), [r] "+x"(right), [p] "=&x"(p), [q] "=&x"(q)
        : [xl] "m"(*leftSample), [xr] "m"(*rightSample),
          [c] "m"(*(const float (*)[TruePeakOversampler::phases]) coefficients));
}

// The largest magnitude of the lanes; a NaN lane never wins, as in keepLarger.
__attribute__ ((target ("avx2"), always_inline)) inline __m256 magnitudeMax (__m256 best, Octet sum) noexcept
{
    // maxps returns its second operand when either is NaN, and best never is.
    return _mm256_max_ps (_mm256_andnot_ps (_mm256_set1_ps (-0.0f), (__m256) sum), best);
}

__attribute__ ((target ("avx2"), always_inline)) inline float largestLane (__m256 best) noexcept
{
    __m128 q = _mm_max_ps (_mm256_castps256_ps128 (best), _mm256_extractf128_ps (best, 1));
    q = _mm_max_ps (q, _mm_movehl_ps (q, q));
    return _mm_cvtss_f32 (_mm_max_ss (q, _mm_shuffle_ps (q, q, 1)));
}

__attribute__ ((target ("avx2"))) float peakAvx2 (const float* coefficients, const float* const* newest,
                                                  bool stereo) noexcept
{
    constexpr int phases = TruePeakOversampler::phases;
    Octet tap;
    std::memcpy (&tap, coefficients, sizeof (tap));
    const float* left = newest[0];
    const float* right = newest[1];
    Octet sumLeft = tap * left[0];
    __m256 best = _mm256_setzero_ps();

    if (stereo)
    {
        Octet sumRight = tap * right[0];

#pragma GCC unroll 48
        for (int k = 1; k < TruePeakOversampler::taps; ++k)
            addTap (sumLeft, sumRight, coefficients + k * phases, left - k, right - k);

        best = magnitudeMax (best, sumRight);
    }
    else
    {
#pragma GCC unroll 48
        for (int k = 1; k < TruePeakOversampler::taps; ++k)
            addTap (sumLeft, coefficients + k * phases, left - k);
    }

    return largestLane (magnitudeMax (best, sumLeft));
}

__attribute__ ((target ("avx2"))) float chunkAvx2 (const float* splats, const float* const* lines, int frames,
                                                   bool stereo) noexcept
{
    return chunkPeak<Octet> (splats, lines, frames, stereo);
}

/*  AVX-512: sixteen consecutive frames per vector, and two such runs (both channels, or
    two groups of one channel) per pass, so that each coefficient, broadcast once, serves
    two multiplies and sixteen sums stay in registers. Each lane of each phase still sums
    its products in tap order from the tap-0 product, as filterPeak does; lanes past the
    chunk's end load zeros, whose outputs of 0 never raise the result. Only "avx512f":
    no multiply-add is fused.
*/
__attribute__ ((target ("avx512f"), always_inline)) inline __m512 runPairPeak (const float* coefficients,
                                                                               const float* a, __mmask16 aLanes,
                                                                               const float* b, __mmask16 bLanes,
                                                                               __m512 best) noexcept
{
    constexpr int phases = TruePeakOversampler::phases;
    __m512 sumsA[phases], sumsB[phases];
    __m512 x = _mm512_maskz_loadu_ps (aLanes, a);
    __m512 y = _mm512_maskz_loadu_ps (bLanes, b);

    for (int p = 0; p < phases; ++p)
    {
        const __m512 c = _mm512_set1_ps (coefficients[p]);
        sumsA[p] = _mm512_mul_ps (c, x);
        sumsB[p] = _mm512_mul_ps (c, y);
    }

#pragma GCC unroll 1
    for (int k = 1; k < TruePeakOversampler::taps; ++k)
    {
        x = _mm512_maskz_loadu_ps (aLanes, a - k);
        y = _mm512_maskz_loadu_ps (bLanes, b - k);

        for (int p = 0; p < phases; ++p)
        {
            const __m512 c = _mm512_set1_ps (coefficients[k * phases + p]);
            sumsA[p] = _mm512_add_ps (sumsA[p], _mm512_mul_ps (c, x));
            sumsB[p] = _mm512_add_ps (sumsB[p], _mm512_mul_ps (c, y));
        }
    }

    // maxps returns its second operand when either is NaN, and best never is.
    for (int p = 0; p < phases; ++p)
    {
        best = _mm512_max_ps (_mm512_abs_ps (sumsA[p]), best);
        best = _mm512_max_ps (_mm512_abs_ps (sumsB[p]), best);
    }

    return best;
}

// The lanes of a run of 16 frames that lie before the end: remaining frames from there.
__attribute__ ((target ("avx512f"), always_inline)) inline __mmask16 lanesBefore (int remaining) noexcept
{
    return remaining >= 16 ? (__mmask16) 0xffff : remaining <= 0 ? (__mmask16) 0 : (__mmask16) ((1u << remaining) - 1u);
}

__attribute__ ((target ("avx512f"), always_inline)) inline __m512 boundTerm (const float* bounds, const float* newest,
                                                                             __mmask16 lanes, int k) noexcept
{
    return _mm512_mul_ps (_mm512_set1_ps (bounds[k]), _mm512_abs_ps (_mm512_maskz_loadu_ps (lanes, newest - k)));
}

/*  For 16 frames, the sum over the taps of the tap's largest coefficient magnitude times
    the magnitude of the sample it meets: exactly, no phase's output at those frames can
    be larger. Rounding and flushed underflows (the products and sums here and in the
    filter, 48 terms each) stay far inside the margin that mayExceed adds.
*/
__attribute__ ((target ("avx512f"), always_inline)) inline __m512 outputBound (const float* bounds, const float* newest,
                                                                               __mmask16 lanes) noexcept
{
    // Four sums side by side, so that the additions do not wait for one another.
    __m512 a = boundTerm (bounds, newest, lanes, 0), b = boundTerm (bounds, newest, lanes, 1);
    __m512 c = boundTerm (bounds, newest, lanes, 2), d = boundTerm (bounds, newest, lanes, 3);

    for (int k = 4; k < TruePeakOversampler::taps; k += 4)
    {
        a = _mm512_add_ps (a, boundTerm (bounds, newest, lanes, k));
        b = _mm512_add_ps (b, boundTerm (bounds, newest, lanes, k + 1));
        c = _mm512_add_ps (c, boundTerm (bounds, newest, lanes, k + 2));
        d = _mm512_add_ps (d, boundTerm (bounds, newest, lanes, k + 3));
    }

    return _mm512_add_ps (_mm512_add_ps (a, b), _mm512_add_ps (c, d));
}

// Whether some lane's outputs might exceed floor; NaN and infinite bounds always might.
__attribute__ ((target ("avx512f"), always_inline)) inline bool mayExceed (__m512 bound, float floor) noexcept
{
    const __m512 widened = _mm512_add_ps (_mm512_mul_ps (bound, _mm512_set1_ps (1.0001f)), _mm512_set1_ps (1.0e-30f));
    return _mm512_cmp_ps_mask (widened, _mm512_set1_ps (floor), _CMP_NLE_UQ) != 0;
}

/*  Every output of the chunk's frames (floor < 0), or only those of runs whose bound
    exceeds floor: the rest cannot raise a maximum that is already floor.
*/
__attribute__ ((target ("avx512f"))) float chunkAvx512 (const float* coefficients, const float* const* lines,
                                                        int frames, bool stereo, float floor) noexcept
{
    constexpr int older = TruePeakOversampler::taps - 1;
    constexpr int phases = TruePeakOversampler::phases;
    const bool skipping = floor >= 0.0f;
    __m512 best = _mm512_setzero_ps();
    float bounds[TruePeakOversampler::taps];

    for (int k = 0; skipping && k < TruePeakOversampler::taps; ++k)
    {
        bounds[k] = 0.0f;

        for (int p = 0; p < phases; ++p)
            bounds[k] = std::max (bounds[k], std::abs (coefficients[k * phases + p]));
    }

    if (stereo)
    {
        for (int f = 0; f < frames; f += 16)
        {
            const __mmask16 lanes = lanesBefore (frames - f);
            const float* const a = lines[0] + older + f;
            const float* const b = lines[1] + older + f;

            if (! skipping || mayExceed (outputBound (bounds, a, lanes), floor)
                || mayExceed (outputBound (bounds, b, lanes), floor))
                best = runPairPeak (coefficients, a, lanes, b, lanes, best);
        }
    }
    else
    {
        for (int f = 0; f < frames; f += 32)
        {
            const __mmask16 aLanes = lanesBefore (frames - f), bLanes = lanesBefore (frames - f - 16);
            const float* const a = lines[0] + older + f;

            if (! skipping || mayExceed (outputBound (bounds, a, aLanes), floor)
                || mayExceed (outputBound (bounds, a + 16, bLanes), floor))
                best = runPairPeak (coefficients, a, aLanes, a + 16, bLanes, best);
        }
    }

    alignas (64) float lanes[16];
    _mm512_store_ps (lanes, best);
    float result = 0.0f;

    for (const float lane : lanes)
        result = lane > result ? lane : result;

    return result;
}
#endif
} // namespace

TruePeakOversampler::TruePeakOversampler() noexcept
{
    designFilter();
    boundTheGains();
    setCodePath (supports (CodePath::avx512) ? CodePath::avx512 : CodePath::avx2);
    reset();
}

namespace
{
struct FilterDesign
{
    float coefficients[TruePeakOversampler::taps][TruePeakOversampler::phases]; // [tap][phase]
};

FilterDesign makeDesign() noexcept
{
    constexpr int phases = TruePeakOversampler::phases;
    constexpr int taps = TruePeakOversampler::taps;
    FilterDesign design;
    auto& coefficients = design.coefficients;
    constexpr double pi = 3.14159265358979323846;
    constexpr int length = phases * taps;
    constexpr double denominator = length - 1;

    for (int i = 0; i < length; ++i)
    {
        const double x = (i - 191.5) * 0.125;
        const double sinc = std::abs (x) < 1e-9 ? 1.0 : std::sin (pi * x) / (pi * x);
        const double window = 0.35875 - 0.48829 * std::cos (2.0 * pi * i / denominator)
                              + 0.14128 * std::cos (4.0 * pi * i / denominator)
                              - 0.01168 * std::cos (6.0 * pi * i / denominator);
        coefficients[i / phases][i % phases] = (float) (window * sinc);
    }

    // Each phase on its own passes a constant with gain 1.
    for (int p = 0; p < phases; ++p)
    {
        float sum = 0.0f;

        for (int k = 0; k < taps; ++k)
            sum += coefficients[k][p];

        for (int k = 0; k < taps; ++k)
            coefficients[k][p] /= sum;
    }

    return design;
}
} // namespace

void TruePeakOversampler::designFilter() noexcept
{
    // The same for every oversampler, and files make a fresh one for every slice: the
    // sines and cosines are computed once.
    static const FilterDesign design = makeDesign();
    std::memcpy (coefficients, design.coefficients, sizeof (coefficients));

    for (int k = 0; k < taps; ++k)
        for (int p = 0; p < phases; ++p)
            for (auto& value : splats[k][p])
                value = coefficients[k][p];
}

void TruePeakOversampler::reset() noexcept
{
    std::memset (history, 0, sizeof (history));
    position = 0;
    maximum = 0.0f;
}

float TruePeakOversampler::step (float left, float right, int channels) noexcept
{
    const bool stereo = channels > 1;

    history[0][position] = left;
    history[0][position + taps] = left;

    if (stereo)
    {
        history[1][position] = right;
        history[1][position + taps] = right;
    }

    const float* const newest[2] {history[0] + position + taps, history[1] + position + taps};
    const float* c = &coefficients[0][0];

#if LECTOMAT_OVERSAMPLER_AVX2
    const float result = codePath != CodePath::baseline ? peakAvx2 (c, newest, stereo)
                                                        : peakBaseline (c, newest, stereo);
#else
    const float result = peakBaseline (c, newest, stereo);
#endif

    if (++position == taps)
        position = 0;

    maximum = larger (maximum, result);
    return result;
}

float TruePeakOversampler::stepBlock (const float* left, const float* right, int frames, int channels) noexcept
{
    return pushBlock (left, right, frames, channels, -1.0f);
}

float TruePeakOversampler::stepBlockAbove (const float* left, const float* right, int frames, int channels,
                                           float floor) noexcept
{
    // Only the AVX-512 path bounds its outputs before computing them; the others compute all.
    return pushBlock (left, right, frames, channels, floor >= 0.0f ? floor : 0.0f);
}

float TruePeakOversampler::pushBlock (const float* left, const float* right, int frames, int channels,
                                      float floor) noexcept
{
    const bool stereo = channels > 1;
    const int channelCount = stereo ? 2 : 1;
    const float* const input[2] {left, right};
    float result = 0.0f;
    int done = 0;

    while (frames - done >= chunkAlignment)
    {
        const int count = std::min (chunkFrames, (frames - done) / chunkAlignment * chunkAlignment);

        // Each channel's 47 most recent samples (at position + 1 onwards, oldest first),
        // then the chunk's new ones, in one line.
        float lines[2][taps - 1 + chunkFrames];

        for (int c = 0; c < channelCount; ++c)
        {
            std::memcpy (lines[c], history[c] + position + 1, (taps - 1) * sizeof (float));
            std::memcpy (lines[c] + taps - 1, input[c] + done, (size_t) count * sizeof (float));
        }

        const float* const linePointers[2] {lines[0], lines[stereo ? 1 : 0]};
        const float* c = &splats[0][0][0];

#if LECTOMAT_OVERSAMPLER_AVX2
        const float chunk = codePath == CodePath::avx512
                                ? chunkAvx512 (&coefficients[0][0], linePointers, count, stereo, floor)
                            : codePath == CodePath::avx2 ? chunkAvx2 (c, linePointers, count, stereo)
                                                         : chunkBaseline (c, linePointers, count, stereo);
#else
        const float chunk = chunkBaseline (c, linePointers, count, stereo);
#endif
        result = larger (result, chunk);

        // The history as count steps would leave it: only the last 48 samples remain.
        for (int i = std::max (0, count - taps); i < count; ++i)
        {
            const int at = (position + i) % taps;

            for (int ch = 0; ch < channelCount; ++ch)
            {
                history[ch][at] = input[ch][done + i];
                history[ch][at + taps] = input[ch][done + i];
            }
        }

        position = (position + count) % taps;
        done += count;
    }

    maximum = larger (maximum, result);

    for (; done < frames; ++done)
        result = larger (result, step (left[done], stereo ? right[done] : 0.0f, channels));

    return result;
}

float TruePeakOversampler::getTrailingPeak (int channels) const noexcept { return trailingPeak (channels, taps); }

float TruePeakOversampler::trailingPeak (int channels, int zeros) const noexcept
{
    // The chunk step over zeros, on lines of each channel's 47 newest samples and then
    // zeros: the same sums as stepping, without touching the history. After 48 zeros the
    // outputs are all 0; counts are multiples of every path's lanes.
    const bool stereo = channels > 1;
    float lines[2][taps - 1 + taps] {};

    for (int c = 0; c < (stereo ? 2 : 1); ++c)
        std::memcpy (lines[c], history[c] + position + 1, (taps - 1) * sizeof (float));

    const float* const linePointers[2] {lines[0], lines[stereo ? 1 : 0]};
    const float* c = &splats[0][0][0];

#if LECTOMAT_OVERSAMPLER_AVX2
    // The AVX-512 path steps as AVX2 does; its CPU has AVX2.
    return codePath != CodePath::baseline ? chunkAvx2 (c, linePointers, zeros, stereo)
                                          : chunkBaseline (c, linePointers, zeros, stereo);
#else
    return chunkBaseline (c, linePointers, zeros, stereo);
#endif
}

float TruePeakOversampler::getFinalMaximum (int channels) const noexcept
{
    // Every output still owed is made of the 47 newest samples and zeros; the one after j
    // zeros meets them only from tap j on.
    float loudest = 0.0f;

    for (int c = 0; c < (channels > 1 ? 2 : 1); ++c)
        for (int k = 1; k < taps; ++k)
            loudest = larger (loudest, std::abs (history[c][position + k]));

    for (int zeros = 0; zeros < taps; zeros += chunkAlignment)
        if ((double) loudest * trailingGains[zeros + 1] <= (double) maximum)
            return zeros == 0 ? maximum : larger (maximum, trailingPeak (channels, zeros));

    return larger (maximum, trailingPeak (channels, taps));
}

namespace
{
struct GainBounds
{
    double trailing[TruePeakOversampler::taps + 1]; // [j]: from tap j on; [0] is the whole filter's
};

GainBounds makeGainBounds (const float (&coefficients)[TruePeakOversampler::taps][TruePeakOversampler::phases]) noexcept
{
    // Each product and each of the 47 additions rounds by at most 2^-24 of its size, so
    // the float sum exceeds the exact one by far less than this margin.
    constexpr double margin = 1.0 + 1.0e-5;
    GainBounds bounds;

    for (int j = 0; j <= TruePeakOversampler::taps; ++j)
    {
        double largest = 0.0;

        for (int p = 0; p < TruePeakOversampler::phases; ++p)
        {
            double sum = 0.0;

            for (int k = j; k < TruePeakOversampler::taps; ++k)
                sum += std::abs ((double) coefficients[k][p]);

            largest = std::max (largest, sum);
        }

        bounds.trailing[j] = largest * margin;
    }

    return bounds;
}
} // namespace

void TruePeakOversampler::boundTheGains() noexcept
{
    // Fixed by the design, which is the same for every oversampler: computed once.
    static const GainBounds bounds = makeGainBounds (coefficients);
    std::memcpy (trailingGains, bounds.trailing, sizeof (trailingGains));
    gainBound = trailingGains[0];
}

bool TruePeakOversampler::supports (CodePath path) noexcept
{
    if (path == CodePath::baseline)
        return true;

#if LECTOMAT_OVERSAMPLER_AVX2
    // Also checks that the operating system saves the YMM (and for AVX-512 the ZMM and
    // mask) registers.
    __builtin_cpu_init();

    if (path == CodePath::avx512)
        return __builtin_cpu_supports ("avx512f") != 0 && __builtin_cpu_supports ("avx2") != 0;

    return __builtin_cpu_supports ("avx2") != 0;
#else
    return false;
#endif
}

void TruePeakOversampler::setCodePath (CodePath path) noexcept
{
    codePath = supports (path) ? path : CodePath::baseline;
}

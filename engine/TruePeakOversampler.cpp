#include "engine/TruePeakOversampler.h"

#include <cmath>
#include <cstring>

#if (defined (__x86_64__) || defined (__i386__)) && (defined (__GNUC__) || defined (__clang__))
    #define LECTOMAT_OVERSAMPLER_AVX2 1
#else
    #define LECTOMAT_OVERSAMPLER_AVX2 0
#endif

namespace
{
    // The eight phases of one tap as one vector. On the baseline target the compiler
    // splits it into two SSE registers; under target("avx2") it is one YMM register.
    // Lane-wise IEEE arithmetic gives the same bits either way, and the engine is
    // built with -ffp-contract=off, so no multiply and add are ever fused.
    typedef float Phases __attribute__ ((vector_size (32)));
    static_assert (sizeof (Phases) == TruePeakOversampler::phases * sizeof (float));

    // Keeps the larger magnitude lane by lane; a NaN candidate never wins, so best
    // stays free of NaN.
    __attribute__ ((always_inline)) inline void keepLarger (Phases& best, const Phases& candidate) noexcept
    {
        const Phases magnitude = candidate < 0 ? -candidate : candidate;
        best = magnitude > best ? magnitude : best;
    }

    /*  The largest |y| of all phases of one or two channels, where each phase's
        y = sum over k of c[k][p] x newest[-k], accumulated in k order from tap 0.
        Starting from the tap-0 product instead of from 0 only changes the sign of an
        all-zero sum, which the magnitude removes. The two channels run in one loop so
        that their independent sums overlap.
    */
    template <bool stereo>
    __attribute__ ((always_inline)) inline float filterPeak (const float* coefficients,
                                                             const float* newest0,
                                                             const float* newest1) noexcept
    {
        constexpr int phases = TruePeakOversampler::phases;
        Phases tap;
        std::memcpy (&tap, coefficients, sizeof (tap));

        Phases sum0 = tap * newest0[0];
        Phases sum1 = stereo ? tap * newest1[0] : sum0;

        for (int k = 1; k < TruePeakOversampler::taps; ++k)
        {
            std::memcpy (&tap, coefficients + k * phases, sizeof (tap));
            sum0 = sum0 + tap * newest0[-k];

            if (stereo)
                sum1 = sum1 + tap * newest1[-k];
        }

        Phases best {};
        keepLarger (best, sum0);

        if (stereo)
            keepLarger (best, sum1);

        float result = 0.0f;

        for (int p = 0; p < phases; ++p)
            result = best[p] > result ? best[p] : result;

        return result;
    }

    float peakBaseline (const float* coefficients, const float* newest0, const float* newest1, bool stereo) noexcept
    {
        return stereo ? filterPeak<true> (coefficients, newest0, newest1)
                      : filterPeak<false> (coefficients, newest0, newest1);
    }

#if LECTOMAT_OVERSAMPLER_AVX2
    // AVX2 only: "fma" stays off so that no multiply-add is fused.
    __attribute__ ((target ("avx2"))) float peakAvx2 (const float* coefficients, const float* newest0, const float* newest1, bool stereo) noexcept
    {
        return stereo ? filterPeak<true> (coefficients, newest0, newest1)
                      : filterPeak<false> (coefficients, newest0, newest1);
    }
#endif
}

TruePeakOversampler::TruePeakOversampler() noexcept
{
    designFilter();
    setCodePath (CodePath::avx2);
    reset();
}

void TruePeakOversampler::designFilter() noexcept
{
    constexpr double pi = 3.14159265358979323846;
    constexpr int length = phases * taps;
    constexpr double denominator = length - 1;

    for (int i = 0; i < length; ++i)
    {
        const double x = (i - 191.5) * 0.125;
        const double sinc = std::abs (x) < 1e-9 ? 1.0 : std::sin (pi * x) / (pi * x);
        const double window = 0.35875
                              - 0.48829 * std::cos (2.0 * pi * i / denominator)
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

    const float* newest0 = history[0] + position + taps;
    const float* newest1 = history[1] + position + taps;
    const float* c = &coefficients[0][0];

#if LECTOMAT_OVERSAMPLER_AVX2
    const float result = codePath == CodePath::avx2 ? peakAvx2 (c, newest0, newest1, stereo)
                                                    : peakBaseline (c, newest0, newest1, stereo);
#else
    const float result = peakBaseline (c, newest0, newest1, stereo);
#endif

    if (++position == taps)
        position = 0;

    maximum = result > maximum ? result : maximum;
    return result;
}

bool TruePeakOversampler::supports (CodePath path) noexcept
{
    if (path == CodePath::baseline)
        return true;

#if LECTOMAT_OVERSAMPLER_AVX2
    // Also checks that the operating system saves the YMM registers.
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0;
#else
    return false;
#endif
}

void TruePeakOversampler::setCodePath (CodePath path) noexcept
{
    codePath = supports (path) ? path : CodePath::baseline;
}

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <vector>

#include "engine/TruePeakOversampler.h"

namespace
{
using Path = TruePeakOversampler::CodePath;

// A plain, scalar reading of the interpolator: phase-major coefficients, one phase and
// one product at a time. Built without fused multiply-adds (ISO C++ mode on the
// baseline target), so it gives the exact bits the engine must give.
struct ReferenceOversampler
{
    float coefficients[8][48];
    float history[2][96] {};
    int position = 0;
    float maximum = 0.0f;

    ReferenceOversampler()
    {
        const double pi = std::acos (-1.0);

        for (int i = 0; i < 384; ++i)
        {
            const double x = (i - 191.5) * 0.125;
            const double s = std::fabs (x) < 1e-9 ? 1.0 : std::sin (pi * x) / (pi * x);
            const double w = 0.35875 - 0.48829 * std::cos (2 * pi * i / 383) + 0.14128 * std::cos (4 * pi * i / 383)
                             - 0.01168 * std::cos (6 * pi * i / 383);
            coefficients[i % 8][i / 8] = (float) (w * s);
        }

        for (auto& phase : coefficients)
        {
            float sum = 0.0f;

            for (float c : phase)
                sum += c;

            for (float& c : phase)
                c /= sum;
        }
    }

    float step (float left, float right, int channels)
    {
        float result = 0.0f;

        for (int c = 0; c < channels; ++c)
        {
            const float sample = c == 0 ? left : right;
            history[c][position] = sample;
            history[c][position + 48] = sample;

            for (int p = 0; p < 8; ++p)
            {
                float y = 0.0f;

                for (int k = 0; k < 48; ++k)
                    y += coefficients[p][k] * history[c][position + 48 - k];

                result = std::max (result, std::fabs (y));
            }
        }

        position = (position + 1) % 48;
        maximum = std::max (maximum, result);
        return result;
    }
};

uint32_t bitsOf (float value)
{
    uint32_t bits;
    std::memcpy (&bits, &value, sizeof bits);
    return bits;
}

std::vector<Path> availablePaths()
{
    std::vector<Path> paths {Path::baseline};

    for (const auto path : {Path::avx2, Path::avx512})
        if (TruePeakOversampler::supports (path))
            paths.push_back (path);

    return paths;
}

const char* nameOf (Path path)
{
    switch (path)
    {
        case Path::baseline:
            return "baseline";
        case Path::avx2:
            return "avx2";
        case Path::avx512:
            return "avx512";
    }

    return "unknown";
}
/** Single steps of random frames agree with the reference bit for bit: whatever came before
    left the same history in both. */
void expectSameHistory (TruePeakOversampler& oversampler, ReferenceOversampler& reference, std::mt19937& random,
                        std::uniform_real_distribution<float>& sample, int channels)
{
    for (int i = 0; i < 200; ++i)
    {
        const float l = sample (random), r = sample (random);
        const auto actual = oversampler.step (l, r, channels), expected = reference.step (l, r, channels);

        if (bitsOf (actual) != bitsOf (expected))
        {
            ADD_FAILURE() << "step " << i << ": " << actual << " against " << expected;
            return;
        }
    }
}
} // namespace

TEST (TruePeakOversampler, CoefficientsAreTheWindowedSincPerPhaseNormalised)
{
    const ReferenceOversampler reference;
    const TruePeakOversampler oversampler;

    for (int p = 0; p < 8; ++p)
        for (int k = 0; k < 48; ++k)
            ASSERT_EQ (bitsOf (oversampler.getCoefficient (p, k)), bitsOf (reference.coefficients[p][k]))
                << "phase " << p << " tap " << k;
}

TEST (TruePeakOversampler, PicksTheWidestPathTheCpuHas)
{
    const TruePeakOversampler oversampler;
    const auto expected = TruePeakOversampler::supports (Path::avx512) ? Path::avx512
                          : TruePeakOversampler::supports (Path::avx2) ? Path::avx2
                                                                       : Path::baseline;
    EXPECT_EQ (oversampler.getCodePath(), expected);

    // AVX-512 steps frame by frame as AVX2 does, so it needs both.
    if (TruePeakOversampler::supports (Path::avx512))
    {
        EXPECT_TRUE (TruePeakOversampler::supports (Path::avx2));
    }
}

TEST (TruePeakOversampler, AnUnsupportedPathFallsBackToTheBaseline)
{
    for (const auto path : {Path::baseline, Path::avx2, Path::avx512})
    {
        SCOPED_TRACE (nameOf (path));
        TruePeakOversampler oversampler;
        oversampler.setCodePath (path);
        EXPECT_EQ (oversampler.getCodePath(), TruePeakOversampler::supports (path) ? path : Path::baseline);
    }
}

TEST (TruePeakOversampler, EveryPathMatchesThePlainReadingBitForBit)
{
    struct Case
    {
        int channels;
        int frames;
        float scale;
    };

    // Full-scale noise, quiet noise (small products, many rounding cases) and loud
    // over-full-scale noise; mono and stereo.
    const Case cases[] {
        {1, 1 << 20, 1.0f}, {2, 1 << 20, 1.0f}, {2, 1 << 18, 1e-4f}, {1, 1 << 18, 4.0f}, {2, 1 << 18, 4.0f}};

    for (const auto path : availablePaths())
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << nameOf (path) << ", " << c.channels << " channels, scale " << c.scale);

            std::mt19937 random (1234u + (unsigned) c.channels);
            std::uniform_real_distribution<float> sample (-c.scale, c.scale);

            TruePeakOversampler oversampler, blocks;
            oversampler.setCodePath (path);
            blocks.setCodePath (path);
            ASSERT_EQ (oversampler.getCodePath(), path);
            ReferenceOversampler reference;

            std::vector<float> left ((size_t) c.frames), right ((size_t) c.frames), expected ((size_t) c.frames);

            for (int i = 0; i < c.frames; ++i)
            {
                left[(size_t) i] = sample (random);
                right[(size_t) i] = sample (random);
                expected[(size_t) i] = reference.step (left[(size_t) i], right[(size_t) i], c.channels);
                const float actual = oversampler.step (left[(size_t) i], right[(size_t) i], c.channels);

                ASSERT_EQ (bitsOf (actual), bitsOf (expected[(size_t) i])) << "frame " << i;
            }

            EXPECT_EQ (bitsOf (oversampler.getMaximum()), bitsOf (reference.maximum));

            // The same frames through stepBlock, in blocks of random length (mostly long,
            // as files are measured, some short), each compared with the plain reading's
            // largest output over its frames.
            std::uniform_int_distribution<int> length (0, 700);
            float expectedMaximum = 0.0f;

            for (int done = 0; done < c.frames;)
            {
                const int n = std::min (c.frames - done,
                                        length (random) < 100 ? length (random) % 40 : length (random));
                float largest = 0.0f;

                for (int i = done; i < done + n; ++i)
                    largest = std::max (largest, expected[(size_t) i]);

                const float actual = blocks.stepBlock (left.data() + done, right.data() + done, n, c.channels);
                ASSERT_EQ (bitsOf (actual), bitsOf (largest)) << "block of " << n << " at frame " << done;

                expectedMaximum = std::max (expectedMaximum, largest);
                ASSERT_EQ (bitsOf (blocks.getMaximum()), bitsOf (expectedMaximum)) << "frame " << done;
                done += n;
            }
        }
    }
}

TEST (TruePeakOversampler, ImpulseReturnsTheLargestCoefficientOfEachTap)
{
    for (const auto path : availablePaths())
    {
        SCOPED_TRACE (nameOf (path));
        TruePeakOversampler oversampler;
        oversampler.setCodePath (path);

        for (int k = 0; k < 60; ++k)
        {
            float expected = 0.0f;

            for (int p = 0; k < 48 && p < 8; ++p)
                expected = std::max (expected, std::fabs (oversampler.getCoefficient (p, k)));

            EXPECT_EQ (oversampler.step (k == 0 ? 1.0f : 0.0f, 0.0f, 1), expected) << "step " << k;
        }
    }
}

TEST (TruePeakOversampler, ConstantSettlesAtItsOwnLevelInEveryPhase)
{
    // The largest phase output is 0.5 within rounding once the history is full; so is the
    // smallest, because each phase on its own has gain 1.
    const ReferenceOversampler reference;

    for (int p = 0; p < 8; ++p)
    {
        float y = 0.0f;

        for (int k = 0; k < 48; ++k)
            y += reference.coefficients[p][k] * 0.5f;

        EXPECT_NEAR (y, 0.5f, 4e-7f) << "phase " << p;
    }

    TruePeakOversampler oversampler;
    float last = 0.0f;

    for (int i = 0; i < 100; ++i)
        last = oversampler.step (0.5f, 0.0f, 1);

    EXPECT_NEAR (last, 0.5f, 4e-7f);
}

TEST (TruePeakOversampler, MonoIgnoresRightAndIdenticalStereoEqualsMono)
{
    std::mt19937 random (7);
    std::uniform_real_distribution<float> sample (-1.0f, 1.0f);

    TruePeakOversampler mono, monoWithNoise, stereo;

    for (int i = 0; i < 20000; ++i)
    {
        const float value = sample (random);
        const float a = mono.step (value, 0.0f, 1);
        const float b = monoWithNoise.step (value, sample (random), 1);
        const float c = stereo.step (value, value, 2);
        ASSERT_EQ (bitsOf (a), bitsOf (b)) << i;
        ASSERT_EQ (bitsOf (a), bitsOf (c)) << i;
    }
}

TEST (TruePeakOversampler, MaximumNeverFallsAndResetClearsEverything)
{
    std::mt19937 random (99);
    std::uniform_real_distribution<float> sample (-1.0f, 1.0f);
    TruePeakOversampler oversampler;
    float previous = 0.0f;
    float largest = 0.0f;

    for (int i = 0; i < 5000; ++i)
    {
        const float scale = i < 2500 ? 1.0f : 0.01f; // quieter second half
        largest = std::max (largest, oversampler.step (sample (random) * scale, sample (random) * scale, 2));
        ASSERT_GE (oversampler.getMaximum(), previous);
        previous = oversampler.getMaximum();
    }

    EXPECT_EQ (oversampler.getMaximum(), largest);

    oversampler.reset();
    EXPECT_EQ (oversampler.getMaximum(), 0.0f);

    // The history is cleared too: the output matches a fresh object's.
    ReferenceOversampler fresh;

    for (int i = 0; i < 100; ++i)
    {
        const float value = sample (random);
        ASSERT_EQ (bitsOf (oversampler.step (value, value, 2)), bitsOf (fresh.step (value, value, 2))) << i;
    }
}

TEST (TruePeakOversampler, BlocksMatchStepByStepOnEveryPath)
{
    // Block lengths around the groups of eight and the chunks of 256, and long ones; each block continues
    // where the one before ended, so groups start at every position of the history.
    const int lengths[] {0, 1, 7, 8, 9, 16, 23, 47, 48, 49, 100, 255, 256, 257, 263, 4096};
    std::mt19937 random (77);
    std::uniform_real_distribution<float> sample (-1.5f, 1.5f);
    std::vector<float> left (4096), right (4096);

    for (const auto path : availablePaths())
    {
        for (const int channels : {1, 2})
        {
            SCOPED_TRACE (testing::Message() << nameOf (path) << ", " << channels << " channels");
            TruePeakOversampler oversampler;
            oversampler.setCodePath (path);
            ReferenceOversampler reference;

            for (int round = 0; round < 40; ++round)
            {
                for (const int length : lengths)
                {
                    float expected = 0.0f;

                    for (int i = 0; i < length; ++i)
                    {
                        left[(size_t) i] = sample (random);
                        right[(size_t) i] = sample (random);
                        expected = std::max (expected, reference.step (left[(size_t) i], right[(size_t) i], channels));
                    }

                    const float actual = oversampler.stepBlock (left.data(), channels > 1 ? right.data() : nullptr,
                                                                length, channels);
                    ASSERT_EQ (bitsOf (actual), bitsOf (expected)) << "round " << round << ", length " << length;
                    ASSERT_EQ (bitsOf (oversampler.getMaximum()), bitsOf (reference.maximum));
                }
            }

            // The history after the blocks is the reference's: single steps still agree.
            expectSameHistory (oversampler, reference, random, sample, channels);
        }
    }
}

TEST (TruePeakOversampler, BlocksAboveAFloorGiveTheBlockResultWheneverItExceedsTheFloor)
{
    // Noise whose level swings by 40 dB, so that some runs of frames stay far below the
    // floor, some come near it and some exceed it; floors from none at all to above
    // everything, and the previous block's result, as a file's measurement uses it.
    std::mt19937 random (2024);
    std::uniform_real_distribution<float> sample (-1.0f, 1.0f);
    std::uniform_int_distribution<int> length (1, 1200);
    const float infinity = std::numeric_limits<float>::infinity();

    for (const auto path : availablePaths())
    {
        for (const int channels : {1, 2})
        {
            SCOPED_TRACE (testing::Message() << nameOf (path) << ", " << channels << " channels");
            TruePeakOversampler oversampler;
            oversampler.setCodePath (path);
            ReferenceOversampler reference;
            std::vector<float> left (1200), right (1200);
            float previous = 0.0f;
            int frame = 0, exceeded = 0, below = 0;

            for (int round = 0; round < 3000; ++round)
            {
                const int n = length (random);
                float expected = 0.0f;

                for (int i = 0; i < n; ++i, ++frame)
                {
                    const float level = std::pow (10.0f, -2.0f * (0.5f + 0.5f * std::sin ((float) frame * 1.0e-3f)));
                    left[(size_t) i] = sample (random) * level;
                    right[(size_t) i] = sample (random) * level;
                    expected = std::max (expected, reference.step (left[(size_t) i], right[(size_t) i], channels));
                }

                const float floors[] {
                    -1.0f,   0.0f, 0.01f, previous, expected, std::nextafter (expected, 0.0f), expected * 1.001f,
                    infinity};
                const float floor = floors[(size_t) round % std::size (floors)];
                const float actual = oversampler.stepBlockAbove (left.data(), channels > 1 ? right.data() : nullptr, n,
                                                                 channels, floor);

                if (expected > floor)
                {
                    ASSERT_EQ (bitsOf (actual), bitsOf (expected)) << "round " << round << ", floor " << floor;
                    ++exceeded;
                }
                else
                {
                    ASSERT_LE (actual, expected) << "round " << round;
                    ++below;
                }

                previous = expected;
            }

            EXPECT_GT (exceeded, 1000);
            EXPECT_GT (below, 1000);

            // The history is the reference's whatever was skipped: single steps agree.
            expectSameHistory (oversampler, reference, random, sample, channels);
        }
    }
}

TEST (TruePeakOversampler, TrailingPeakIsWhat47ZerosWouldGiveAndChangesNothing)
{
    // After every count of samples (so at every history position), the trailing peak is the
    // largest result of 47 zero steps on a copy; the oversampler itself runs on unchanged.
    std::mt19937 random (5);
    std::uniform_real_distribution<float> sample (-1.5f, 1.5f);

    for (const auto path : availablePaths())
    {
        for (const int channels : {1, 2})
        {
            SCOPED_TRACE (testing::Message() << nameOf (path) << ", " << channels << " channels");
            TruePeakOversampler oversampler;
            oversampler.setCodePath (path);
            ReferenceOversampler reference;
            EXPECT_EQ (oversampler.getTrailingPeak (channels), 0.0f);

            for (int i = 0; i < 150; ++i)
            {
                const float l = sample (random), r = sample (random);
                ASSERT_EQ (bitsOf (oversampler.step (l, r, channels)), bitsOf (reference.step (l, r, channels)));

                auto flushed = reference;
                float expected = 0.0f;

                for (int k = 0; k < 47; ++k)
                    expected = std::max (expected, flushed.step (0.0f, 0.0f, channels));

                ASSERT_EQ (bitsOf (oversampler.getTrailingPeak (channels)), bitsOf (expected)) << i;
                ASSERT_EQ (flushed.step (0.0f, 0.0f, channels), 0.0f); // all samples have passed
                ASSERT_EQ (bitsOf (oversampler.getMaximum()), bitsOf (reference.maximum));
                ASSERT_EQ (bitsOf (oversampler.getFinalMaximum (channels)),
                           bitsOf (std::max (reference.maximum, expected)));
            }

            // Quiet samples after loud ones: the bound leaves the maximum as it is.
            for (int i = 0; i < 100; ++i)
            {
                oversampler.step (0.001f * sample (random), 0.001f * sample (random), channels);
                ASSERT_EQ (bitsOf (oversampler.getFinalMaximum (channels)),
                           bitsOf (std::max (oversampler.getMaximum(), oversampler.getTrailingPeak (channels))));
            }
        }
    }

    // A spike in the last sample: the filter's later phases meet it only in the outputs
    // still owed, which bring the true peak up to the spike's level.
    TruePeakOversampler oversampler;

    for (int i = 0; i < 1000; ++i)
        oversampler.step (0.01f * (float) std::sin (i * 0.05), 0.0f, 1);

    oversampler.step (0.9f, 0.0f, 1);
    EXPECT_LT (oversampler.getMaximum(), 0.1f);
    EXPECT_GT (oversampler.getTrailingPeak (1), 0.85f);
    EXPECT_EQ (oversampler.getFinalMaximum (1), oversampler.getTrailingPeak (1));
}

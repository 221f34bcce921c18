#include <gtest/gtest.h>

#include <cmath>

#include "engine/LevelAnalyzer.h"

TEST (LevelAnalyzer, DigitalZerosMeasureNothing)
{
    LevelAnalyzer analyzer;
    analyzer.prepare (48000.0);

    for (int i = 0; i < 48000 * 3; ++i)
        analyzer.process (0.0f, 0.0f, 2);

    const auto r = analyzer.finish();
    EXPECT_FLOAT_EQ (r.seconds, 3.0f);
    EXPECT_EQ (r.rms, -100.0f);
    EXPECT_EQ (r.peak, -100.0f);
    EXPECT_EQ (r.truePeak, -100.0f);
    EXPECT_EQ (r.noise, -100.0f);
    EXPECT_EQ (r.head, -1.0f);
    EXPECT_EQ (r.tail, -1.0f);
    EXPECT_EQ (r.gapSilence, 0.0f);
    EXPECT_EQ (r.channels, 2);
    EXPECT_TRUE (r.sameChannels);
    EXPECT_EQ (r.sampleRate, 48000.0f);
}

TEST (LevelAnalyzer, FullScaleSine)
{
    LevelAnalyzer analyzer;
    analyzer.prepare (44100.0);
    const double pi = std::acos (-1.0);

    for (int i = 0; i < 44100 * 2; ++i)
    {
        const auto value = (float) std::sin (2.0 * pi * 997.0 * i / 44100.0);
        analyzer.process (value, value, 2);
    }

    const auto r = analyzer.finish();
    EXPECT_NEAR (r.rms, -3.01f, 0.01f);
    EXPECT_NEAR (r.peak, 0.0f, 0.01f);
    EXPECT_GE (r.truePeak, r.peak);
    EXPECT_LT (r.truePeak, r.peak + 0.1f);
}

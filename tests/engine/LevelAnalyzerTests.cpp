#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "engine/LevelAnalyzer.h"

namespace
{
constexpr int rate = 48000;
constexpr int block = 960;     // 20 ms
constexpr int subBlock = 4800; // 100 ms
constexpr int column = 4800;   // 0.1 s

// A stream of frames that a test builds piece by piece.
struct Signal
{
    int channels = 2;
    std::vector<float> left, right;

    size_t size() const { return left.size(); }

    void append (float l, float r)
    {
        left.push_back (l);
        right.push_back (channels > 1 ? r : 0.0f);
    }

    void silence (int frames)
    {
        for (int i = 0; i < frames; ++i)
            append (0.0f, 0.0f);
    }

    // Gaussian room tone with the given RMS level, independent per channel.
    void roomTone (int frames, double decibels, std::mt19937& random)
    {
        std::normal_distribution<double> noise (0.0, std::pow (10.0, decibels / 20.0));

        for (int i = 0; i < frames; ++i)
            append ((float) noise (random), (float) noise (random));
    }

    // Voiced sound: a few harmonics of 140 Hz, slowly modulated, with 5 ms ramps and
    // room tone underneath. Its peaks stay well below -3 dBFS.
    void speech (int frames, std::mt19937& random)
    {
        const double pi = std::acos (-1.0);
        std::normal_distribution<double> noise (0.0, std::pow (10.0, -65.0 / 20.0));
        const int ramp = rate / 200;

        for (int i = 0; i < frames; ++i)
        {
            const double t = (double) i / rate;
            const double edge = std::min (1.0, (double) std::min (i + 1, frames - i) / ramp);
            const double envelope = edge * (0.65 + 0.35 * std::sin (2.0 * pi * 4.5 * t));
            double voice = 0.0;

            for (int h = 1; h <= 4; ++h)
                voice += std::sin (2.0 * pi * 140.0 * h * t + h) / h;

            const double value = 0.12 * envelope * voice;
            append ((float) (value + noise (random)), (float) (0.9 * value + noise (random)));
        }
    }

    double power (size_t i) const
    {
        const double l = left[i], r = right[i];
        return channels > 1 ? (l * l + r * r) * 0.5 : l * l;
    }

    float magnitude (size_t i) const
    {
        return channels > 1 ? std::max (std::abs (left[i]), std::abs (right[i])) : std::abs (left[i]);
    }
};

void feed (LevelAnalyzer& analyzer, const Signal& signal)
{
    for (size_t i = 0; i < signal.size(); ++i)
        analyzer.process (signal.left[i], signal.right[i], signal.channels);
}

MeasurementRecord measure (const Signal& signal, LevelAnalyzer& analyzer)
{
    analyzer.prepare (rate);
    feed (analyzer, signal);
    return analyzer.finish();
}

double expectedRms (const Signal& s)
{
    double sum = 0.0;

    for (size_t i = 0; i < s.size(); ++i)
        sum += s.power (i);

    return 10.0 * std::log10 (sum / (double) s.size());
}

float expectedPeak (const Signal& s)
{
    float peak = 0.0f;

    for (size_t i = 0; i < s.size(); ++i)
        peak = std::max (peak, s.magnitude (i));

    return 20.0f * std::log10 (peak);
}

// The quietest half second, worked out over the whole signal at once: every run of
// five 100 ms sub-blocks that ends on a whole millisecond, as loud as its loudest
// sub-block that is not marked digital silence (one holding a frame that ends a run of at
// least 2 ms of zeros, or the millisecond after such a run); windows without such a
// sub-block preferred. -100 when there is none.
double expectedNoise (const Signal& s)
{
    constexpr size_t slot = subBlock / 100; // 1 ms
    const size_t slots = s.size() / slot;
    std::vector<double> sums (s.size() + 1, 0.0);
    std::vector<bool> silent (slots, false);
    int run = 0;

    for (size_t i = 0; i < slots * slot; ++i)
    {
        sums[i + 1] = sums[i] + s.power (i);
        const bool longRun = run >= subBlock / 50; // the run up to the frame before

        if (i % slot == 0 && longRun)
            silent[i / slot] = true;

        run = s.power (i) < 1e-9 ? run + 1 : 0;

        if (run >= subBlock / 50)
            silent[i / slot] = true;
    }

    double full = -1.0, partial = -1.0;

    for (size_t end = 500; end <= slots; ++end)
    {
        int sounding = 0;
        double loudest = 0.0;

        for (size_t k = 0; k < 5; ++k)
        {
            const size_t last = end - k * 100, first = last - 100;
            bool marked = false;

            for (size_t j = first; j < last; ++j)
                marked = marked || silent[j];

            if (! marked)
            {
                ++sounding;
                loudest = std::max (loudest, (sums[last * slot] - sums[first * slot]) / subBlock);
            }
        }

        if (loudest <= 1e-9 || sounding < 2)
            continue;

        double& quietest = sounding == 5 ? full : partial;

        if (quietest < 0.0 || loudest < quietest)
            quietest = loudest;
    }

    const double source = full > 0.0 ? full : partial;
    return source > 0.0 ? 10.0 * std::log10 (source) : -100.0;
}

// One oversampler over the signal, then over 47 zeros, so every sample meets every tap.
float expectedTruePeak (const Signal& s)
{
    TruePeakOversampler oversampler;

    for (size_t i = 0; i < s.size(); ++i)
        oversampler.step (s.left[i], s.right[i], s.channels);

    for (int i = 0; i < TruePeakOversampler::taps - 1; ++i)
        oversampler.step (0.0f, 0.0f, s.channels);

    return 20.0f * std::log10 (oversampler.getMaximum());
}

// A chapter as a narrator records it: room tone, words, pauses (some digitally
// silent: one of 12 blocks, one of 13, one of 25), a loud word with peaks over
// -3 dBFS, room tone at the end and an unfinished block. Pauses between words are
// room tone, or digital silence in the gated take.
struct Chapter
{
    Signal signal;
    size_t firstVoice = 0;     // frame where the first word starts
    int tailFrames = 0;        // room tone after the last word
    std::vector<size_t> overs; // frames holding the loud peaks

    Chapter (int channels, bool gated)
    {
        std::mt19937 random (2024u + (unsigned) channels);
        signal.channels = channels;

        const auto pause = [&] (int frames)
        {
            if (gated)
                signal.silence (frames);
            else
                signal.roomTone (frames, -65.0, random);
        };

        pause (100 * block); // 2 s
        firstVoice = signal.size();
        signal.speech (75 * block, random); // 1.5 s
        pause (50 * block);                 // 1 s
        signal.speech (50 * block, random);
        signal.silence (12 * block); // too short to be a gap
        signal.speech (50 * block, random);
        signal.silence (13 * block); // 0.26 s gap
        signal.speech (50 * block, random);
        signal.silence (25 * block); // 0.5 s gap
        signal.speech (100 * block, random);

        // A loud word: 0.9, then 0.85 0.3 s later (one event), then 0.8 1 s later.
        const size_t loud = signal.size() - 90 * block;
        overs = {loud, loud + 14400, loud + 62400};
        signal.left[overs[0]] = 0.9f;
        signal.left[overs[1]] = -0.85f;
        signal.right[overs[2]] = channels > 1 ? 0.8f : 0.0f;

        if (channels == 1)
            signal.left[overs[2]] = 0.8f;

        tailFrames = 150 * block + 500; // 3 s and 500 frames
        pause (tailFrames);
    }
};

void expectChapterMap (const Lectomat::History& map, const Signal& s)
{
    const auto columns = (int) (s.size() / column);
    ASSERT_EQ (map.columns, columns);
    EXPECT_DOUBLE_EQ (map.binSeconds, 0.1);

    for (int c = 0; c < columns; ++c)
    {
        double power = 0.0;
        float peak = 0.0f;

        for (size_t i = (size_t) c * column; i < (size_t) (c + 1) * column; ++i)
        {
            power += s.power (i);
            peak = std::max (peak, s.magnitude (i));
        }

        EXPECT_FLOAT_EQ (map.power[c], (float) (power / column)) << "column " << c;
        EXPECT_EQ (map.peak[c], peak) << "column " << c;
    }
}
} // namespace

TEST (LevelAnalyzer, ChapterWithRoomToneAndPauses)
{
    const Chapter chapter (2, false);
    const auto& s = chapter.signal;
    LevelAnalyzer analyzer;
    const auto r = measure (s, analyzer);

    EXPECT_EQ (r.kind, 0);
    EXPECT_FALSE (r.finished);
    EXPECT_EQ (r.pass, 0);
    EXPECT_FLOAT_EQ (r.seconds, (float) s.size() / rate);
    EXPECT_NEAR (r.rms, expectedRms (s), 1e-4);
    EXPECT_NEAR (r.rms, -25.0f, 3.0f); // the words are about -21 dB, the pauses -65 dB
    EXPECT_FLOAT_EQ (r.peak, expectedPeak (s));
    EXPECT_NEAR (r.peak, 20.0f * std::log10 (0.9f), 1e-5f);
    EXPECT_FLOAT_EQ (r.truePeak, expectedTruePeak (s));
    // Every phase lies between samples, so a lone spike reads a little under its sample.
    EXPECT_NEAR (r.truePeak, r.peak, 1.0f);
    EXPECT_NEAR (r.noise, expectedNoise (s), 1e-4);
    EXPECT_NEAR (r.noise, -65.0f, 1.0f); // the room tone
    EXPECT_FALSE (r.noiseGated);
    EXPECT_FLOAT_EQ (r.head, (float) chapter.firstVoice / rate);
    EXPECT_FALSE (r.headSilent);
    EXPECT_FLOAT_EQ (r.tail, (float) (500.0 / rate + 150 * 0.02));
    EXPECT_FALSE (r.tailSilent);
    EXPECT_FLOAT_EQ (r.gapSilence, (13 + 25) * 0.02f);
    EXPECT_FALSE (r.audioSuite);
    EXPECT_EQ (r.channels, 2);
    EXPECT_FALSE (r.sameChannels);
    EXPECT_EQ (r.sampleRate, 48000.0f);
    EXPECT_EQ (r.startSeconds, -1.0f);

    expectChapterMap (analyzer.getMap(), s);

    const auto& map = analyzer.getMap();
    ASSERT_EQ (map.eventsTotal, 2);
    ASSERT_EQ (map.eventsKept, 2);
    EXPECT_EQ (map.eventSeconds[0], (float) ((double) chapter.overs[0] / rate));
    EXPECT_EQ (map.eventPeak[0], 0.9f);
    EXPECT_EQ (map.eventSeconds[1], (float) ((double) chapter.overs[2] / rate));
    EXPECT_EQ (map.eventPeak[1], 0.8f);

    // finish changes nothing: asking again gives the same record.
    EXPECT_EQ (toValues (analyzer.finish()), toValues (r));
}

TEST (LevelAnalyzer, GatedChapterHidesTheNoise)
{
    const Chapter chapter (1, true);
    const auto& s = chapter.signal;
    LevelAnalyzer analyzer;
    const auto r = measure (s, analyzer);

    // The quietest half second lies inside the words, within 15 dB of the average.
    ASSERT_GT (expectedNoise (s), expectedRms (s) - 15.0);
    EXPECT_EQ (r.noise, -100.0f);
    EXPECT_TRUE (r.noiseGated);
    EXPECT_NEAR (r.rms, expectedRms (s), 1e-4);
    EXPECT_FLOAT_EQ (r.peak, expectedPeak (s));
    EXPECT_FLOAT_EQ (r.truePeak, expectedTruePeak (s));
    EXPECT_FLOAT_EQ (r.head, 2.0f);
    EXPECT_TRUE (r.headSilent);
    EXPECT_FLOAT_EQ (r.tail, (float) (500.0 / rate + 150 * 0.02));
    EXPECT_TRUE (r.tailSilent);
    // Every pause is digital silence now; the 12-block one still does not count.
    EXPECT_FLOAT_EQ (r.gapSilence, (50 + 13 + 25) * 0.02f);
    EXPECT_EQ (r.channels, 1);
    EXPECT_FALSE (r.sameChannels);

    expectChapterMap (analyzer.getMap(), s);
    EXPECT_EQ (analyzer.getMap().eventsTotal, 2);
}

TEST (LevelAnalyzer, DigitalZerosMeasureNothing)
{
    for (const int channels : {1, 2})
    {
        SCOPED_TRACE (channels);
        Signal s;
        s.channels = channels;
        s.silence (3 * rate);
        LevelAnalyzer analyzer;
        const auto r = measure (s, analyzer);

        MeasurementRecord expected;
        expected.seconds = 3.0f;
        expected.channels = channels;
        expected.sameChannels = channels == 2;
        expected.sampleRate = 48000.0f;
        EXPECT_EQ (toValues (r), toValues (expected));
        EXPECT_FALSE (r.noiseGated);
        EXPECT_EQ (analyzer.getMap().columns, 30);
        EXPECT_EQ (analyzer.getMap().power[0], 0.0f);
    }
}

TEST (LevelAnalyzer, FullScaleSine)
{
    const double pi = std::acos (-1.0);
    Signal s;

    for (int i = 0; i < 2 * 44100; ++i)
    {
        const auto value = (float) std::sin (2.0 * pi * 997.0 * i / 44100.0);
        s.append (value, value);
    }

    LevelAnalyzer analyzer;
    analyzer.prepare (44100.0);
    feed (analyzer, s);
    const auto r = analyzer.finish();

    EXPECT_NEAR (r.rms, -3.01f, 0.01f);
    EXPECT_NEAR (r.peak, 0.0f, 0.001f);
    EXPECT_GE (r.truePeak, r.peak);
    EXPECT_LT (r.truePeak, r.peak + 0.1f);
    EXPECT_TRUE (r.sameChannels);
    EXPECT_EQ (r.sampleRate, 44100.0f);
    EXPECT_FLOAT_EQ (r.seconds, 2.0f);
}

TEST (LevelAnalyzer, DigitalSilenceBetweenWordsCountsFromThirteenBlocks)
{
    struct Case
    {
        int before, gap, after; // blocks of digital silence
        float expected;
    };

    const Case cases[] {{0, 12, 0, 0.0f}, {0, 13, 0, 0.26f}, {0, 40, 0, 0.8f}, {30, 0, 30, 0.0f}, {30, 13, 40, 0.26f}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.before << "/" << c.gap << "/" << c.after);
        std::mt19937 random (5);
        Signal s;
        s.silence (c.before * block);
        s.speech (50 * block, random);
        s.silence (c.gap * block);
        s.speech (50 * block, random);
        s.silence (c.after * block);

        LevelAnalyzer analyzer;
        EXPECT_FLOAT_EQ (measure (s, analyzer).gapSilence, c.expected);
    }
}

TEST (LevelAnalyzer, RoomToneAtTheEnds)
{
    struct Case
    {
        const char* name;
        int toneSeconds; // room tone only, when > 0
        float head, tail;
    };

    // Room tone alone: level above -99 dB, yet no block above the threshold.
    const Case cases[] {{"40 s of room tone", 40, 30.0f, 30.0f},
                        {"10 s of room tone", 10, -1.0f, -1.0f},
                        {"voice from the first block", 0, 0.0f, 0.0f}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::mt19937 random (11);
        Signal s;

        if (c.toneSeconds > 0)
        {
            s.roomTone (c.toneSeconds * rate, -60.0, random);
        }
        else
        {
            // Words at both ends and a pause of room tone that sets the noise floor.
            s.speech (100 * block, random);
            s.roomTone (2 * rate, -65.0, random);
            s.speech (100 * block, random);
        }

        LevelAnalyzer analyzer;
        analyzer.useGivenTruePeak = true; // faster; not under test here
        const auto r = measure (s, analyzer);

        EXPECT_GT (r.rms, -99.0f);
        EXPECT_EQ (r.head, c.head);
        EXPECT_EQ (r.tail, c.tail);
        EXPECT_FALSE (r.headSilent);
        EXPECT_FALSE (r.tailSilent);
    }
}

TEST (LevelAnalyzer, ChannelsThatDifferInOneSample)
{
    std::mt19937 random (3);
    Signal s;
    s.roomTone (rate, -40.0, random);
    s.right = s.left;
    LevelAnalyzer analyzer;
    EXPECT_TRUE (measure (s, analyzer).sameChannels);

    s.right[rate / 2] += 1e-6f;
    EXPECT_FALSE (measure (s, analyzer).sameChannels);
}

TEST (LevelAnalyzer, LevelMapMergesInPairsAtFullWidth)
{
    // Column i is a constant of its own, so every column's mean square is known.
    const auto level = [] (int i) { return 0.001f * (float) (1 + (i * 37) % 500); };
    LevelAnalyzer analyzer;
    analyzer.useGivenTruePeak = true;
    analyzer.prepare (rate);

    const auto feedColumns = [&] (int first, int count)
    {
        for (int i = first; i < first + count; ++i)
            for (int j = 0; j < column; ++j)
                analyzer.process (level (i), level (i), 2);
    };

    feedColumns (0, 1024); // 102.4 s
    const auto& map = analyzer.getMap();
    ASSERT_EQ (map.columns, 1024);
    EXPECT_DOUBLE_EQ (map.binSeconds, 0.1);
    EXPECT_FLOAT_EQ (map.power[1023], level (1023) * level (1023));

    feedColumns (1024, 1); // the 1025th column completes: merge, then keep filling
    ASSERT_EQ (map.columns, 512);
    EXPECT_DOUBLE_EQ (map.binSeconds, 0.2);

    for (int i = 0; i < 512; ++i)
    {
        const auto a = (float) ((double) level (2 * i) * level (2 * i));
        const auto b = (float) ((double) level (2 * i + 1) * level (2 * i + 1));
        ASSERT_FLOAT_EQ (map.power[i], (a + b) * 0.5f) << i;
        ASSERT_EQ (map.peak[i], std::max (level (2 * i), level (2 * i + 1))) << i;
    }

    for (int j = 0; j < column - 1; ++j)
        analyzer.process (level (1025), level (1025), 2);

    EXPECT_EQ (map.columns, 512); // one frame short of 0.2 s
    analyzer.process (level (1025), level (1025), 2);
    ASSERT_EQ (map.columns, 513);

    // Column 512 holds 0.1 s of each of the two levels.
    double sum = 0.0;

    for (int i = 1024; i <= 1025; ++i)
        for (int j = 0; j < column; ++j)
            sum += (double) level (i) * level (i);

    EXPECT_EQ (map.power[512], (float) (sum / (2 * column)));
    EXPECT_EQ (map.peak[512], std::max (level (1024), level (1025)));
    EXPECT_EQ (analyzer.finish().seconds, 102.6f);

    // A reset starts a fresh map at 0.1 s a column.
    analyzer.reset();
    EXPECT_EQ (map.columns, 0);
    EXPECT_DOUBLE_EQ (map.binSeconds, 0.1);
    feedColumns (0, 2);
    EXPECT_EQ (map.columns, 2);
}

TEST (LevelAnalyzer, PeakEvents)
{
    struct Over
    {
        int frame;
        float value;
    };

    struct Case
    {
        const char* name;
        std::vector<Over> overs;
        int kept, total;
        std::vector<float> peaks;
    };

    const int half = rate / 2;
    const Case cases[] {
        {"0.4 s apart: one event with the larger value", {{1000, 0.8f}, {1000 + 19200, 0.95f}}, 1, 1, {0.95f}},
        {"0.6 s apart: two events", {{1000, 0.8f}, {1000 + 28800, 0.75f}}, 2, 2, {0.8f, 0.75f}},
        {"exactly 0.5 s apart still continues", {{1000, 0.8f}, {1000 + half, 0.9f}}, 1, 1, {0.9f}},
        {"one frame more begins anew", {{1000, 0.8f}, {1001 + half, 0.9f}}, 2, 2, {0.8f, 0.9f}},
        {"a chain of close overs is one event",
         {{1000, 0.8f}, {1000 + 19200, 0.8f}, {1000 + 38400, 0.99f}},
         1,
         1,
         {0.99f}},
        {"-3 dBFS itself is not over", {{1000, 0.70794576f}, {40000, -0.70794576f}}, 0, 0, {}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Signal s;
        s.channels = 1;
        s.silence (2 * rate);

        for (const auto& over : c.overs)
            s.left[(size_t) over.frame] = over.value;

        LevelAnalyzer analyzer;
        analyzer.useGivenTruePeak = true;
        measure (s, analyzer);
        const auto& map = analyzer.getMap();

        ASSERT_EQ (map.eventsKept, c.kept);
        EXPECT_EQ (map.eventsTotal, c.total);

        for (int i = 0; i < c.kept; ++i)
        {
            EXPECT_EQ (map.eventSeconds[i], (float) (c.overs[i == 0 ? 0 : c.overs.size() - 1].frame / (double) rate));
            EXPECT_EQ (map.eventPeak[i], c.peaks[(size_t) i]);
        }
    }
}

TEST (LevelAnalyzer, The65thEventIsCountedNotStored)
{
    const int apart = 28800; // 0.6 s
    Signal s;
    s.channels = 1;
    s.silence (66 * apart + rate);

    for (int i = 0; i < 65; ++i)
        s.left[(size_t) (i * apart)] = 0.75f + 0.001f * (float) i;

    // Close to the 65th and louder: it would raise the last stored event if any were raised.
    s.left[(size_t) (64 * apart + 100)] = 1.0f;

    LevelAnalyzer analyzer;
    analyzer.useGivenTruePeak = true;
    measure (s, analyzer);
    const auto& map = analyzer.getMap();

    EXPECT_EQ (map.eventsKept, 64);
    EXPECT_EQ (map.eventsTotal, 65);
    EXPECT_EQ (map.eventPeak[63], 0.75f + 0.001f * 63.0f);
    EXPECT_EQ (map.eventSeconds[63], (float) (63.0 * apart / rate));
}

TEST (LevelAnalyzer, GivenTruePeakReplacesTheOversampler)
{
    std::mt19937 random (8);
    Signal s;
    s.speech (rate, random);

    LevelAnalyzer analyzer;
    analyzer.useGivenTruePeak = true;
    analyzer.givenTruePeak = 0.5f;
    EXPECT_FLOAT_EQ (measure (s, analyzer).truePeak, 20.0f * std::log10 (0.5f));

    // Reset keeps the given value; a given 0 means no true peak.
    analyzer.reset();
    feed (analyzer, s);
    EXPECT_FLOAT_EQ (analyzer.finish().truePeak, 20.0f * std::log10 (0.5f));
    analyzer.givenTruePeak = 0.0f;
    EXPECT_EQ (analyzer.finish().truePeak, -100.0f);
    analyzer.givenTruePeak = 1e-9f;
    EXPECT_FLOAT_EQ (analyzer.finish().truePeak, -120.0f); // floored at 1e-6
}

TEST (LevelAnalyzer, PeakInTheLastFramesCountsInFull)
{
    // Speech ending on a spike in its last frame, or a few frames before the end.
    for (const int channels : {1, 2})
    {
        for (const int fromEnd : {1, 2, 20, 47})
        {
            SCOPED_TRACE (testing::Message() << channels << " channels, spike " << fromEnd << " from the end");
            std::mt19937 random (11);
            Signal s;
            s.channels = channels;
            s.speech (rate, random);
            s.left[s.size() - (size_t) fromEnd] = 0.9f;

            LevelAnalyzer analyzer;
            const auto r = measure (s, analyzer);
            EXPECT_FLOAT_EQ (r.truePeak, expectedTruePeak (s));
            EXPECT_NEAR (r.truePeak, r.peak, 0.5f);

            // Blocks give the same, with a live reading in between.
            LevelAnalyzer plain;
            plain.prepare (rate);
            const size_t half = s.size() / 2;
            plain.processBlock (s.left.data(), s.right.data(), (int) half, channels);
            EXPECT_LT (plain.finish().truePeak, -6.0f);
            plain.processBlock (s.left.data() + half, s.right.data() + half, (int) (s.size() - half), channels);
            EXPECT_EQ (toValues (plain.finish()), toValues (r));
        }
    }
}

TEST (LevelAnalyzer, ColumnLengthRoundsHalvesToEven)
{
    struct Case
    {
        double rate;
        int columnLength;
    };

    // rate x 0.1: 4410.5 -> 4410, 4411.5 -> 4412, 2.5 -> 2, 1.5 -> 2, 0.5 -> 0 -> at least 1.
    const Case cases[] {{48000.0, 4800}, {44100.0, 4410}, {44105.0, 4410}, {44115.0, 4412},
                        {25.0, 2},       {15.0, 2},       {5.0, 1}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        LevelAnalyzer analyzer;
        analyzer.useGivenTruePeak = true;
        analyzer.prepare (c.rate);

        for (int i = 0; i < 3 * c.columnLength - 1; ++i)
            analyzer.process (0.1f, 0.1f, 2);

        EXPECT_EQ (analyzer.getMap().columns, 2);
        analyzer.process (0.1f, 0.1f, 2);
        EXPECT_EQ (analyzer.getMap().columns, 3);
    }
}

TEST (LevelAnalyzer, ResetForgetsTheTakeButKeepsTheRate)
{
    std::mt19937 random (4);
    Signal first, second;
    first.speech (3 * rate, random);
    first.left[1000] = 0.95f;
    second.roomTone (2 * rate, -50.0, random);

    LevelAnalyzer fresh;
    fresh.prepare (44100.0);
    feed (fresh, second);

    LevelAnalyzer reused;
    reused.prepare (44100.0);
    feed (reused, first);
    reused.reset();
    feed (reused, second);

    EXPECT_EQ (toValues (reused.finish()), toValues (fresh.finish()));
    EXPECT_EQ (reused.getMap().columns, fresh.getMap().columns);
    EXPECT_EQ (reused.getMap().eventsTotal, 0);
    EXPECT_EQ (reused.getSamplesFed(), (int64_t) second.size());
    EXPECT_EQ (reused.getSampleRate(), 44100.0);
}

TEST (LevelAnalyzer, BadRatesAndChannelCountsDoNoHarm)
{
    LevelAnalyzer analyzer;
    analyzer.prepare (0.0);
    analyzer.prepare (-44100.0);
    analyzer.prepare (std::nan (""));
    EXPECT_EQ (analyzer.getSampleRate(), 48000.0);

    for (int i = 0; i < rate; ++i)
        analyzer.process (0.25f, 0.25f, 7); // counts as stereo

    const auto r = analyzer.finish();
    EXPECT_EQ (r.channels, 2);
    EXPECT_NEAR (r.rms, 20.0f * std::log10 (0.25f), 1e-4f);
}

TEST (LevelAnalyzer, NoiseFloorIsTheQuietestHalfSecond)
{
    // Sub-blocks of 100 ms: a level in dB, digital silence (zero), or a level whose last
    // 200 frames are digital silence (endsSilent).
    constexpr double zero = 1.0;
    constexpr double endsSilent = 2.0;

    struct Case
    {
        const char* name;
        std::vector<double> subBlocks;
        float noise;
        float tolerance = 0.01f;
        int offset = 0; // frames of -30 dB before the sub-blocks
    };

    const Case cases[] {
        {"the quietest of five sounding sub-blocks", {-30, -30, -30, -30, -30, -50, -50, -50, -50, -50, -30}, -50.0f},
        // Slid by a millisecond the -40 splits between two sub-blocks, but the louder -30
        // at the ends comes in: a little under -40.
        {"a window is as loud as its loudest sub-block",
         {-30, -30, -30, -30, -30, -60, -60, -40, -60, -60, -30},
         -40.0f,
         0.5f},
        // The window slides, so a quiet half second is found wherever it starts.
        {"a quiet half second off the 100 ms steps",
         {-30, -30, -30, -30, -30, -50, -50, -50, -50, -50, -30},
         -50.0f,
         0.01f,
         subBlock / 2},
        // After a sub-block that ends in digital silence the next millisecond counts as
        // silent too, so the window of -70 and four -50 is not a full one; slid on, it takes
        // in the -10 after it, and the full windows of -30 win.
        {"a silent run at the end marks the next millisecond",
         {-30, -30, -30, -30, -30, endsSilent, -70, -50, -50, -50, -50, -10},
         -30.0f,
         0.05f},
        // Without full windows, windows with two to four sounding sub-blocks count; one is not enough.
        {"partial windows need two sounding sub-blocks", {-20, -20, -40, zero, zero, zero, zero}, -20.0f, 0.05f},
        {"nothing but silence and one sub-block", {-20, zero, zero, zero, zero, zero}, -100.0f},
        {"shorter than half a second", {-30, -30, -30, -30}, -100.0f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Signal s;
        s.channels = 1;
        const auto loud = (float) std::pow (10.0, -30.0 / 20.0);

        for (int i = 0; i < c.offset; ++i)
            s.append (i % 2 == 0 ? loud : -loud, 0.0f);

        for (const double level : c.subBlocks)
        {
            const auto amplitude = (float) std::pow (10.0,
                                                     (level == zero || level == endsSilent ? -40.0 : level) / 20.0);

            for (int i = 0; i < subBlock; ++i)
            {
                const bool silent = level == zero || (level == endsSilent && i >= subBlock - 200);
                s.append (silent ? 0.0f : (i % 2 == 0 ? amplitude : -amplitude), 0.0f);
            }
        }

        LevelAnalyzer analyzer;
        analyzer.useGivenTruePeak = true;
        const auto r = measure (s, analyzer);
        ASSERT_FALSE (r.noiseGated);
        EXPECT_NEAR (r.noise, c.noise, c.tolerance);
        EXPECT_NEAR (r.noise, expectedNoise (s), 1e-4);
    }
}

TEST (LevelAnalyzer, BlocksGiveTheSameRecordAndMapAsFrames)
{
    // The chapters, and a long noisy take that merges the map and drops events.
    std::vector<Signal> signals {Chapter (1, false).signal, Chapter (2, false).signal, Chapter (2, true).signal};
    {
        Signal longTake;
        std::mt19937 random (7u);
        longTake.roomTone (48000 * 110, -30.0, random);

        for (size_t i = 1000; i < longTake.size(); i += 48000)
            longTake.left[i] = 0.9f;

        signals.push_back (std::move (longTake));
    }

    for (const auto& s : signals)
    {
        const int channels = s.channels;
        LevelAnalyzer frames, blocks;
        frames.prepare (48000.0);
        blocks.prepare (48000.0);

        for (size_t i = 0; i < s.size(); ++i)
            frames.process (s.left[i], s.right[i], channels);

        // Uneven block sizes cross every internal boundary.
        const int sizes[] {1, 7, 512, 255, 4096, 33, 262144};
        size_t done = 0;

        for (int k = 0; done < s.size(); ++k)
        {
            const auto n = (int) std::min<size_t> ((size_t) sizes[k % 7], s.size() - done);
            blocks.processBlock (s.left.data() + done, s.right.data() + done, n, channels);
            done += (size_t) n;
        }

        EXPECT_EQ (toValues (blocks.finish()), toValues (frames.finish())) << channels << " channels";
        const auto& a = blocks.getMap();
        const auto& b = frames.getMap();
        ASSERT_EQ (a.columns, b.columns);
        EXPECT_EQ (a.binSeconds, b.binSeconds);
        EXPECT_EQ (std::memcmp (a.power, b.power, sizeof (a.power)), 0);
        EXPECT_EQ (std::memcmp (a.peak, b.peak, sizeof (a.peak)), 0);
        EXPECT_EQ (a.eventsKept, b.eventsKept);
        EXPECT_EQ (a.eventsTotal, b.eventsTotal);
        EXPECT_EQ (std::memcmp (a.eventSeconds, b.eventSeconds, sizeof (a.eventSeconds)), 0);
        EXPECT_EQ (std::memcmp (a.eventPeak, b.eventPeak, sizeof (a.eventPeak)), 0);
    }
}

TEST (LevelAnalyzer, BlocksMatchFramesBitForBitOnAwkwardSamples)
{
    // Frames that the block form must hand to its frame-by-frame path, scattered among
    // plain ones at odd places, so that they fall anywhere inside the groups it surveys.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    const float over = std::nextafter (0.70794576f, 1.0f); // just over -3 dBFS
    const float denormal = 1.0e-40f;

    struct Case
    {
        const char* name;
        int channels;
        std::vector<std::pair<size_t, std::pair<float, float>>> frames; // frame, left and right
        bool sameChannels;                                              // right copies left
    };

    const Case cases[] {
        {"NaN on either side", 2, {{1001, {nan, 0.6f}}, {5003, {0.6f, nan}}, {9000, {nan, nan}}}, false},
        {"infinities", 2, {{777, {infinity, 0.0f}}, {70001, {0.2f, -infinity}}}, false},
        {"peaks at and just over -3 dBFS",
         2,
         {{65, {0.70794576f, 0.1f}}, {129, {0.1f, over}}, {40000, {-over, 0.0f}}},
         false},
        {"one mono peak over -3 dBFS", 1, {{63, {over, 0.0f}}, {64, {-over, 0.0f}}}, false},
        {"denormals", 2, {{300, {denormal, -denormal}}, {301, {denormal, denormal}}, {302, {0.0f, denormal}}}, false},
        {"identical channels but for one frame", 2, {{12345, {0.25f, 0.2500001f}}}, true},
        {"identical channels throughout", 2, {}, true},
    };

    std::mt19937 random (11u);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Signal s;
        s.channels = c.channels;
        s.speech (2 * rate, random);

        // Isolated zero frames and silent runs of 95 to 97 frames (2 ms is 96) at odd places.
        for (size_t i = 200; i < s.size(); i += 997)
            s.left[i] = s.right[i] = 0.0f;

        for (const int run : {95, 96, 97})
            for (size_t i = 0; i < (size_t) run; ++i)
                s.left[(size_t) (run * 211) + i] = s.right[(size_t) (run * 211) + i] = 0.0f;

        // Runs of 49 or 50 silent frames with 64 frames of sound between them, ending at
        // every place in a group: no two may add up to the 96 that mark a sub-block as silent.
        for (size_t k = 0, at = 30000; k < 128; ++k)
        {
            const size_t run = 49 + k % 2;

            for (size_t i = 0; i < run; ++i)
                s.left[at + i] = s.right[at + i] = 0.0f;

            at += run + 64;
        }

        if (c.sameChannels)
            s.right = s.left;

        for (const auto& [frame, values] : c.frames)
        {
            ASSERT_LT (frame, s.size());
            s.left[frame] = values.first;
            s.right[frame] = c.channels > 1 ? values.second : 0.0f;
        }

        LevelAnalyzer frames, blocks;

        for (size_t i = 0; i < s.size(); ++i)
            frames.process (s.left[i], s.right[i], c.channels);

        const int sizes[] {1, 3, 63, 64, 65, 4097, 130};
        size_t done = 0;

        for (int k = 0; done < s.size(); ++k)
        {
            const auto n = (int) std::min<size_t> ((size_t) sizes[k % 7], s.size() - done);
            blocks.processBlock (s.left.data() + done, s.right.data() + done, n, c.channels);
            done += (size_t) n;
        }

        const auto record = blocks.finish();
        const auto a = toValues (record);
        const auto b = toValues (frames.finish());
        EXPECT_EQ (std::memcmp (a.data(), b.data(), sizeof (a[0]) * a.size()), 0);
        EXPECT_EQ (record.sameChannels, c.sameChannels && c.frames.empty());

        const auto& x = blocks.getMap();
        const auto& y = frames.getMap();
        ASSERT_EQ (x.columns, y.columns);
        EXPECT_EQ (std::memcmp (x.power, y.power, sizeof (x.power[0]) * (size_t) x.columns), 0);
        EXPECT_EQ (std::memcmp (x.peak, y.peak, sizeof (x.peak[0]) * (size_t) x.columns), 0);
        ASSERT_EQ (x.eventsKept, y.eventsKept);
        EXPECT_EQ (x.eventsTotal, y.eventsTotal);
        EXPECT_EQ (std::memcmp (x.eventSeconds, y.eventSeconds, sizeof (x.eventSeconds[0]) * (size_t) x.eventsKept), 0);
        EXPECT_EQ (std::memcmp (x.eventPeak, y.eventPeak, sizeof (x.eventPeak[0]) * (size_t) x.eventsKept), 0);
    }
}

#include "Fixtures.h"

#include "engine/AudioReaders.h"
#include "engine/LevelAnalyzer.h"
#include "engine/MeasureFile.h"
#include "engine/TruePeakOversampler.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
const juce::String unreadable = "Couldn't read this file.";
const juce::String tooShort = "Too short to measure: pick at least a second.";

FileResult measure (const juce::File& file, double partStart = 0.0, double partEnd = -1.0, int threads = 0)
{
    FileResult result;
    const auto progress = [] (float) { return true; };

    if (threads > 0)
        measureFile (result, file, progress, partStart, partEnd, threads);
    else
        measureFile (result, file, progress, partStart, partEnd);

    return result;
}

bool allFinite (const FileResult& r)
{
    for (auto v : toValues (r.record))
        if (! std::isfinite (v))
            return false;

    if (r.history != nullptr)
    {
        for (int i = 0; i < r.history->columns; ++i)
            if (! std::isfinite (r.history->power[i]) || ! std::isfinite (r.history->peak[i]))
                return false;

        for (int i = 0; i < r.history->eventsKept; ++i)
            if (! std::isfinite (r.history->eventSeconds[i]) || ! std::isfinite (r.history->eventPeak[i]))
                return false;
    }

    return std::isfinite (r.sampleRate) && std::isfinite (r.partStart) && std::isfinite (r.partEnd);
}

/** Quiet noise with short loud bursts at the given seconds, 44.1 kHz stereo. */
juce::File burstFile (const juce::String& name, double seconds, std::initializer_list<double> bursts)
{
    const int rate = 44100;
    const auto frames = (size_t) (seconds * rate);
    std::vector<float> samples (frames * 2);
    juce::Random random (42);

    for (auto& s : samples)
        s = (random.nextFloat() - 0.5f) * 0.02f;

    for (auto at : bursts)
        for (size_t i = 0; i < 2000; ++i)
        {
            const auto frame = (size_t) (at * rate) + i;
            const auto v = 0.9f * (float) std::sin ((double) i * 0.3);
            samples[frame * 2] = v;
            samples[frame * 2 + 1] = -v;
        }

    return Fixtures::floatWav (name, rate, 2, samples);
}

/** The true peak of one oversampler run over frames [first, end) of the file (the whole
    file by default), then over 47 zeros so that every sample meets every tap, as the
    analyzer states it. Without the zeros when flushed is false.
*/
float wholeFileTruePeak (const juce::File& file, int first = 0, int end = -1, bool flushed = true)
{
    auto reader = openReader (file, true);
    end = end < 0 ? (int) reader->lengthInSamples : end;
    juce::AudioBuffer<float> buffer (2, end - first);
    reader->read (&buffer, 0, end - first, first, true, true);
    const juce::ScopedNoDenormals noDenormals;
    TruePeakOversampler oversampler;

    for (int i = 0; i < end - first; ++i)
        oversampler.step (buffer.getSample (0, i), buffer.getSample (1, i), 2);

    for (int i = 0; flushed && i < TruePeakOversampler::taps - 1; ++i)
        oversampler.step (0.0f, 0.0f, 2);

    return 20.0f * std::log10 (juce::jmax (oversampler.getMaximum(), 1.0e-6f));
}

juce::File wav16() { return Fixtures::sox ("measure-16.wav", 14.0, 44100, 2, "pinknoise", "gain -16"); }
} // namespace

TEST (MeasureFile, LevelsAgreeWithSoxStats)
{
    const auto source = wav16();
    const juce::File files[] = {
        source,
        Fixtures::sox ("measure-24.wav", 7.0, 48000, 2, "pinknoise", "gain -10", "-b 24"),
        Fixtures::sox ("measure-float.wav", 7.0, 44100, 2, "pinknoise", "gain -6", "-e floating-point -b 32"),
        Fixtures::sox ("measure-mono.wav", 5.0, 22050, 1, "brownnoise", "gain -20"),
        Fixtures::encode ("measure.aiff", source, {"sox", "{in}", "{out}"}),
        Fixtures::encode ("measure.flac", source, {"flac", "--silent", "-f", "-o", "{out}", "{in}"}),
    };

    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName());
        const auto r = measure (file);
        ASSERT_TRUE (r.error.isEmpty()) << r.error;
        EXPECT_NEAR (r.record.rms, Fixtures::soxStat (file, "RMS lev dB"), 0.01);
        EXPECT_NEAR (r.record.peak, Fixtures::soxStat (file, "Pk lev dB"), 0.01);
        EXPECT_TRUE (allFinite (r));
    }
}

TEST (MeasureFile, SameAudioInWavAiffAndFlacGivesIdenticalRecords)
{
    const auto source = wav16();
    const auto wav = measure (source);
    ASSERT_TRUE (wav.error.isEmpty());
    EXPECT_EQ (wav.type, FileType::wav);

    const std::pair<juce::File, FileType> others[] = {
        {Fixtures::encode ("same.aiff", source, {"sox", "{in}", "{out}"}), FileType::aiff},
        {Fixtures::encode ("same.flac", source, {"flac", "--silent", "-f", "-o", "{out}", "{in}"}), FileType::flac},
    };

    for (const auto& [file, type] : others)
    {
        const auto r = measure (file);
        EXPECT_EQ (r.type, type);
        EXPECT_EQ (toValues (r.record), toValues (wav.record)) << file.getFileName();
        ASSERT_NE (r.history, nullptr);
        EXPECT_EQ (r.history->columns, wav.history->columns);
        EXPECT_EQ (std::memcmp (r.history->power, wav.history->power, sizeof (r.history->power)), 0);
    }
}

TEST (MeasureFile, TruePeakDoesNotDependOnTheSlicing)
{
    // 2.5 blocks, bursts just before and after the block boundaries.
    const auto file = burstFile ("slices.wav", 15.0,
                                 {262144.0 / 44100 - 0.01, 262144.0 / 44100 + 0.001, 524288.0 / 44100 - 0.0005, 13.0});
    const auto one = measure (file, 0.0, -1.0, 1);
    const auto eight = measure (file, 0.0, -1.0, 8);
    const auto three = measure (file, 0.0, -1.0, 3);

    EXPECT_EQ (one.record.truePeak, eight.record.truePeak);
    EXPECT_EQ (one.record.truePeak, three.record.truePeak);
    EXPECT_EQ (one.record.truePeak, wholeFileTruePeak (file));
    EXPECT_EQ (toValues (one.record), toValues (eight.record));

    // Digital silence around one click that sits right after a slice start.
    std::vector<float> quiet (44100 * 14 * 2, 0.0f);
    const size_t click = 262144 + 48 + 32768;
    quiet[click * 2] = 0.5f;
    quiet[click * 2 + 3] = -0.7f;
    const auto silent = Fixtures::floatWav ("slices-silent.wav", 44100, 2, quiet);
    EXPECT_EQ (measure (silent, 0.0, -1.0, 8).record.truePeak, wholeFileTruePeak (silent));
    EXPECT_EQ (measure (silent, 0.0, -1.0, 1).record.truePeak, wholeFileTruePeak (silent));
}

TEST (MeasureFile, LongFilesGiveWhatOneAnalyzerGivesOverTheWholeFile)
{
    // Eleven blocks, so that every block buffer is read into several times, with bursts
    // in several blocks and one across a block boundary.
    const auto file = burstFile ("long.wav", 62.0, {3.0, 262144.0 * 3 / 44100 - 0.02, 29.9, 41.0, 59.0, 61.5});

    auto reader = openReader (file, true);
    ASSERT_NE (reader, nullptr);
    const int frames = (int) reader->lengthInSamples;
    juce::AudioBuffer<float> buffer (2, frames);
    reader->read (&buffer, 0, frames, 0, true, true);
    LevelAnalyzer whole;
    whole.prepare (reader->sampleRate);

    for (int i = 0; i < frames; ++i)
        whole.process (buffer.getSample (0, i), buffer.getSample (1, i), 2);

    // As measureFile completes the record.
    auto expected = whole.finish();
    expected.kind = 2;
    expected.finished = true;
    expected.startSeconds = -1.0f;
    const auto& map = whole.getMap();

    for (const int threads : {1, 3, 8})
    {
        SCOPED_TRACE (testing::Message() << threads << " threads");
        const auto r = measure (file, 0.0, -1.0, threads);
        ASSERT_TRUE (r.error.isEmpty());
        EXPECT_EQ (toValues (r.record), toValues (expected));
        EXPECT_EQ (r.record.truePeak, wholeFileTruePeak (file));

        ASSERT_NE (r.history, nullptr);
        ASSERT_EQ (r.history->columns, map.columns);
        EXPECT_EQ (std::memcmp (r.history->power, map.power, sizeof (map.power[0]) * (size_t) map.columns), 0);
        EXPECT_EQ (std::memcmp (r.history->peak, map.peak, sizeof (map.peak[0]) * (size_t) map.columns), 0);
        ASSERT_EQ (r.history->eventsKept, map.eventsKept);
        EXPECT_EQ (r.history->eventsKept, 6);
        EXPECT_EQ (std::memcmp (r.history->eventSeconds, map.eventSeconds,
                                sizeof (map.eventSeconds[0]) * (size_t) map.eventsKept),
                   0);
    }

    // Progress comes once per block, in order; cancelling with blocks still in hand stops.
    std::vector<float> calls;
    FileResult r;
    measureFile (
        r, file,
        [&] (float f)
        {
            calls.push_back (f);
            return true;
        },
        0.0, -1.0);
    ASSERT_EQ (calls.size(), (size_t) ((frames + 262143) / 262144));
    EXPECT_TRUE (std::is_sorted (calls.begin(), calls.end()));
    EXPECT_EQ (calls.back(), 1.0f);

    int seen = 0;
    FileResult cancelled;
    cancelled.fileName = "stale";
    measureFile (
        cancelled, file, [&] (float) { return ++seen < 2; }, 0.0, -1.0);
    EXPECT_EQ (seen, 2);
    EXPECT_TRUE (cancelled.fileName.isEmpty());
    EXPECT_EQ (cancelled.history, nullptr);
}

TEST (MeasureFile, QuietStretchesWithHigherInterSamplePeaksAreNotSkipped)
{
    // A click of 0.6, and somewhere else samples of at most 0.5 whose waveform, a quarter
    // of the sample rate at 45 degrees, peaks between them at 0.5 x sqrt 2 = 0.71. Only a
    // bound that takes the filter's gain into account keeps the quieter stretch.
    struct Case
    {
        const char* name;
        size_t click;
        size_t overshoot;
    };

    const Case cases[] {
        {"overshoot-first.wav", 200000, 20000},         // earlier in the same slice
        {"overshoot-later.wav", 20000, 262144 + 70000}, // in the next block
        {"overshoot-at-end.wav", 100000, 44100 * 9 - 64},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<float> samples (44100 * 9 * 2);
        juce::Random random (7);

        for (auto& v : samples)
            v = (random.nextFloat() - 0.5f) * 0.002f;

        samples[c.click * 2] = samples[c.click * 2 + 1] = 0.6f;

        for (size_t i = 0; i < 64; ++i)
            samples[(c.overshoot + i) * 2] = (i & 2) == 0 ? 0.5f : -0.5f;

        const auto file = Fixtures::floatWav (c.name, 44100, 2, samples);
        const auto expected = wholeFileTruePeak (file);
        EXPECT_GT (expected, 20.0f * std::log10 (0.65f)); // the overshoot, not the click

        for (int threads : {1, 8})
            EXPECT_EQ (measure (file, 0.0, -1.0, threads).record.truePeak, expected) << threads << " threads";
    }
}

TEST (MeasureFile, PeakInTheLastFramesCountsInFull)
{
    // Quiet noise ending on a spike in the final frame (or a few frames before it), in a file
    // shorter than a block, one just past a block and one of several blocks.
    struct Case
    {
        const char* name;
        size_t frames;
        size_t fromEnd;
    };

    const Case cases[] {
        {"end-spike-short.wav", 44100 * 3, 1},
        {"end-spike-past-block.wav", 262144 + 100, 1},
        {"end-spike-blocks.wav", 44100 * 14, 5},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<float> samples (c.frames * 2);
        juce::Random random (3);

        for (auto& v : samples)
            v = (random.nextFloat() - 0.5f) * 0.05f;

        samples[(c.frames - c.fromEnd) * 2] = 0.9f;
        samples[(c.frames - c.fromEnd) * 2 + 1] = -0.9f;
        const auto file = Fixtures::floatWav (c.name, 44100, 2, samples);

        const auto expected = wholeFileTruePeak (file);
        EXPECT_LT (wholeFileTruePeak (file, 0, -1, false), -20.0f); // what the filter alone reaches

        for (int threads : {1, 3, 8})
        {
            const auto r = measure (file, 0.0, -1.0, threads);
            EXPECT_EQ (r.record.truePeak, expected) << threads << " threads";
            EXPECT_NEAR (r.record.truePeak, r.record.peak, 0.5f) << threads << " threads";
        }
    }

    // A part ends like a file: its last frames count in full, whatever follows in the file.
    std::vector<float> samples (44100 * 6 * 2, 0.01f);
    const size_t partEnd = 44100 * 4;
    samples[(partEnd - 1) * 2] = 0.8f;
    const auto file = Fixtures::floatWav ("end-spike-part.wav", 44100, 2, samples);

    for (int threads : {1, 8})
        EXPECT_EQ (measure (file, 1.0, 4.0, threads).record.truePeak, wholeFileTruePeak (file, 44100, (int) partEnd));
}

TEST (MeasureFile, FilesEndingInRoomToneKeepTheirTruePeak)
{
    // The outputs still owed at the end are room tone's, far below the loudest peak.
    for (const auto& file : {burstFile ("room-tone-end.wav", 15.0, {2.0, 13.0}), wav16()})
    {
        SCOPED_TRACE (file.getFileName());
        const auto unflushed = wholeFileTruePeak (file, 0, -1, false);
        EXPECT_EQ (unflushed, wholeFileTruePeak (file));
        EXPECT_EQ (measure (file, 0.0, -1.0, 8).record.truePeak, unflushed);
    }
}

TEST (MeasureFile, PartFromTenToTwentySeconds)
{
    const auto file = burstFile ("part.wav", 30.0, {5.0, 12.0, 15.0, 25.0});
    const auto whole = measure (file);
    EXPECT_EQ (whole.history->eventsKept, 4);

    const auto r = measure (file, 10.0, 20.0);
    ASSERT_TRUE (r.error.isEmpty());
    EXPECT_EQ (r.partStart, 10.0f);
    EXPECT_EQ (r.partEnd, 20.0f);
    EXPECT_FLOAT_EQ (r.record.seconds, 10.0f);
    EXPECT_EQ (r.record.kind, 2);
    EXPECT_TRUE (r.record.finished);
    EXPECT_EQ (r.record.startSeconds, -1.0f);

    // Event times are file times; the columns start at the part's start.
    ASSERT_NE (r.history, nullptr);
    ASSERT_EQ (r.history->eventsKept, 2);
    EXPECT_NEAR (r.history->eventSeconds[0], 12.0, 0.001);
    EXPECT_NEAR (r.history->eventSeconds[1], 15.0, 0.001);
    EXPECT_EQ (r.history->columns, 100);
    EXPECT_GT (r.history->peak[20], 0.8f);
    EXPECT_GT (r.history->peak[50], 0.8f);
    EXPECT_LT (r.history->peak[10], 0.1f);
}

TEST (MeasureFile, PartsShorterThanASecond)
{
    const auto file = burstFile ("short-part.wav", 30.0, {12.0});

    for (const auto& [start, end] : {std::pair {10.0, 10.9}, std::pair {29.5, 40.0}, std::pair {35.0, 50.0}})
    {
        const auto r = measure (file, start, end);
        EXPECT_EQ (r.error, tooShort) << start;
        EXPECT_EQ (r.type, FileType::wav);
        EXPECT_EQ (r.fileName, file.getFileName());
        EXPECT_EQ (r.sampleRate, 44100.0f);
        EXPECT_EQ (r.channels, 2);
        EXPECT_EQ (r.history, nullptr);
        EXPECT_EQ (r.partStart, -1.0f);
    }

    // An end past the file's end is clamped to it.
    const auto tail = measure (file, 25.0, 40.0);
    EXPECT_TRUE (tail.error.isEmpty());
    EXPECT_EQ (tail.partEnd, 30.0f);

    // Anything else than a forward range from 0 on is the whole file.
    for (const auto& [start, end] : {std::pair {-1.0, 5.0}, std::pair {5.0, 5.0}, std::pair {std::nan (""), 5.0}})
        EXPECT_EQ (measure (file, start, end).partStart, -1.0f);
}

TEST (MeasureFile, ProgressAndCancelling)
{
    const auto exact = Fixtures::floatWav ("one-block.wav", 44100, 1, std::vector<float> (262144, 0.25f));
    std::vector<float> calls;
    FileResult r;
    measureFile (
        r, exact,
        [&] (float f)
        {
            calls.push_back (f);
            return true;
        },
        0.0, -1.0);
    EXPECT_EQ (calls, std::vector<float> {1.0f});

    const auto longer = burstFile ("progress.wav", 15.0, {1.0});
    calls.clear();
    measureFile (
        r, longer,
        [&] (float f)
        {
            calls.push_back (f);
            return true;
        },
        0.0, -1.0);
    ASSERT_EQ (calls.size(), 3u);
    EXPECT_LT (calls[0], calls[1]);
    EXPECT_EQ (calls[2], 1.0f);

    FileResult cancelled;
    cancelled.fileName = "stale";
    cancelled.error = "stale";
    int seen = 0;
    measureFile (
        cancelled, longer, [&] (float) { return ++seen < 2; }, 0.0, -1.0);
    EXPECT_EQ (seen, 2);
    EXPECT_TRUE (cancelled.fileName.isEmpty());
    EXPECT_TRUE (cancelled.error.isEmpty());
    EXPECT_EQ (cancelled.history, nullptr);
    EXPECT_EQ (cancelled.type, FileType::none);
}

TEST (MeasureFile, MonoMeasuresLikeTheSameAudioInBothChannels)
{
    const auto mono = Fixtures::sox ("mono-source.wav", 6.0, 44100, 1, "pinknoise", "gain -12");
    const auto stereo = Fixtures::encode ("mono-as-stereo.wav", mono, {"sox", "{in}", "{out}", "remix", "1", "1"});
    const auto m = measure (mono);
    const auto s = measure (stereo);

    EXPECT_EQ (m.channels, 1);
    EXPECT_EQ (s.channels, 2);
    EXPECT_FALSE (m.record.sameChannels);
    EXPECT_TRUE (s.record.sameChannels);

    auto a = toValues (m.record), b = toValues (s.record);
    a[14] = b[14] = 0.0f; // channels
    a[15] = b[15] = 0.0f; // sameChannels
    EXPECT_EQ (a, b);
}

TEST (MeasureFile, Mp3FormatAndLength)
{
    const auto source = Fixtures::sox ("mp3-source.wav", 10.0, 44100, 2);
    struct Case
    {
        juce::File file;
        bool cbr;
        int minKbps;
        float rate;
        double frameSeconds;
    };
    const Case cases[] = {
        {Fixtures::lame ("m-cbr192.mp3", source, {"-b", "192"}), true, 192, 44100.0f, 1152.0 / 44100},
        {Fixtures::lame ("m-cbr128.mp3", source, {"-b", "128"}), true, 128, 44100.0f, 1152.0 / 44100},
        {Fixtures::lame ("m-vbr.mp3", source, {"-V", "2"}), false, 0, 44100.0f, 1152.0 / 44100},
        {Fixtures::lame ("m-mpeg2.mp3", source, {"--resample", "22.05", "-b", "64"}), true, 64, 22050.0f,
         576.0 / 22050},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file.getFileName());
        const auto r = measure (c.file);
        ASSERT_TRUE (r.error.isEmpty());
        EXPECT_EQ (r.type, FileType::mp3);
        EXPECT_EQ (r.cbr, c.cbr);
        EXPECT_EQ (r.sampleRate, c.rate);
        EXPECT_EQ (r.channels, 2);

        if (c.cbr)
        {
            EXPECT_EQ (r.minKbps, c.minKbps);
            EXPECT_EQ (r.maxKbps, c.minKbps);
        }
        else
        {
            EXPECT_LT (r.minKbps, r.maxKbps);
        }

        // 10 s of audio plus the encoder's delay and padding, a whole number of frames.
        EXPECT_GE (r.record.seconds, 10.0f);
        EXPECT_LT (r.record.seconds, 10.1f);
        const auto frames = r.record.seconds / c.frameSeconds;
        EXPECT_NEAR (frames, std::round (frames), 0.01);
    }
}

TEST (MeasureFile, Mp3LengthComesFromTheFramesPresent)
{
    // The first three frames of an MPEG-2 file whose Info frame speaks of ten seconds.
    const auto full = Fixtures::read (Fixtures::lame ("cap-mpeg2.mp3", Fixtures::sox ("mp3-source.wav", 10.0, 44100, 2),
                                                      {"--resample", "22.05", "-b", "64"}));
    const int frameBytes = 72000 * 64 / 22050;
    const auto three = Fixtures::bytes ("three-frames.mp3",
                                        juce::MemoryBlock (full.getData(), (size_t) frameBytes * 4));
    const auto r = measure (three);
    ASSERT_TRUE (r.error.isEmpty());
    EXPECT_FLOAT_EQ (r.record.seconds, 3 * 576.0f / 22050.0f);

    // One frame: FFmpeg cannot open it and, being MPEG-2, JUCE's decoder is not asked.
    const auto one = Fixtures::bytes ("one-frame.mp3", juce::MemoryBlock (full.getData(), (size_t) frameBytes + 10));
    const auto failed = measure (one);
    EXPECT_EQ (failed.error, unreadable);
    EXPECT_EQ (failed.type, FileType::mp3);
    EXPECT_EQ (failed.minKbps, 64);
    EXPECT_TRUE (failed.cbr);
    EXPECT_EQ (failed.sampleRate, 0.0f);
    EXPECT_EQ (failed.history, nullptr);
}

TEST (MeasureFile, BookAndMonoM4a)
{
    const auto book = Fixtures::aac ("measure-book.m4b", Fixtures::sox ("book-source.wav", 12.0, 44100, 2), 128, 40.0);
    const auto r = measure (book);
    ASSERT_TRUE (r.error.isEmpty());
    EXPECT_EQ (r.type, FileType::m4b);
    EXPECT_FLOAT_EQ (r.record.seconds, 12.0f); // not the 40 s of the chapter and cover tracks
    EXPECT_EQ (r.channels, 2);
    EXPECT_GT (r.record.rms, -40.0f);

    const auto m4a = Fixtures::aac ("measure-mono.m4a", Fixtures::sox ("m4a-source.wav", 4.0, 48000, 1), 64);
    const auto m = measure (m4a);
    EXPECT_EQ (m.type, FileType::m4a);
    EXPECT_EQ (m.channels, 1);
    EXPECT_EQ (m.sampleRate, 48000.0f);
    EXPECT_FLOAT_EQ (m.record.seconds, 4.0f);
}

TEST (MeasureFile, NonFiniteSamplesNeverGiveNonFiniteFigures)
{
    std::vector<float> samples (44100 * 4, 0.1f);
    samples[1000] = std::numeric_limits<float>::quiet_NaN();
    samples[2001] = std::numeric_limits<float>::infinity();
    samples[3000] = -std::numeric_limits<float>::infinity();
    samples[50000] = 3.0e38f;

    const auto r = measure (Fixtures::floatWav ("non-finite.wav", 44100, 2, samples));
    ASSERT_TRUE (r.error.isEmpty());
    EXPECT_TRUE (allFinite (r));
    EXPECT_FLOAT_EQ (r.record.peak, 100.0f); // held at +100 dBFS

    const auto nan = measure (
        Fixtures::floatWav ("all-nan.wav", 44100, 1, std::vector<float> (44100 * 2, std::nanf (""))));
    ASSERT_TRUE (nan.error.isEmpty());
    EXPECT_TRUE (allFinite (nan));
    EXPECT_EQ (nan.record.rms, -100.0f); // NaN reads as silence

    // Denormals (below about -758 dBFS) read as digital silence too, beside ordinary audio.
    std::vector<float> tiny (44100 * 2, 1.0e-39f);
    const auto denormal = measure (Fixtures::floatWav ("denormal.wav", 44100, 1, tiny));
    EXPECT_EQ (denormal.record.rms, -100.0f);
    EXPECT_EQ (denormal.record.peak, -100.0f);

    std::fill (tiny.begin(), tiny.begin() + 44100, 0.5f);
    const auto mixed = measure (Fixtures::floatWav ("half-denormal.wav", 44100, 1, tiny));
    EXPECT_NEAR (mixed.record.rms, 10.0 * std::log10 (0.125), 0.001);
}

TEST (MeasureFile, HostileFilesEndInAnErrorOrAShortMeasurement)
{
    const auto wav = Fixtures::read (Fixtures::sox ("hostile-source.wav", 3.0, 44100, 2));
    const auto mp3 = Fixtures::read (
        Fixtures::lame ("hostile-source.mp3", Fixtures::sox ("hostile-source.wav", 3.0, 44100, 2), {"-b", "128"}));

    // An ID3v2 tag whose declared size runs far past the end, in front of real frames.
    juce::MemoryOutputStream id3;
    const uint8_t tag[] {'I', 'D', '3', 4, 0, 0x10, 0x7f, 0x7f, 0x7f, 0x7f};
    id3.write (tag, sizeof (tag));
    id3.write (mp3.getData(), mp3.getSize());
    const auto id3PastEnd = id3.getMemoryBlock();

    // An M4B whose first atom after "ftyp" claims to run to 4 GB.
    const auto book = Fixtures::read (
        Fixtures::aac ("hostile-source.m4b", Fixtures::sox ("hostile-source.wav", 3.0, 44100, 2), 64));
    auto brokenAtom = book;
    {
        auto* bytes = static_cast<uint8_t*> (brokenAtom.getData());
        const auto ftypSize = (size_t) juce::ByteOrder::bigEndianInt (bytes);
        if (ftypSize + 8 <= brokenAtom.getSize())
            std::fill (bytes + ftypSize, bytes + ftypSize + 4, (uint8_t) 0xff);
    }

    juce::MemoryBlock claims (wav.getData(), wav.getSize() / 2);
    const juce::uint32 gigabyte = 1u << 30;
    claims.copyFrom (&gigabyte, 40, 4); // the data chunk's size in sox's 44-byte header

    // A FLAC cut short whose stream header claims 2^36 frames, and its first 8 kB (no frame).
    auto flacClaims = Fixtures::read (Fixtures::encode ("hostile-source.flac",
                                                        Fixtures::sox ("hostile-source.wav", 3.0, 44100, 2),
                                                        {"flac", "--silent", "-f", "-o", "{out}", "{in}"}));
    flacClaims.setSize (60000);
    auto* info = static_cast<uint8_t*> (flacClaims.getData());
    info[21] |= 0x0f;
    info[22] = info[23] = info[24] = info[25] = 0xff;

    const juce::File files[] = {
        Fixtures::bytes ("h-empty.wav", {}),
        Fixtures::bytes ("h-empty.mp3", {}),
        Fixtures::bytes ("h-empty.flac", {}),
        Fixtures::bytes ("h-empty.m4b", {}),
        Fixtures::randomBytes ("h-random.wav", 30000, 5),
        Fixtures::randomBytes ("h-random.mp3", 30000, 6),
        Fixtures::randomBytes ("h-random.flac", 30000, 7),
        Fixtures::randomBytes ("h-random.m4b", 30000, 8),
        Fixtures::bytes ("h-truncated.wav", juce::MemoryBlock (wav.getData(), wav.getSize() / 3)),
        Fixtures::bytes ("h-truncated.mp3", juce::MemoryBlock (mp3.getData(), mp3.getSize() / 3)),
        Fixtures::bytes ("h-header-only.wav", juce::MemoryBlock (wav.getData(), 44)),
        Fixtures::bytes ("h-claims-more.wav", claims),
        Fixtures::bytes ("h-claims-more.flac", flacClaims),
        Fixtures::bytes ("h-no-frames.flac", juce::MemoryBlock (flacClaims.getData(), 8192)),
        Fixtures::folder().getChildFile ("h-missing.wav"),
        Fixtures::folder(),
        Fixtures::bytes ("h-id3-past-end.mp3", id3PastEnd),
        Fixtures::bytes ("h-broken-atom.m4b", brokenAtom),
        Fixtures::bytes ("h-cut-atom.m4b", juce::MemoryBlock (book.getData(), book.getSize() / 2)),
    };

    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName());
        const auto start = juce::Time::getMillisecondCounterHiRes();
        const auto r = measure (file);
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 20000.0);

        if (r.error.isNotEmpty())
        {
            EXPECT_EQ (r.error, unreadable);
            EXPECT_EQ (r.history, nullptr);
            continue;
        }

        EXPECT_TRUE (allFinite (r));
        EXPECT_LE (r.record.seconds, 10.0f);
        EXPECT_NE (r.history, nullptr);
    }

    EXPECT_FLOAT_EQ (measure (files[11]).record.seconds, (float) ((wav.getSize() / 2 - 44) / 4) / 44100.0f);
    EXPECT_EQ (measure (files[0]).error, unreadable);
    EXPECT_EQ (measure (files[7]).error, unreadable);
}

TEST (MeasureFile, OnlyRegularFilesAreOpened)
{
    // Named pipes (opening one waits for a writer) and links to a device that never ends,
    // under every audio extension, a link to a pipe and a dangling link.
    const auto dir = Fixtures::folder().getChildFile ("special");
    dir.deleteRecursively();
    ASSERT_TRUE (dir.createDirectory());
    std::vector<juce::File> special;

    for (const auto& extension : juce::StringArray::fromTokens (audioExtensions(), ";", ""))
    {
        const auto pipe = dir.getChildFile ("pipe." + extension);
        ASSERT_EQ (mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
        const auto zero = dir.getChildFile ("zero." + extension);
        ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (zero, true));
        special.push_back (pipe);
        special.push_back (zero);
    }

    special.push_back (dir.getChildFile ("to-pipe.wav"));
    ASSERT_TRUE (dir.getChildFile ("pipe.wav").createSymbolicLink (special.back(), true));
    special.push_back (dir.getChildFile ("dangling.mp3"));
    ASSERT_TRUE (dir.getChildFile ("gone.mp3").createSymbolicLink (special.back(), true));

    // In a child process with an alarm, so that a hang fails the test instead of stalling it.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (
        {
            alarm (10);
            int wrong = 0;

            for (const auto& file : special)
            {
                const auto started = juce::Time::getMillisecondCounterHiRes();
                const bool refused = measure (file).error == unreadable && openReader (file, true) == nullptr;

                if (! refused || juce::Time::getMillisecondCounterHiRes() - started > 1000.0)
                {
                    std::fprintf (stderr, "not refused at once: %s\n", file.getFileName().toRawUTF8());
                    ++wrong;
                }
            }

            std::fflush (stderr);
            std::_Exit (wrong);
        },
        testing::ExitedWithCode (0), "");

    // A link to a regular file is followed.
    const auto source = wav16();
    const auto link = dir.getChildFile ("link.wav");
    ASSERT_TRUE (source.createSymbolicLink (link, true));
    EXPECT_EQ (toValues (measure (link).record), toValues (measure (source).record));
}

namespace
{
/** Three blocks of loud noise whose reading throws at the first frame of the second block,
    while the first block's jobs run (as a reader running out of memory would).
*/
class ThrowingReader final : public juce::AudioFormatReader
{
public:
    ThrowingReader()
        : juce::AudioFormatReader (nullptr, "throwing")
    {
        sampleRate = 44100.0;
        numChannels = 2;
        bitsPerSample = 32;
        usesFloatingPointData = true;
        lengthInSamples = 3 * 262144;
    }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override
    {
        if (startSampleInFile >= 262144)
            throw std::runtime_error ("no memory left");

        for (int c = 0; c < numDestChannels; ++c)
            if (destChannels[c] != nullptr)
                for (int i = 0; i < numSamples; ++i)
                    reinterpret_cast<float*> (destChannels[c])[startOffsetInDestBuffer + i] = random.nextFloat() * 1.8f
                                                                                              - 0.9f;

        return true;
    }

private:
    juce::Random random {9};
};
} // namespace

TEST (MeasureFile, ReaderThrowingMidFileLeavesNoJobReadingFreedBuffers)
{
    // Under AddressSanitizer a slice job reading a freed block buffer fails the run.
    for (int threads : {1, 8})
    {
        ThrowingReader reader;
        FileResult result;
        EXPECT_THROW (measureReader (
                          result, reader, "throwing.wav", [] (float) { return true; }, 0.0, -1.0, threads),
                      std::runtime_error);
    }
}

TEST (MeasureFile, NameAndTypeFromThePath)
{
    const auto r = measure (Fixtures::folder().getChildFile ("missing chapter.MP3"));
    EXPECT_EQ (r.fileName, juce::String ("missing chapter.MP3"));
    EXPECT_EQ (r.type, FileType::mp3);
    EXPECT_EQ (r.error, unreadable);
}

TEST (MeasureFile, DataThatIsNotMpegAudioNamedMp3IsUnreadable)
{
    // Both decoders find "frames" in any bytes: a WAV named .mp3 was measured as minutes of
    // loud noise. The frame scan counts no frame in any of these.
    const auto wav = Fixtures::sox ("not-mp3-source.wav", 20.0, 44100, 2, "pinknoise", "gain -3");
    const auto zeros = Fixtures::folder().getChildFile ("not-mp3-zeros.mp3");

    if (! zeros.existsAsFile())
    {
        juce::FileOutputStream out (zeros);
        ASSERT_TRUE (out.openedOk());
        out.writeRepeatedByte (0, 8 << 20);
    }

    const juce::File files[] = {
        Fixtures::encode ("not-mp3-wav.mp3", wav, {"cp", "{in}", "{out}"}),
        Fixtures::encode ("not-mp3-flac.mp3", wav, {"flac", "--silent", "-f", "-o", "{out}", "{in}"}),
        Fixtures::encode (
            "not-mp3-m4a.mp3", wav,
            {"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", "{in}", "-c:a", "aac", "-f", "mp4", "{out}"}),
        Fixtures::randomBytes ("not-mp3-random.mp3", 200000, 21),
        zeros,
    };

    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName());
        ASSERT_TRUE (file.existsAsFile());
        const auto r = measure (file);
        EXPECT_EQ (r.error, unreadable);
        EXPECT_EQ (r.type, FileType::mp3);
        EXPECT_EQ (r.minKbps, 0);
        EXPECT_EQ (r.history, nullptr);
    }
}

TEST (MeasureFile, Mpeg1FramesFfmpegRefusesAreReadByJucesDecoder)
{
    // The Info frame and a little of the first audio frame: the scan counts that frame,
    // FFmpeg does not open the file.
    const auto full = Fixtures::read (Fixtures::lame ("refused-mpeg1.mp3", wav16(), {"-b", "192"}));
    const int frameBytes = 144000 * 192 / 44100;
    const auto file = Fixtures::bytes ("refused-mpeg1-cut.mp3",
                                       juce::MemoryBlock (full.getData(), (size_t) frameBytes + 200));
    ASSERT_EQ (openReader (file, false), nullptr);

    const auto r = measure (file);
    EXPECT_TRUE (r.error.isEmpty()) << r.error;
    EXPECT_EQ (r.minKbps, 192);
    EXPECT_FLOAT_EQ (r.record.seconds, 1152.0f / 44100.0f);
}

namespace
{
/** The first half of the file's bytes, as `head -c` leaves a copy that was cut short. */
juce::File firstHalf (const juce::String& name, const juce::File& file)
{
    const auto bytes = Fixtures::read (file);
    return Fixtures::bytes (name, juce::MemoryBlock (bytes.getData(), bytes.getSize() / 2));
}

juce::File cutSource() { return Fixtures::sox ("cut-source.wav", 20.0, 44100, 2, "pinknoise", "gain -18"); }
} // namespace

TEST (MeasureFile, M4aCutShortIsMeasuredForTheAudioPresent)
{
    // Cut to half its size, a file was measured at its full length, the missing half read
    // as silence (a false "too quiet" and room tone at the end). Both layouts that put the
    // tables in front, through either demuxer.
    const std::pair<const char*, juce::StringArray> layouts[] = {
        {"cut-faststart.m4a", {"-movflags", "+faststart"}},
        {"cut-fragmented.m4a", {"-movflags", "frag_keyframe+empty_moov"}},
        {"cut-fragments.m4b", {"-movflags", "frag_keyframe+empty_moov", "-frag_duration", "1000000"}},
        {"cut-alac.m4a", {"-movflags", "+faststart", "-c:a", "alac"}},
    };

    for (const auto& [name, options] : layouts)
    {
        SCOPED_TRACE (name);
        const auto whole = Fixtures::aac (juce::String ("whole-") + name, cutSource(), 128, 0.0, options);
        const auto r = measure (firstHalf (name, whole));
        ASSERT_TRUE (r.error.isEmpty()) << r.error;
        EXPECT_NEAR (r.record.seconds, 10.0, 0.7);
        EXPECT_LT (r.record.tail, 1.0f);

        // The same figures as the same stretch of the whole file.
        const auto part = measure (whole, 0.0, r.record.seconds);
        EXPECT_NEAR (r.record.rms, part.record.rms, 0.02);
        EXPECT_NEAR (r.record.peak, part.record.peak, 0.02);
        EXPECT_NEAR (r.record.noise, part.record.noise, 0.5);
    }

    // Tables in front and nothing after the media header: no audio.
    const auto tables = Fixtures::read (
        Fixtures::aac ("whole-cut-faststart.m4a", cutSource(), 128, 0.0, {"-movflags", "+faststart"}));
    const auto* d = static_cast<const char*> (tables.getData());
    const char mdat[] = "mdat";
    const auto at = (size_t) (std::search (d, d + tables.getSize(), mdat, mdat + 4) - d);
    ASSERT_LT (at, tables.getSize());
    EXPECT_EQ (measure (Fixtures::bytes ("cut-no-packet.m4a", juce::MemoryBlock (d, at + 4))).error, unreadable);
}

namespace
{
/** The files' bytes one after the other, as `cat` joins chapter files. */
juce::File joined (const juce::String& name, std::initializer_list<juce::File> files)
{
    juce::MemoryOutputStream out;

    for (const auto& f : files)
        out << Fixtures::read (f);

    return Fixtures::bytes (name, out.getMemoryBlock());
}
} // namespace

TEST (MeasureFile, Mp3LengthIsTheDecodedAudioNotFfmpegsEstimate)
{
    // Without a frame count (or with one for the first chapter only) FFmpeg guesses the
    // length from the first bit rate. A loud start makes the VBR frames there the largest.
    const auto loud = Fixtures::sox ("loud-3s.wav", 3.0, 44100, 2, "whitenoise", "gain -1");
    const auto loudStart = Fixtures::encode ("loud-start.wav", cutSource(),
                                             {"sox", loud.getFullPathName(), "{in}", "{out}"});
    const auto quiet = Fixtures::sox ("quiet-22k.wav", 20.0, 22050, 2, "pinknoise", "gain -30");
    struct Case
    {
        juce::File file;
        double seconds;
    };
    const Case cases[] = {
        {Fixtures::lame ("vbr-no-tag.mp3", loudStart, {"-V", "2", "-t"}), 23.0},
        {joined ("joined-rates.mp3", {Fixtures::lame ("chapter-192.mp3", loudStart, {"-b", "192"}),
                                      Fixtures::lame ("chapter-128.mp3", cutSource(), {"-b", "128"})}),
         43.0},
        {joined ("joined-rates-22k.mp3", {Fixtures::lame ("chapter-192.mp3", loudStart, {"-b", "192"}),
                                          Fixtures::lame ("chapter-22k.mp3", quiet, {"-b", "32"})}),
         43.0},
        // 1,152 samples last longer at 44.1 kHz than at 48 kHz: each frame at its own rate.
        {joined ("joined-44k-48k.mp3",
                 {Fixtures::lame ("chapter-192.mp3", loudStart, {"-b", "192"}),
                  Fixtures::lame ("chapter-48k.mp3", cutSource(), {"--resample", "48", "-b", "192"})}),
         43.0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file.getFileName());
        const auto r = measure (c.file);
        ASSERT_TRUE (r.error.isEmpty()) << r.error;
        EXPECT_NEAR (r.record.seconds, c.seconds, 0.1);

        // What the reader gives is what FFmpeg decodes (across a change of rate the two
        // resamplers differ by a few milliseconds).
        const auto decoded = openReader (Fixtures::ffmpegDecoded (c.file.getFileName() + ".wav", c.file), false);
        ASSERT_NE (decoded, nullptr);
        const auto reader = openReader (c.file, false);
        ASSERT_NE (reader, nullptr);
        EXPECT_NEAR ((double) reader->lengthInSamples, (double) decoded->lengthInSamples, 0.01 * reader->sampleRate);
    }
}

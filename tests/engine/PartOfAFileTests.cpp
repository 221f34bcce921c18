// A part of a file, checked through the file batch as the editor checks a range dragged on
// the level map, measures as the same frames cut out and measured as a file of their own.
#include "Fixtures.h"

#include "engine/AudioReaders.h"
#include "engine/FileBatch.h"
#include "engine/MeasureFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
using Lectomat::FileBatch;

const char* const sentences[] {
    "The narrator reads the chapter slowly.",   "Each sentence is short, and then comes a pause.",
    "The room is quiet, but never silent.",     "Outside the rain falls on the roof.",
    "She opens the letter and reads it twice.", "He counts the coins on the table, one by one.",
    "Somewhere a radio plays an old song.",     "They walk along the river until dark.",
};

/** The sentences as espeak-ng speaks them, with pauses of the given length between them
    (its own short ones when 0). Its pauses are digital silence.
*/
juce::File speech (const juce::String& name, int pauseMs)
{
    juce::String text = "<speak>";

    for (const auto* sentence : sentences)
    {
        text << sentence << " ";

        if (pauseMs > 0)
            text << "<break time=\"" << pauseMs << "ms\"/> ";
    }

    text << "</speak>";
    const auto raw = Fixtures::make (name + "-raw.wav", {"espeak-ng", "-m", "-s", "150", "-w", "{out}", text});
    return Fixtures::encode (name + "-speech.wav", raw,
                             {"sox", "-R", "{in}", "-r", "44100", "-c", "1", "-b", "16", "{out}"});
}

double lengthOf (const juce::File& file)
{
    return Fixtures::runTool ({"soxi", "-D", file.getFullPathName()}).trim().getDoubleValue();
}

/** Speech with pink room tone under all of it: -65 dB before the final gain. */
juce::File withRoomTone (const juce::String& name, const juce::File& voice, const juce::StringArray& finish)
{
    const auto tone = Fixtures::sox (name + "-tone.wav", lengthOf (voice), 44100, 1, "pinknoise", "vol 0.0025");
    juce::StringArray command {"sox", "-R", "-m", "-v", "1", "{in}", "-v", "1", tone.getFullPathName()};
    command.addArray (finish);
    return Fixtures::encode (name + ".wav", voice, command);
}

struct Chapter
{
    const char* name;
    juce::File file;
    bool lossless;
};

/** The chapters: each short, each a different way narration reaches a part check. */
std::vector<Chapter> chapters()
{
    // A quiet chapter whose pauses are all shorter than half a second: the noise floor is
    // the quietest window that still holds some speech, so where it lies matters.
    const auto quiet = withRoomTone ("part-quiet", speech ("part-short", 0), {"-b", "16", "{out}", "gain", "-10"});

    // Pauses of 1.2 s, peaks over -3 dBFS, 24 bits.
    const auto loud = withRoomTone ("part-loud", speech ("part-long", 1200), {"-b", "24", "{out}", "gain", "-n", "-1"});

    // Room tone only before and after the speech; the pauses are digital silence.
    const auto voice = speech ("part-gated", 800);
    const auto ends = Fixtures::sox ("part-ends-tone.wav", 2.0, 44100, 1, "pinknoise", "vol 0.01");
    const auto gated = Fixtures::make (
        "part-gated.wav", {"sox", ends.getFullPathName(), voice.getFullPathName(), ends.getFullPathName(), "{out}"});

    // 48 kHz stereo whose channels differ.
    const auto stereo = Fixtures::encode (
        "part-stereo.wav", loud,
        {"sox", "-R", "{in}", "-r", "48000", "-b", "24", "{out}", "remix", "1", "1v0.8", "gain", "-n", "-1"});

    return {{"short pauses, room tone throughout", quiet, true},
            {"long pauses, loud peaks, 24 bits", loud, true},
            {"room tone at the ends, silent pauses", gated, true},
            {"no room tone at all: a gate hides the noise", voice, true},
            {"48 kHz stereo", stereo, true},
            {"MP3", Fixtures::lame ("part-loud.mp3", loud, {"-b", "128", "--cbr"}), false},
            {"M4B", Fixtures::aac ("part-loud.m4b", loud, 128), false}};
}

/** Checks the part of the batch's first entry and returns the entry once the part ended. */
FileBatch::Entry checkPart (FileBatch& batch, float start, float end)
{
    batch.checkPart (0, start, end);
    const auto generation = batch.snapshot().front().partGeneration;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds (60);

    while (std::chrono::steady_clock::now() < limit)
    {
        const auto entry = batch.snapshot().front();

        if (entry.partGeneration == generation && entry.partState >= 2)
            return entry;

        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }

    ADD_FAILURE() << "the part check did not end";
    return {};
}

/** Adds the file to the batch and waits until its whole-file check is done, as it must be
    before a part can be checked. Returns the entry.
*/
FileBatch::Entry addChecked (FileBatch& batch, const juce::File& file)
{
    batch.addFiles ({file.getFullPathName()});

    for (int i = 0; i < 30000 && batch.snapshot().front().state < 2; ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (2));

    return batch.snapshot().front();
}

FileResult measureWhole (const juce::File& file)
{
    FileResult result;
    measureFile (
        result, file, [] (float) { return true; }, 0.0, -1.0);
    return result;
}

/** Frames [first, end) of a file as its reader gives them when read from the start, as a
    float WAV: a lossy file decoded once, straight through.
*/
juce::File decodedCut (const juce::String& name, const juce::File& file, juce::int64 first, juce::int64 end)
{
    const auto reader = openReader (file, true);

    if (reader == nullptr || end > reader->lengthInSamples)
    {
        ADD_FAILURE() << "cannot decode " << file.getFileName();
        return {};
    }

    const int channels = juce::jmin (2, (int) reader->numChannels);
    juce::AudioBuffer<float> audio (2, (int) end);
    audio.clear();
    reader->read (&audio, 0, (int) end, 0, true, channels == 2);

    std::vector<float> interleaved;

    for (auto i = first; i < end; ++i)
        for (int c = 0; c < channels; ++c)
            interleaved.push_back (audio.getSample (c, (int) i));

    return Fixtures::floatWav (name, (int) reader->sampleRate, channels, interleaved);
}

/** The frames [first, end) of a lossless file, cut out by sox in the file's own format. */
juce::File soxCut (const juce::String& name, const juce::File& file, juce::int64 first, juce::int64 end)
{
    return Fixtures::encode (
        name, file, {"sox", "{in}", "{out}", "trim", juce::String (first) + "s", "=" + juce::String (end) + "s"});
}

/** Every figure of the part against the cut file's, within the tolerance (0: exactly). */
void expectSameFigures (const FileResult& part, const FileResult& cut, float db, float seconds)
{
    const auto& p = part.record;
    const auto& c = cut.record;
    EXPECT_NEAR (p.seconds, c.seconds, seconds);
    EXPECT_NEAR (p.rms, c.rms, db);
    EXPECT_NEAR (p.peak, c.peak, db);
    EXPECT_NEAR (p.truePeak, c.truePeak, db);
    EXPECT_NEAR (p.noise, c.noise, db);
    EXPECT_EQ (p.noiseGated, c.noiseGated);
    EXPECT_NEAR (p.gapSilence, c.gapSilence, seconds);
    EXPECT_EQ (p.channels, c.channels);
    EXPECT_EQ (p.sameChannels, c.sameChannels);
    EXPECT_EQ (p.sampleRate, c.sampleRate);

    ASSERT_NE (part.history, nullptr);
    ASSERT_NE (cut.history, nullptr);
    EXPECT_EQ (part.history->columns, cut.history->columns);
    ASSERT_EQ (part.history->eventsKept, cut.history->eventsKept);
    EXPECT_EQ (part.history->eventsTotal, cut.history->eventsTotal);

    // The part's events are in file time: the cut's times moved on by the part's start.
    for (int i = 0; i < part.history->eventsKept; ++i)
    {
        EXPECT_NEAR (part.history->eventSeconds[i], cut.history->eventSeconds[i] + part.partStart, seconds) << i;
        EXPECT_NEAR (20.0f * std::log10 (part.history->eventPeak[i]), 20.0f * std::log10 (cut.history->eventPeak[i]),
                     db)
            << i;
    }
}

struct Range
{
    const char* name;
    float start, end;
};

/** The ranges tried on a chapter of the given length, whose whole-file level map shows a
    pause and a word at the given times.
*/
std::vector<Range> rangesFor (double length, double pause, double word)
{
    const auto l = (float) length;
    return {{"starting in a pause", (float) pause, (float) pause + 9.0f},
            {"starting mid-word", (float) word, (float) word + 7.5f},
            {"from the file's start", 0.0f, 8.25f},
            {"to the file's end", l - 7.0f, l},
            {"past the file's end", l - 5.5f, l + 4.0f},
            {"exactly one second", 5.0f, 6.0f},
            {"ends between samples", 3.14159274f, 12.7182817f}};
}

/** The middle of the longest stretch of level-map columns 25 dB under the average, and the
    loudest column, both between the first second and the last ten: a pause and a word.
*/
std::pair<double, double> pauseAndWord (const FileResult& whole)
{
    const auto& h = *whole.history;
    const auto quiet = std::pow (10.0, (whole.record.rms - 25.0) / 10.0);
    const auto last = juce::jmax (11, h.columns - (int) (10.0 / h.binSeconds));
    int bestStart = 10, bestLength = 0, loudest = 10;

    for (int i = 10, run = 0; i < last; ++i)
    {
        run = h.power[i] < quiet ? run + 1 : 0;

        if (run > bestLength)
        {
            bestLength = run;
            bestStart = i - run + 1;
        }

        if (h.power[i] > h.power[loudest])
            loudest = i;
    }

    return {(bestStart + bestLength * 0.5) * h.binSeconds, (loudest + 0.37) * h.binSeconds};
}

TEST (PartOfAFile, MeasuresAsTheSameFramesCutOutAsAFile)
{
    for (const auto& chapter : chapters())
    {
        SCOPED_TRACE (chapter.name);
        ASSERT_TRUE (chapter.file.existsAsFile());

        FileBatch batch;
        const auto entry = addChecked (batch, chapter.file);
        ASSERT_EQ (entry.state, 2) << entry.result.error;
        const auto rate = (double) entry.result.sampleRate;
        const auto [pause, word] = pauseAndWord (entry.result);

        for (const auto& range : rangesFor (entry.result.record.seconds, pause, word))
        {
            SCOPED_TRACE (range.name);
            const auto part = checkPart (batch, range.start, range.end).partResult;
            ASSERT_TRUE (part.error.isEmpty()) << part.error;

            // The frames chosen: the nearest to the range's ends, within the file.
            const auto first = (juce::int64) std::nearbyint (part.partStart * rate);
            const auto end = (juce::int64) std::nearbyint (part.partEnd * rate);
            EXPECT_EQ (first, (juce::int64) std::nearbyint ((double) range.start * rate));
            EXPECT_EQ (end, std::min ((juce::int64) std::nearbyint ((double) range.end * rate),
                                      (juce::int64) std::nearbyint (entry.result.record.seconds * rate)));

            const auto name = juce::String ("part-cut-") + chapter.file.getFileNameWithoutExtension() + "-"
                              + juce::String (first) + "-" + juce::String (end) + ".wav";
            const auto cut = measureWhole (chapter.lossless ? soxCut (name, chapter.file, first, end)
                                                            : decodedCut (name, chapter.file, first, end));
            ASSERT_TRUE (cut.error.isEmpty()) << cut.error;
            EXPECT_EQ (cut.record.seconds, (float) ((double) (end - first) / rate));

            if (chapter.lossless)
                expectSameFigures (part, cut, 0.0f, 0.0f);
            else
                expectSameFigures (part, cut, 0.05f, 0.001f);
        }
    }
}

TEST (PartOfAFile, DraggedPartReadsAsACutAtWholeSeconds)
{
    // A range dragged on the map ends where the pointer was, a few hundredths of a second
    // from the whole seconds a cut is made at; the same stretch must read the same.
    const auto quiet = chapters().front().file;
    ASSERT_TRUE (quiet.existsAsFile());
    const auto cut = measureWhole (
        Fixtures::encode ("part-quiet-cut.wav", quiet, {"sox", "{in}", "{out}", "trim", "4", "=21"}));
    ASSERT_TRUE (cut.error.isEmpty());

    FileBatch batch;
    ASSERT_EQ (addChecked (batch, quiet).state, 2);

    for (const auto& range : {Range {"a little late", 4.037f, 21.06f}, Range {"later still", 4.071f, 20.93f},
                              Range {"a little early", 3.968f, 21.02f}})
    {
        SCOPED_TRACE (range.name);
        const auto part = checkPart (batch, range.start, range.end).partResult;
        ASSERT_TRUE (part.error.isEmpty());
        EXPECT_NEAR (part.record.noise, cut.record.noise, 0.5f);
        EXPECT_NEAR (part.record.rms, cut.record.rms, 0.1f);
        EXPECT_NEAR (part.record.peak, cut.record.peak, 0.1f);
    }
}
} // namespace

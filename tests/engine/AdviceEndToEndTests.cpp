#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <vector>

#include "AdviceExpectations.h"
#include "Fixtures.h"
#include "engine/MeasureFile.h"

using namespace AdviceExpectations;

namespace
{
// At this rate a 50 Hz period is 882 samples, so a 100 ms block of 4410 samples holds exactly
// five. Another rate would also trip the wrongSampleRate expectation below.
constexpr int rate = 44100;
constexpr double seconds = 20.0;
constexpr double voiceStart = 2.0; // two seconds of room tone at each end
constexpr double voiceEnd = 18.0;

/** A chapter as the test writes it: a steady 50 Hz hum of the given level throughout
    (the room noise; a 100 ms sub-block holds whole periods, so its level is exact) and
    a 220 Hz "voice" from 2 s to 18 s, scaled so that the whole file's average level is
    the given one; and clicks at the given times.
*/
juce::File chapter (const juce::String& name, double averageDb, double humDb, const std::vector<double>& clicks = {})
{
    const auto humPower = std::pow (10.0, humDb / 10.0);
    // Decibels become mean-square power, which adds for sines of different frequency. The hum
    // sounds for all 20 s but the voice for only 16, so the voice needs 20/16 = 1.25 times the
    // remaining power: for -21 dB, about 0.00794 in total and 0.00993 while it sounds. averageDb
    // must be above humDb, or the square root below gets a negative number.
    const auto voicePower = (std::pow (10.0, averageDb / 10.0) - humPower) * seconds / (voiceEnd - voiceStart);
    // A sine of amplitude A has power A squared over 2, hence the factor of two. At an average of
    // -21 dB the voice peaks near 0.141, about -17 dB, well under the -3 dB limit.
    const auto humAmplitude = std::sqrt (2.0 * humPower);
    const auto voiceAmplitude = std::sqrt (2.0 * voicePower);

    const auto frames = (int) (seconds * rate);
    juce::AudioBuffer<float> buffer (1, frames);

    for (int n = 0; n < frames; ++n)
    {
        const auto t = (double) n / rate;
        auto x = humAmplitude * std::sin (juce::MathConstants<double>::twoPi * 50.0 * t);

        // Samples 88200 to 793799. Both edges fall on whole periods of 220 Hz (440 and 3960
        // periods), so the voice starts and stops at zero and makes no click of its own.
        if (n >= (int) (voiceStart * rate) && n < (int) (voiceEnd * rate))
            x += voiceAmplitude * std::sin (juce::MathConstants<double>::twoPi * 220.0 * t);

        buffer.setSample (0, n, (float) x);
    }

    // A click is one sample at -1 dBFS.
    for (auto at : clicks)
        buffer.setSample (0, (int) (at * rate), 0.8912509f);

    juce::MemoryBlock bytes;
    {
        // This scope must end before bytes is used: destroying the writer completes the WAV header
        // and destroys its stream, which trims the block to the length written.
        juce::WavAudioFormat wav;
        // 24 bits keep the quiet hum accurate: at -80 dB its amplitude is about 1186 steps,
        // against fewer than 5 at 16 bits.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::MemoryOutputStream (bytes, false), rate, 1, 24, {}, 0));
        // The fatal ASSERT macros need a void function, so this check records the failure and the
        // test below it avoids the null pointer.
        EXPECT_NE (writer, nullptr);

        if (writer != nullptr)
            writer->writeFromAudioSampleBuffer (buffer, 0, frames);
    }

    return Fixtures::bytes (name, bytes);
}

// A reported error fails the test but does not stop it, so the caller's expectations still run on
// whatever was filled in.
FileResult measured (const juce::File& file)
{
    FileResult result;
    measureFile (
        result, file, [] (float) { return true; }, 0.0, -1.0);
    EXPECT_TRUE (result.error.isEmpty()) << result.error;
    return result;
}

AdviceResult adviceFor (const FileResult& result) { return buildAdvice (result.record, result.history.get(), &result); }

const Item uploadWav {
    AdviceKind::pass,
    "For ACX, upload MP3s: this is a WAV",
    {"Make the MP3 (192 kbps or higher, CBR, 44.1 kHz) and check that too: encoding can raise the peaks."},
    {}};

struct Checks
{
    bool level, peaks, noise;
};

const std::string fixSummary = "Fix it in the project, export again, and drop the new file in.";

/** A chapter written by the test (and, with a bit rate, encoded to MP3 by lame) and what
    its advice must be. The room tone, the length and every caution pass in all of them. */
struct Case
{
    const char* what;
    const char* wavName;
    double averageDb, humDb;
    std::vector<double> clicks;
    const char* mp3Kbps; // nullptr: the WAV itself is measured
    std::vector<Item> items;
    Checks checks;
    bool mp3SettingsPass; // when the file is an MP3
    std::string summary;
};

std::string nameOf (const ::testing::TestParamInfo<Case>& info) { return info.param.what; }

// Printed by name: GoogleTest would otherwise dump the case's bytes, padding and all.
void PrintTo (const Case& c, std::ostream* os) { *os << c.what; }

const Case cases[] = {
    {"PassingWavChapter",
     "advice-pass.wav",
     -21.0,
     -80.0,
     {},
     nullptr,
     {uploadWav},
     {true, true, true},
     false,
     "Level, peaks and noise pass. ACX's reviewers also listen for edits, mouth noises and a steady sound across "
     "chapters."},
    // L -31.0 and N -80.0: the whole raise of 11.0 dB keeps the noise under the limit.
    {"TooQuietWavChapter",
     "advice-quiet.wav",
     -31.0,
     -80.0,
     {},
     nullptr,
     {
         {AdviceKind::fix,
          "Too quiet: average −31.0 dB (ACX: −23 dB to −18 dB)",
          {"Raise the level by 11.0 dB in your project (a gain plugin or region gain), then export again.",
           "That puts the average at −20.0 dB, mid-range."},
          withLoudness ("That sets about −19 LUFS, every peak under −3 dB. (Or raise OUTPUT LEVEL by 11.0 dB.)")},
         {AdviceKind::pass, "Noise floor: no change needed (−69.0 dB after the raise, still a pass)", {}, {}},
         uploadWav,
     },
     {false, true, true},
     false,
     fixSummary},
    // L -21.0 passes, N -50.0: lowering by 10.5 dB would take the average out of range.
    {"NoisyWavChapter",
     "advice-noisy.wav",
     -21.0,
     -50.0,
     {},
     nullptr,
     {
         {AdviceKind::fix,
          "Room noise too loud: −50.0 dB (ACX: −60 dB or lower)",
          {"Bring the room noise down by at least 11.0 dB first, with noise reduction.",
           "Use only as much as it takes: too much sounds watery.",
           "Next recording: fans and computers off, blankets around you, closer to the mic."},
          {"EXPANDER: THRESHOLD just above your room noise (−50.0 dB), RATIO 2:1, RANGE about 12 dB.",
           "For steady hiss, a noise-reduction plugin is still best."}},
         {AdviceKind::pass,
          "Level and peaks already pass",
          {"Don't turn the whole chapter down to hide the noise: the average would fall to −31.0 dB, under −23 dB."},
          {}},
         uploadWav,
     },
     {true, true, false},
     false,
     fixSummary},
    {"Mp3At128Kbps",
     "advice-pass.wav",
     -21.0,
     -80.0,
     {},
     "128",
     {
         {AdviceKind::fix,
          "Wrong MP3 settings: 128 kbps",
          {"Export the MP3 again at 192 kbps or higher, CBR, 44.1 kHz. ACX rejects anything else."},
          {}},
     },
     {true, true, true},
     false,
     fixSummary},
    {"Mp3At192KbpsIsReadyToUpload",
     "advice-pass.wav",
     -21.0,
     -80.0,
     {},
     "192",
     {},
     {true, true, true},
     true,
     "Ready to upload. ACX's reviewers also listen for edits, mouth noises and a steady sound across chapters."},
    {"ClicksAreNamedByTheirTimes",
     "advice-clicks.wav",
     -21.0,
     -80.0,
     {5.0, 9.5},
     nullptr,
     {
         {AdviceKind::fix,
          "Two peaks over −3 dB: 0:05, 0:09 (loudest −1.0 dB, 2.0 dB over)",
          {"Listen to them first: a pop or knock is better fixed by hand.",
           "Add a limiter with its ceiling a little under −3 dB (−3.1 to −3.5 dB)."},
          withLoudness ("Its CEILING holds every peak under −3 dB.")},
         uploadWav,
     },
     {true, false, true},
     false,
     fixSummary},
};

class AdviceEndToEndChapter : public ::testing::TestWithParam<Case>
{
};
} // namespace

TEST_P (AdviceEndToEndChapter, Checks)
{
    const auto& c = GetParam();
    auto file = chapter (c.wavName, c.averageDb, c.humDb, c.clicks);

    if (c.mp3Kbps != nullptr)
        file = Fixtures::encode (juce::String ("advice-") + c.mp3Kbps + ".mp3", file,
                                 {"lame", "--quiet", "-b", c.mp3Kbps, "{in}", "{out}"});

    const auto result = measured (file);
    ASSERT_EQ (result.type, c.mp3Kbps != nullptr ? FileType::mp3 : FileType::wav);
    const auto r = adviceFor (result);

    EXPECT_EQ (itemsOf (r), c.items);
    EXPECT_TRUE (r.level.applies && r.peaks.applies && r.noise.applies);
    EXPECT_EQ (r.level.passes, c.checks.level);
    EXPECT_EQ (r.peaks.passes, c.checks.peaks);
    EXPECT_EQ (r.noise.passes, c.checks.noise);
    EXPECT_TRUE (r.headRoomTone.applies && r.headRoomTone.passes);
    EXPECT_TRUE (r.tailRoomTone.applies && r.tailRoomTone.passes);
    EXPECT_TRUE (r.length.applies && r.length.passes);
    EXPECT_FALSE (r.truePeakRisk || r.soundsEdited || r.wrongSampleRate || r.justOver || r.shortHeadRoomTone
                  || r.shortTailRoomTone);
    EXPECT_EQ (r.mp3Settings.applies, c.mp3Kbps != nullptr);
    EXPECT_EQ (r.mp3Settings.passes, c.mp3SettingsPass);
    EXPECT_EQ (r.countFailed(), c.summary == fixSummary ? 1 : 0); // each chapter here fails one check at most
    EXPECT_EQ (r.summary.toStdString(), c.summary);
}

INSTANTIATE_TEST_SUITE_P (Cases, AdviceEndToEndChapter, ::testing::ValuesIn (cases), nameOf);

TEST (AdviceEndToEnd, TheUploadAdviceNamesEachTypeWithItsArticle)
{
    // The format item is the last one whatever the sound, so pink noise does.
    const auto source = Fixtures::sox ("advice-types.wav", 6.0, 44100, 1);
    const auto source48 = Fixtures::sox ("advice-types48.wav", 6.0, 48000, 1);

    struct Case
    {
        juce::File file;
        const char* title;
    };

    const Case cases[] = {
        {source, "For ACX, upload MP3s: this is a WAV"},
        {Fixtures::encode ("advice-types.aiff", source, {"sox", "{in}", "{out}"}),
         "For ACX, upload MP3s: this is an AIFF"},
        {Fixtures::encode ("advice-types48.flac", source48, {"sox", "{in}", "{out}"}),
         "For ACX, upload MP3s: this is a FLAC at 48 kHz"},
        {Fixtures::aac ("advice-types.m4a", source, 128), "For ACX, upload MP3s: this is an M4A"},
        {Fixtures::aac ("advice-types48.m4a", source48, 128), "For ACX, upload MP3s: this is an M4A at 48 kHz"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file.getFileName().toStdString());
        const auto result = measured (c.file);
        const auto r = adviceFor (result);
        ASSERT_FALSE (r.items.empty());
        EXPECT_EQ (r.items.back().kind, AdviceKind::pass);
        EXPECT_EQ (r.items.back().title.toStdString(), c.title);
    }
}

/*
 * Checks the summary of a batch of files: summariseFiles finds the format most files share, notes
 * how each other file differs from it, and attaches advice per entry. The format is compared as a
 * signature of four texts (type, bit rate, sample rate, channels), which formatSignature builds
 * and joinWithDots turns into one line. Entries that are not done, and results covering only a
 * part of a file, stay out of the comparison but keep their slot, so the per-entry lists line up
 * with the batch. The last tests cover the text helpers for file names and durations.
 */
#include <gtest/gtest.h>

#include "BatchEntries.h"
#include "engine/FilesSummary.h"
#include "engine/TextHelpers.h"

using namespace BatchEntries;

namespace
{
// Converted to standard strings so that a failed comparison prints the fields as readable text.
std::vector<std::string> stringsOf (const juce::StringArray& a)
{
    std::vector<std::string> v;

    for (const auto& s : a)
        v.push_back (s.toStdString());

    return v;
}

// Keeps the empty notes too, since a note's position is what ties it to its entry.
std::vector<std::string> notesOf (const FilesSummary& s)
{
    std::vector<std::string> v;

    for (const auto& note : s.mismatchByEntry)
        v.push_back (note.toStdString());

    return v;
}

// Takes the entry by value, so the caller's entry stays whole; the range of 10 to 20 seconds is
// what turns the copy into a part.
Entry partOf (Entry e)
{
    e.result.partStart = 10.0f;
    e.result.partEnd = 20.0f;
    return e;
}
} // namespace

TEST (FilesSummary, SignatureHasFourFieldsInOrder)
{
    struct Case
    {
        Entry entry;
        std::vector<std::string> fields;
    };

    // An unknown field stays as an empty text instead of being removed, so a field's index keeps
    // its meaning. The 128 kbps entry that is not constant rate gives plain "VBR" without a
    // number, 0 kbps gives an empty field, and the FLAC entry's 192 kbps is ignored because only
    // MP3 has a bit rate field.
    const Case cases[] = {
        {done ("/b/a.wav", FileType::wav, 44100.0f, 1), {"WAV", "", "44.1 kHz", "mono"}},
        {done ("/b/a.mp3", FileType::mp3, 44100.0f, 2, 192, true), {"MP3", "192 kbps CBR", "44.1 kHz", "stereo"}},
        {done ("/b/a.mp3", FileType::mp3, 48000.0f, 1, 128, false), {"MP3", "VBR", "48 kHz", "mono"}},
        {done ("/b/a.mp3", FileType::mp3, 44100.0f, 6, 0, true), {"MP3", "", "44.1 kHz", "stereo"}},
        {done ("/b/a.flac", FileType::flac, 0.0f, 0, 192, true), {"FLAC", "", "", ""}},
        {done ("/b/a.ogg", FileType::other, 22050.0f, 2), {"audio", "", "22 kHz", "stereo"}},
    };

    for (const auto& c : cases)
        EXPECT_EQ (stringsOf (formatSignature (c.entry.result)), c.fields) << c.entry.file;
}

TEST (FilesSummary, JoinWithDotsSkipsEmptyFields)
{
    // Empty fields must take their separator with them: three filled fields out of four give two
    // dots, and a single filled field gives none.
    EXPECT_EQ (joinWithDots ({"WAV", "", "44.1 kHz", "mono"}), fromUtf8 ("WAV \xc2\xb7 44.1 kHz \xc2\xb7 mono"));
    EXPECT_EQ (joinWithDots ({"", "VBR", ""}), "VBR");
    EXPECT_EQ (joinWithDots ({}), "");
    EXPECT_EQ (joinWithDots ({"", ""}), "");
}

TEST (FilesSummary, CommonFormatAndMismatchNotes)
{
    // The defaults differ on purpose in the cases below: WAVs are mono and MP3s stereo unless told
    // otherwise, so mixing them with default arguments also yields a channel note.
    const auto wav = [] (const char* name, int channels = 1)
    { return done (juce::String ("/b/") + name, FileType::wav, 44100.0f, channels); };
    const auto mp3 = [] (const char* name, int kbps, float rate = 44100.0f, int channels = 2)
    { return done (juce::String ("/b/") + name, FileType::mp3, rate, channels, kbps, true); };
    const auto dot = std::string ("\xc2\xb7");

    struct Case
    {
        const char* what;
        std::vector<Entry> entries;
        std::vector<std::string> common;
        std::vector<std::string> notes;
    };

    // Whole signatures are counted, not single fields, and a tie goes to the signature met first:
    // 192 kbps followed by no bit rate makes 192 kbps common, and the reverse order makes "none"
    // common. Bit rates are compared only between files of the same type, so an MP3 among WAVs is
    // noted as "MP3, not WAV" with nothing about kbps. In the overtaking case one WAV is followed
    // by two equal MP3s; the MP3 signature wins 2 to 1 and the first file gets the note.
    const Case cases[] = {
        {"one checked file", {wav ("1.wav")}, {"WAV", "", "44.1 kHz", "mono"}, {""}},
        {"two WAVs and an MP3: its bit rate is not compared",
         {wav ("1.wav"), mp3 ("2.mp3", 192, 44100.0f, 1), wav ("3.wav")},
         {"WAV", "", "44.1 kHz", "mono"},
         {"", "MP3, not WAV", ""}},
        {"one MP3 at a lower bit rate",
         {mp3 ("1.mp3", 192), mp3 ("2.mp3", 192), mp3 ("3.mp3", 128)},
         {"MP3", "192 kbps CBR", "44.1 kHz", "stereo"},
         {"", "", "128 kbps CBR, not 192 kbps CBR"}},
        {"a tie goes to the first in batch order",
         {mp3 ("1.mp3", 192), mp3 ("2.mp3", 0)},
         {"MP3", "192 kbps CBR", "44.1 kHz", "stereo"},
         {"", "no bit rate, not 192 kbps CBR"}},
        {"a tie the other way round",
         {mp3 ("1.mp3", 0), mp3 ("2.mp3", 192)},
         {"MP3", "", "44.1 kHz", "stereo"},
         {"", "192 kbps CBR, not none"}},
        {"several differences in field order",
         {wav ("1.wav", 2), mp3 ("2.mp3", 192, 48000.0f, 1), wav ("3.wav", 2)},
         {"WAV", "", "44.1 kHz", "stereo"},
         {"", "MP3, not WAV; 48 kHz, not 44.1 kHz; mono, not stereo", ""}},
        {"a later key overtakes an earlier one",
         {wav ("1.wav"), mp3 ("2.mp3", 192), mp3 ("3.mp3", 192)},
         {"MP3", "192 kbps CBR", "44.1 kHz", "stereo"},
         {"WAV, not MP3; mono, not stereo", "", ""}},
        {"files not done and parts are neither counted nor compared",
         {partOf (mp3 ("1.mp3", 128)), notDone ("/b/2.wav", 0), notDone ("/b/3.wav", 1), notDone ("/b/4.mp3", 3),
          wav ("5.wav")},
         {"WAV", "", "44.1 kHz", "mono"},
         {"", "", "", "", ""}},
        {"nothing done", {notDone ("/b/1.wav", 1), notDone ("/b/2.wav", 3)}, {}, {"", ""}},
        {"no entries", {}, {}, {}},
    };

    for (const auto& c : cases)
    {
        // The selected index is handed through unchanged, even where the batch has one entry or
        // none and 1 points at nothing.
        const auto s = summariseFiles (c.entries, 1);
        EXPECT_EQ (s.entries.size(), c.entries.size()) << c.what;
        EXPECT_EQ (s.selectedIndex, 1) << c.what;
        EXPECT_EQ (s.adviceByEntry.size(), c.entries.size()) << c.what;
        EXPECT_EQ (stringsOf (s.commonSignature), c.common) << c.what;
        EXPECT_EQ (notesOf (s), c.notes) << c.what;
    }
}

TEST (FilesSummary, AdviceOnlyForDoneEntries)
{
    // An average of −30 dB is far below the accepted range, so this entry has at least one failed
    // check to compare.
    auto quiet = done ("/b/quiet.wav", FileType::wav);
    quiet.result.record.rms = -30.0f;
    const auto s = summariseFiles ({quiet, notDone ("/b/w.wav", 0), notDone ("/b/c.wav", 1), notDone ("/b/u.wav", 3),
                                    partOf (done ("/b/p.wav", FileType::wav))},
                                   0);

    // Stops the test here on a wrong size, because the lines below index up to entry 4.
    ASSERT_EQ (s.adviceByEntry.size(), 5u);
    const auto expected = buildAdvice (quiet.result.record, nullptr, &quiet.result);
    // Guards the comparisons after it: with no failure expected, an empty advice could match by
    // accident.
    EXPECT_GT (expected.countFailed(), 0);
    EXPECT_EQ (s.adviceByEntry[0].countFailed(), expected.countFailed());
    EXPECT_EQ (s.adviceByEntry[0].items.size(), expected.items.size());
    EXPECT_EQ (s.adviceByEntry[0].summary, expected.summary);

    // Entries 1 to 3 are the ones not done; their advice must be in the default state, with no
    // check marked as applying.
    for (size_t i : {1u, 2u, 3u})
    {
        const auto& a = s.adviceByEntry[i];
        EXPECT_TRUE (a.items.empty());
        EXPECT_TRUE (a.summary.isEmpty());
        EXPECT_FALSE (a.level.applies || a.peaks.applies || a.noise.applies || a.length.applies);
    }

    // A part is judged (the panel shows its verdict) though it is not counted.
    EXPECT_TRUE (s.adviceByEntry[4].level.applies);
}

TEST (FilesSummary, FileNamesOfPaths)
{
    EXPECT_EQ (fileNameOfPath ("/home/n/Book/Chapter 1.wav"), "Chapter 1.wav");
    EXPECT_EQ (fileNameOfPath ("Chapter 1.wav"), "Chapter 1.wav");
    EXPECT_EQ (fileNameOfPath ("/home/n/Book/"), "");
}

TEST (FilesSummary, PrintableNamesCannotBreakLines)
{
    // U+FFFD, the replacement character, in UTF-8.
    const auto r = std::string ("\xef\xbf\xbd");

    struct Case
    {
        const char* name;
        std::string safe;
    };

    // Each control or direction character becomes one replacement character, so "\r\n" gives two
    // and the name's length in characters is kept. Ordinary non-Latin letters pass through, as the
    // last case shows. The first literal with a direction mark is split because a hex escape takes
    // in as many hex digits as follow, and "abc" would become part of it.
    const Case cases[] = {
        {"Chapter 1.wav", "Chapter 1.wav"},
        {"Evil\nname.wav", "Evil" + r + "name.wav"},
        {"a\r\nb\tc.wav", "a" + r + r + "b" + r + "c.wav"},
        {"\xe2\x80\x8f"
         "abc.wav",
         r + "abc.wav"}, // right-to-left mark
        {"x\xe2\x80\xae"
         "vaw.exe",
         "x" + r + "vaw.exe"},                                      // right-to-left override
        {"p\xe2\x80\xa8q\xc2\x85.wav", "p" + r + "q" + r + ".wav"}, // line separator, next line
        {"Kapitel \xc3\xbc \xd7\xa9.wav", "Kapitel \xc3\xbc \xd7\xa9.wav"},
    };

    for (const auto& c : cases)
        EXPECT_EQ (printableName (fromUtf8 (c.name)).toStdString(), c.safe) << c.name;
}

TEST (FilesSummary, RoundedDurations)
{
    struct Case
    {
        double seconds;
        const char* text;
    };

    // Seconds are rounded before being split into units, so 3599.6 becomes 3600 and reads 1:00:00,
    // not 59:60. Halves go to the even second: 59.5 and 60.5 both give 60. Negative and NaN input
    // read as zero, and huge input is capped, here at 32,000,000,000 seconds, which is 8888888
    // hours, 53 minutes and 20 seconds.
    const Case cases[] = {{0.0, "0:00"},    {59.5, "1:00"},          {60.5, "1:00"},
                          {754.4, "12:34"}, {3599.6, "1:00:00"},     {3725.0, "1:02:05"},
                          {-3.0, "0:00"},   {std::nan (""), "0:00"}, {1.0e300, "8888888:53:20"}};

    for (const auto& c : cases)
        EXPECT_EQ (formatRoundedDuration (c.seconds), c.text) << c.seconds;
}

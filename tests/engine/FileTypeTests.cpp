/*
 * Pins down how a path becomes an audio type and how that type and a checked file's format are
 * worded. The tests share no state: each one walks its own inputs against exact expected values,
 * so a new extension or a changed wording fails here until the expectations follow. Format texts
 * are fields joined by a spaced middle dot, with unknown fields left out.
 */
#include "engine/FileResult.h"
#include "engine/FileType.h"

#include <gtest/gtest.h>

namespace
{
const juce::String dot = juce::String::charToString (0x00b7);
const juce::String dash = juce::String::charToString (0x2013);

// The default bit rates are both 0, which also makes cbr true, so describeFormat has to read 0 as
// "no bit rate" and not print "0 kbps CBR".
FileResult described (FileType type, float rate, int channels, int minKbps = 0, int maxKbps = 0)
{
    FileResult r;
    r.type = type;
    r.sampleRate = rate;
    r.channels = channels;
    r.minKbps = minKbps;
    r.maxKbps = maxKbps;
    r.cbr = minKbps == maxKbps;
    return r;
}
} // namespace

TEST (FileType, ChosenByLowerCasedExtensionAfterTheLastSeparator)
{
    // Only the last path part counts, and in it only the text after the last dot: "/a.wav/chapter"
    // has its dot in the folder and "/a/x.wav.txt" ends in txt, so both are other. A name that is
    // nothing but an extension, "/a/.wav", is still wav.
    const std::pair<const char*, FileType> cases[] = {
        {"/a/chapter.wav", FileType::wav},
        {"/a/CHAPTER.WAV", FileType::wav},
        {"/a/x.aif", FileType::aiff},
        {"/a/x.AIFF", FileType::aiff},
        {"/a/x.flac", FileType::flac},
        {"/a/x.Mp3", FileType::mp3},
        {"/a/x.M4B", FileType::m4b},
        {"/a/x.m4a", FileType::m4a},
        {"/a/x.ogg", FileType::other},
        {"/a/x.wav.txt", FileType::other},
        {"/a.wav/chapter", FileType::other},
        {"/a/chapter", FileType::other},
        {"/a/.wav", FileType::wav},
        {"x.mp3", FileType::mp3},
        {"", FileType::other},
    };

    for (const auto& [name, type] : cases)
        EXPECT_EQ (fileTypeFor (name), type) << name;
}

TEST (FileType, OneListOfAudioExtensions)
{
    EXPECT_EQ (audioExtensions(), juce::String ("wav;mp3;aif;aiff;flac;m4b;m4a"));
    EXPECT_EQ (audioFilePatterns(), juce::String ("*.wav;*.mp3;*.aif;*.aiff;*.flac;*.m4b;*.m4a"));

    // Every extension of the list has a type of its own; nothing outside it has one.
    for (const auto& extension : juce::StringArray::fromTokens (audioExtensions(), ";", ""))
    {
        EXPECT_NE (fileTypeFor ("/a/x." + extension), FileType::other) << extension;
        EXPECT_NE (fileTypeFor ("/a/x." + extension.toUpperCase()), FileType::other) << extension;
    }

    // Near misses: an unlisted extension, one letter too many, one too few, nothing after the dot,
    // and no dot at all.
    for (const auto* name : {"/a/x.ogg", "/a/x.wave", "/a/x.m4", "/a/x.", "/a/xwav"})
        EXPECT_EQ (fileTypeFor (name), FileType::other) << name;
}

TEST (FileType, TypeNames)
{
    const std::pair<FileType, const char*> cases[] = {
        {FileType::wav, "WAV"}, {FileType::aiff, "AIFF"}, {FileType::flac, "FLAC"},   {FileType::mp3, "MP3"},
        {FileType::m4b, "M4B"}, {FileType::m4a, "M4A"},   {FileType::other, "audio"}, {FileType::none, "audio"},
    };

    for (const auto& [type, name] : cases)
        EXPECT_EQ (typeName (type), juce::String (name));
}

TEST (FileType, DescribeFormat)
{
    const auto sep = " " + dot + " ";
    // Bit rates show for MP3 only, so the WAV given 128 to 192 kbps has none. 44100 keeps its
    // decimal while 22050 reads 22 kHz; six channels read as stereo, and a rate or channel count
    // of 0 drops its field.
    const std::pair<FileResult, juce::String> cases[] = {
        {described (FileType::wav, 44100.0f, 2), "WAV" + sep + "44.1 kHz" + sep + "stereo"},
        {described (FileType::mp3, 48000.0f, 1, 128, 192),
         "MP3" + sep + "128" + dash + "192 kbps VBR" + sep + "48 kHz" + sep + "mono"},
        {described (FileType::mp3, 44100.0f, 2, 192, 192),
         "MP3" + sep + "192 kbps CBR" + sep + "44.1 kHz" + sep + "stereo"},
        {described (FileType::mp3, 22050.0f, 6), "MP3" + sep + "22 kHz" + sep + "stereo"},
        {described (FileType::wav, 44200.0f, 1), "WAV" + sep + "44.2 kHz" + sep + "mono"},
        {described (FileType::flac, 96000.0f, 0), "FLAC" + sep + "96 kHz"},
        {described (FileType::wav, 8000.0f, 1, 128, 192), "WAV" + sep + "8 kHz" + sep + "mono"},
        {described (FileType::aiff, 11025.0f, 1), "AIFF" + sep + "11 kHz" + sep + "mono"},
        {described (FileType::other, 0.0f, 0), "audio"},
    };

    for (const auto& [result, text] : cases)
        EXPECT_EQ (describeFormat (result), text);
}

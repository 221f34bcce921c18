/*
 * Recognises audio files by extension and turns their type and format into display text. One table
 * feeds both the extension lists and the lookup, so a row added there reaches the file chooser
 * patterns and fileTypeFor together. describeFormat builds its line from typeName and describeRate
 * and leaves out whatever the result does not know.
 */
#include "engine/FileType.h"

#include "engine/FileResult.h"

#include <cmath>

namespace
{
struct AudioExtension
{
    const char* extension;
    FileType type;
};

// The one list of audio extensions, in the order the file lists give them.
constexpr AudioExtension audioTypes[] {
    {"wav", FileType::wav},   {"mp3", FileType::mp3}, {"aif", FileType::aiff}, {"aiff", FileType::aiff},
    {"flac", FileType::flac}, {"m4b", FileType::m4b}, {"m4a", FileType::m4a},
};

juce::String joinExtensions (const char* prefix)
{
    juce::StringArray parts;

    for (const auto& entry : audioTypes)
        parts.add (juce::String (prefix) + entry.extension);

    return parts.joinIntoString (";");
}
} // namespace

juce::String audioExtensions() { return joinExtensions (""); }

juce::String audioFilePatterns() { return joinExtensions ("*."); }

FileType fileTypeFor (const juce::String& fileName)
{
    // A dot in a folder name lies before the last separator and does not count. With neither
    // character present both searches give -1, so the test below also catches a bare name.
    const auto lastSeparator = fileName.lastIndexOfChar (juce::File::getSeparatorChar());
    const auto lastDot = fileName.lastIndexOfChar ('.');

    if (lastDot <= lastSeparator)
        return FileType::other;

    // The table is in lower case and compared exactly, so "WAV" matches only after this
    // conversion.
    const auto extension = fileName.substring (lastDot + 1).toLowerCase();

    for (const auto& entry : audioTypes)
        if (extension == entry.extension)
            return entry.type;

    return FileType::other;
}

juce::String typeName (FileType type)
{
    switch (type)
    {
        case FileType::wav:
            return "WAV";
        case FileType::aiff:
            return "AIFF";
        case FileType::flac:
            return "FLAC";
        case FileType::mp3:
            return "MP3";
        case FileType::m4b:
            return "M4B";
        case FileType::m4a:
            return "M4A";
        case FileType::none:
        case FileType::other:
        default:
            break;
    }

    return "audio";
}

static juce::String describeRate (float sampleRate)
{
    const float kilohertz = sampleRate / 1000.0f;
    const float whole = std::nearbyint (kilohertz); // default rounding: halves to even

    // 48000 Hz gives "48 kHz"; 44100 Hz is 0.1 away from 44, so it keeps its decimal as "44.1
    // kHz".
    if (std::abs (kilohertz - whole) <= 0.05f)
        return juce::String ((int) whole) + " kHz";

    return juce::String (kilohertz, 1) + " kHz";
}

juce::String describeFormat (const FileResult& result)
{
    juce::StringArray parts {typeName (result.type)};

    // A minimum of 0 means the bit rate is not known, and the part is left out.
    if (result.type == FileType::mp3 && result.minKbps > 0)
    {
        if (result.cbr)
            parts.add (juce::String (result.minKbps) + " kbps CBR");
        else
            parts.add (juce::String (result.minKbps) + juce::String::charToString (0x2013)
                       + juce::String (result.maxKbps) + " kbps VBR");
    }

    if (result.sampleRate > 0.0f)
        parts.add (describeRate (result.sampleRate));

    if (result.channels > 0)
        parts.add (result.channels == 1 ? "mono" : "stereo");

    return parts.joinIntoString (juce::String (" ") + juce::String::charToString (0x00b7) + " ");
}

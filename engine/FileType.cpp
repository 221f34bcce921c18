#include "engine/FileType.h"

#include "engine/FileResult.h"

#include <cmath>

FileType fileTypeFor (const juce::String& fileName)
{
    const auto lastSeparator = fileName.lastIndexOfChar (juce::File::getSeparatorChar());
    const auto lastDot = fileName.lastIndexOfChar ('.');

    if (lastDot <= lastSeparator)
        return FileType::other;

    const auto extension = fileName.substring (lastDot).toLowerCase();

    if (extension == ".wav")
        return FileType::wav;
    if (extension == ".aif" || extension == ".aiff")
        return FileType::aiff;
    if (extension == ".flac")
        return FileType::flac;
    if (extension == ".mp3")
        return FileType::mp3;
    if (extension == ".m4b")
        return FileType::m4b;
    if (extension == ".m4a")
        return FileType::m4a;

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

    if (std::abs (kilohertz - whole) <= 0.05f)
        return juce::String ((int) whole) + " kHz";

    return juce::String (kilohertz, 1) + " kHz";
}

juce::String describeFormat (const FileResult& result)
{
    juce::StringArray parts {typeName (result.type)};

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

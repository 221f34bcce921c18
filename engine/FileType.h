#pragma once

#include <cstdint>

#include <juce_core/juce_core.h>

struct FileResult;

/** The kind of an audio file, chosen by its extension. */
enum class FileType : int32_t
{
    none = 0,
    wav = 1,
    aiff = 2,
    flac = 3,
    mp3 = 4,
    m4b = 5,
    m4a = 6,
    other = 7
};

/** The audio extensions in juce::File::hasFileExtension form, "wav;mp3;aif;aiff;flac;m4b;m4a":
    the files that adding, dropping and choosing take. [any thread]
*/
juce::String audioExtensions();

/** The same list as file chooser patterns, "*.wav;*.mp3;*.aif;*.aiff;*.flac;*.m4b;*.m4a". [any thread] */
juce::String audioFilePatterns();

/** The kind of a file from its name's extension (the text from the last "." after the last
    path separator, ignoring case); other for anything unknown or no extension. [any thread]
*/
FileType fileTypeFor (const juce::String& fileName);

/** The short display word of a type: "WAV", "AIFF", ... and "audio" for other and none. [any thread] */
juce::String typeName (FileType type);

/** The one-line format text, e.g. "MP3 · 128–192 kbps VBR · 48 kHz · mono". [any thread] */
juce::String describeFormat (const FileResult& result);

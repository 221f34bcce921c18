#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

/** The framework's formats tried for WAV, AIFF and FLAC, in this order: WAV, AIFF, FLAC, MP3.
    Made once for the whole process. [any thread]
*/
const juce::OwnedArray<juce::AudioFormat>& audioFormatList();

/** A reader for the file: the MPEG-4 reader for M4B and M4A; for MP3 the platform decoder,
    then JUCE's own MP3 decoder only when allowMp3Fallback; for FLAC our own libFLAC reader,
    which refuses frames that the stream header misdescribes; the list above for the rest.
    None when nothing reads it, and at once for anything but a regular file (after following
    links), such as a named pipe or a device. The reader is used and deleted on the calling thread. [any thread]
*/
std::unique_ptr<juce::AudioFormatReader> openReader (const juce::File& file, bool allowMp3Fallback);

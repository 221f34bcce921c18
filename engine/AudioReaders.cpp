#include "engine/AudioReaders.h"

#include "engine/MediaFoundationReader.h"
#include "engine/platform/AiffStream.h"
#include "engine/platform/FfmpegMp3Reader.h"
#include "engine/platform/FlacLength.h"
#include "engine/platform/FlacReader.h"
#include "engine/platform/PatchedFileReader.h"
#include "engine/platform/RegularFile.h"
#include "engine/platform/WavLength.h"
#include "engine/platform/WavStream.h"

namespace
{
juce::OwnedArray<juce::AudioFormat> makeFormatList()
{
    juce::OwnedArray<juce::AudioFormat> formats;
    formats.add (new juce::WavAudioFormat());
    formats.add (new juce::AiffAudioFormat());
    formats.add (new juce::FlacAudioFormat());
    formats.add (new juce::MP3AudioFormat());
    return formats;
}

std::unique_ptr<juce::AudioFormatReader> readWith (juce::AudioFormat& format, const juce::File& file)
{
    auto stream = std::make_unique<juce::FileInputStream> (file);

    if (! stream->openedOk())
        return {};

    // JUCE's WAV reader asks its stream for 5,760 bytes at a time, each a system call on a
    // plain file stream; a buffer of 256 KiB makes that one call per 45 of them.
    auto buffered = std::make_unique<juce::BufferedInputStream> (stream.release(), 1 << 18, true);
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (buffered.release(), true));
    return reader;
}

/** JUCE's WAV or AIFF reader on a stream that patches what it must not see. */
std::unique_ptr<juce::AudioFormatReader> readPatched (juce::AudioFormat& format,
                                                      std::unique_ptr<Lectomat::Platform::HeaderPatchStream> stream)
{
    if (! stream->openedOk())
        return {};

    auto* patched = stream.get();
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (stream.release(), true));

    if (reader != nullptr)
        patched->showEverything(); // owned by the reader now
    return reader;
}

int bytesPerFrame (const juce::AudioFormatReader& reader)
{
    return (int) reader.numChannels * (int) reader.bitsPerSample / 8;
}

/** A WAV header may claim more data than the file holds: only the frames present count. */
void clampWavLength (juce::AudioFormatReader& reader, const juce::File& file)
{
    const auto present = Lectomat::Platform::wavFramesPresent (file, bytesPerFrame (reader));

    if (present >= 0 && present < reader.lengthInSamples)
        reader.lengthInSamples = present;
}

/** The smallest FLAC frame (a constant subframe per channel) takes about ten bytes for up
    to 65,535 frames, so no stream holds more than 8192 frames per byte of file. A header
    that claims more would otherwise be measured as hours of zeros.
*/
void boundFlacLength (juce::AudioFormatReader& reader, const juce::File& file)
{
    reader.lengthInSamples = juce::jmin (reader.lengthInSamples, file.getSize() * 8192);

    // The frames really there: the end of the last frame header found near the file's end.
    const auto present = Lectomat::Platform::flacFramesPresent (file);

    if (present >= 0)
        reader.lengthInSamples = juce::jmin (reader.lengthInSamples, present);
}

/** JUCE 7.0.5's WAV and AIFF readers copy whole frames through a buffer of 5,760 bytes: a
    larger frame (over 1,440 channels of 32 bits, or a sample width from a damaged header)
    makes them loop for ever, so such a file is refused.
*/
bool framesFitTheReader (const juce::AudioFormatReader& reader)
{
    constexpr int largestFrame = 480 * 3 * 4;
    return reader.bitsPerSample <= 64 && bytesPerFrame (reader) <= largestFrame;
}

/** The same readers copy samples of 8, 16, 24 and 32 bits only and leave the destination
    as it was at any other width, so such a file would be measured as whatever the buffer
    held before.
*/
bool copiesItsSamples (const juce::AudioFormatReader& reader)
{
    const auto bits = reader.bitsPerSample;
    return bits == 32 || (! reader.usesFloatingPointData && (bits == 8 || bits == 16 || bits == 24));
}

/** The densest MPEG audio frames (8 kbit/s at 24 kHz) hold 24 frames of audio per byte of
    file; free-format streams may go a little lower. A header or a decoder's estimate that
    claims far more (a fuzzed 782-byte file claimed a week) would be measured as hours of
    zeros, so it is cut at 64 frames per byte.
*/
std::unique_ptr<juce::AudioFormatReader> boundMp3Length (std::unique_ptr<juce::AudioFormatReader> reader,
                                                         const juce::File& file)
{
    if (reader != nullptr)
        reader->lengthInSamples = juce::jmin (reader->lengthInSamples, file.getSize() * 64);

    return reader;
}

/** Uncompressed audio cannot hold more frames than the file has bytes for after the
    point its reader starts from; an AIFF header that claims more would otherwise be
    measured as hours of zeros.
*/
void boundPcmLength (juce::AudioFormatReader& reader, const juce::File& file, juce::int64 soundData)
{
    if (bytesPerFrame (reader) > 0)
        reader.lengthInSamples = juce::jmin (
            reader.lengthInSamples, juce::jmax ((juce::int64) 0, file.getSize() - soundData) / bytesPerFrame (reader));
}

/** JUCE's WAV or AIFF reader for the file, its length bounded by the audio the file holds;
    none for an AIFF without sound data, whose reader would start from an unset position.
*/
std::unique_ptr<juce::AudioFormatReader> readPcm (juce::AudioFormat& format, const juce::File& file)
{
    const bool aiff = dynamic_cast<juce::AiffAudioFormat*> (&format) != nullptr;
    std::unique_ptr<Lectomat::Platform::HeaderPatchStream> stream;
    juce::int64 soundData = 0;

    if (aiff)
    {
        auto aiffStream = std::make_unique<Lectomat::Platform::AiffStream> (file);
        soundData = aiffStream->getSoundDataStart();
        stream = std::move (aiffStream);

        if (soundData < 0)
            return {};
    }
    else
    {
        stream = std::make_unique<Lectomat::Platform::WavStream> (file);
    }

    const auto& patched = *stream;
    auto reader = readPatched (format, std::move (stream));

    if (reader == nullptr || ! (framesFitTheReader (*reader) && copiesItsSamples (*reader)))
        return {};

    if (aiff)
        boundPcmLength (*reader, file, soundData);
    else
        clampWavLength (*reader, file);

    return std::make_unique<Lectomat::Platform::PatchedFileReader> (std::move (reader), patched);
}
} // namespace

const juce::OwnedArray<juce::AudioFormat>& audioFormatList()
{
    static const auto formats = makeFormatList();
    return formats;
}

std::unique_ptr<juce::AudioFormatReader> openReader (const juce::File& file, bool allowMp3Fallback)
{
    if (! Lectomat::Platform::isRegularFile (file))
        return {};

    if (file.hasFileExtension ("m4b;m4a"))
    {
        auto reader = std::make_unique<Lectomat::MediaFoundation::Reader>();

        if (reader->open (file))
            return reader;

        return {};
    }

    if (file.hasFileExtension ("mp3"))
    {
        if (auto reader = Lectomat::Platform::FfmpegMp3Reader::create (file))
            return boundMp3Length (std::move (reader), file);

        if (! allowMp3Fallback)
            return {};

        juce::MP3AudioFormat fallback;
        return boundMp3Length (readWith (fallback, file), file);
    }

    for (auto* format : audioFormatList())
    {
        if (! format->canHandleFile (file))
            continue;

        if (dynamic_cast<juce::FlacAudioFormat*> (format) != nullptr)
        {
            std::unique_ptr<juce::AudioFormatReader> reader = Lectomat::Platform::FlacReader::open (file);

            if (reader != nullptr)
                boundFlacLength (*reader, file);

            return reader;
        }

        const bool pcm = dynamic_cast<juce::AiffAudioFormat*> (format) != nullptr
                         || dynamic_cast<juce::WavAudioFormat*> (format) != nullptr;

        if (auto reader = pcm ? readPcm (*format, file) : readWith (*format, file))
            return reader;
    }

    return {};
}

/*
 * Decodes a FLAC file with libFLAC and serves samples for any position as 32-bit integers. libFLAC
 * pushes data through callbacks, which store one decoded frame in the reader; readSamples copies
 * from that frame and asks for another when the wanted sample lies outside it. The held frame
 * covers frameStart up to, but not including, frameStart + frameLength, and a length of 0 means
 * nothing is held. Opening has to come first, since it takes the stream's format from the header
 * and decodes the first frame.
 */
#include "engine/platform/FlacReader.h"

#include <FLAC/stream_decoder.h>

namespace Lectomat::Platform
{
struct FlacReader::Callbacks
{
    static FLAC__StreamDecoder* of (void* decoder) { return static_cast<FLAC__StreamDecoder*> (decoder); }

    static FLAC__StreamDecoderWriteStatus write (const FLAC__StreamDecoder*, const FLAC__Frame* f,
                                                 const FLAC__int32* const buffer[], void* client)
    {
        auto& r = *static_cast<FlacReader*> (client);
        const auto& header = f->header;

        // The shift and the number of channel buffers come from the stream header, so a frame that
        // differs from it cannot be stored. The flag is not cleared again: later reads return
        // false.
        if (header.bits_per_sample != r.bitsPerSample || header.channels != r.numChannels)
        {
            r.mismatched = true;
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }

        const auto length = (int) header.blocksize;

        // While counting, only block sizes are added up; frameLength stays 0, so no frame counts
        // as held afterwards.
        if (r.counting)
        {
            r.lengthInSamples += length;
            return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
        }

        // The frame's bits at the top of 32, as JUCE's readers give integer samples.
        const auto shift = 32 - (int) r.bitsPerSample;

        for (unsigned c = 0; c < r.numChannels; ++c)
        {
            auto& out = r.frame[c];
            out.resize ((size_t) length);

            // The cast to unsigned keeps the shift of negative samples well defined. With 16 bits
            // the shift is 16, so -1 becomes -65536.
            for (int i = 0; i < length; ++i)
                out[(size_t) i] = (int) ((juce::uint32) buffer[c][i] << shift);
        }

        r.frameLength = length;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }

    static void metadata (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* m, void* client)
    {
        auto& r = *static_cast<FlacReader*> (client);

        if (m->type != FLAC__METADATA_TYPE_STREAMINFO)
            return;

        const auto& info = m->data.stream_info;
        r.sampleRate = info.sample_rate;
        r.numChannels = info.channels;
        r.bitsPerSample = info.bits_per_sample;
        r.lengthInSamples = (juce::int64) info.total_samples;
        // One empty buffer per channel; write sizes them for each frame.
        r.frame.assign (info.channels, {});
        r.hasStreamInfo = true;
    }

    // A damaged frame is skipped, as JUCE's reader skips it.
    static void error (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}
};

FlacReader::FlacReader()
    : juce::AudioFormatReader (nullptr, "FLAC file")
{
}

FlacReader::~FlacReader()
{
    if (decoder != nullptr)
        FLAC__stream_decoder_delete (Callbacks::of (decoder));
}

std::unique_ptr<FlacReader> FlacReader::open (const juce::File& file)
{
    std::unique_ptr<FlacReader> reader (new FlacReader());

    if (! reader->openFile (file))
        return {};

    return reader;
}

bool FlacReader::openFile (const juce::File& f)
{
    auto* d = FLAC__stream_decoder_new();
    // Stored before any check, so the destructor frees the decoder when opening fails.
    decoder = d;
    file = f;
    sizeAtOpen = file.getSize();

    if (d == nullptr
        || FLAC__stream_decoder_init_file (d, file.getFullPathName().toRawUTF8(), Callbacks::write, Callbacks::metadata,
                                           Callbacks::error, this)
               != FLAC__STREAM_DECODER_INIT_STATUS_OK
        || ! FLAC__stream_decoder_process_until_end_of_metadata (d) || ! hasStreamInfo || sampleRate <= 0)
        return false;

    if (lengthInSamples == 0)
    {
        // No length in the header: the frames tell it, as JUCE's reader finds it.
        counting = true;
        FLAC__stream_decoder_process_until_end_of_stream (d);
        counting = false;

        // Reading the header again gives its length of 0 again: the count is kept.
        const auto counted = lengthInSamples;

        // The reset takes the decoder back to the start of the file, so the metadata has to be
        // read again before frames can be decoded.
        if (mismatched || ! FLAC__stream_decoder_reset (d) || ! FLAC__stream_decoder_process_until_end_of_metadata (d))
            return false;

        lengthInSamples = counted;
    }

    // The first frame is where reading starts.
    return decodeNext();
}

// Moves on to the frame after the held one. The loop goes on while a step delivers no samples, and
// false means that the stream ended, failed or mismatched.
bool FlacReader::decodeNext()
{
    auto* d = Callbacks::of (decoder);
    frameStart += frameLength;
    frameLength = 0;

    while (frameLength == 0 && ! mismatched)
        if (! FLAC__stream_decoder_process_single (d)
            || FLAC__stream_decoder_get_state (d) == FLAC__STREAM_DECODER_END_OF_STREAM)
            break;

    return frameLength > 0;
}

void FlacReader::copyFrom (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                           juce::int64 startSampleInFile, int numSamples) const
{
    // The caller keeps the range inside the held frame: with frameStart 4096, sample 5000 is at
    // index 904.
    const auto from = (size_t) (startSampleInFile - frameStart);

    for (int c = 0; c < juce::jmin (numDestChannels, (int) numChannels); ++c)
        if (destChannels[c] != nullptr)
            std::copy_n (frame[(size_t) c].data() + from, numSamples, destChannels[c] + startOffsetInDestBuffer);
}

bool FlacReader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                              juce::int64 startSampleInFile, int numSamples)
{
    auto* d = Callbacks::of (decoder);

    while (numSamples > 0 && ! mismatched && startSampleInFile < lengthInSamples)
    {
        const auto frameEnd = frameStart + frameLength;

        if (startSampleInFile >= frameStart && startSampleInFile < frameEnd)
        {
            const auto n = (int) juce::jmin ((juce::int64) numSamples, frameEnd - startSampleInFile);
            copyFrom (destChannels, numDestChannels, startOffsetInDestBuffer, startSampleInFile, n);
            startOffsetInDestBuffer += n;
            startSampleInFile += n;
            numSamples -= n;
            continue;
        }

        // Reading straight on needs no seek, just the next frame.
        if (startSampleInFile == frameEnd)
        {
            if (! decodeNext())
                break;

            continue;
        }

        // Elsewhere: libFLAC delivers the frame from the wanted sample on.
        frameStart = startSampleInFile;
        // Cleared so that a length above 0 after the seek proves that write ran. Seeking to 5000
        // in a frame covering 4096 to 8191 delivers 3192 samples, held from 5000.
        frameLength = 0;

        if (! FLAC__stream_decoder_seek_absolute (d, (FLAC__uint64) startSampleInFile) || frameLength == 0)
        {
            // A failed seek leaves libFLAC in an error state, which the flush clears so that later
            // calls can decode.
            FLAC__stream_decoder_flush (d);
            break;
        }
    }

    // What was not delivered becomes silence. With a length of 10000, reading 2000 samples from
    // 9000 gives 1000 decoded and 1000 zeros, and still succeeds.
    for (int c = 0; c < numDestChannels; ++c)
        if (destChannels[c] != nullptr && numSamples > 0)
            std::fill_n (destChannels[c] + startOffsetInDestBuffer, numSamples, 0);

    // The frames ran out before the length: a file cut short since it was opened is not
    // read on as silence.
    const bool cutShort = numSamples > 0 && startSampleInFile < lengthInSamples && file.getSize() < sizeAtOpen;
    return ! mismatched && ! cutShort;
}
} // namespace Lectomat::Platform

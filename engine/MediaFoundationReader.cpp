#include "engine/MediaFoundationReader.h"

#include <cmath>

namespace Lectomat::MediaFoundation
{
Reader::Reader()
    : Reader ("MPEG-4 audio", Platform::FfmpegSource::Container::mpeg4)
{
}

// The base class gets no input stream because open passes the file straight to the platform
// source.
Reader::Reader (const juce::String& name, Platform::FfmpegSource::Container c)
    : juce::AudioFormatReader (nullptr, name)
    , container (c)
{
}

Reader::~Reader() = default;

bool Reader::open (const juce::File& f)
{
    file = f;
    sizeAtOpen = file.getSize();
    sourceReader = Platform::FfmpegSource::open (file, container);

    if (sourceReader == nullptr)
        return false;

    const auto rate = sourceReader->getSampleRate();
    const auto channelCount = sourceReader->getNumChannels();

    if (rate <= 0 || channelCount <= 0)
        return false;

    bitsPerSample = 32;
    usesFloatingPointData = true;
    numChannels = (unsigned int) channelCount;
    sampleRate = rate;
    lengthInSamples = (juce::int64) std::trunc ((double) sourceReader->getDuration() * rate / 10000000.0 + 0.5);
    decoded.setSize (channelCount, 0);

    // Tables may promise a length and lead to no audio at all (a chunk of no samples, or
    // of samples larger than the file): a file that decodes to nothing is not read as
    // silence. The block is the stream's first, where reading starts.
    return lengthInSamples > 0 && decodeNextBlock();
}

void Reader::seekTo (juce::int64 frame)
{
    // A demuxer that cannot seek leaves the stream where it was; the blocks are then still
    // placed by their time stamps.
    sourceReader->setPosition ((juce::int64) std::trunc ((double) frame * 10000000.0 / sampleRate));
    // Dropping the old block forces a decode before anything is copied, and clearing endOfStream
    // lets reads go on after the end was reached.
    decoded.setSize ((int) numChannels, 0);
    blockStart = 0;
    endOfStream = false;
    positionUnknown = true;
}

bool Reader::decodeNextBlock()
{
    Platform::FfmpegSource::Block block;

    if (sourceReader->read (block) != Platform::FfmpegSource::Status::block)
    {
        // Any status other than a block ends decoding until the next seek; the block already held
        // stays readable.
        endOfStream = true;
        return false;
    }

    // Must be computed before decoded is resized, since it needs the previous block's length: a
    // block at 1024 with 1024 frames puts the next at 2048.
    const auto start = positionUnknown
                           ? (juce::int64) std::trunc ((double) block.timestamp * sampleRate / 10000000.0 + 0.5)
                           : blockStart + decoded.getNumSamples();
    positionUnknown = false;

    const int channelCount = (int) numChannels;
    decoded.setSize (channelCount, block.frames, false, false, true);

    for (int c = 0; c < channelCount; ++c)
    {
        auto* out = decoded.getWritePointer (c);

        for (int j = 0; j < block.frames; ++j)
            out[j] = block.interleaved[(size_t) j * (size_t) channelCount + (size_t) c];
    }

    blockStart = start;
    return true;
}

bool Reader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                          juce::int64 startSampleInFile, int numSamples)
{
    const auto s = startSampleInFile;

    if (sourceReader == nullptr)
        endOfStream = true;
    else if (s < blockStart || (double) s > (double) (blockStart + decoded.getNumSamples()) + sampleRate)
        seekTo (s);

    int done = 0;

    while (done < numSamples)
    {
        const auto offset = s + done - blockStart;

        if (offset >= 0 && offset < decoded.getNumSamples())
        {
            const int k = (int) juce::jmin ((juce::int64) decoded.getNumSamples() - offset,
                                            (juce::int64) (numSamples - done));
            const int lastChannel = decoded.getNumChannels() - 1;

            for (int i = 0; i < numDestChannels; ++i)
                if (destChannels[i] != nullptr)
                    juce::FloatVectorOperations::copy (
                        reinterpret_cast<float*> (destChannels[i]) + startOffsetInDestBuffer + done,
                        decoded.getReadPointer (juce::jmin (i, lastChannel), (int) offset), k);

            done += k;
            continue;
        }

        if (offset < 0 && decoded.getNumSamples() > 0)
        {
            // The stream resumed after the wanted frame: those frames are not in it.
            const int gap = (int) juce::jmin (-offset, (juce::int64) (numSamples - done));

            for (int i = 0; i < numDestChannels; ++i)
                if (destChannels[i] != nullptr)
                    juce::FloatVectorOperations::clear (
                        reinterpret_cast<float*> (destChannels[i]) + startOffsetInDestBuffer + done, gap);

            done += gap;
            continue;
        }

        if (endOfStream || ! decodeNextBlock())
            break;
    }

    for (int i = 0; i < numDestChannels; ++i)
        if (destChannels[i] != nullptr && done < numSamples)
            juce::FloatVectorOperations::clear (
                reinterpret_cast<float*> (destChannels[i]) + startOffsetInDestBuffer + done, numSamples - done);

    // A file cut short since it was opened is not read on as silence.
    return done == numSamples || s + done >= lengthInSamples || file.getSize() >= sizeAtOpen;
}
} // namespace Lectomat::MediaFoundation

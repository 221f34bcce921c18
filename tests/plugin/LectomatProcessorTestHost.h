#pragma once

#include "plugin/LectomatProcessor.h"

#include <cmath>
#include <functional>

// Drives a LectomatProcessor as a host does: a play head with a position, a playing
// state and a time in seconds, blocks of a generated signal, and the offline flag.
namespace ProcessorTestHost
{
struct PlayHead : juce::AudioPlayHead
{
    bool hasTime = true;
    int64_t position = 0;
    bool playing = true;
    double seconds = 0.0;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;

        if (hasTime)
        {
            info.setTimeInSamples (position);
            info.setTimeInSeconds (seconds);
        }

        info.setIsPlaying (playing);
        return info;
    }
};

// A signal by frame number and channel.
using Signal = std::function<float (int64_t frame, int channel)>;

inline Signal sine (float amplitude, double hz = 997.0, double rate = 48000.0)
{
    return [=] (int64_t frame, int)
    { return amplitude * (float) std::sin (2.0 * 3.141592653589793 * hz * (double) frame / rate); };
}

inline Signal silence()
{
    return [] (int64_t, int) { return 0.0f; };
}

class Host
{
public:
    explicit Host (LectomatProcessor& p, double sampleRate = 48000.0, int blockSize = 480, int channels = 2)
        : processor (p)
        , rate (sampleRate)
        , blockLength (blockSize)
        , buffer (channels, blockSize)
    {
        processor.setPlayHead (&head);
        processor.prepareToPlay (rate, blockLength);
    }

    ~Host() { processor.setPlayHead (nullptr); }

    // Plays blocks from the current position on, moving the play head.
    void play (int blocks, const Signal& signal = sine (0.1f))
    {
        head.playing = true;

        for (int b = 0; b < blocks; ++b)
            block (signal, true);
    }

    // An offline render that never reports playing: the position moves block by block.
    void renderWithoutPlaying (int blocks, const Signal& signal = sine (0.1f))
    {
        head.playing = false;

        for (int b = 0; b < blocks; ++b)
            block (signal, true);
    }

    // One block with playing off at the current position.
    void stop()
    {
        head.playing = false;
        block (silence(), false);
    }

    // One block that repeats the previous block's position.
    void repeatPosition()
    {
        position -= blockLength;
        block (silence(), true);
    }

    void block (const Signal& signal, bool advance)
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < blockLength; ++i)
                buffer.setSample (ch, i, signal (position + i, ch));

        head.position = position;
        head.seconds = (double) position / rate;
        processor.processBlock (buffer, midi);

        if (advance)
            position += blockLength;
    }

    LectomatProcessor& processor;
    const double rate;
    const int blockLength;
    PlayHead head;
    int64_t position = 0;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
};
} // namespace ProcessorTestHost

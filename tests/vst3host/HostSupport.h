#pragma once

#include <functional>
#include <memory>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

// What the VST3 host tests do as a host: load the built bundle, play a take through it
// block by block and read the processor's state back out of the host's.
namespace HostSupport
{
/** A host's play head, moved by the caller. */
struct PlayHead : juce::AudioPlayHead
{
    int64_t position = 0;
    bool playing = false;
    double rate = 44100.0;

    juce::Optional<PositionInfo> getPosition() const override;
};

/** A narrated stereo chapter of the sentence at 44.1 kHz, 24 bits: room tone, speech
    normalised to -1 dBFS, room tone. Its fixture files are named after `name`. */
juce::File makeChapter (const juce::String& name, const juce::String& sentence);

/** The WAV's audio; `rate` is set when given. */
juce::AudioBuffer<float> readAudio (const juce::File& file, double* rate = nullptr);

/** The bundle's one plug-in, or nothing. */
std::unique_ptr<juce::AudioPluginInstance> loadPlugIn (const juce::File& bundle, double rate, int blockSize);

/** How a host ends a take: with one block with playing off and then releasing the plug-in,
    or not at all after its last block, as hosts do that prepare the plug-in again at once. */
enum class TakeEnd
{
    stopBlock,
    lastBlock
};

/** A take as a host sends it: the plug-in is prepared, the play head moves block by block
    while playing, then the take ends as `end` says. Offline it is an export, in real time
    a playback. `afterBlock` gets each block's number, its first sample and the buffer the
    plug-in returned; returning false ends the take there. JUCE's host passes a prepare on
    to the plug-in only when the block size or rate changed. */
void playTake (
    juce::AudioPluginInstance& plugIn, const juce::AudioBuffer<float>& audio, int samples, double rate, int blockSize,
    bool offline,
    const std::function<bool (int block, int start, const juce::AudioBuffer<float>& buffer)>& afterBlock = {},
    TakeEnd end = TakeEnd::stopBlock);

/** The processor's own state inside the host's: JUCE's host keeps the component's state
    as Base64 under IComponent. */
std::unique_ptr<juce::XmlElement> processorState (const juce::MemoryBlock& hostState);

/** The state's LastExport, polled for up to 5 s while the plug-in's own timer commits a render. */
std::unique_ptr<juce::XmlElement> waitForLastExport (juce::AudioPluginInstance& plugIn, juce::MemoryBlock& hostState);
} // namespace HostSupport

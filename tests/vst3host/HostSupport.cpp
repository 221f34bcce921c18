/*
 * Builds speech fixtures and drives a plug-in through JUCE's VST3 hosting classes, block by block
 * on the calling thread. A typical run loads an instance, feeds it audio with playTake, then polls
 * waitForLastExport, which decodes each saved state through processorState. Failures mostly come
 * back as an empty pointer or buffer, so callers must check before using a result.
 */
#include "tests/vst3host/HostSupport.h"

#include "tests/engine/Fixtures.h"

#include <gtest/gtest.h>

namespace HostSupport
{
juce::Optional<juce::AudioPlayHead::PositionInfo> PlayHead::getPosition() const
{
    // Tempo, bar position and the other fields stay unset, so a plug-in asking for them gets an
    // empty Optional.
    PositionInfo info;
    info.setTimeInSamples (position);
    info.setTimeInSeconds ((double) position / rate);
    info.setIsPlaying (playing);
    return info;
}

juce::File makeChapter (const juce::String& name, const juce::String& sentence)
{
    const auto voice = Fixtures::make (name + "-voice.wav", {"espeak-ng", "-s", "150", "-w", "{out}", sentence});
    const auto stereo = Fixtures::encode (
        name + "-voice-stereo.wav", voice,
        {"sox", "-R", "{in}", "-r", "44100", "-c", "2", "-b", "24", "{out}", "pad", "1.5", "2", "gain", "-n", "-1"});
    const auto room = Fixtures::sox (name + "-room.wav", 1.0, 44100, 2, "pinknoise", "gain -62", "-b 24");
    // The explicit -v 1 on both inputs keeps sox from scaling each one down when mixing, so the
    // speech keeps its level.
    return Fixtures::encode (
        name + "-chapter.wav", stereo,
        {"sox", "-R", "-m", "-v", "1", "{in}", "-v", "1", room.getFullPathName(), "-b", "24", "{out}"});
}

juce::AudioBuffer<float> readAudio (const juce::File& file, double* rate)
{
    juce::WavAudioFormat wav;
    // The reader takes over the released stream; the true flag has it deleted when no reader can
    // be made.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    juce::AudioBuffer<float> audio;

    // Without a reader the buffer stays empty and *rate keeps its old value.
    if (reader != nullptr)
    {
        audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&audio, 0, (int) reader->lengthInSamples, 0, true, true);

        if (rate != nullptr)
            *rate = reader->sampleRate;
    }

    return audio;
}

std::unique_ptr<juce::AudioPluginInstance> loadPlugIn (const juce::File& bundle, double rate, int blockSize)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle.getFullPathName());

    if (types.size() != 1)
        return {};

    juce::String error;
    auto instance = format.createInstanceFromDescription (*types[0], rate, blockSize, error);
    // EXPECT_TRUE only records the failure and carries on, so a null instance can still be
    // returned.
    EXPECT_TRUE (error.isEmpty()) << error;
    return instance;
}

void playTake (juce::AudioPluginInstance& plugIn, const juce::AudioBuffer<float>& audio, int samples, double rate,
               int blockSize, bool offline,
               const std::function<bool (int block, int start, const juce::AudioBuffer<float>& buffer)>& afterBlock,
               TakeEnd end)
{
    PlayHead head;
    head.rate = rate;
    // The plug-in holds a bare pointer to this local, so it must be cleared before returning.
    plugIn.setPlayHead (&head);
    plugIn.setNonRealtime (offline);
    plugIn.prepareToPlay (rate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    for (int start = 0; start < samples; start += blockSize)
    {
        const int n = std::min (blockSize, samples - start);
        // The last block may be short: 1000 samples in blocks of 512 give 512, then 488. The final
        // true reuses the existing memory.
        buffer.setSize (2, n, false, false, true);

        // The source needs at least two channels and `samples` samples; a mono buffer would be
        // read out of range.
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, audio, ch, start, n);

        head.position = start;
        head.playing = true;
        plugIn.processBlock (buffer, midi);

        // Stopping early still runs the ending below.
        if (afterBlock && ! afterBlock (start / blockSize, start, buffer))
            break;
    }

    if (end == TakeEnd::stopBlock)
    {
        head.position = samples;
        head.playing = false;
        // Back to a full block, since the last one may have been shorter.
        buffer.setSize (2, blockSize);
        buffer.clear();
        plugIn.processBlock (buffer, midi);
        plugIn.releaseResources();
    }

    plugIn.setPlayHead (nullptr);
}

std::unique_ptr<juce::XmlElement> processorState (const juce::MemoryBlock& hostState)
{
    // Two layers of JUCE's binary XML are unpacked: the host's wrapper here, then the component's
    // own state inside it.
    const auto host = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());

    if (host == nullptr || host->getChildByName ("IComponent") == nullptr)
        return {};

    juce::MemoryBlock component;
    component.fromBase64Encoding (host->getChildByName ("IComponent")->getAllSubText());
    return juce::AudioProcessor::getXmlFromBinary (component.getData(), (int) component.getSize());
}

std::unique_ptr<juce::XmlElement> waitForLastExport (juce::AudioPluginInstance& plugIn, juce::MemoryBlock& hostState)
{
    for (int tries = 0; tries < 100; ++tries)
    {
        plugIn.getStateInformation (hostState);

        if (auto xml = processorState (hostState))
            if (xml->getChildByName ("LastExport") != nullptr)
                return xml;

        // Timer callbacks run on the message thread, so the loop must be pumped here; a plain
        // sleep would keep the commit from happening.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    }

    return {};
}
} // namespace HostSupport

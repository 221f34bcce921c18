// lectomat_vst3host BUNDLE [MEASURE_TOOL]: loads the built Lectomat.vst3 through JUCE's VST3
// hosting, renders a chapter through it offline with a moving play head, and checks the
// export it saved in its state against the developers' measuring tool on the same file;
// then restores that state into a fresh instance and reads it back. Its editor is opened and
// closed as a host does, also while an export is measured.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "tests/engine/Fixtures.h"

namespace
{
juce::File bundle;
juce::File measureTool;

const char* const valueNames[] {"kind",       "finished",   "pass",     "seconds",      "rms",        "peak",
                                "truePeak",   "noise",      "head",     "tail",         "headSilent", "tailSilent",
                                "gapSilence", "noiseGated", "channels", "sameChannels", "sampleRate", "startSeconds"};

struct PlayHead : juce::AudioPlayHead
{
    int64_t position = 0;
    bool playing = false;
    double rate = 44100.0;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setTimeInSamples (position);
        info.setTimeInSeconds ((double) position / rate);
        info.setIsPlaying (playing);
        return info;
    }
};

// A narrated chapter: room tone, speech normalised to -1 dBFS, room tone.
juce::File makeChapter()
{
    const auto voice = Fixtures::make (
        "vst3host-voice.wav", {"espeak-ng", "-s", "150", "-w", "{out}",
                               "Chapter one. The lamp in the window had burned all night, and nobody had come."});
    const auto stereo = Fixtures::encode (
        "vst3host-voice-stereo.wav", voice,
        {"sox", "-R", "{in}", "-r", "44100", "-c", "2", "-b", "24", "{out}", "pad", "1.5", "2", "gain", "-n", "-1"});
    const auto room = Fixtures::sox ("vst3host-room.wav", 1.0, 44100, 2, "pinknoise", "gain -62", "-b 24");
    return Fixtures::encode (
        "vst3host-chapter.wav", stereo,
        {"sox", "-R", "-m", "-v", "1", "{in}", "-v", "1", room.getFullPathName(), "-b", "24", "{out}"});
}

juce::AudioBuffer<float> readAudio (const juce::File& file, double& rate)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    juce::AudioBuffer<float> audio;

    if (reader != nullptr)
    {
        audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&audio, 0, (int) reader->lengthInSamples, 0, true, true);
        rate = reader->sampleRate;
    }

    return audio;
}

std::unique_ptr<juce::AudioPluginInstance> loadPlugIn (double rate, int blockSize)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle.getFullPathName());

    if (types.size() != 1)
        return {};

    juce::String error;
    auto instance = format.createInstanceFromDescription (*types[0], rate, blockSize, error);
    EXPECT_TRUE (error.isEmpty()) << error;
    return instance;
}

// An offline bounce: the play head moves block by block while the host reports
// playing, then one block with playing off ends the take. `betweenBlocks` runs after each
// block with its number.
void render (juce::AudioPluginInstance& plugIn, const juce::AudioBuffer<float>& audio, double rate, int blockSize,
             const std::function<void (int)>& betweenBlocks = {})
{
    PlayHead head;
    head.rate = rate;
    plugIn.setPlayHead (&head);
    plugIn.setNonRealtime (true);
    plugIn.prepareToPlay (rate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    for (int start = 0; start < audio.getNumSamples(); start += blockSize)
    {
        const int n = std::min (blockSize, audio.getNumSamples() - start);
        buffer.setSize (2, n, false, false, true);

        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, audio, ch, start, n);

        head.position = start;
        head.playing = true;
        plugIn.processBlock (buffer, midi);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                ASSERT_EQ (buffer.getSample (ch, i), audio.getSample (ch, start + i)) << "the audio was changed";

        if (betweenBlocks)
            betweenBlocks (start / blockSize);
    }

    head.position = audio.getNumSamples();
    head.playing = false;
    buffer.setSize (2, blockSize);
    buffer.clear();
    plugIn.processBlock (buffer, midi);

    plugIn.releaseResources();
    plugIn.setPlayHead (nullptr);
}

// The processor's own state inside the host's: JUCE's host keeps the component's
// state as Base64 under IComponent.
std::unique_ptr<juce::XmlElement> processorState (const juce::MemoryBlock& hostState)
{
    const auto host = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());

    if (host == nullptr || host->getChildByName ("IComponent") == nullptr)
        return {};

    juce::MemoryBlock component;
    component.fromBase64Encoding (host->getChildByName ("IComponent")->getAllSubText());
    return juce::AudioProcessor::getXmlFromBinary (component.getData(), (int) component.getSize());
}

// The state's LastExport, polled while the plug-in's own timer commits the render.
std::unique_ptr<juce::XmlElement> waitForLastExport (juce::AudioPluginInstance& plugIn, juce::MemoryBlock& hostState)
{
    for (int tries = 0; tries < 100; ++tries)
    {
        plugIn.getStateInformation (hostState);

        if (auto xml = processorState (hostState))
            if (xml->getChildByName ("LastExport") != nullptr)
                return xml;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    }

    return {};
}

// The plug-in's editor as a host shows it: the host's window for the plug-in's view, in a
// window of its own on the desktop.
struct OpenEditor
{
    explicit OpenEditor (juce::AudioPluginInstance& plugIn)
        : editor (plugIn.createEditorIfNeeded())
    {
        if (editor == nullptr)
            return;

        window.setOpaque (true);
        window.addAndMakeVisible (*editor);
        window.setSize (editor->getWidth(), editor->getHeight());
        window.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        window.setVisible (true);
        pump (300);
        window.setSize (editor->getWidth(), editor->getHeight());
    }

    // As hosts close it: the editor first, then the window it was embedded in.
    ~OpenEditor()
    {
        editor.reset();
        pump (50);
        window.removeFromDesktop();
        pump (50);
    }

    static void pump (int milliseconds) { juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds); }

    juce::Component window;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

juce::var measureWithTool (const juce::File& file)
{
    juce::ChildProcess tool;

    if (! tool.start (juce::StringArray {measureTool.getFullPathName(), file.getFullPathName()},
                      juce::ChildProcess::wantStdOut))
        return {};

    const auto output = tool.readAllProcessOutput();
    tool.waitForProcessToFinish (60000);
    return juce::JSON::parse (output.upToFirstOccurrenceOf ("\n", false, false));
}
} // namespace

TEST (VST3Host, BundleDescribesThePlugIn)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle.getFullPathName());
    ASSERT_EQ (types.size(), 1) << bundle.getFullPathName();

    const auto& d = *types[0];
    EXPECT_EQ (d.name, "Lectomat");
    EXPECT_EQ (d.manufacturerName, "Orvane");
    EXPECT_EQ (d.version, "1.0.6");
    EXPECT_EQ (d.category, "Fx|Analyzer");
    EXPECT_FALSE (d.isInstrument);
    EXPECT_EQ (d.numInputChannels, 2);
    EXPECT_EQ (d.numOutputChannels, 2);
}

TEST (VST3Host, OfflineRenderSavesTheExportThatMeasureFileGives)
{
    const auto chapter = makeChapter();
    ASSERT_TRUE (chapter.existsAsFile());

    double rate = 0.0;
    const auto audio = readAudio (chapter, rate);
    ASSERT_EQ (audio.getNumChannels(), 2);
    ASSERT_EQ (rate, 44100.0);

    const int blockSize = 512;
    auto plugIn = loadPlugIn (rate, blockSize);
    ASSERT_NE (plugIn, nullptr);
    EXPECT_EQ (plugIn->getName(), "Lectomat");
    EXPECT_EQ (plugIn->getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (plugIn->acceptsMidi());

    render (*plugIn, audio, rate, blockSize);

    juce::MemoryBlock hostState;
    const auto state = waitForLastExport (*plugIn, hostState);
    ASSERT_NE (state, nullptr) << "no LastExport in the plug-in's state";
    EXPECT_TRUE (state->hasTagName ("Lectomat"));
    EXPECT_EQ (state->getIntAttribute ("version"), 1);

    const auto* lastExport = state->getChildByName ("LastExport");
    EXPECT_EQ (lastExport->getDoubleAttribute ("kind"), 2.0);
    EXPECT_EQ (lastExport->getDoubleAttribute ("pass"), 1.0);
    EXPECT_EQ (lastExport->getDoubleAttribute ("startSeconds"), 0.0);
    EXPECT_GT (lastExport->getStringAttribute ("finishedAt").getLargeIntValue(), 1600000000000);
    EXPECT_NEAR (lastExport->getDoubleAttribute ("seconds"), audio.getNumSamples() / rate, 1.0e-5);
    ASSERT_NE (lastExport->getChildByName ("Map"), nullptr);

    if (measureTool == juce::File())
    {
        ADD_FAILURE() << "no measuring tool given: the values cannot be compared";
    }
    else
    {
        const auto measured = measureWithTool (chapter);
        const auto record = measured["record"];
        ASSERT_TRUE (record.isObject()) << "lectomat-measure gave no record";

        // Everything measured equals measureFile on the same file; the take number and the
        // host time belong to the take, not to the audio.
        for (const auto* name : valueNames)
        {
            if (juce::String (name) == "pass" || juce::String (name) == "startSeconds")
                continue;

            EXPECT_FLOAT_EQ ((float) lastExport->getDoubleAttribute (name), (float) (double) record[name]) << name;
        }

        EXPECT_GT ((double) record["truePeak"], (double) record["peak"] - 0.01);
        EXPECT_GT ((double) record["head"], 1.0);  // the fixture has room tone to compare
        EXPECT_GT ((double) record["peak"], -3.0); // ...and peaks over -3 dBFS for the map's events

        const auto* map = lastExport->getChildByName ("Map");
        EXPECT_EQ (map->getIntAttribute ("eventsTotal"), (int) measured["history"]["eventsTotal"]);
    }

    // A fresh instance restores the state and gives it back.
    auto fresh = loadPlugIn (rate, blockSize);
    ASSERT_NE (fresh, nullptr);
    fresh->setStateInformation (hostState.getData(), (int) hostState.getSize());

    juce::MemoryBlock restoredHostState;
    fresh->getStateInformation (restoredHostState);
    const auto restored = processorState (restoredHostState);
    ASSERT_NE (restored, nullptr);
    EXPECT_TRUE (restored->isEquivalentTo (state.get(), false)) << restored->toString() << "\n" << state->toString();
}

TEST (VST3Host, EditorOpensAndClosesWhileAnExportRunsAndLosesNothing)
{
    const auto chapter = makeChapter();
    double rate = 0.0;
    const auto audio = readAudio (chapter, rate);
    ASSERT_EQ (audio.getNumChannels(), 2);
    const int blockSize = 512;
    const auto blocks = audio.getNumSamples() / blockSize;

    // The same render without an editor gives the reference.
    auto reference = loadPlugIn (rate, blockSize);
    ASSERT_NE (reference, nullptr);
    render (*reference, audio, rate, blockSize);
    juce::MemoryBlock referenceState;
    const auto expected = waitForLastExport (*reference, referenceState);
    ASSERT_NE (expected, nullptr);

    auto plugIn = loadPlugIn (rate, blockSize);
    ASSERT_NE (plugIn, nullptr);
    ASSERT_TRUE (plugIn->hasEditor());

    {
        // Opened before the render and closed after it: the processor's own window.
        OpenEditor before (*plugIn);
        ASSERT_NE (before.editor, nullptr);
        EXPECT_EQ (before.editor->getWidth(), 950);
        EXPECT_EQ (before.editor->getHeight(), 800);
    }

    std::unique_ptr<OpenEditor> open;
    int opened = 0;
    render (*plugIn, audio, rate, blockSize,
            [&] (int block)
            {
                // Closed and opened again twice while the export is measured; the
                // processor's timer runs in between.
                if (block == blocks / 5 || block == blocks * 3 / 5)
                {
                    open = std::make_unique<OpenEditor> (*plugIn);
                    opened += open->editor != nullptr ? 1 : 0;
                }
                else if (block == blocks * 2 / 5 || block == blocks * 4 / 5)
                {
                    open.reset();
                }
                else if (block % 50 == 0)
                {
                    OpenEditor::pump (5);
                }
            });
    open.reset();
    EXPECT_EQ (opened, 2);

    juce::MemoryBlock state;
    const auto result = waitForLastExport (*plugIn, state);
    ASSERT_NE (result, nullptr);
    const auto* got = result->getChildByName ("LastExport");
    const auto* want = expected->getChildByName ("LastExport");

    for (const auto* name : valueNames)
        EXPECT_EQ (got->getStringAttribute (name), want->getStringAttribute (name)) << name;

    ASSERT_NE (got->getChildByName ("Map"), nullptr);
    EXPECT_TRUE (got->getChildByName ("Map")->isEquivalentTo (want->getChildByName ("Map"), false));
}

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);

    if (argc < 2)
    {
        std::cerr << "usage: lectomat_vst3host BUNDLE [MEASURE_TOOL]\n";
        return 2;
    }

    bundle = juce::File (juce::String (argv[1]));

    if (argc > 2 && argv[2][0] != 0)
        measureTool = juce::File (juce::String (argv[2]));

    // The plug-in's editor remembers its zoom in the user's settings: a home of its own.
    const auto home = juce::File (LECTOMAT_TEST_SCRATCH_DIR).getChildFile ("vst3host-home");
    home.deleteRecursively();
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    unsetenv ("XDG_CONFIG_HOME");

    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}

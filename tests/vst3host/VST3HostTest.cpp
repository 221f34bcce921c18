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
#include "tests/vst3host/HostSupport.h"

using HostSupport::loadPlugIn;
using HostSupport::processorState;
using HostSupport::readAudio;
using HostSupport::TakeEnd;
using HostSupport::waitForLastExport;

namespace
{
juce::File bundle;
juce::File measureTool;

const char* const valueNames[] {"kind",       "finished",   "pass",     "seconds",      "rms",        "peak",
                                "truePeak",   "noise",      "head",     "tail",         "headSilent", "tailSilent",
                                "gapSilence", "noiseGated", "channels", "sameChannels", "sampleRate", "startSeconds"};

// A narrated chapter: room tone, speech normalised to -1 dBFS, room tone.
juce::File makeChapter()
{
    return HostSupport::makeChapter ("vst3host",
                                     "Chapter one. The lamp in the window had burned all night, and nobody had come.");
}

// An offline bounce that checks the plug-in hands every block back unchanged.
// `betweenBlocks` runs after each block with its number.
void render (juce::AudioPluginInstance& plugIn, const juce::AudioBuffer<float>& audio, double rate, int blockSize,
             const std::function<void (int)>& betweenBlocks = {}, TakeEnd end = TakeEnd::stopBlock)
{
    HostSupport::playTake (
        plugIn, audio, audio.getNumSamples(), rate, blockSize, true,
        [&] (int block, int start, const juce::AudioBuffer<float>& buffer)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    if (buffer.getSample (ch, i) != audio.getSample (ch, start + i))
                    {
                        ADD_FAILURE() << "the audio was changed at sample " << start + i;
                        return false;
                    }

            if (betweenBlocks)
                betweenBlocks (block);

            return true;
        },
        end);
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

// The processor's state that a new instance gives back after restoring the host's state.
std::unique_ptr<juce::XmlElement> restoreInFreshInstance (const juce::MemoryBlock& hostState, double rate,
                                                          int blockSize)
{
    auto fresh = loadPlugIn (bundle, rate, blockSize);

    if (fresh == nullptr)
        return {};

    fresh->setStateInformation (hostState.getData(), (int) hostState.getSize());
    juce::MemoryBlock restoredHostState;
    fresh->getStateInformation (restoredHostState);
    return processorState (restoredHostState);
}

// The export's figures equal measureFile's on the same file (through the developers'
// measuring tool); the take number and the host time belong to the take, not to the audio.
void expectFileCheckFigures (const juce::XmlElement& lastExport, const juce::File& chapter)
{
    if (measureTool == juce::File())
    {
        ADD_FAILURE() << "no measuring tool given: the values cannot be compared";
        return;
    }

    const auto measured = measureWithTool (chapter);
    const auto record = measured["record"];
    ASSERT_TRUE (record.isObject()) << "lectomat-measure gave no record";

    for (const auto* name : valueNames)
    {
        if (juce::String (name) == "pass" || juce::String (name) == "startSeconds")
            continue;

        EXPECT_FLOAT_EQ ((float) lastExport.getDoubleAttribute (name), (float) (double) record[name]) << name;
    }

    EXPECT_GT ((double) record["truePeak"], (double) record["peak"] - 0.01);
    EXPECT_GT ((double) record["head"], 1.0);  // the fixture has room tone to compare
    EXPECT_GT ((double) record["peak"], -3.0); // ...and peaks over -3 dBFS for the map's events

    const auto* map = lastExport.getChildByName ("Map");
    ASSERT_NE (map, nullptr);
    EXPECT_EQ (map->getIntAttribute ("eventsTotal"), (int) measured["history"]["eventsTotal"]);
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
    const auto audio = readAudio (chapter, &rate);
    ASSERT_EQ (audio.getNumChannels(), 2);
    ASSERT_EQ (rate, 44100.0);

    const int blockSize = 512;
    auto plugIn = loadPlugIn (bundle, rate, blockSize);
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

    expectFileCheckFigures (*lastExport, chapter);

    // A fresh instance restores the state and gives it back.
    const auto restored = restoreInFreshInstance (hostState, rate, blockSize);
    ASSERT_NE (restored, nullptr);
    EXPECT_TRUE (restored->isEquivalentTo (state.get(), false)) << restored->toString() << "\n" << state->toString();
}

TEST (VST3Host, EditorOpensAndClosesWhileAnExportRunsAndLosesNothing)
{
    const auto chapter = makeChapter();
    double rate = 0.0;
    const auto audio = readAudio (chapter, &rate);
    ASSERT_EQ (audio.getNumChannels(), 2);
    const int blockSize = 512;
    const auto blocks = audio.getNumSamples() / blockSize;

    // The same render without an editor gives the reference.
    auto reference = loadPlugIn (bundle, rate, blockSize);
    ASSERT_NE (reference, nullptr);
    render (*reference, audio, rate, blockSize);
    juce::MemoryBlock referenceState;
    const auto expected = waitForLastExport (*reference, referenceState);
    ASSERT_NE (expected, nullptr);

    auto plugIn = loadPlugIn (bundle, rate, blockSize);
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

TEST (VST3Host, RenderFollowedAtOnceByAPlaybackStaysTheLastExport)
{
    const auto chapter = makeChapter();
    double rate = 0.0;
    const auto audio = readAudio (chapter, &rate);
    ASSERT_EQ (audio.getNumChannels(), 2);

    auto plugIn = loadPlugIn (bundle, rate, 512);
    ASSERT_NE (plugIn, nullptr);

    // The render's last block, then at once the host prepares for real time (a new block
    // size, so the prepare reaches the plug-in) and plays two seconds; no timer runs between.
    render (*plugIn, audio, rate, 512, {}, TakeEnd::lastBlock);
    HostSupport::playTake (*plugIn, audio, (int) (2 * rate), rate, 256, false);

    juce::MemoryBlock hostState;
    const auto state = waitForLastExport (*plugIn, hostState);
    ASSERT_NE (state, nullptr) << "the render was lost";
    const auto* lastExport = state->getChildByName ("LastExport");
    EXPECT_EQ (lastExport->getDoubleAttribute ("kind"), 2.0);
    EXPECT_EQ (lastExport->getDoubleAttribute ("pass"), 1.0);
    expectFileCheckFigures (*lastExport, chapter);
}

TEST (VST3Host, RenderSavedAtOnceRestoresToThatExportInANewInstance)
{
    const auto chapter = makeChapter();
    double rate = 0.0;
    const auto audio = readAudio (chapter, &rate);
    ASSERT_EQ (audio.getNumChannels(), 2);

    // Saved right after the render's last block, and right after the block that ends it:
    // in neither case has the plug-in's timer run.
    for (const auto end : {TakeEnd::lastBlock, TakeEnd::stopBlock})
    {
        SCOPED_TRACE (end == TakeEnd::lastBlock ? "after the last block" : "after the ending block");
        auto plugIn = loadPlugIn (bundle, rate, 512);
        ASSERT_NE (plugIn, nullptr);
        render (*plugIn, audio, rate, 512, {}, end);

        juce::MemoryBlock hostState;
        plugIn->getStateInformation (hostState);
        const auto saved = processorState (hostState);
        ASSERT_NE (saved, nullptr);
        ASSERT_NE (saved->getChildByName ("LastExport"), nullptr) << "saved without the export";

        const auto restored = restoreInFreshInstance (hostState, rate, 512);
        ASSERT_NE (restored, nullptr);
        const auto* lastExport = restored->getChildByName ("LastExport");
        ASSERT_NE (lastExport, nullptr);
        EXPECT_TRUE (restored->isEquivalentTo (saved.get(), false));
        EXPECT_EQ (lastExport->getDoubleAttribute ("finished"), 1.0);
        expectFileCheckFigures (*lastExport, chapter);
    }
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

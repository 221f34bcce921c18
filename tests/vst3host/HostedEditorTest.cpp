// lectomat_vst3host_editor BUNDLE REFERENCE_TOOL: the plug-in's editor open in a host. The
// bundle is loaded through JUCE's VST3 hosting, its editor is put on screen, a playback
// take and then an offline render of a chapter go through it, and the editor's pixels, read
// back from the display (the plug-in draws into a window of its own), are compared with the
// window that lectomat_editor_reference paints for the same chapter checked as a file. A
// fresh instance restored from the host's state must show the same export in a new editor.
#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "tests/engine/Fixtures.h"
#include "tests/vst3host/HostSupport.h"

using HostSupport::processorState;
using HostSupport::readAudio;
using HostSupport::TakeEnd;
using HostSupport::waitForLastExport;

namespace
{
juce::File bundle;
juce::File referenceTool;

constexpr int editorWidth = 950, editorHeight = 800;

// The output meter shows the held peaks of the audio the host played; the reference window
// never heard any, so the meter is left out where the two are compared.
const juce::Rectangle<int> meterArea {830, 128, 96, 344};

// A narrated chapter peaking at -1 dBFS, so the advice has fixes to show.
juce::File makeChapter()
{
    return HostSupport::makeChapter ("hosted-editor",
                                     "Chapter two. The ferry came at noon, and the keeper was waiting on the landing.");
}

std::unique_ptr<juce::AudioPluginInstance> loadPlugIn() { return HostSupport::loadPlugIn (bundle, 44100.0, 512); }

void pump (int milliseconds) { juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds); }

// Offline, an export; in real time, a playback.
void playThrough (juce::AudioPluginInstance& plugIn, const juce::AudioBuffer<float>& audio, int samples, bool offline)
{
    HostSupport::playTake (plugIn, audio, samples, 44100.0, 512, offline);
}

juce::File scratch()
{
    auto folder = juce::File (LECTOMAT_TEST_SCRATCH_DIR).getChildFile ("hosted-editor");
    folder.createDirectory();
    return folder;
}

/** The host's editor window on the screen, in a window of its own at the top left. */
struct OpenEditor
{
    explicit OpenEditor (juce::AudioPluginInstance& plugIn)
        : editor (plugIn.createEditorIfNeeded())
    {
        if (editor == nullptr)
            return;

        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (0);
        editor->setVisible (true);
        juce::Desktop::setMousePosition ({1900, 1060}); // no hover on any control
        pump (600);
    }

    // The host's window detaches the plug-in's view before its own window goes.
    ~OpenEditor()
    {
        editor.reset();
        pump (100);
    }

    /** What the display shows of the editor, read from the screen as a user sees it. */
    juce::Image screenshot (const juce::String& name) const
    {
        const auto area = editor->getScreenBounds();
        const auto file = scratch().getChildFile (name + ".png");
        file.deleteFile();

        juce::ChildProcess import;
        const auto crop = juce::String (area.getWidth()) + "x" + juce::String (area.getHeight()) + "+"
                          + juce::String (area.getX()) + "+" + juce::String (area.getY());

        if (! import.start (
                juce::StringArray {"import", "-window", "root", "-crop", crop, "+repage", file.getFullPathName()}))
            return {};

        import.waitForProcessToFinish (30000);
        return juce::ImageFileFormat::loadFrom (file);
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

struct Reference
{
    juce::Image image;
    juce::var advice;
};

Reference paintReference (const juce::File& chapter, const juce::XmlElement& lastExport)
{
    const auto out = scratch().getChildFile ("reference.png");
    juce::ChildProcess tool;
    Reference reference;

    if (! tool.start (juce::StringArray {referenceTool.getFullPathName(), chapter.getFullPathName(),
                                         lastExport.getStringAttribute ("finishedAt"),
                                         juce::String (lastExport.getIntAttribute ("pass")), out.getFullPathName()},
                      juce::ChildProcess::wantStdOut)) // a Debug build names JUCE's version on stderr
        return reference;

    const auto output = tool.readAllProcessOutput();
    tool.waitForProcessToFinish (60000);
    reference.advice = juce::JSON::parse (output);
    reference.image = juce::ImageFileFormat::loadFrom (out);
    return reference;
}

/** Pixels that differ by more than the tolerance in any channel, outside the masked areas. */
int differingPixels (const juce::Image& a, const juce::Image& b, const std::vector<juce::Rectangle<int>>& masks,
                     int tolerance = 8)
{
    if (a.getBounds() != b.getBounds())
        return a.getWidth() * a.getHeight() + 1;

    int count = 0;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            if (std::any_of (masks.begin(), masks.end(), [x, y] (const auto& r) { return r.contains (x, y); }))
                continue;

            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);

            if (std::abs (p.getRed() - q.getRed()) > tolerance || std::abs (p.getGreen() - q.getGreen()) > tolerance
                || std::abs (p.getBlue() - q.getBlue()) > tolerance)
                ++count;
        }

    return count;
}

// Waits until the wall clock's minute has `seconds` left, so that finish times taken
// within them read alike on the screen.
void waitForMinuteWithRoom (int seconds)
{
    while (juce::Time::getCurrentTime().getSeconds() > 59 - seconds)
        pump (200);
}

int differingPixelsIn (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    return differingPixels (a.getClippedImage (area), b.getClippedImage (area), {});
}
} // namespace

TEST (HostedEditor, OfflineRenderShowsTheFileCheckAsLastExportAndARestoredStateShowsItAgain)
{
    ASSERT_TRUE (referenceTool.existsAsFile()) << "no reference painter given";
    const auto chapter = makeChapter();
    const auto audio = readAudio (chapter);
    ASSERT_EQ (audio.getNumChannels(), 2);

    auto plugIn = loadPlugIn();
    ASSERT_NE (plugIn, nullptr);

    juce::MemoryBlock hostState;
    std::unique_ptr<juce::XmlElement> state;
    Reference reference;

    {
        OpenEditor open (*plugIn);
        ASSERT_NE (open.editor, nullptr);
        ASSERT_EQ (open.editor->getWidth(), editorWidth);
        ASSERT_EQ (open.editor->getHeight(), editorHeight);
        const auto empty = open.screenshot ("1-opened");

        // A playback take first: with no export yet, the editor turns to Playback.
        waitForMinuteWithRoom (15);
        playThrough (*plugIn, audio, 44100, false);
        pump (800);
        const auto playback = open.screenshot ("2-after-playback");

        // The same playback again, cut by the host preparing the plug-in at once (for a new
        // block size, so that the prepare reaches it): shown as the same finished playback
        // well before a take that stopped getting audio would count, 1.5 s after its last.
        HostSupport::playTake (*plugIn, audio, 44100, 44100.0, 512, false, {}, TakeEnd::lastBlock);
        plugIn->prepareToPlay (44100.0, 256);
        pump (400);
        const auto cut = open.screenshot ("2b-after-cut-playback");
        EXPECT_LE (differingPixels (cut, playback, {meterArea}), 20)
            << "the playback cut by the host's prepare is not shown as a finished playback";

        playThrough (*plugIn, audio, audio.getNumSamples(), true);
        state = waitForLastExport (*plugIn, hostState);
        ASSERT_NE (state, nullptr) << "no LastExport in the plug-in's state";
        pump (800);
        const auto exported = open.screenshot ("3-after-render");
        ASSERT_TRUE (exported.isValid()) << "no screenshot (is ImageMagick's import there?)";

        reference = paintReference (chapter, *state->getChildByName ("LastExport"));
        ASSERT_TRUE (reference.image.isValid()) << "the reference painter wrote no image";
        ASSERT_EQ (reference.image.getBounds(), exported.getBounds());

        // The same picture as the chapter checked as a file: view, verdict, figures, map, advice.
        const int off = differingPixels (exported, reference.image, {meterArea});
        EXPECT_LE (off, 40) << "the hosted editor after the render differs from the reference in " << off
                            << " pixels; see " << scratch().getFullPathName();

        // The view really changed: the playback take showed something else, and the first
        // screen had no result at all.
        EXPECT_GT (differingPixels (playback, reference.image, {meterArea}), 2000);
        EXPECT_GT (differingPixels (empty, reference.image, {meterArea}), 2000);

        // The advice list (its area in the plug-in layout) holds the file check's fixes.
        const juce::Rectangle<int> adviceList {42, 536, 866, 202};
        const auto fixes = reference.advice["fixes"];
        ASSERT_TRUE (fixes.isArray());
        EXPECT_GE (fixes.size(), 1) << "the chapter should need a fix";
        EXPECT_LE (differingPixelsIn (exported, reference.image, adviceList), 4);
        EXPECT_GT (differingPixelsIn (empty, reference.image, adviceList), 500);
    }

    // The host saves the state, a new instance restores it and opens a new editor.
    auto fresh = loadPlugIn();
    ASSERT_NE (fresh, nullptr);
    fresh->setStateInformation (hostState.getData(), (int) hostState.getSize());
    pump (200);

    OpenEditor reopened (*fresh);
    ASSERT_NE (reopened.editor, nullptr);
    const auto restored = reopened.screenshot ("4-restored");
    const int off = differingPixels (restored, reference.image, {});
    EXPECT_LE (off, 40) << "the restored editor differs from the reference in " << off << " pixels";

    reopened.editor.reset();
}

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);

    if (argc < 3)
    {
        std::cerr << "usage: lectomat_vst3host_editor BUNDLE REFERENCE_TOOL\n";
        return 2;
    }

    bundle = juce::File (juce::String (argv[1]));
    referenceTool = juce::File (juce::String (argv[2]));

    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}

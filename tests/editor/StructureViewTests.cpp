/*
 * Drives LectomatEditor by hand: the tests feed blocks or files to a LectomatProcessor, call the
 * editor's timerCallback and compare its view state, texts and repaint requests. Takes go through
 * commitTake and runTake, which move a shared clock forward, and RepaintRecorder turns repaint
 * requests into a list that can be compared. Files are checked by the batch on its own thread, so
 * those tests wait for a state or poll in a loop, and the editor needs a further tick to show what
 * changed.
 */
#include <gtest/gtest.h>

#include "editor/AboutPanel.h"
#include "editor/ChapterMap.h"
#include "editor/OutputMeter.h"
#include "editor/Palette.h"
#include "kit/ComponentProperties.h"
#include "tests/editor/DrawnTextRecorder.h"
#include "tests/editor/EditorTestSupport.h"
#include "tests/editor/StructureTestSupport.h"
#include "tests/plugin/LectomatProcessorTestHost.h"

using ProcessorTestHost::Host;
using structuretest::makeProcessor;

namespace
{
using Rect = juce::Rectangle<int>;

// Records what the editor asks to repaint, in its own coordinates, instead of painting.
struct RepaintRecorder : juce::CachedComponentImage
{
    // In order of arrival and never emptied here, so a test clears it before a tick whose requests
    // it compares as a full list.
    std::vector<Rect> areas;
    // Stands for a request without an area. It is set once, so it would not follow a later resize
    // of the editor.
    Rect whole;

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        areas.push_back (whole);
        // False tells JUCE that the request ends here and need not go on to a parent or a window.
        return false;
    }
    bool invalidate (const Rect& area) override
    {
        areas.push_back (area);
        return false;
    }
    void releaseResources() override {}
};

// The reference is valid only as long as the editor lives and keeps this image.
RepaintRecorder& recordRepaints (LectomatEditor& editor)
{
    auto* recorder = new RepaintRecorder(); // owned by the editor
    // Set before the recorder is installed, because setCachedComponentImage itself repaints the
    // component and that request is recorded with these bounds.
    recorder->whole = editor.getLocalBounds();
    // JUCE drops the repaint requests of an invisible component, so nothing would be recorded
    // without this.
    editor.setVisible (true);
    editor.setCachedComponentImage (recorder);
    return *recorder;
}

// Paints the editor, children and all, only where it asked to be repainted, as its window
// would, and records the texts drawn.
std::unique_ptr<verdicttest::DrawnTextRecorder> paintRepaintedAreas (LectomatEditor& editor,
                                                                     const std::vector<Rect>& areas)
{
    auto recorder = std::make_unique<verdicttest::DrawnTextRecorder> (editor.getWidth(), editor.getHeight());
    juce::Graphics g (*recorder);
    // The list merges overlaps, so areas that repeat or overlap are not painted twice.
    juce::RectangleList<int> region;

    for (const auto& area : areas)
        region.add (area);

    g.reduceClipRegion (region);
    editor.paintEntireComponent (g, true);
    return recorder;
}

// A committed take: a playback one played in real time, an export rendered offline.
void commitTake (LectomatProcessor& p, Host& host, bool offline, int blocks, double& now)
{
    // The mode has to be set before the first block, since it decides the kind of the take: 1 in
    // real time, 2 offline. A block is 10 ms (40 blocks make 0.4 s), so the usual 60 blocks make
    // 0.6 s.
    p.setNonRealtime (offline);
    host.play (blocks);
    host.stop();
    // The poll after the stop lets the processor store the take. The caller's clock is advanced by
    // reference, so later calls in the same test get later times.
    p.pollResults (now += 1.0);
}

// A take still running after `blocks` blocks.
void runTake (LectomatProcessor& p, Host& host, bool offline, int blocks, double& now)
{
    p.setNonRealtime (offline);
    host.play (blocks);
    // There is no stop here, so the take stays live until the test stops the host and polls again.
    p.pollResults (now += 0.1);
}

juce::Rectangle<float> dotBeside (const juce::Button& b)
{
    // A 6 x 6 square that starts 15 px left of the button's right edge, centred on its height: a
    // right edge at 266 gives x = 251.
    return Rect (b.getRight() - 15, b.getY() + b.getHeight() / 2 - 3, 6, 6).toFloat();
}

bool waitForState (LectomatProcessor& p, size_t index, int state, bool part = false)
{
    // Gives up after 1000 rounds of 5 ms, about 5 s. The message loop does not run meanwhile, so
    // the test has to tick the editor afterwards. An index past the end counts as "not yet", and
    // `part` compares the state of the file's part instead of the file's own.
    for (int i = 0; i < 1000; ++i)
    {
        const auto snapshot = p.batch.snapshot();

        if (index < snapshot.size() && (part ? snapshot[index].partState : snapshot[index].state) == state)
            return true;

        juce::Thread::sleep (5);
    }

    return false;
}
} // namespace

//==============================================================================
TEST (StructureView, NewExportBringsLastExportToTheFront)
{
    LectomatProcessor p;
    Host host (p);
    double now = 0.0;
    commitTake (p, host, false, 60, now); // a playback take
    ASSERT_EQ (p.lastPlayback.record.kind, 1);

    LectomatEditor e (p);
    // With a playback result and no export the editor opens on Playback, mode 1; mode 2 is Last
    // export.
    ASSERT_EQ (e.viewMode, 1);
    e.timerCallback();

    runTake (p, host, true, 60, now);
    ASSERT_TRUE (p.liveRunning);
    ASSERT_EQ (p.live.record.kind, 2);
    e.timerCallback();
    EXPECT_EQ (e.viewMode, 2);
    EXPECT_FALSE (e.filesView);
    EXPECT_EQ (e.seenLiveTake, p.live.record.pass);

    // The cards show the running take, the map the previous export (none yet).
    auto v = e.makeViewState();
    EXPECT_TRUE (v.hasLive);
    EXPECT_EQ (v.shown.record.pass, p.live.record.pass);
    // Kind 0 is an empty record, so a running take must not pass for a previous one.
    EXPECT_EQ (v.previous.record.kind, 0);

    host.stop();
    p.pollResults (now += 1.0);
    e.timerCallback();
    // The view state was made before the stop, so it is made again. The same take now comes from
    // lastExport and no longer counts as live.
    v = e.makeViewState();
    EXPECT_EQ (e.viewMode, 2);
    EXPECT_FALSE (v.hasLive);
    EXPECT_EQ (v.shown.record.pass, p.lastExport.record.pass);
    EXPECT_TRUE (v.shown.record.finished);

    // A second export, from the Files view, with the first one as the map's result.
    e.selectFile (0);
    // The batch is empty here: selectFile (0) only opens the Files view, which the new export has
    // to leave.
    runTake (p, host, true, 80, now);
    e.timerCallback();
    EXPECT_FALSE (e.filesView);
    EXPECT_EQ (e.viewMode, 2);
    v = e.makeViewState();
    EXPECT_TRUE (v.hasLive);
    EXPECT_EQ (v.previous.record.pass, p.lastExport.record.pass);
    // Cards and map must hold different takes while the second export runs.
    EXPECT_NE (v.shown.record.pass, v.previous.record.pass);
}

TEST (StructureView, ShortExportDoesNotSwitchTheView)
{
    LectomatProcessor p;
    Host host (p);
    double now = 0.0;
    commitTake (p, host, false, 60, now);

    LectomatEditor e (p);
    e.timerCallback();
    ASSERT_EQ (e.viewMode, 1);

    commitTake (p, host, true, 40, now); // 0.4 s
    // The ended take can still be read from `live`, although it was too short to be stored.
    ASSERT_EQ (p.live.record.kind, 2);
    ASSERT_NEAR (p.live.record.seconds, 0.4f, 1.0e-5f);
    e.timerCallback();
    EXPECT_EQ (e.viewMode, 1);
    // A take of 0.4 s is neither shown nor stored, while those of 0.6 s in the other tests are, so
    // the limit lies between the two.
    EXPECT_EQ (p.lastExport.record.kind, 0);
}

TEST (StructureView, PlaybackTakeSwitchesOnlyWithoutALastExport)
{
    struct Case
    {
        bool withExport;
        // An existing export stays in front (2); without one the playback take is shown (1).
        int expectedMode;
    };

    for (const auto c : {Case {false, 1}, Case {true, 2}})
    {
        LectomatProcessor p;
        Host host (p);
        double now = 0.0;

        if (c.withExport)
            commitTake (p, host, true, 60, now);

        LectomatEditor e (p);
        e.timerCallback();
        // Both cases start in mode 2, with or without an export, so a later change to 1 can only
        // come from the playback take.
        ASSERT_EQ (e.viewMode, 2);

        runTake (p, host, false, 60, now);
        ASSERT_EQ (p.live.record.kind, 1);
        e.timerCallback();
        EXPECT_EQ (e.viewMode, c.expectedMode) << c.withExport;

        // A take of 0.4 s so far switches nothing yet, whatever the processor holds.
        LectomatProcessor q;
        // This processor has no export to hold the view, so only the short length keeps mode 2;
        // the same kind of take switched the view at 0.6 s in the first case.
        Host qHost (q);
        LectomatEditor f (q);
        f.timerCallback();
        runTake (q, qHost, false, 40, now);
        f.timerCallback();
        EXPECT_EQ (f.viewMode, 2);
    }
}

TEST (StructureView, LiveDotMarksTheButtonOfATakeThatIsNotShown)
{
    LectomatProcessor p;
    Host host (p);
    double now = 0.0;
    commitTake (p, host, true, 60, now); // a last export

    LectomatEditor e (p);
    e.timerCallback();
    EXPECT_TRUE (e.liveDotArea().isEmpty()); // nothing running

    // A playback take while Last export is shown: the dot marks Playback.
    runTake (p, host, false, 60, now);
    e.timerCallback();
    ASSERT_EQ (e.viewMode, 2);
    EXPECT_EQ (e.liveDotArea(), dotBeside (e.playbackButton));
    // The fixed numbers pin the layout too, as dotBeside alone would follow a button that moved.
    EXPECT_EQ (e.liveDotArea(), Rect (251, 90, 6, 6).toFloat());

    // Showing it removes the dot.
    e.playbackButton.onClick();
    EXPECT_TRUE (e.liveDotArea().isEmpty());

    // The Files view marks it too, but an open panel hides the dot.
    e.selectFile (0);
    EXPECT_EQ (e.liveDotArea(), dotBeside (e.playbackButton));
    // Filling the member is enough to hide the dot; it is reset below so that the later checks see
    // the dot again.
    e.aboutPanel = std::make_unique<LectomatEditor::AboutPanel>();
    EXPECT_TRUE (e.liveDotArea().isEmpty());
    e.aboutPanel.reset();

    // An export in progress while Playback is shown marks Last export.
    host.stop();
    // Ends the playback take first, so that the export is the only one running.
    p.pollResults (now += 1.0);
    runTake (p, host, true, 60, now);
    e.timerCallback(); // the new export comes to the front...
    ASSERT_EQ (e.viewMode, 2);
    EXPECT_TRUE (e.liveDotArea().isEmpty());
    e.playbackButton.onClick(); // ...and the user goes back to Playback
    EXPECT_EQ (e.liveDotArea(), dotBeside (e.lastExportButton));
    EXPECT_EQ (e.liveDotArea(), Rect (151, 90, 6, 6).toFloat());

    // ...and the timer repaints the dot with its halo, rounded outwards.
    auto& recorder = recordRepaints (e);
    e.timerCallback();
    ASSERT_FALSE (recorder.areas.empty());
    // The area reaches 6 px beyond the dot on each side: 151 - 6 = 145, 90 - 6 = 84, and 6 + 2 * 6
    // = 18. Other requests may come before it, so only the last is compared.
    EXPECT_EQ (recorder.areas.back(), Rect (145, 84, 18, 18));
}

TEST (StructureView, FilesProgressRepaintsTheStatusLineAndTheFootnoteTogether)
{
    const auto folder = editortest::scratchFolder().getChildFile ("structure-progress");
    folder.deleteRecursively();
    // Four minutes of audio keep the check busy over many ticks; a tone of 1 s could be done
    // between two of them.
    const auto file = structuretest::writeTone (folder.getChildFile ("Long chapter.wav"), 240.0);

    // A standalone processor's editor opens in the Files view, so the added file is shown without
    // further steps.
    auto processor = makeProcessor (true);
    LectomatEditor e (*processor);
    e.timerCallback();
    auto& recorder = recordRepaints (e);

    e.addFiles ({file.getFullPathName()});
    ASSERT_TRUE (structuretest::waitForAdds (e));
    recorder.areas.clear();

    int progressTicks = 0, fullRepaints = 0;
    ASSERT_EQ (e.fileSnapshot.size(), 1u);
    // The check may already be under way after the wait, so the comparison starts from what the
    // editor has now, not from zero.
    float lastProgress = e.fileSnapshot[0].progress;
    int lastState = e.fileSnapshot[0].state;

    // Ends once the file is done (state 2) and a change of state was seen. The cap of 20000
    // rounds, each sleeping 1 ms, stops a check that never finishes.
    for (int i = 0; i < 20000 && ! (lastState == 2 && fullRepaints > 0); ++i)
    {
        // The tick moves this counter when it takes in a change of the batch, which tells the
        // ticks with news from the idle ones.
        const auto before = e.seenBatchChange;
        e.timerCallback();

        if (e.seenBatchChange != before && ! e.fileSnapshot.empty())
        {
            const auto& entry = e.fileSnapshot[0];

            // A tick that brings a new state along with new progress belongs to the branch below,
            // as it repaints everything.
            if (entry.state == lastState && entry.progress != lastProgress)
            {
                SCOPED_TRACE ("progress " + juce::String (entry.progress).toStdString());
                // Exactly these two areas in this order: progress alone must not repaint the cards
                // or the map.
                EXPECT_EQ (recorder.areas, (std::vector<Rect> {e.topBarArea, e.adviceArea}));

                // What the window draws for those areas: both texts with the same figure.
                const auto frame = paintRepaintedAreas (e, recorder.areas);
                // Both texts have to round alike: a progress of 0.426 reads 43% in each.
                const auto percent = juce::String (juce::roundToInt (entry.progress * 100.0f));
                EXPECT_TRUE (frame->drewText ("checking " + percent + "%"));
                EXPECT_TRUE (frame->drewText ("Checking Long chapter.wav: " + percent + "%."));
                ++progressTicks;
            }
            else if (entry.state != lastState)
            {
                EXPECT_FALSE (recorder.areas.empty());
                // A new state can change every part of the view, so the last request covers the
                // whole editor.
                EXPECT_EQ (recorder.areas.back(), e.getLocalBounds()) << "state " << entry.state;
                ++fullRepaints;
            }

            lastState = entry.state;
            lastProgress = entry.progress;
        }
        else
        {
            EXPECT_TRUE (recorder.areas.empty()); // nothing moved, nothing repainted
        }

        recorder.areas.clear();
        juce::Thread::sleep (1);
    }

    EXPECT_EQ (lastState, 2);
    // The checks in the loop prove nothing unless both kinds of tick occurred.
    EXPECT_GT (progressTicks, 0);
    EXPECT_GT (fullRepaints, 0);

    const auto v = e.makeViewState();
    EXPECT_EQ (v.fileName, "Long chapter.wav");
    // A checked file carries the same kind as an export.
    EXPECT_EQ (v.shown.record.kind, 2);
    EXPECT_FALSE (v.pending);
}

TEST (StructureView, ProgressOfAFileNotShownRepaintsOnlyTheStatusLine)
{
    const auto folder = editortest::scratchFolder().getChildFile ("structure-progress-other");
    folder.deleteRecursively();
    const auto shortFile = structuretest::writeTone (folder.getChildFile ("Chapter 1.wav"));
    // The long file supplies the progress, while the short one is done early and stays selected.
    const auto longFile = structuretest::writeTone (folder.getChildFile ("Chapter 2.wav"), 240.0);

    auto processor = makeProcessor (true);
    LectomatEditor e (*processor);
    auto& recorder = recordRepaints (e);
    e.addFiles ({shortFile.getFullPathName(), longFile.getFullPathName()});
    ASSERT_TRUE (structuretest::waitForAdds (e));
    ASSERT_EQ (e.selectedFile, 0);

    // The first file, checked, stays shown while the second one is checked.
    int progressTicks = 0;

    for (int i = 0; i < 20000 && progressTicks < 3; ++i)
    {
        // A copy, because the tick replaces the snapshot; `now` below is a reference and reads the
        // new one.
        const auto old = e.fileSnapshot;
        recorder.areas.clear();
        e.timerCallback();
        const auto& now = e.fileSnapshot;

        // Counts a tick only if the first file was done (2) and the second was running (1) both
        // before and after it. Any change of state may repaint more and is passed over.
        if (old.size() == 2 && now.size() == 2 && old[0].state == 2 && now[0].state == 2 && old[1].state == 1
            && now[1].state == 1 && old[1].progress != now[1].progress)
        {
            // The footnote is about the file shown, whose result stands still, so only the status
            // line moves.
            EXPECT_EQ (recorder.areas, std::vector<Rect> {e.topBarArea});
            ++progressTicks;
        }

        juce::Thread::sleep (1);
    }

    EXPECT_EQ (progressTicks, 3);
}

TEST (StructureView, ThemeChosenInOneEditorReachesAnotherAtItsNextTick)
{
    auto processor = makeProcessor (false);
    LectomatEditor first (*processor);
    LectomatEditor second (*processor);

    // What the first editor's theme choice leaves behind for the process.
    currentTheme = 1;
    // The raised generation tells the other editors of a choice; each compares it with the one it
    // applied last.
    ++themeGeneration;
    first.theme = 1;
    first.appliedThemeGeneration = themeGeneration;

    EXPECT_NE (second.appliedThemeGeneration, themeGeneration);
    second.timerCallback();
    EXPECT_EQ (second.appliedThemeGeneration, themeGeneration);
    EXPECT_EQ (second.theme, 1);

    // Applied once: a tick without a new choice leaves the editor's theme alone.
    second.theme = 0;
    // The editor has theme 0 and the process 1, so only the unchanged generation keeps this tick
    // from setting 1 again.
    second.timerCallback();
    EXPECT_EQ (second.theme, 0);

    // Both variables outlive this test, so theme 0 is put back, with a new generation that makes
    // the next tick apply it.
    currentTheme = 0;
    ++themeGeneration;
    second.timerCallback();
    EXPECT_EQ (second.theme, 0);
}

TEST (StructureView, ValuesChangesRepaintThreeAreasAtMostEvery30ms)
{
    LectomatProcessor p;
    Host host (p);
    double now = 0.0;

    LectomatEditor e (p);
    auto& recorder = recordRepaints (e);
    runTake (p, host, true, 60, now);
    e.timerCallback();
    ASSERT_TRUE (e.makeViewState().hasLive);
    EXPECT_FALSE (recorder.areas.empty());
    // The first tick that sees a new take rebuilds the view and repaints all of it.
    EXPECT_NE (std::find (recorder.areas.begin(), recorder.areas.end(), e.getLocalBounds()), recorder.areas.end());

    // New values of the same take, less than 30 ms after the rebuild: they wait.
    host.play (10);
    p.pollResults (now += 0.1);
    recorder.areas.clear();
    // A rebuild time 1 s in the future keeps the 30 ms from running out however slow the machine
    // is; the 0.0 further down makes them long past.
    e.lastRebuildMs = juce::Time::getMillisecondCounterHiRes() + 1000.0;
    e.timerCallback();
    // The flag keeps the change for a later tick, so the values are delayed and not lost.
    EXPECT_TRUE (e.valuesDirty);
    EXPECT_EQ (std::count (recorder.areas.begin(), recorder.areas.end(), e.cardsArea), 0);

    // Later they are applied to the status line, the cards and the room-tone strip only:
    // the first change after the rebuild repaints each of their parts.
    e.lastRebuildMs = 0.0;
    recorder.areas.clear();
    e.timerCallback();
    EXPECT_FALSE (e.valuesDirty);

    std::vector<Rect> expected {e.topBarArea};
    // The cards are repainted part by part, not as one area, and the order of the requests counts
    // in the comparison.
    const auto cards = measureCardAreas (e.cardsArea);
    expected.insert (expected.end(), cards.begin(), cards.end());
    expected.push_back (e.roomToneArea);
    std::vector<Rect> outsideMeter; // the meter follows the audio on its own

    for (auto& r : recorder.areas)
        if (r != e.meterArea)
            outsideMeter.push_back (r);

    EXPECT_EQ (outsideMeter, expected);
}

TEST (StructureView, ExportLabelFollowsAudioSuiteClips)
{
    auto processor = makeProcessor (false);
    LectomatEditor e (*processor);
    e.timerCallback();
    EXPECT_EQ (e.lastExportButton.getButtonText(), "Last export");

    processor->lastExport.record.kind = 2;
    processor->lastExport.record.audioSuite = true;
    // The record is filled in by hand, so the counter that announces new results has to be raised
    // by hand as well.
    ++processor->resultsChanged;
    e.timerCallback();
    EXPECT_EQ (e.lastExportButton.getButtonText(), "Last clip");
    EXPECT_EQ (tal::getTextProperty (e.lastExportButton, tal::properties::talHelpName), "Last clip");
    // The help texts are stored apart from the button's text and have to change along with it.
    EXPECT_EQ (tal::getTextProperty (e.lastExportButton, tal::properties::talHelpDescription),
               "The last clip rendered here in AudioSuite, checked in full.");

    // The kind stays 2 throughout; the audioSuite flag alone picks the wording.
    processor->lastExport.record.audioSuite = false;
    ++processor->resultsChanged;
    e.timerCallback();
    EXPECT_EQ (e.lastExportButton.getButtonText(), "Last export");
    EXPECT_EQ (tal::getTextProperty (e.lastExportButton, tal::properties::talHelpDescription),
               "The last chapter your DAW exported, checked in full.");
}

TEST (StructureView, MeterIsRepaintedOnlyForAVisibleChange)
{
    auto processor = makeProcessor (false);
    LectomatEditor e (*processor);
    e.timerCallback();
    auto& recorder = recordRepaints (e);
    auto& m = processor->meterLevels;
    // At -100 dB the second channel stays at the bottom of the scale and adds a constant
    // "0,0,-1000" to each signature.
    m.rms[1] = -100.0f;
    m.peak[1] = -100.0f;
    m.held[1] = -100.0f;

    struct Step
    {
        float rmsLeft, peakLeft, heldLeft;
        int channels;
        bool repaint;
        const char* signature;
    };

    // The signature starts with the active flag and the channel count, followed by level, peak and
    // held peak per channel. Levels and peaks are whole dB above -60, held peaks are tenths of a
    // dB: -20 gives 40, -6 gives 54 and -3.0 gives -30. In the second step -20.3 gives 39.7, which
    // still rounds to 40, so nothing is repainted.
    const Step steps[] = {
        {-20.0f, -6.0f, -3.0f, 2, true, "12,40,54,-30,0,0,-1000"},
        {-20.3f, -6.2f, -3.0f, 2, false, "12,40,54,-30,0,0,-1000"}, // under 1 dB
        {-21.0f, -6.2f, -3.0f, 2, true, "12,39,54,-30,0,0,-1000"},
        {-21.0f, -6.2f, -3.1f, 2, true, "12,39,54,-31,0,0,-1000"}, // 0.1 dB of a held peak
        {-21.0f, -6.2f, -3.1f, 1, true, "11,39,54,-31,0,0,-1000"},
        {-90.0f, 10.0f, -3.1f, 1, true, "11,0,60,-31,0,0,-1000"}, // clamped to 0..60
    };

    for (const auto& s : steps)
    {
        m.rms[0] = s.rmsLeft;
        m.peak[0] = s.peakLeft;
        m.held[0] = s.heldLeft;
        m.channels = s.channels;
        // A current time makes the audio count as running, and the lower bound of 1 keeps the
        // value from being 0.
        m.audioAt = std::max (1u, juce::Time::getMillisecondCounter());
        recorder.areas.clear();
        e.timerCallback();

        EXPECT_EQ (e.outputMeter->signature, s.signature);
        EXPECT_EQ (recorder.areas == std::vector<Rect> {e.meterArea}, s.repaint) << s.signature;
        // Catches a step that should repaint nothing but asks for some other area, which the line
        // above would let through.
        EXPECT_EQ (! recorder.areas.empty(), s.repaint) << s.signature;
    }

    EXPECT_TRUE (e.outputMeter->reading.active);
    EXPECT_EQ (e.outputMeter->reading.channels, 1);

    // Audio that stopped 300 ms ago or more: levels read 0, held peaks stay.
    m.audioAt = juce::Time::getMillisecondCounter() - 400;
    e.timerCallback();
    // Against the last step the active flag falls from 1 to 0 and the peak from 60 to 0, while the
    // held -31 stays.
    EXPECT_EQ (e.outputMeter->signature, "01,0,0,-31,0,0,-1000");
    EXPECT_FALSE (e.outputMeter->reading.active);
}

TEST (StructureView, FilesViewShowsTheSelectedFileAndItsPart)
{
    const auto folder = editortest::scratchFolder().getChildFile ("structure-files-view");
    folder.deleteRecursively();
    const auto good = structuretest::writeTone (folder.getChildFile ("Ch 1.wav"), 3.0);
    const auto bad = folder.getChildFile ("Ch 2.wav");
    // Plain text under a WAV name makes the batch end this file in state 3, unreadable.
    bad.replaceWithText ("not audio at all");

    auto processor = makeProcessor (true);
    LectomatEditor e (*processor);

    auto v = e.makeViewState();
    EXPECT_TRUE (v.filesView);
    EXPECT_EQ (v.fileCount, 0);
    // An empty list has no selection, so the index is -1 and not 0.
    EXPECT_EQ (v.fileIndex, -1);
    EXPECT_EQ (v.shown.record.kind, 0);
    EXPECT_EQ (e.adviceFor (v).items.size(), 0u);
    EXPECT_TRUE (e.chapterMap->filesMode);
    EXPECT_TRUE (e.chapterMap->dropPrompt);

    e.addFiles ({good.getFullPathName(), bad.getFullPathName()});
    ASSERT_TRUE (structuretest::waitForAdds (e));
    EXPECT_FALSE (e.chapterMap->dropPrompt);
    ASSERT_TRUE (waitForState (*processor, 0, 2));
    ASSERT_TRUE (waitForState (*processor, 1, 3));
    e.timerCallback();

    // The fields begin with the number of files, the selected index, that file's state and its
    // part's state. The finished part below turns the last two from 0:0 into 2:1.
    EXPECT_EQ (e.filesSignature(), "2:0:2:0:0");
    v = e.makeViewState();
    EXPECT_EQ (v.fileName, "Ch 1.wav");
    EXPECT_EQ (v.fileIndex, 0);
    EXPECT_EQ (v.fileCount, 2);
    EXPECT_EQ (v.shown.record.kind, 2);
    EXPECT_NEAR (v.shown.record.seconds, 3.0f, 0.01f);
    // Without a part both records come from the same result, so they can be compared exactly.
    EXPECT_EQ (v.whole.record.seconds, v.shown.record.seconds);
    EXPECT_FALSE (v.partActive);
    EXPECT_GT (e.adviceFor (v).summary.length(), 0);

    // A part of it: running, then done with the part's result while the map keeps the file.
    e.onChapterMapDrag (0.5f, 2.0f);
    e.timerCallback();
    v = e.makeViewState();
    // The part may be done before this tick, so the running state is checked only if it was
    // caught.
    if (v.partRunning)
    {
        EXPECT_TRUE (v.partActive);
        EXPECT_TRUE (e.chapterMap->partChecking);
    }
    ASSERT_TRUE (waitForState (*processor, 0, 2, true));
    e.timerCallback();
    v = e.makeViewState();
    EXPECT_TRUE (v.partActive);
    EXPECT_FALSE (v.partRunning);
    // The cards show the part, 2.0 - 0.5 = 1.5 s, while the map keeps the whole 3 s.
    EXPECT_NEAR (v.shown.record.seconds, 1.5f, 0.01f);
    EXPECT_NEAR (v.whole.record.seconds, 3.0f, 0.01f);
    EXPECT_EQ (v.partStart, 0.5f);
    EXPECT_EQ (v.partEnd, 2.0f);
    EXPECT_EQ (e.chapterMap->partStart, 0.5f);
    EXPECT_EQ (e.chapterMap->partEnd, 2.0f);
    EXPECT_FALSE (e.chapterMap->partChecking);
    EXPECT_EQ (e.filesSignature(), "2:0:2:2:1");

    // A drag in progress keeps the map's own range.
    e.chapterMap->dragging = true;
    // The part is gone from the batch, yet the tick must not reset a range the user is still
    // dragging. Once the flag is down, the next push sets it to 0..0.
    processor->batch.clearPart (0);
    e.timerCallback();
    EXPECT_EQ (e.chapterMap->partStart, 0.5f);
    e.chapterMap->dragging = false;
    e.pushViewToMap();
    EXPECT_EQ (e.chapterMap->partStart, 0.0f);
    EXPECT_EQ (e.chapterMap->partEnd, 0.0f);

    // The unreadable file shows its error and nothing else.
    e.nextButton.onClick();
    v = e.makeViewState();
    EXPECT_EQ (v.fileIndex, 1);
    EXPECT_EQ (v.fileName, "Ch 2.wav");
    EXPECT_TRUE (v.error.isNotEmpty());
    // An unreadable file has no result, so the record stays empty beside the error text.
    EXPECT_EQ (v.shown.record.kind, 0);
    EXPECT_EQ (e.filesSignature(), "2:1:3:0:0");

    // Selections outside the list are clamped.
    for (auto [index, expected] : {std::pair {-4, 0}, std::pair {7, 1}, std::pair {1, 1}})
    {
        // Two files allow 0 and 1: -4 becomes 0, 7 becomes 1, and 1 stays.
        e.selectFile (index);
        EXPECT_EQ (e.selectedFile, expected) << index;
    }

    processor->batch.clear();
}

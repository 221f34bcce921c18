/*
 * Drives a LectomatEditor by direct calls: drags, drops, key presses and repaints go straight to
 * its methods, and the outcome is read from its fields, from the processor's batch or from the
 * pixels of a painted image. Adding and checking files goes on after the call that starts it, so
 * tests wait for the adds and, where a result matters, for the checks. Several then call
 * timerCallback() by hand, so that the editor takes up the processor's new state. Painting tests
 * choose a theme first, because they compare pixels with the global palette.
 */
#include <gtest/gtest.h>

#include <set>

#include "editor/AboutPanel.h"
#include "editor/AdviceList.h"
#include "editor/ExportPanel.h"
#include "editor/FilesPanel.h"
#include "tests/editor/EditorTestSupport.h"
#include "tests/editor/PanelTestSupport.h"
#include "tests/editor/StructureTestSupport.h"
#include "tests/plugin/LectomatProcessorTestHost.h"

using structuretest::makeProcessor;

namespace
{
juce::File freshFolder (const juce::String& name) { return editortest::freshFolder ("files-drop", name); }

// The file names in batch order, without their folders, so that a comparison checks the order of
// the list as well as its content.
juce::StringArray namesIn (const LectomatProcessor& p)
{
    juce::StringArray names;

    for (const auto& entry : p.batch.snapshot())
        names.add (juce::File (entry.file).getFileName());

    return names;
}

// Gives the outcome back instead of failing by itself, so the caller decides between ASSERT, where
// later steps need the checks, and EXPECT, where the test is over anyway.
bool waitUntilDone (const LectomatProcessor& p) { return structuretest::waitUntilChecked (p); }

const juce::KeyPress left (juce::KeyPress::leftKey), right (juce::KeyPress::rightKey),
    escape (juce::KeyPress::escapeKey);

// The text character is 0, so the key code and the modifier alone describe the press.
juce::KeyPress withShift (int key) { return juce::KeyPress (key, juce::ModifierKeys::shiftModifier, 0); }

// Pixels of the image close to a colour (composited over whatever lies below).
int pixelsNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 24)
{
    int n = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);

            // Channels are compared one by one and the limit itself still counts: with a tolerance
            // of 24, a red of 200 accepts 176 to 224. Alpha is ignored.
            if (std::abs (c.getRed() - colour.getRed()) <= tolerance
                && std::abs (c.getGreen() - colour.getGreen()) <= tolerance
                && std::abs (c.getBlue() - colour.getBlue()) <= tolerance)
                ++n;
        }

    return n;
}
} // namespace

// The answer given while files are still being dragged. One acceptable path is enough for the
// whole drag, whatever else it carries.
TEST (FilesDrop, WhichDragsAreAccepted)
{
    const auto folder = freshFolder ("accept");
    const auto wav = structuretest::writeTone (folder.getChildFile ("Chapter 1.wav"));
    const auto text = folder.getChildFile ("notes.txt");
    text.replaceWithText ("not audio");
    const auto empty = folder.getChildFile ("Empty folder");
    empty.createDirectory();

    auto processor = makeProcessor (true);
    LectomatEditor editor (*processor);
    juce::FileDragAndDropTarget& target = editor;

    struct Case
    {
        juce::StringArray paths;
        bool accepted;
    };

    // Audio names are accepted whatever the case of their extension, and the file need not exist:
    // LOUD.MP3 and book.M4B are never written here. A folder has no such name to go by, so it must
    // exist; an empty one is accepted, since its content isn't looked at yet.
    const Case cases[] = {
        {{text.getFullPathName()}, false},
        {{text.getFullPathName(), wav.getFullPathName()}, true},
        {{empty.getFullPathName()}, true},
        {{folder.getChildFile ("LOUD.MP3").getFullPathName()}, true}, // judged by its name alone
        {{folder.getChildFile ("book.M4B").getFullPathName()}, true},
        {{folder.getChildFile ("missing folder").getFullPathName()}, false},
        {{folder.getChildFile ("cover.jpg").getFullPathName(), text.getFullPathName()}, false},
        {{}, false},
    };

    // The joined paths label a failure; for the empty list the label is empty too.
    for (const auto& c : cases)
        EXPECT_EQ (target.isInterestedInFileDrag (c.paths), c.accepted) << c.paths.joinIntoString (", ");
}

// Takes one editor through a hover that leaves, a drop that adds nothing, a mixed drop and a drop
// with a capital extension. The steps build on each other: each list checked includes what earlier
// drops added.
TEST (FilesDrop, DropAddsOnlyAudioAndShowsTheFilesView)
{
    const auto folder = freshFolder ("drop");
    const auto wav = structuretest::writeTone (folder.getChildFile ("Chapter 1.wav"));
    const auto text = folder.getChildFile ("notes.txt");
    text.replaceWithText ("not audio");
    const auto capitals = structuretest::writeTone (folder.getChildFile ("Chapter 2.MP3"));
    const auto empty = folder.getChildFile ("Empty folder");
    empty.createDirectory();

    auto processor = makeProcessor (false);
    LectomatEditor editor (*processor);
    juce::FileDragAndDropTarget& target = editor;
    // The editor has to start outside the Files view, or the check after the first drop would pass
    // without the drop having switched it.
    ASSERT_FALSE (editor.filesView);

    target.fileDragEnter ({text.getFullPathName(), wav.getFullPathName()}, 10, 10);
    EXPECT_TRUE (editor.dropHover);
    target.fileDragExit ({text.getFullPathName(), wav.getFullPathName()});
    EXPECT_FALSE (editor.dropHover);

    // A folder without audio adds nothing, but shows the Files view.
    target.fileDragEnter ({empty.getFullPathName()}, 10, 10);
    // No fileDragExit follows a drop, so filesDropped has to clear the hover itself.
    target.filesDropped ({empty.getFullPathName()}, 10, 10);
    // Adding ends after filesDropped has returned; without this wait the list could still be empty
    // because the work was pending, not because nothing was found.
    ASSERT_TRUE (structuretest::waitForAdds (editor));
    EXPECT_FALSE (editor.dropHover);
    EXPECT_TRUE (editor.filesView);
    EXPECT_TRUE (namesIn (*processor).isEmpty());

    target.fileDragEnter ({text.getFullPathName(), wav.getFullPathName()}, 10, 10);
    target.filesDropped ({text.getFullPathName(), wav.getFullPathName()}, 10, 10);
    ASSERT_TRUE (structuretest::waitForAdds (editor));
    // The text file in the same drop is left out without holding back the audio file beside it.
    EXPECT_EQ (namesIn (*processor), juce::StringArray ("Chapter 1.wav"));
    EXPECT_EQ (editor.fileSnapshot.size(), 1u);

    // Dropped without a fileDragEnter before it: a drop doesn't depend on the hover state.
    target.filesDropped ({capitals.getFullPathName()}, 10, 10);
    ASSERT_TRUE (structuretest::waitForAdds (editor));
    EXPECT_EQ (namesIn (*processor), juce::StringArray ("Chapter 1.wav", "Chapter 2.MP3"));
    // The selection moves to the new file, which stands at index 1, behind "Chapter 1.wav".
    EXPECT_EQ (editor.selectedFile, 1);
    EXPECT_TRUE (waitUntilDone (*processor));
}

// Drops two files in the wrong order while the Files panel is open, to tell the order of the list
// from the order of the drop.
TEST (FilesDrop, DropClosesTheFilesPanelAndSelectsTheFirstNewFile)
{
    const auto folder = freshFolder ("panel");
    const auto first = structuretest::writeTone (folder.getChildFile ("01.wav"));
    const auto later = structuretest::writeTone (folder.getChildFile ("03.wav"));
    const auto earlier = structuretest::writeTone (folder.getChildFile ("02.wav"));

    auto processor = makeProcessor (true);
    LectomatEditor editor (*processor);
    editor.addFiles ({first.getFullPathName()});
    ASSERT_TRUE (structuretest::waitForAdds (editor));
    // Calling onClick directly opens the panel at once; triggerClick would only post the click to
    // the message loop.
    editor.allFilesButton.onClick();
    ASSERT_NE (editor.filesPanel, nullptr);
    // The panel covers the whole editor, so the drop at 100, 100 below lands over the panel, yet
    // the editor is the one that handles it.
    EXPECT_EQ (editor.filesPanel->getBounds(), editor.getLocalBounds());
    EXPECT_EQ (editor.filesPanel->summary.entries.size(), 1u);

    juce::FileDragAndDropTarget& target = editor;
    target.filesDropped ({later.getFullPathName(), earlier.getFullPathName()}, 100, 100);
    ASSERT_TRUE (structuretest::waitForAdds (editor));
    EXPECT_EQ (editor.filesPanel, nullptr);
    EXPECT_EQ (namesIn (*processor), juce::StringArray ("01.wav", "02.wav", "03.wav"));
    // "First" means first in the sorted list: 03.wav was dropped first and now stands at index 2,
    // but 02.wav at index 1 is selected.
    EXPECT_EQ (editor.selectedFile, 1);
    EXPECT_TRUE (editor.filesView);
    EXPECT_TRUE (waitUntilDone (*processor));
}

// keyPressed returns whether the editor used the key, so the test checks that answer as well as
// the selection.
TEST (FilesKeys, ArrowsStepAndEscapeLeavesThePart)
{
    const auto folder = freshFolder ("keys");
    auto processor = makeProcessor (true);
    LectomatEditor editor (*processor);

    EXPECT_FALSE (editor.keyPressed (right)); // no files yet

    editor.addFiles ({structuretest::writeTone (folder.getChildFile ("1.wav"), 3.0).getFullPathName(),
                      structuretest::writeTone (folder.getChildFile ("2.wav")).getFullPathName(),
                      structuretest::writeTone (folder.getChildFile ("3.wav")).getFullPathName()});
    ASSERT_TRUE (structuretest::waitForAdds (editor));
    ASSERT_TRUE (waitUntilDone (*processor));
    editor.timerCallback();
    // Gives the steps below a known start, whichever file the adding left selected.
    editor.selectFile (0);

    struct Step
    {
        juce::KeyPress key;
        bool handled;
        int selected;
    };

    // The rows are one sequence, each starting from the selection the row before it left. At
    // either end an arrow is still handled but doesn't wrap: right at 2 stays at 2. With Shift,
    // Ctrl or Alt the arrow is refused, and Escape is refused while no part is active.
    const Step steps[] = {
        {left, true, 0},
        {right, true, 1},
        {right, true, 2},
        {right, true, 2},
        {withShift (juce::KeyPress::leftKey), false, 2},
        {juce::KeyPress (juce::KeyPress::leftKey, juce::ModifierKeys::ctrlModifier, 0), false, 2},
        {juce::KeyPress (juce::KeyPress::rightKey, juce::ModifierKeys::altModifier, 0), false, 2},
        {left, true, 1},
        {left, true, 0},
        {escape, false, 0},
        {juce::KeyPress ('a'), false, 0},
        {juce::KeyPress (juce::KeyPress::upKey), false, 0},
    };

    for (const auto& s : steps)
    {
        EXPECT_EQ (editor.keyPressed (s.key), s.handled) << s.key.getTextDescription();
        EXPECT_EQ (editor.selectedFile, s.selected) << s.key.getTextDescription();
    }

    // With a part re-check, Escape returns to the whole file.
    editor.onChapterMapDrag (0.5f, 2.0f);
    // The drag has marked the part in the batch by the time it returns; the timer call after it is
    // what shows the part to the editor.
    EXPECT_NE (processor->batch.snapshot()[0].partState, 0);
    editor.timerCallback();
    // A modifier makes Escape a different key too, and the part must survive it for the next line
    // to have something to leave.
    EXPECT_FALSE (editor.keyPressed (withShift (juce::KeyPress::escapeKey)));
    EXPECT_TRUE (editor.keyPressed (escape));
    // The batch drops the part at once, while the view state is checked after another timer call.
    EXPECT_EQ (processor->batch.snapshot()[0].partState, 0);
    editor.timerCallback();
    EXPECT_FALSE (editor.makeViewState().partActive);
    // With the part gone there is nothing to leave, so the same key is refused again.
    EXPECT_FALSE (editor.keyPressed (escape));
}

// Files are loaded and checked before the view changes, so a refused key is down to the view and
// not to an empty list.
TEST (FilesKeys, NotHandledInTheProcessorViews)
{
    const auto folder = freshFolder ("keys-plugin");
    auto processor = makeProcessor (false);
    LectomatEditor editor (*processor);
    editor.addFiles ({structuretest::writeTone (folder.getChildFile ("1.wav")).getFullPathName(),
                      structuretest::writeTone (folder.getChildFile ("2.wav")).getFullPathName()});
    ASSERT_TRUE (structuretest::waitForAdds (editor));
    ASSERT_TRUE (waitUntilDone (*processor));
    editor.timerCallback();

    editor.setViewMode (1);

    for (const auto& key : {left, right, escape})
        EXPECT_FALSE (editor.keyPressed (key));

    // Selecting a file leads back to the Files view, where the same arrow works again and steps
    // from 0 to 1.
    editor.selectFile (0);
    EXPECT_TRUE (editor.keyPressed (right));
    EXPECT_EQ (editor.selectedFile, 1);
}

// Compares three paintings of one editor: before the drag, during it and after it.
TEST (FilesOverlay, DropOverlayCoversTheEditor)
{
    paneltest::useTheme (paneltest::themes[0]);
    auto processor = makeProcessor (true);
    LectomatEditor editor (*processor);

    const auto before = editortest::paintComponent (editor);
    // Nothing close to accentBright may lie along the top edge beforehand, or the dashes counted
    // below could belong to the editor's own content.
    EXPECT_EQ (pixelsNear (before, {20, 20, 910, 8}, palette.accentBright, 8), 0);

    editor.fileDragEnter ({"/tmp/a.wav"}, 5, 5);
    const auto over = editortest::paintComponent (editor);

    // The dashed frame: along its top edge, dashes of accentBright with gaps between.
    int dashes = 0;
    auto inDash = false;

    for (int x = 40; x < 910; ++x)
    {
        // Walks along a single pixel row, y = 24, and counts the places where an unlit pixel is
        // followed by a lit one. A dash already lit at x = 40 counts, since inDash starts as
        // false.
        const auto c = over.getPixelAt (x, 24);
        const auto lit = std::abs (c.getRed() - palette.accentBright.getRed()) < 40
                         && std::abs (c.getGreen() - palette.accentBright.getGreen()) < 40;
        dashes += (lit && ! inDash) ? 1 : 0;
        inDash = lit;
    }

    EXPECT_GT (dashes, 40);
    // 870 / 17 is about 51 dashes. A solid line would count as 1 and a missing frame as 0, so both
    // limits matter.
    EXPECT_LT (dashes, 60); // 870 px of 17-px dash periods

    // The two lines, 40 px apart around the middle.
    EXPECT_GT (pixelsNear (over, {300, 366, 350, 28}, palette.accentBright), 150);
    EXPECT_GT (pixelsNear (over, {200, 410, 550, 20}, palette.textPrimary), 150);
    // The band between the two lines stays free of the accent colour, so they don't run into each
    // other.
    EXPECT_EQ (pixelsNear (over, {200, 395, 550, 8}, palette.accentBright, 8), 0);

    // Leaving takes the overlay away again.
    editor.fileDragExit ({"/tmp/a.wav"});
    const auto after = editortest::paintComponent (editor);
    int differing = 0;

    // Looks at every third pixel both ways, about one in nine, which is enough to find an overlay
    // left behind.
    for (int y = 0; y < after.getHeight(); y += 3)
        for (int x = 0; x < after.getWidth(); x += 3)
            differing += after.getPixelAt (x, y) != before.getPixelAt (x, y) ? 1 : 0;

    EXPECT_EQ (differing, 0);
}

// The fade tells the user that the advice goes on below the visible part. The test checks where it
// is drawn, when it stops and what hides it.
TEST (FilesOverlay, AdviceFadeWhileMoreRowsLieBelow)
{
    paneltest::useTheme (paneltest::themes[0]);
    const auto folder = freshFolder ("fade");
    auto processor = makeProcessor (true);
    LectomatEditor editor (*processor);
    editor.addFiles ({structuretest::writeTone (folder.getChildFile ("quiet.wav"), 2.0).getFullPathName()});
    ASSERT_TRUE (structuretest::waitForAdds (editor));
    ASSERT_TRUE (waitUntilDone (*processor));
    editor.timerCallback();
    editortest::paintComponent (editor); // lays the advice list out

    const auto area = editor.adviceListArea;
    const auto& list = *editor.adviceList;
    const auto& viewport = editor.adviceViewport;
    // More than 4 px of overflow is needed: the scroll positions used below, 2 and 3 px before the
    // end, would otherwise not be distinct places past the top.
    ASSERT_GT (list.getHeight(), viewport.getHeight() + 4) << "the fixture's advice must overflow its viewport";

    // What the fade changes: the editor painted as it is, against the same content with
    // the fade held back (an empty list area stops it and nothing else reads the area).
    const auto changedPixels = [&] (juce::Rectangle<int> region)
    {
        const auto shown = editortest::paintComponent (editor);
        editor.adviceListArea = {};
        const auto held = editortest::paintComponent (editor);
        // Put back before counting, since later calls and paintings need the real area.
        editor.adviceListArea = area;
        int n = 0;

        for (int y = region.getY(); y < region.getBottom(); ++y)
            for (int x = region.getX(); x < region.getRight(); ++x)
                n += shown.getPixelAt (x, y) != held.getPixelAt (x, y) ? 1 : 0;

        return n;
    };

    const auto b = area.getBottom();
    // The lowest 34 px of the list, without the 10 px on the right that belong to the scroll bar.
    const juce::Rectangle<int> strip (area.getX(), b - 34, area.getWidth() - 10, 34);
    const auto above = juce::Rectangle<int> (0, 0, editor.getWidth(), b - 34);
    const juce::Rectangle<int> scrollBar (area.getRight() - 10, b - 34, 10, 34);

    EXPECT_GT (changedPixels (strip), 100);
    EXPECT_EQ (changedPixels (above), 0);
    EXPECT_EQ (changedPixels (scrollBar), 0);

    // The last row, all but opaque.
    const auto image = editortest::paintComponent (editor);
    // The count must equal the full width, so not one pixel of the last row may show a text
    // clearly through the fade.
    EXPECT_EQ (pixelsNear (image, {area.getX(), b - 1, area.getWidth() - 10, 1}, palette.neutralFill, 8),
               area.getWidth() - 10);

    // Scrolled to within 2 px of the end the fade goes; 3 px before it, it stays.
    const auto end = list.getHeight() - viewport.getHeight();
    // end is the furthest scroll position. With a list of 300 px in a viewport of 200 px it is
    // 100: at 98 the fade is gone, at 97 it is still there.
    editor.adviceViewport.setViewPosition (0, end - 2);
    EXPECT_EQ (changedPixels (strip), 0);
    editor.adviceViewport.setViewPosition (0, end - 3);
    EXPECT_GT (changedPixels (strip), 0);
    // Back at the top the fade would show again, so the zeros below come from the drag and the
    // panel, not from the scroll position.
    editor.adviceViewport.setViewPosition (0, 0);

    // A drag over the editor or an open panel hides it.
    editor.fileDragEnter ({"/tmp/a.wav"}, 1, 1);
    EXPECT_EQ (changedPixels (strip), 0);
    editor.fileDragExit ({"/tmp/a.wav"});

    editor.showExportPanel (true);
    EXPECT_EQ (changedPixels (strip), 0);
    editor.showExportPanel (false);
    // The fade returns once the panel is closed, which shows that hiding it was temporary.
    EXPECT_GT (changedPixels (strip), 100);
}

// Sets up the one state in which the dot is expected: a playback take runs while the view still
// shows the last export.
TEST (FilesOverlay, LiveDotPulsesBesideTheViewButton)
{
    paneltest::useTheme (paneltest::themes[0]);
    LectomatProcessor p;
    ProcessorTestHost::Host host (p);
    p.setNonRealtime (true);
    host.play (60);
    host.stop();
    p.pollResults (1.0); // a last export

    LectomatEditor editor (p);
    editor.timerCallback();
    // Painted before playback starts, as the picture without a dot to compare with.
    const auto idle = editortest::paintComponent (editor);

    p.setNonRealtime (false);
    host.play (60);
    p.pollResults (1.1); // a playback take running while Last export is shown
    editor.timerCallback();
    const auto dot = editor.liveDotArea();
    // An empty area would have no meaningful centre, and the pixel checks below would look at the
    // wrong place.
    ASSERT_FALSE (dot.isEmpty());
    const auto centre = dot.getCentre().toInt();

    const auto amber = [&] (const juce::Image& image)
    {
        // warnAmber at half to full alpha over the dark top bar.
        const auto c = image.getPixelAt (centre.x, centre.y);
        // A test of hue rather than an exact colour, because the alpha changes with the pulse: red
        // clearly above blue, and above green.
        return c.getRed() - c.getBlue() > 80 && c.getRed() > c.getGreen();
    };

    EXPECT_FALSE (amber (idle));

    // The pulse runs at 0.8 Hz: over a period the dot's alpha moves between 0.5 and 1.
    std::set<juce::uint32> shades;

    // Eight paintings 150 ms apart span a little over 1 s of the 1.25 s period. No timer call is
    // made in between, so the shade has to follow from the time of painting.
    for (int i = 0; i < 8; ++i)
    {
        const auto image = editortest::paintComponent (editor);
        EXPECT_TRUE (amber (image));
        shades.insert (image.getPixelAt (centre.x, centre.y).getARGB());
        juce::Thread::sleep (150);
    }

    // A dot that merely switched between two states would give two shades at most.
    EXPECT_GT (shades.size(), 2u);

    editor.fileDragEnter ({"/tmp/a.wav"}, 1, 1);
    // The drop overlay hides the dot, even though the take is still running.
    EXPECT_FALSE (amber (editortest::paintComponent (editor)));
    editor.fileDragExit ({"/tmp/a.wav"});
    host.stop();
}

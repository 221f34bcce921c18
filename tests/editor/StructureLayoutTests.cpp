/*
 * Pins down the structure of LectomatEditor: where each area lies in the plug-in and in the
 * standalone program, the order and texts of its children, and the view it starts in. The later
 * tests follow a user's path of adding files, stepping through them, clearing and choosing part of
 * a file, and compare the editor's state with the processor's batch after each action. Adding
 * files and posted actions finish later, so a test has to wait for the adds or pump messages
 * before it looks. Several tests destroy the editor while something is still pending, to show that
 * late callbacks leave the processor alone. In each test the processor is created before the
 * editor and outlives it.
 */
#include <gtest/gtest.h>

#include "editor/AboutPanel.h"
#include "editor/ChapterMap.h"
#include "editor/FilesPanel.h"
#include "editor/LectomatEditor.h"
#include "editor/OutputMeter.h"
#include "kit/ComponentProperties.h"
#include "tests/editor/EditorTestSupport.h"
#include "tests/editor/StructureTestSupport.h"

using structuretest::makeProcessor;

namespace
{
using Rect = juce::Rectangle<int>;

struct LayoutCase
{
    const char* name;
    // A plain function pointer, so the table's lambdas may capture nothing and read everything
    // from the editor passed in.
    Rect (*get) (const LectomatEditor&);
    // The two forms differ mainly by the meter column: the plug-in gives it 96 pixels and a gap of
    // 12, so 902 - 96 - 12 = 794 remain for map, cards and room tone. Three cards with two gaps of
    // 12 share that width: (794 - 24) / 3 gives 256 for the first two, and the last takes the
    // remaining 258. Standalone, the same division of 902 gives 292, 292 and 294.
    Rect plugIn, standalone;
};

// Every rectangle of the worked example at 950 x 800, in the plug-in and the standalone program.
const LayoutCase layoutCases[] = {
    {"headerArea", [] (const LectomatEditor& e) { return e.headerArea; }, {20, 0, 910, 58}, {20, 0, 910, 58}},
    {"footerArea", [] (const LectomatEditor& e) { return e.footerArea; }, {22, 766, 906, 34}, {22, 766, 906, 34}},
    {"contentArea", [] (const LectomatEditor& e) { return e.contentArea; }, {12, 58, 926, 708}, {12, 58, 926, 708}},
    {"topBarArea", [] (const LectomatEditor& e) { return e.topBarArea; }, {24, 70, 902, 46}, {24, 70, 902, 46}},
    {"adviceArea", [] (const LectomatEditor& e) { return e.adviceArea; }, {24, 484, 902, 270}, {24, 484, 902, 270}},
    {"adviceListArea",
     [] (const LectomatEditor& e) { return e.adviceListArea; },
     {42, 536, 866, 202},
     {42, 536, 866, 202}},
    {"adviceViewport",
     [] (const LectomatEditor& e) { return e.adviceViewport.getBounds(); },
     {42, 536, 866, 202},
     {42, 536, 866, 202}},
    {"q7Switch",
     [] (const LectomatEditor& e) { return e.q7Switch.getBounds(); },
     {768, 500, 140, 26},
     {768, 500, 140, 26}},
    {"aboutButton",
     [] (const LectomatEditor& e) { return e.aboutButton.getBounds(); },
     {906, 17, 24, 24},
     {906, 17, 24, 24}},
    {"viewButton",
     [] (const LectomatEditor& e) { return e.viewButton.getBounds(); },
     {872, 17, 24, 24},
     {872, 17, 24, 24}},
    {"exportButton",
     [] (const LectomatEditor& e) { return e.exportButton.getBounds(); },
     {724, 15, 136, 28},
     {724, 15, 136, 28}},
    {"sizeButton",
     [] (const LectomatEditor& e) { return e.sizeButton.getBounds(); },
     {864, 770, 64, 26},
     {864, 770, 64, 26}},
    {"infoStrip",
     [] (const LectomatEditor& e) { return e.infoStrip.getBounds(); },
     {16, 770, 838, 26},
     {16, 770, 838, 26}},
    {"meterArea", [] (const LectomatEditor& e) { return e.meterArea; }, {830, 128, 96, 344}, {0, 0, 0, 0}},
    {"outputMeter",
     [] (const LectomatEditor& e) { return e.outputMeter->getBounds(); },
     {830, 128, 96, 344},
     {0, 0, 0, 0}},
    {"mapArea", [] (const LectomatEditor& e) { return e.mapArea; }, {24, 128, 794, 120}, {24, 128, 902, 120}},
    {"chapterMap",
     [] (const LectomatEditor& e) { return e.chapterMap->getBounds(); },
     {24, 128, 794, 120},
     {24, 128, 902, 120}},
    {"cardsArea", [] (const LectomatEditor& e) { return e.cardsArea; }, {24, 260, 794, 148}, {24, 260, 902, 148}},
    {"roomToneArea", [] (const LectomatEditor& e) { return e.roomToneArea; }, {24, 420, 794, 52}, {24, 420, 902, 52}},
    {"levelHelpArea",
     [] (const LectomatEditor& e) { return e.levelHelpArea.getBounds(); },
     {24, 260, 256, 148},
     {24, 260, 292, 148}},
    {"peaksHelpArea",
     [] (const LectomatEditor& e) { return e.peaksHelpArea.getBounds(); },
     {292, 260, 256, 148},
     {328, 260, 292, 148}},
    {"noiseHelpArea",
     [] (const LectomatEditor& e) { return e.noiseHelpArea.getBounds(); },
     {560, 260, 258, 148},
     {632, 260, 294, 148}},
    {"roomToneHelpArea",
     [] (const LectomatEditor& e) { return e.roomToneHelpArea.getBounds(); },
     {24, 420, 794, 52},
     {24, 420, 902, 52}},
    {"clearButton",
     [] (const LectomatEditor& e) { return e.clearButton.getBounds(); },
     {850, 80, 62, 26},
     {850, 80, 62, 26}},
    {"segment 0", [] (const LectomatEditor& e) { return e.segmentAreas[0]; }, {58, 79, 110, 28}, {58, 79, 0, 28}},
    {"segment 1", [] (const LectomatEditor& e) { return e.segmentAreas[1]; }, {168, 79, 100, 28}, {58, 79, 0, 28}},
    {"segment 2", [] (const LectomatEditor& e) { return e.segmentAreas[2]; }, {268, 79, 90, 28}, {58, 79, 0, 28}},
    {"lastExportButton",
     [] (const LectomatEditor& e) { return e.lastExportButton.getBounds(); },
     {60, 81, 106, 24},
     {60, 81, 0, 24}},
    {"playbackButton",
     [] (const LectomatEditor& e) { return e.playbackButton.getBounds(); },
     {170, 81, 96, 24},
     {60, 81, 0, 24}},
    {"filesButton",
     [] (const LectomatEditor& e) { return e.filesButton.getBounds(); },
     {270, 81, 86, 24},
     {60, 81, 0, 24}},
    {"previousButton",
     [] (const LectomatEditor& e) { return e.previousButton.getBounds(); },
     {370, 79, 28, 28},
     {58, 79, 28, 28}},
    {"nextButton",
     [] (const LectomatEditor& e) { return e.nextButton.getBounds(); },
     {398, 79, 28, 28},
     {86, 79, 28, 28}},
    {"allFilesButton",
     [] (const LectomatEditor& e) { return e.allFilesButton.getBounds(); },
     {758, 80, 86, 26},
     {758, 80, 86, 26}},
};

// The parameter is true for the standalone program and false for the plug-in. The fixture holds
// nothing, so each test builds a processor and editor of its own.
class StructureLayout : public ::testing::TestWithParam<bool>
{
};
} // namespace

TEST_P (StructureLayout, EveryAreaAndChildHasItsRectangle)
{
    const auto standalone = GetParam();
    auto processor = makeProcessor (standalone);
    // Checked before the layout, because an editor built on the wrong wrapper type would miss the
    // rectangles for a reason that has nothing to do with layout.
    ASSERT_EQ (processor->wrapperType == juce::AudioProcessor::wrapperType_Standalone, standalone);

    LectomatEditor editor (*processor);
    EXPECT_EQ (editor.standalone, standalone);
    EXPECT_EQ (editor.getLocalBounds(), Rect (0, 0, 950, 800));

    // Standalone, the segments shrink to zero width at x = 58, so the previous arrow starts there.
    // In the plug-in they add up to 110 + 100 + 90 and end at 358, and the arrow follows after a
    // gap of 12 at 370. The buttons lie 2 pixels inside their segments, and their width stops at
    // zero instead of going negative.
    for (const auto& c : layoutCases)
        EXPECT_EQ (c.get (editor), standalone ? c.standalone : c.plugIn) << c.name;
}

TEST_P (StructureLayout, OpenPanelsTakeTheWholeEditor)
{
    auto processor = makeProcessor (GetParam());
    LectomatEditor editor (*processor);

    // The panels are put straight into the members without being opened, so their bounds can come
    // only from the resized call below. The export panel is left null, which resized must accept.
    editor.aboutPanel = std::make_unique<LectomatEditor::AboutPanel>();
    editor.filesPanel = std::make_unique<LectomatEditor::FilesPanel>();
    // Any text will do, as long as it is not empty: the check at the end then proves that resizing
    // cleared it.
    editor.adviceSignature = "laid out";
    editor.resized();

    EXPECT_EQ (editor.aboutPanel->getBounds(), Rect (0, 0, 950, 800));
    EXPECT_EQ (editor.filesPanel->getBounds(), Rect (0, 0, 950, 800));
    EXPECT_EQ (editor.exportPanel, nullptr);
    EXPECT_TRUE (editor.adviceSignature.isEmpty()); // the list is laid out again at the next paint
}

// The generator gives the readable suffixes. GoogleTest allows only letters, digits and
// underscores in such names, so the hyphen of "plug-in" is left out.
INSTANTIATE_TEST_SUITE_P (PlugInAndStandalone, StructureLayout, ::testing::Values (false, true),
                          [] (const auto& paramInfo) { return paramInfo.param ? "Standalone" : "PlugIn"; });

//==============================================================================
TEST (StructureEditor, ChildrenLieInTheirOrderWithTheirTextsAndStyles)
{
    auto processor = makeProcessor (false);
    LectomatEditor e (*processor);

    // The order is also the painting order, from back to front: the help areas come first and so
    // lie behind the controls. A child added to the editor needs its place in this list.
    const juce::Component* expected[] = {
        &e.levelHelpArea,   &e.peaksHelpArea,  &e.noiseHelpArea,    &e.roomToneHelpArea, &e.lastExportButton,
        &e.playbackButton,  &e.filesButton,    &e.previousButton,   &e.nextButton,       &e.allFilesButton,
        &e.clearButton,     &e.aboutButton,    &e.sizeButton,       &e.viewButton,       &e.exportButton,
        e.chapterMap.get(), &e.adviceViewport, e.outputMeter.get(), &e.q7Switch,         &e.infoStrip};

    // A fatal check, because with different counts the comparison child by child would report a
    // string of shifted mismatches.
    ASSERT_EQ (e.getNumChildComponents(), (int) std::size (expected));

    for (int i = 0; i < (int) std::size (expected); ++i)
        EXPECT_EQ (e.getChildComponent (i), expected[i]) << "child " << i;

    struct TextCase
    {
        const juce::Button* button;
        const char* name;
        const char* text;
    };

    const TextCase texts[] = {
        {&e.clearButton, "Clear", "Clear"},
        {&e.exportButton, "Export settings", "Export settings"},
        {&e.lastExportButton, "Last export", "Last export"},
        {&e.playbackButton, "Playback", "Playback"},
        {&e.filesButton, "Files", "Files"},
        {&e.previousButton, "\xe2\x80\xb9", "\xe2\x80\xb9"},
        {&e.nextButton, "\xe2\x80\xba", "\xe2\x80\xba"},
        {&e.sizeButton, "100%", "100%"},
        {&e.aboutButton, "About", "About"},
        {&e.viewButton, "View", "View"},
        {&e.q7Switch, "Q-7 Settings", "Q-7 Settings"},
    };

    for (const auto& t : texts)
    {
        // The arrow texts are UTF-8 bytes. A juce::String made from a plain char pointer expects
        // ASCII, so both sides go through fromUTF8.
        EXPECT_EQ (t.button->getName(), juce::String::fromUTF8 (t.name));
        EXPECT_EQ (t.button->getButtonText(), juce::String::fromUTF8 (t.text));
    }

    // The title is what a screen reader announces. It says more than the button's name, which is
    // just "View".
    EXPECT_EQ (e.viewButton.getTitle(), "Appearance and window size");
    EXPECT_TRUE (e.q7Switch.getClickingTogglesState());
    // The plug-in leaves the keyboard to its host, whereas the standalone editor in the next test
    // asks for focus.
    EXPECT_FALSE (e.getWantsKeyboardFocus());

    for (auto* area : {&e.levelHelpArea, &e.peaksHelpArea, &e.noiseHelpArea, &e.roomToneHelpArea})
    {
        // Both start as true, so a false afterwards must have been written by the call. The help
        // areas let clicks through to whatever lies beneath them.
        bool clicks = true, childClicks = true;
        area->getInterceptsMouseClicks (clicks, childClicks);
        EXPECT_FALSE (clicks);
        EXPECT_FALSE (childClicks);
    }

    for (auto* b :
         {&e.clearButton, &e.exportButton, &e.allFilesButton, &e.previousButton, &e.nextButton, &e.sizeButton})
        EXPECT_EQ (tal::getTextProperty (*b, tal::properties::voiceStyle), "listen") << b->getName();

    for (auto* b : {&e.lastExportButton, &e.playbackButton, &e.filesButton})
        EXPECT_EQ (tal::getTextProperty (*b, tal::properties::voiceStyle), "segment") << b->getName();

    EXPECT_EQ (e.infoStrip.idleText, "Put it last on your output. It only listens: your sound is never changed.");
    EXPECT_EQ (&e.getLookAndFeel(), &e.look);
    EXPECT_EQ (e.adviceViewport.getViewedComponent(), (juce::Component*) e.adviceList.get());
    EXPECT_EQ (e.adviceViewport.getScrollBarThickness(), 8);
    EXPECT_TRUE (e.isTimerRunning());
    // An interval of 33 ms gives about 30 ticks a second.
    EXPECT_EQ (e.getTimerInterval(), 33);
}

TEST (StructureEditor, StandaloneShowsTheFilesViewWithAddFiles)
{
    auto processor = makeProcessor (true);
    LectomatEditor e (*processor);

    EXPECT_TRUE (e.filesView);
    EXPECT_EQ (e.selectedFile, 0);
    EXPECT_TRUE (e.getWantsKeyboardFocus());
    EXPECT_FALSE (e.lastExportButton.isVisible());
    EXPECT_FALSE (e.playbackButton.isVisible());
    EXPECT_FALSE (e.filesButton.isVisible());
    EXPECT_FALSE (e.outputMeter->isVisible());
    EXPECT_FALSE (e.previousButton.isVisible());
    EXPECT_FALSE (e.nextButton.isVisible());
    EXPECT_TRUE (e.allFilesButton.isVisible());
    // One button serves two purposes: with an empty list it offers to add files, and with files
    // listed it reads "All files" and opens the panel.
    EXPECT_EQ (e.allFilesButton.getButtonText(), "Add files...");
    EXPECT_FALSE (e.clearButton.isEnabled());
    EXPECT_EQ (e.infoStrip.idleText, "Also a plugin (AU, VST3, AAX), to check as you mix in your DAW.");
}

TEST (StructureEditor, PlugInStartsInTheViewOfWhatTheProcessorHolds)
{
    struct Case
    {
        // A kind of 0 means that the processor holds no such record. The modes checked here are 2
        // for the last export and 1 for playback.
        int exportKind, playbackKind, lastSource, expectedMode;
    };

    const Case cases[] = {
        {2, 0, 2, 2}, // a last export
        {2, 1, 1, 2}, // a last export wins over a later playback take
        {0, 1, 1, 1}, // a playback take only
        {0, 0, 0, 2}, // nothing
    };

    for (const auto& c : cases)
    {
        auto processor = makeProcessor (false);
        // The records are filled in before the editor is built, since this test is about the view
        // chosen during construction.
        processor->lastExport.record.kind = c.exportKind;
        processor->lastPlayback.record.kind = c.playbackKind;
        processor->lastSource = c.lastSource;

        LectomatEditor e (*processor);
        EXPECT_FALSE (e.filesView);
        // An existing export decides the mode whatever lastSource says: the second case has
        // lastSource 1 and still starts in mode 2. Playback is chosen only when there is no
        // export, and with neither the mode is 2 again.
        EXPECT_EQ (e.viewMode, c.expectedMode) << c.exportKind << c.playbackKind << c.lastSource;
        EXPECT_EQ (e.lastExportButton.getToggleState(), c.expectedMode == 2);
        EXPECT_EQ (e.playbackButton.getToggleState(), c.expectedMode == 1);
        EXPECT_FALSE (e.filesButton.getToggleState());
        // Either kind is enough to enable Clear, because the editor starts in the view that has a
        // record to clear.
        EXPECT_EQ (e.clearButton.isEnabled(), c.exportKind != 0 || c.playbackKind != 0);
        EXPECT_FALSE (e.allFilesButton.isVisible());
    }
}

TEST (StructureEditor, PreviousAndNextFollowTheSelection)
{
    const auto folder = editortest::scratchFolder().getChildFile ("structure-arrows");
    folder.deleteRecursively();
    juce::StringArray paths;

    for (auto name : {"Ch 1.wav", "Ch 2.wav", "Ch 3.wav"})
        paths.add (structuretest::writeTone (folder.getChildFile (name), 0.2).getFullPathName());

    auto processor = makeProcessor (false);
    LectomatEditor e (*processor);
    e.addFiles (paths);
    ASSERT_TRUE (structuretest::waitForAdds (e));

    ASSERT_EQ (e.fileSnapshot.size(), 3u);
    // Adding files to a plug-in editor also switches it to the files view, without a click on
    // Files.
    EXPECT_TRUE (e.filesView);
    EXPECT_EQ (e.allFilesButton.getButtonText(), "All files");

    struct Step
    {
        juce::Button* click;
        int selected;
        bool previousEnabled, nextEnabled;
    };

    // The steps build on each other. The first one clicks nothing and checks the state after
    // adding. At both ends one click is repeated, at index 2 and at index 0, and the selection
    // must stay in range.
    const Step steps[] = {
        {nullptr, 0, false, true},           {&e.nextButton, 1, true, true},     {&e.nextButton, 2, true, false},
        {&e.nextButton, 2, true, false},     {&e.previousButton, 1, true, true}, {&e.previousButton, 0, false, true},
        {&e.previousButton, 0, false, true},
    };

    for (const auto& s : steps)
    {
        if (s.click != nullptr)
            s.click->onClick();

        EXPECT_EQ (e.selectedFile, s.selected);
        EXPECT_TRUE (e.previousButton.isVisible());
        EXPECT_TRUE (e.nextButton.isVisible());
        EXPECT_EQ (e.previousButton.isEnabled(), s.previousEnabled) << s.selected;
        EXPECT_EQ (e.nextButton.isEnabled(), s.nextEnabled) << s.selected;
    }

    // Back to a processor view: the arrows and All files go.
    e.lastExportButton.onClick();
    EXPECT_FALSE (e.filesView);
    EXPECT_EQ (e.viewMode, 2);
    EXPECT_FALSE (e.previousButton.isVisible());
    EXPECT_FALSE (e.allFilesButton.isVisible());

    e.filesButton.onClick();
    EXPECT_TRUE (e.filesView);
    // Going to the last export and back leaves the file selection as it was.
    EXPECT_EQ (e.selectedFile, 0); // the selection is kept

    // The test waited for the files to be listed, not for their checks to finish, so the batch is
    // emptied before the processor goes.
    processor->batch.clear();
}

TEST (StructureEditor, AddFilesSelectsTheFirstNewFileOrKeepsTheSelection)
{
    const auto folder = editortest::scratchFolder().getChildFile ("structure-add");
    folder.deleteRecursively();
    const auto path = [&] (const char* name) { return folder.getChildFile (name).getFullPathName(); };

    for (auto name : {"Ch 1.wav", "Ch 2.wav", "Ch 3.wav", "Ch 10.wav", "Ch 11.wav"})
        structuretest::writeTone (folder.getChildFile (name), 0.2);

    auto processor = makeProcessor (true);
    LectomatEditor e (*processor);

    struct Case
    {
        juce::StringArray paths;
        int count, selected;
    };

    // A name in other letter case is another file where the file system says so (Linux).
    const auto exact = juce::File::areFileNamesCaseSensitive();
    // Five files are listed when the differently cased name arrives. Where case matters it becomes
    // a sixth at index 5 and is selected. Elsewhere it is the listed "Ch 1.wav", so the count
    // stays 5 and the selection stays at 3.
    const auto count = exact ? 6 : 5, selected = exact ? 5 : 3;

    // All cases run on the same editor, one after the other, so each expected count includes the
    // files added before it and the order of the rows must be kept.
    const Case cases[] = {
        {{path ("Ch 3.wav"), path ("Ch 1.wav"), path ("Ch 2.wav")}, 3, 0},
        {{path ("Ch 2.wav")}, 3, 0},                      // already listed: the selection stays
        {{path ("Ch 11.wav"), path ("Ch 10.wav")}, 5, 3}, // the first new one
        {{path ("CH 1.WAV")}, count, selected},
        {{}, count, selected},                         // a cancelled chooser
        {{folder.getFullPathName()}, count, selected}, // the folder holds nothing new
    };

    for (const auto& c : cases)
    {
        // Read before the call, because the count must move even for an empty list or one that
        // brings nothing new. That lets a waiting editor notice that its request has been dealt
        // with.
        const auto before = processor->batch.getChangeCount();
        e.addFiles (c.paths);
        ASSERT_TRUE (structuretest::waitForAdds (e));

        EXPECT_EQ ((int) e.fileSnapshot.size(), c.count) << c.paths.joinIntoString (";");
        EXPECT_EQ (e.selectedFile, c.selected) << c.paths.joinIntoString (";");
        EXPECT_TRUE (e.filesView);
        EXPECT_NE (processor->batch.getChangeCount(), before);
        EXPECT_TRUE (e.clearButton.isEnabled());
    }

    // Although "Ch 11.wav" was passed in first, "Ch 10.wav" comes before it. It also follows "Ch
    // 3.wav", so the numbers are ordered by value: plain text order would put 10 before 2.
    EXPECT_EQ (e.fileSnapshot[3].file, path ("Ch 10.wav"));
    processor->batch.clear();
}

TEST (StructureEditor, ClearEmptiesOnlyWhatIsShown)
{
    const auto folder = editortest::scratchFolder().getChildFile ("structure-clear");
    folder.deleteRecursively();
    const auto file = structuretest::writeTone (folder.getChildFile ("Ch 1.wav"), 0.2);

    auto processor = makeProcessor (false);
    // Set before the editor exists, so that there are two things that could be cleared: a last
    // export and, after the next step, a file.
    processor->lastExport.record.kind = 2;
    processor->lastSource = 2;
    LectomatEditor e (*processor);

    e.addFiles ({file.getFullPathName()});
    ASSERT_TRUE (structuretest::waitForAdds (e));
    // Adding the file switched to the files view, so the last export has to be shown again before
    // Clear can apply to it.
    e.setViewMode (2);
    e.clearButton.onClick();

    EXPECT_EQ (processor->lastExport.record.kind, 0);
    // The file that was out of view is still listed after the export has gone.
    EXPECT_EQ (processor->batch.snapshot().size(), 1u);

    // Now the other way round: a playback record exists while the files are shown, and it must
    // survive the clearing of the list.
    processor->lastPlayback.record.kind = 1;
    e.selectFile (0);
    e.clearShown();

    EXPECT_TRUE (processor->batch.snapshot().empty());
    EXPECT_TRUE (e.fileSnapshot.empty()); // shown at once, not at the next tick
    EXPECT_EQ (e.selectedFile, 0);
    // The editor has already taken note of the batch's new change count, so its next tick does not
    // see the clearing as news.
    EXPECT_EQ (e.seenBatchChange, processor->batch.getChangeCount());
    EXPECT_EQ (e.allFilesButton.getButtonText(), "Add files...");
    EXPECT_FALSE (e.clearButton.isEnabled());
    EXPECT_EQ (processor->lastPlayback.record.kind, 1);
}

TEST (StructureEditor, PostedActionsRunLaterAndOnlyWhileTheEditorLives)
{
    auto processor = makeProcessor (false);
    auto editor = std::make_unique<LectomatEditor> (*processor);
    int ran = 0;

    // The lambda captures locals by reference although it runs later. That holds because the
    // messages are pumped before these locals go out of scope.
    editor->postToEditor (
        [&] (LectomatEditor& e)
        {
            EXPECT_EQ (&e, editor.get());
            ++ran;
        });
    // Nothing may run inside the posting call itself. Panels rely on this when a handler of theirs
    // asks for their own removal.
    EXPECT_EQ (ran, 0);
    structuretest::pumpMessagesFor (20);
    EXPECT_EQ (ran, 1);

    editor->postToEditor ([&] (LectomatEditor&) { ++ran; });
    // The action is already queued when the editor goes. Its message is still delivered, but the
    // counter must stay at 1.
    editor.reset();
    structuretest::pumpMessagesFor (20);
    EXPECT_EQ (ran, 1);
}

TEST (StructureEditor, ChosenFilesReachOnlyAnEditorThatStillExists)
{
    auto processor = makeProcessor (true);
    juce::FileChooser chooser ("Choose chapters to check"); // never launched: no results

    auto editor = std::make_unique<LectomatEditor> (*processor);
    // A SafePointer turns null when its component is deleted. The callback takes one instead of a
    // reference because a file dialog can still be open when the editor is closed.
    juce::Component::SafePointer<LectomatEditor> safe (editor.get());

    auto before = processor->batch.getChangeCount();
    LectomatEditor::onFilesChosen (safe, chooser);
    // The chooser has no results, so this waits for an add of nothing, which completes like any
    // other.
    ASSERT_TRUE (structuretest::waitForAdds (*editor));
    EXPECT_NE (processor->batch.getChangeCount(), before); // an empty call still counts
    EXPECT_EQ (editor->seenBatchChange, processor->batch.getChangeCount());

    editor.reset();
    before = processor->batch.getChangeCount();
    LectomatEditor::onFilesChosen (safe, chooser);
    // Without an editor there is no add to wait for, so the pause gives a stray one the time to
    // show itself in the change count.
    structuretest::pumpMessagesFor (50);
    EXPECT_EQ (processor->batch.getChangeCount(), before);
}

TEST (StructureEditor, MapCallbacksReachTheBatchAndTheMeterFlag)
{
    const auto folder = editortest::scratchFolder().getChildFile ("structure-map");
    folder.deleteRecursively();
    // Two seconds of tone, so that the part chosen below, from 0.25 to 1.5 seconds, lies well
    // inside the file.
    const auto file = structuretest::writeTone (folder.getChildFile ("Ch 1.wav"), 2.0);

    auto processor = makeProcessor (false);
    LectomatEditor e (*processor);
    e.addFiles ({file.getFullPathName()});
    ASSERT_TRUE (structuretest::waitForAdds (e));

    // Waits at most 500 * 10 ms = 5 seconds. The loop sleeps and pumps no messages, so the state
    // has to reach 2 without help from this thread. The assertion after it separates a time-out
    // from a failure in the callbacks.
    for (int i = 0; i < 500 && processor->batch.snapshot()[0].state != 2; ++i)
        juce::Thread::sleep (10);

    ASSERT_EQ (processor->batch.snapshot()[0].state, 2);

    e.chapterMap->onPartChosen (0.25f, 1.5f);
    auto entry = processor->batch.snapshot()[0];
    // Checking the part goes on in the background and may be over before the snapshot is taken, so
    // both states are accepted.
    EXPECT_EQ (entry.partState == 1 || entry.partState == 2, true);
    // Exact comparison is fine here: 0.25 and 1.5 have exact binary values and are passed on
    // without arithmetic.
    EXPECT_EQ (entry.partStart, 0.25f);
    EXPECT_EQ (entry.partEnd, 1.5f);

    e.chapterMap->onWholeFile();
    // A snapshot is a copy of the list at one moment, so it has to be taken again to see the part
    // withdrawn.
    entry = processor->batch.snapshot()[0];
    EXPECT_EQ (entry.partState, 0);

    // Cleared first, so that a true afterwards can come only from the meter's callback.
    processor->resetHeldPeaks = false;
    e.outputMeter->onResetPeaks();
    EXPECT_TRUE (processor->resetHeldPeaks.load());
}

/*
 * Opens the files, export and about panels in a real LectomatEditor and checks what they show and
 * how they close. A fixture writes tone files into a folder, adds them and waits until they are
 * checked, so most tests start from finished results. Clicks are imitated by calling a button's
 * onClick or a panel's mouseUp. A panel closed from its own mouse or button handler must still
 * exist when that handler returns and disappear once messages are pumped. So the order in these
 * tests is act, check that the panel is still there, pump, check that it is gone.
 */
#include <gtest/gtest.h>

#include "editor/AboutPanel.h"
#include "editor/ExportPanel.h"
#include "editor/FilesPanel.h"
#include "tests/editor/EditorTestSupport.h"
#include "tests/editor/FilesPanelInks.h"
#include "tests/editor/PanelTestSupport.h"
#include "tests/editor/StructureTestSupport.h"

using structuretest::makeProcessor;

namespace
{
// A standalone editor holding checked files.
// A folder of this test's own: ctest runs the tests of this file side by side.
juce::File testFolder()
{
    // The running test's name is the last path element. GoogleTest has a current test only while
    // one runs, so this must be called from inside a test body or something it constructs.
    return editortest::scratchFolder()
        .getChildFile ("files-panels-in-editor")
        .getChildFile (::testing::UnitTest::GetInstance()->current_test_info()->name());
}

struct EditorWithFiles
{
    // Files of equal loudness: a count of 3 becomes three amplitudes of 0.05 for the constructor
    // below.
    explicit EditorWithFiles (int count)
        : EditorWithFiles (std::vector<float> ((size_t) count, 0.05f))
    {
    }

    // One file a tone of each amplitude (0 for digital silence).
    explicit EditorWithFiles (const std::vector<float>& amplitudes)
    {
        const auto folder = testFolder();
        // Chapters left by an earlier run of the same test must not mix with the ones written now.
        folder.deleteRecursively();
        juce::StringArray paths;

        // Names count from 1 while the editor counts from 0, so index 2 is "Chapter 3.wav".
        for (size_t i = 0; i < amplitudes.size(); ++i)
            paths.add (structuretest::writeTone (folder.getChildFile ("Chapter " + juce::String (i + 1) + ".wav"), 1.0,
                                                 amplitudes[i])
                           .getFullPathName());

        // The order matters. Adding finishes later, and the wait below is satisfied at once by an
        // empty list, so the adds must be complete before the states are looked at. State 2 is the
        // one each entry must reach.
        editor.addFiles (paths);
        structuretest::waitForAdds (editor);
        paneltest::pumpUntil (
            [this]
            {
                for (const auto& e : processor->batch.snapshot())
                    if (e.state != 2)
                        return false;

                return true;
            },
            60000);
        // A tick by hand brings the finished results into the editor now, without waiting for its
        // own timer.
        editor.timerCallback();
    }

    // Declared before the editor because the editor's initialiser dereferences it. Members are
    // destroyed in reverse order, so the editor also goes before the processor it refers to.
    std::unique_ptr<LectomatProcessor> processor = makeProcessor (true);
    LectomatEditor editor {*processor};
};

// JUCE paints children from first to last, so the last child lies in front of the others. An
// editor without children gives false.
bool isTopChild (LectomatEditor& editor, juce::Component* c)
{
    return editor.getNumChildComponents() > 0 && editor.getChildComponent (editor.getNumChildComponents() - 1) == c;
}
} // namespace

TEST (FilesPanelInEditor, OpensOverEverythingWithTheSnapshot)
{
    EditorWithFiles e (3);
    auto& editor = e.editor;
    editor.selectFile (2);
    editor.allFilesButton.onClick();

    auto* panel = editor.filesPanel.get();
    ASSERT_NE (panel, nullptr);
    EXPECT_TRUE (isTopChild (editor, panel));
    EXPECT_TRUE (panel->isVisible());
    EXPECT_EQ (panel->getBounds(), editor.getLocalBounds());
    EXPECT_EQ (panel->summary.entries.size(), 3u);
    EXPECT_EQ (panel->summary.selectedIndex, 2);
    EXPECT_EQ (panel->rows.owner, panel);
    EXPECT_EQ (panel->rows.hovered, -1);
    EXPECT_EQ (panel->viewport.getVerticalScrollBar().findColour (juce::ScrollBar::thumbColourId),
               palette.textSecondary.withAlpha ((juce::uint8) 0x80));

    // Opening again replaces the panel; the old one is gone.
    juce::Component::SafePointer<juce::Component> old (panel);
    // The count is taken with the old panel open. An equal count after reopening, together with
    // the cleared SafePointer, shows that one panel left and one came, with nothing left behind.
    const auto children = editor.getNumChildComponents();
    editor.showFilesPanel (true);
    EXPECT_EQ (old, nullptr);
    EXPECT_NE (editor.filesPanel.get(), nullptr);
    EXPECT_EQ (editor.getNumChildComponents(), children);
    editor.showFilesPanel (false);
    EXPECT_EQ (editor.filesPanel, nullptr);
}

TEST (FilesPanelInEditor, ActionsRunAfterTheClick)
{
    EditorWithFiles e (3);
    auto& editor = e.editor;

    // A click outside the box.
    editor.showFilesPanel (true);
    editor.filesPanel->mouseUp (paneltest::mouseAt (*editor.filesPanel, {5.0f, 5.0f}));
    EXPECT_NE (editor.filesPanel, nullptr); // not inside its own handler
    EXPECT_TRUE (paneltest::pumpUntil ([&] { return editor.filesPanel == nullptr; }, 2000));

    // A row: the panel closes and the file opens.
    editor.showFilesPanel (true);
    auto& rows = editor.filesPanel->rows;
    // Rows are 34 high, so y = 34 * 2 + 5 = 73 falls 5 pixels into the third row, which is index
    // 2.
    rows.mouseUp (paneltest::mouseAt (rows, {50.0f, 34.0f * 2 + 5.0f}));
    EXPECT_NE (editor.filesPanel, nullptr);
    EXPECT_TRUE (paneltest::pumpUntil ([&] { return editor.filesPanel == nullptr; }, 2000));
    EXPECT_EQ (editor.selectedFile, 2);
    EXPECT_TRUE (editor.filesView);

    // Clear: the panel closes and the list is emptied, the processor's results stay.
    editor.showFilesPanel (true);
    editor.filesPanel->clearFilesButton.onClick();
    EXPECT_NE (editor.filesPanel, nullptr);
    EXPECT_TRUE (paneltest::pumpUntil ([&] { return editor.filesPanel == nullptr; }, 2000));
    EXPECT_TRUE (e.processor->batch.snapshot().empty());
    EXPECT_TRUE (editor.fileSnapshot.empty());

    // A posted action finds its editor gone and does nothing.
    auto processor = makeProcessor (true);
    auto doomed = std::make_unique<LectomatEditor> (*processor);
    doomed->showFilesPanel (true);
    doomed->filesPanel->mouseUp (paneltest::mouseAt (*doomed->filesPanel, {5.0f, 5.0f}));
    // The editor is destroyed between the click and the pumping, while the close is still queued.
    // There is nothing left to compare afterwards: the test passes if delivering that message
    // touches no dead editor.
    doomed.reset();
    paneltest::pumpFor (100);
}

TEST (FilesPanelInEditor, TimerRefreshesTheOpenPanel)
{
    EditorWithFiles e (1);
    auto& editor = e.editor;
    editor.showFilesPanel (true);
    EXPECT_EQ (editor.filesPanel->summary.entries.size(), 1u);

    const auto more = structuretest::writeTone (testFolder().getChildFile ("Chapter 9.wav"));
    // The file goes straight to the batch, past the editor's own addFiles, so the open panel can
    // learn of it only through the tick that follows.
    e.processor->batch.addFiles ({more.getFullPathName()});
    editor.timerCallback();
    EXPECT_EQ (editor.filesPanel->summary.entries.size(), 2u);
    // Two rows of 34 need just 68, so the height of the row area is not simply the sum of its
    // rows.
    EXPECT_EQ (editor.filesPanel->rows.getHeight(), 474);
}

TEST (FilesPanelInEditor, ASilentFileShowsItsFiguresInRedBesideItsVerdict)
{
    // Digital silence, then a steady tone too quiet and with nothing quieter to call room tone.
    EditorWithFiles e (std::vector<float> {0.0f, 0.05f});
    auto& editor = e.editor;
    ASSERT_EQ (editor.fileSnapshot.size(), 2u);
    ASSERT_LE (editor.fileSnapshot[0].result.record.rms, -99.0f);
    editor.selectFile (1);
    editor.allFilesButton.onClick();
    ASSERT_NE (editor.filesPanel, nullptr);

    for (const auto& theme : paneltest::themes)
    {
        // The palette is shared state that painting reads, so it has to be set before the panel is
        // painted and before its inks are compared.
        paneltest::useTheme (theme);
        const auto image = editortest::paintComponent (*editor.filesPanel);
        // The inks are given as palette names, not colours, so the same two lists hold for both
        // themes. The rows differ in the third figure and in the last one.
        const std::vector<juce::String> silent {"textPrimary", "failRed", "failRed", "failRed", "passGreen"};
        const std::vector<juce::String> tone {"textPrimary", "failRed", "textPrimary", "failRed", "failRed"};
        EXPECT_EQ (paneltest::figureInks (*editor.filesPanel, image, 0), silent) << theme.name;
        EXPECT_EQ (paneltest::figureInks (*editor.filesPanel, image, 1), tone) << theme.name;
    }
}

TEST (ExportPanelInEditor, CopiesTheShownFileAndClosesLater)
{
    EditorWithFiles e (1);
    auto& editor = e.editor;
    editor.exportButton.onClick();

    auto* panel = editor.exportPanel.get();
    ASSERT_NE (panel, nullptr);
    EXPECT_TRUE (isTopChild (editor, panel));
    EXPECT_EQ (panel->getBounds(), editor.getLocalBounds());
    EXPECT_TRUE (panel->isStandalone);
    ASSERT_TRUE (panel->file.has_value());
    EXPECT_EQ (panel->file->type, FileType::wav);
    EXPECT_EQ (panel->file->fileName, "Chapter 1.wav");
    EXPECT_EQ (panel->record.kind, 2);
    EXPECT_NEAR (panel->record.seconds, 1.0f, 0.01f);

    // Unlike the files panel, where the closing click lies outside the box, a click on the card
    // itself closes this one, again only after its handler has returned.
    panel->mouseUp (paneltest::mouseAt (*panel, {475.0f, 400.0f})); // on the card
    EXPECT_NE (editor.exportPanel, nullptr);
    EXPECT_TRUE (paneltest::pumpUntil ([&] { return editor.exportPanel == nullptr; }, 2000));

    // The button toggles it.
    editor.exportButton.onClick();
    EXPECT_NE (editor.exportPanel, nullptr);
    // The second click closes the panel at once, with no pumping: here the button's handler is
    // running, not one that belongs to the panel being deleted.
    editor.exportButton.onClick();
    EXPECT_EQ (editor.exportPanel, nullptr);

    // Nothing shown: no file header.
    auto processor = makeProcessor (false);
    // A plug-in editor without files has nothing to copy, so the optional file stays empty and the
    // record keeps kind 0.
    LectomatEditor plugin (*processor);
    plugin.showExportPanel (true);
    EXPECT_FALSE (plugin.exportPanel->file.has_value());
    EXPECT_FALSE (plugin.exportPanel->isStandalone);
    EXPECT_EQ (plugin.exportPanel->record.kind, 0);
}

TEST (AboutPanelInEditor, OpensForEachFormAndClosesLater)
{
    for (const auto standalone : {true, false})
    {
        auto processor = makeProcessor (standalone);
        LectomatEditor editor (*processor);
        editor.aboutButton.onClick();

        auto* panel = editor.aboutPanel.get();
        ASSERT_NE (panel, nullptr);
        EXPECT_TRUE (isTopChild (editor, panel));
        EXPECT_EQ (panel->getBounds(), editor.getLocalBounds());
        EXPECT_EQ (panel->isStandalone, standalone);

        int opened = 0;
        // Replacing the callback counts the link clicks and keeps the test from opening a browser.
        panel->openPage = [&] (const juce::URL&) { ++opened; };
        editortest::paintComponent (editor);
        panel->mouseUp (paneltest::mouseAt (*panel, panel->linkArea.getCentre()));
        // A posted close would run within these 50 ms, so the panel still being there shows that
        // following the link does not close it.
        paneltest::pumpFor (50);
        EXPECT_EQ (opened, 1);
        EXPECT_NE (editor.aboutPanel, nullptr);

        panel->mouseUp (paneltest::mouseAt (*panel, {5.0f, 5.0f}));
        EXPECT_NE (editor.aboutPanel, nullptr);
        EXPECT_TRUE (paneltest::pumpUntil ([&] { return editor.aboutPanel == nullptr; }, 2000));

        editor.aboutButton.onClick();
        editor.aboutButton.onClick();
        EXPECT_EQ (editor.aboutPanel, nullptr);
    }
}

/*
 * Drops three equal tones into an editor, then drops the middle one again, first untouched and
 * then rewritten louder. After the drops the test waits for the adds and checks to finish, then
 * reads the editor's snapshot, its view state and the report text, which must agree on the new
 * result. The rows, their order and the neighbours' results must stay as they were.
 */
#include <gtest/gtest.h>

#include "editor/FilesPanel.h"
#include "engine/TextHelpers.h"
#include "tests/editor/EditorTestSupport.h"
#include "tests/editor/StructureTestSupport.h"

// A chapter fixed in the project, exported again over the same name and dropped in again.
namespace
{
juce::File freshFolder (const juce::String& name) { return editortest::freshFolder ("files-again", name); }

bool waitUntilDone (LectomatEditor& editor, const LectomatProcessor& p)
{
    // The wait for the checks starts only when the adds came through; a failed first wait returns
    // false at once.
    return structuretest::waitForAdds (editor) && structuretest::waitUntilChecked (p);
}

// The report's block of one file, as the Files panel would copy it now.
juce::String reportBlock (LectomatEditor& editor, const juce::String& name)
{
    editor.showFilesPanel (true);
    const auto report = editor.filesPanel->buildReport();
    editor.showFilesPanel (false);
    // The leading newline ties the name to the start of a line. "\nCh 2.wav: PASS\n  0:03" yields
    // "PASS\n  0:03", up to the next blank line; a name not in the report yields an empty string.
    return report.fromFirstOccurrenceOf ("\n" + name + ": ", false, false).upToFirstOccurrenceOf ("\n\n", false, false);
}

// Worked out from the snapshot rather than the report, so the two can be compared. Two failed
// points give "2 TO FIX". The index must be a valid row.
juce::String verdictOf (const LectomatEditor& editor, int index)
{
    const auto& r = editor.fileSnapshot[(size_t) index].result;
    const auto failed = buildAdvice (r.record, r.history.get(), &r).countFailed();
    return failed == 0 ? juce::String ("PASS") : juce::String (failed) + " TO FIX";
}
} // namespace

TEST (FilesAgain, ChapterExportedAgainShowsItsNewVerdictInItsRowSelected)
{
    const auto folder = freshFolder ("changed");
    juce::StringArray paths;

    // The same tone in all three files lets the level of row 1 stand for rows 0 and 2 at the end.
    for (const auto* name : {"Ch 1.wav", "Ch 2.wav", "Ch 3.wav"})
        paths.add (structuretest::writeTone (folder.getChildFile (name), 3.0).getFullPathName());

    auto processor = structuretest::makeProcessor (true);
    LectomatEditor editor (*processor);
    juce::FileDragAndDropTarget& target = editor;
    target.filesDropped (paths, 10, 10);
    ASSERT_TRUE (waitUntilDone (editor, *processor));
    editor.timerCallback();

    const auto oldRms = editor.fileSnapshot[1].result.record.rms;
    const auto oldVerdict = verdictOf (editor, 1);
    EXPECT_TRUE (
        reportBlock (editor, "Ch 2.wav").startsWith (oldVerdict + "\n  0:03, level " + formatSignedDb (oldRms)));

    // Unchanged: skipped, and the selection stays where it was.
    editor.selectFile (2);
    // Row 2 is selected while the file of row 1 is dropped, so a selection that moved would show.
    target.filesDropped ({paths[1]}, 10, 10);
    ASSERT_TRUE (waitUntilDone (editor, *processor));
    EXPECT_EQ (editor.selectedFile, 2);
    EXPECT_EQ (editor.fileSnapshot[1].result.record.rms, oldRms);

    // Fixed: louder, with a later write time. Checked again in its row, and selected.
    const auto chapter = juce::File (paths[1]);
    const auto written = chapter.getLastModificationTime();
    structuretest::writeTone (chapter, 3.0, 0.12f);
    // Set by hand from the time read before the rewrite: a quick rewrite could otherwise keep a
    // time too close to the old one to tell apart.
    chapter.setLastModificationTime (written + juce::RelativeTime::seconds (2.0));
    target.filesDropped ({paths[1]}, 10, 10);
    ASSERT_TRUE (waitUntilDone (editor, *processor));
    editor.timerCallback();

    EXPECT_EQ (editor.selectedFile, 1);
    ASSERT_EQ (editor.fileSnapshot.size(), 3u);

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (editor.fileSnapshot[(size_t) i].file, paths[i]);

    const auto view = editor.makeViewState();
    EXPECT_EQ (view.fileIndex, 1);
    // A sine with a peak of 0.12 has an RMS of 0.12 / √2, about 0.085, which is -21.4 dB.
    EXPECT_NEAR (view.shown.record.rms, -21.4f, 0.1f);
    EXPECT_GT (view.shown.record.rms, oldRms + 5.0f);

    const auto newVerdict = verdictOf (editor, 1);
    // If both verdicts were equal, the report check below could not tell a fresh verdict from a
    // stale one.
    EXPECT_NE (newVerdict, oldVerdict);
    const auto block = reportBlock (editor, "Ch 2.wav");
    EXPECT_TRUE (block.startsWith (newVerdict + "\n  0:03, level " + formatSignedDb (view.shown.record.rms))) << block;
    EXPECT_FALSE (block.contains (formatSignedDb (oldRms))) << block;

    // The others keep their results.
    EXPECT_EQ (editor.fileSnapshot[0].result.record.rms, oldRms);
    EXPECT_EQ (editor.fileSnapshot[2].result.record.rms, oldRms);
}

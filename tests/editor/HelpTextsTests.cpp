/*
 * Compares the help name and description stored on each editor control with the exact wording
 * users see. setHelpTexts writes them as component properties, helpOf reads them back as a pair,
 * and the comparison runs for both the standalone and the plug-in form. The chapter map and output
 * meter may not exist yet in a new editor, so they are created before the texts are set. A change
 * of wording in the editor has to be made here as well.
 */
#include "editor/ChapterMap.h"
#include "editor/OutputMeter.h"
#include "tests/editor/VerdictTestSupport.h"

#include "kit/ComponentProperties.h"

using namespace verdicttest;

namespace
{
// Both texts come back together, so one comparison covers them and a failure prints the name along
// with the description. The strings are UTF-8, which is what the minus signs in the expected texts
// rely on.
std::pair<std::string, std::string> helpOf (const juce::Component& c)
{
    return {tal::getTextProperty (c, tal::properties::talHelpName).toStdString(),
            tal::getTextProperty (c, tal::properties::talHelpDescription).toStdString()};
}

// Creates only what is missing and keeps an existing map or meter. It has to run before
// setHelpTexts, since a component created afterwards would carry no texts, and before the table of
// cases, which takes the addresses of both.
void giveMapAndMeter (LectomatEditor& e)
{
    if (e.chapterMap == nullptr)
        e.chapterMap = std::make_unique<LectomatEditor::ChapterMap>();
    if (e.outputMeter == nullptr)
        e.outputMeter = std::make_unique<LectomatEditor::OutputMeter>();
}
} // namespace

TEST (HelpTexts, EveryControlCarriesItsTexts)
{
    for (const bool standalone : {false, true})
    {
        SCOPED_TRACE (standalone ? "standalone" : "plug-in");
        // A new rig for each form, so texts set for the plug-in can't linger and pass as those of
        // the standalone.
        EditorRig rig (standalone);
        auto& e = *rig.editor;
        giveMapAndMeter (e);
        e.setHelpTexts();

        struct Case
        {
            const juce::Component* control;
            std::string name, description;
        };

        const Case cases[] = {
            {&e.lastExportButton, "Last export", "The last chapter your DAW exported, checked in full."},
            {&e.playbackButton, "Playback", "What you played: a quick look. Only an export is judged in full."},
            {&e.filesButton, "Files", "Finished WAV, MP3 or M4B files dropped on the window."},
            {&e.previousButton, "Previous file", "Step back through the files (or press the left arrow)."},
            {&e.nextButton, "Next file", "Step on through the files (or press the right arrow)."},
            {&e.allFilesButton, "All files",
             "Every file in one list, each with its verdict. Copy a report from there."},
            {&e.clearButton, "Clear", "Forget the results shown here. Your audio is never touched."},
            {&e.exportButton, "Export settings", "ACX's file rules: MP3, bit rate, sample rate, mono or stereo."},
            {&e.aboutButton, "About", "What it is, how to use it, and the version."},
            {&e.viewButton, "Appearance", "Dark, Light, or System (follows your computer)."},
            {&e.sizeButton, "Window size",
             "Pick a size, or drag the window's corner. Ctrl + and Ctrl \u2212 work too."},
            {&e.q7Switch, "Q-7 settings", "Show each fix as settings in the Q-7 Voice Processor."},
            {e.chapterMap.get(), "Level map",
             standalone ? "The level across the file. Drag across it to check just that part."
                        : "The level across the chapter. Click a red peak to copy its time."},
            {e.outputMeter.get(), "Output", "The level playing now. Click the peak numbers to reset them."},
            {&e.levelHelpArea, "Average level", "The chapter's RMS level. ACX wants \u221223 to \u221218 dB."},
            {&e.peaksHelpArea, "Peaks", "The loudest sample. ACX wants \u22123 dB or lower."},
            {&e.noiseHelpArea, "Noise floor", "Room noise in the quietest pause. ACX wants \u221260 dB or lower."},
            {&e.roomToneHelpArea, "Room tone", "The quiet at each end (5 s at most), and room tone in the pauses."},
            {&e.adviceViewport, "What to fix", "Each problem in order, with what to do. Then export again."},
        };

        for (const auto& c : cases)
        {
            // Names the control in any failure, as the loop would otherwise report the same line
            // for all of them.
            SCOPED_TRACE (c.name);
            EXPECT_EQ (helpOf (*c.control), std::make_pair (c.name, c.description));
        }
    }
}

TEST (HelpTexts, TheWindowSizeHelpHasATrueMinusWithASpaceEachSide)
{
    EditorRig rig;
    rig.editor->setHelpTexts();
    const auto text = helpOf (rig.editor->sizeButton).second;
    EXPECT_NE (text.find ("Ctrl \xe2\x88\x92 work"), std::string::npos);
    // An ordinary hyphen anywhere in the text fails, so it can't stand in for the minus sign.
    EXPECT_EQ (text.find ('-'), std::string::npos);
}

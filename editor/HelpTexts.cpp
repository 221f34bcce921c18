/*
 * Attaches a heading and a sentence of help to the editor's controls through setHelp. The
 * constructor calls it after the level map and the output meter have been made and `standalone` is
 * known. The limits are quoted here as plain words, so a change to what is checked does not reach
 * them by itself.
 */
#include "editor/LectomatEditor.h"

#include "editor/ChapterMap.h"
#include "editor/OutputMeter.h"
#include "engine/TextHelpers.h"

void LectomatEditor::setHelpTexts()
{
    using tal::setHelp;
    const auto minus = minusSign();

    setHelp (lastExportButton, "Last export", "The last chapter your DAW exported, checked in full.");
    setHelp (playbackButton, "Playback", "What you played: a quick look. Only an export is judged in full.");
    setHelp (filesButton, "Files", "Finished WAV, MP3 or M4B files dropped on the window.");
    setHelp (previousButton, "Previous file", "Step back through the files (or press the left arrow).");
    setHelp (nextButton, "Next file", "Step on through the files (or press the right arrow).");
    setHelp (allFilesButton, "All files", "Every file in one list, each with its verdict. Copy a report from there.");
    setHelp (clearButton, "Clear", "Forget the results shown here. Your audio is never touched.");
    setHelp (exportButton, "Export settings", "ACX's file rules: MP3, bit rate, sample rate, mono or stereo.");
    setHelp (aboutButton, "About", "What it is, how to use it, and the version.");
    setHelp (viewButton, "Appearance", "Dark, Light, or System (follows your computer).");
    setHelp (sizeButton, "Window size",
             juce::String ("Pick a size, or drag the window's corner. ") + "Ctrl" + " + and " + "Ctrl" + " " + minus
                 + " work too.");
    setHelp (q7Switch, "Q-7 settings", "Show each fix as settings in the Q-7 Voice Processor.");

    // A null map or meter is skipped silently, so calling this before they exist would leave them
    // without help. `standalone` chooses the wording: dragging to check a part, or clicking a peak
    // to copy its time.
    if (chapterMap != nullptr)
        setHelp (*chapterMap, "Level map",
                 standalone ? "The level across the file. Drag across it to check just that part."
                            : "The level across the chapter. Click a red peak to copy its time.");

    if (outputMeter != nullptr)
        setHelp (*outputMeter, "Output", "The level playing now. Click the peak numbers to reset them.");

    // The cards and the room-tone strip are painted by the editor rather than being components.
    // These empty components, which resized() lays over them, give setHelp something to hold on
    // to.
    setHelp (levelHelpArea, "Average level",
             "The chapter's RMS level. ACX wants " + minus + "23 to " + minus + "18 dB.");
    setHelp (peaksHelpArea, "Peaks", "The loudest sample. ACX wants " + minus + "3 dB or lower.");
    setHelp (noiseHelpArea, "Noise floor", "Room noise in the quietest pause. ACX wants " + minus + "60 dB or lower.");
    setHelp (roomToneHelpArea, "Room tone", "The quiet at each end (5 s at most), and room tone in the pauses.");
    setHelp (adviceViewport, "What to fix", "Each problem in order, with what to do. Then export again.");
}

// The editor's file drop, its keys, and what it paints over its children.
#include <cmath>

#include "editor/AboutPanel.h"
#include "editor/AdviceList.h"
#include "editor/ExportPanel.h"
#include "editor/FilesPanel.h"
#include "editor/Palette.h"
#include "engine/FileType.h"
#include "kit/HouseFonts.h"
#include "plugin/LectomatProcessor.h"

namespace
{
// Looks at Shift, Ctrl and Alt; keyPressed uses it to leave combinations with these keys unused.
bool noModifiers (const juce::KeyPress& key)
{
    const auto m = key.getModifiers();
    return ! m.isShiftDown() && ! m.isCtrlDown() && ! m.isAltDown();
}
} // namespace

// One folder or one matching name is enough to accept the whole drag; the other paths come along,
// since filesDropped hands the full list to addFiles.
bool LectomatEditor::isInterestedInFileDrag (const juce::StringArray& files)
{
    // A path that is not a folder is judged by its name alone, whether it exists or not.
    const auto extensions = audioExtensions();

    for (const auto& path : files)
    {
        const juce::File file (path);

        if (file.isDirectory() || file.hasFileExtension (extensions))
            return true;
    }

    return false;
}

// Only the flag changes here; paintOverChildren draws the prompt while it is set, and its scrim
// covers the whole editor, hence the full repaint.
void LectomatEditor::fileDragEnter (const juce::StringArray&, int, int)
{
    dropHover = true;
    repaint();
}

void LectomatEditor::fileDragExit (const juce::StringArray&)
{
    dropHover = false;
    repaint();
}

void LectomatEditor::filesDropped (const juce::StringArray& files, int, int)
{
    // The flag is cleared here as well, so the prompt does not depend on an exit call following
    // the drop.
    dropHover = false;

    if (filesPanel != nullptr)
        showFilesPanel (false);

    addFiles (files);
}

// Returns true only for a key it has used; JUCE offers an unused key to the parent components.
bool LectomatEditor::keyPressed (const juce::KeyPress& key)
{
    if (! filesView || fileSnapshot.empty())
        return false;

    if (key.getKeyCode() == juce::KeyPress::leftKey || key.getKeyCode() == juce::KeyPress::rightKey)
    {
        if (! noModifiers (key))
            return false;

        // selectFile clamps the index, so an arrow at either end keeps the file and still uses up
        // the key: with three files, Right on index 2 asks for 3 and gets 2.
        selectFile (selectedFile + (key.getKeyCode() == juce::KeyPress::leftKey ? -1 : 1));
        return true;
    }

    if (key.getKeyCode() == juce::KeyPress::escapeKey && noModifiers (key))
    {
        // Escape counts only while the selected file has a part (partState other than 0). The
        // range check must come first, as it guards the index into the snapshot.
        if (selectedFile < 0 || selectedFile >= (int) fileSnapshot.size()
            || fileSnapshot[(size_t) selectedFile].partState == 0)
            return false;

        // fileSnapshot is not touched here; the view follows once refreshFromProcessor takes a new
        // snapshot from the batch.
        processor.batch.clearPart (selectedFile);
        return true;
    }

    return false;
}

void LectomatEditor::paintOverChildren (juce::Graphics& g)
{
    // This paints above the child components, so the fade is held back while a panel is open;
    // otherwise it would show on top of the panel.
    const auto anyPanel = aboutPanel != nullptr || exportPanel != nullptr || filesPanel != nullptr;
    const auto w = (float) getWidth(), h = (float) getHeight();

    // A fade at the bottom of the advice list while more rows lie below; the right 10 px
    // stay clear so the scroll bar shows.
    if (adviceList != nullptr && ! dropHover && ! anyPanel && adviceListArea.getWidth() > 0)
    {
        const auto viewHeight = adviceViewport.getHeight();
        const auto listHeight = adviceList->getHeight();

        // The last 2 px do not count as hidden rows: a 200-px view on a 300-px list shows the fade
        // at scroll position 97 and drops it at 98.
        if (viewHeight < listHeight && viewHeight + adviceViewport.getViewPositionY() < listHeight - 2)
        {
            const auto b = (float) adviceListArea.getBottom();
            const auto x = (float) adviceListArea.getX();
            fillGradientCached (g, {x, b - 34.0f, std::max (0.0f, (float) adviceListArea.getWidth() - 10.0f), 34.0f},
                                juce::ColourGradient::vertical (palette.neutralFill.withAlpha (0.0f), b - 34.0f,
                                                                palette.neutralFill, b),
                                adviceFade);
        }
    }

    if (dropHover)
    {
        g.fillAll (palette.scrim);

        juce::Path frame, dashed;
        frame.addRoundedRectangle (24.0f, 24.0f, std::max (0.0f, w - 48.0f), std::max (0.0f, h - 48.0f), 12.0f);
        const float dashes[] = {10.0f, 7.0f};
        juce::PathStrokeType (2.0f).createDashedStroke (dashed, frame, dashes, 2);
        g.setColour (palette.accentBright);
        g.fillPath (dashed);

        g.setFont (tal::houseFont (26.88f, tal::SemiBold));
        g.drawText ("Drop to check",
                    juce::Rectangle<float> (24.0f, 24.0f, std::max (0.0f, w - 48.0f), std::max (0.0f, h - 88.0f)),
                    juce::Justification::centred, false);
        g.setColour (palette.textPrimary);
        g.setFont (tal::houseFont (15.68f, tal::Regular));
        // As tall as the title's box but 40 px lower, so the two centred lines sit 20 px above and
        // below the editor's middle: at 280 and 320 for a height of 600.
        g.drawText ("WAV, MP3 or M4B: one chapter, several, a folder, or a whole book",
                    juce::Rectangle<float> (24.0f, 64.0f, std::max (0.0f, w - 48.0f), std::max (0.0f, h - 88.0f)),
                    juce::Justification::centred, false);
        return;
    }

    const auto dot = liveDotArea();

    if (dot.getWidth() > 0.0f && dot.getHeight() > 0.0f)
    {
        const auto t = juce::Time::getMillisecondCounterHiRes() / 1000.0;
        // 0.8 cycles a second, taken from the clock, so uneven repaints do not change the pace.
        // With s between -1 and 1 the halo's alpha runs from 0.05 to 0.35 and the dot's from 0.5
        // to 1.
        const auto s = (float) std::sin (2.0 * juce::MathConstants<double>::pi * 0.8 * t);
        g.setColour (palette.warnAmber.withAlpha (0.15f * s + 0.2f));
        g.fillEllipse (dot.getX() - 3.0f, dot.getY() - 3.0f, std::max (0.0f, dot.getWidth() + 6.0f),
                       std::max (0.0f, dot.getHeight() + 6.0f));
        g.setColour (palette.warnAmber.withAlpha (0.25f * s + 0.75f));
        g.fillEllipse (dot);
    }
}

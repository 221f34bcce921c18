// What the editor shows and how its timer follows the processor and the file batch.
#include "editor/LectomatEditor.h"

#include "editor/AboutPanel.h"
#include "editor/ChapterMap.h"
#include "editor/ExportPanel.h"
#include "editor/FilesPanel.h"
#include "editor/OutputMeter.h"
#include "editor/Palette.h"
#include "kit/platform/WindowEventWake.h"
#include "plugin/LectomatProcessor.h"
#include "plugin/LectomatWindow.h"

#include <cmath>

namespace
{
// A take of this kind belongs to the processor view: exports to Last export, the rest to
// Playback.
bool takeMatchesView (int kind, bool exportView) { return exportView ? kind == 2 : kind != 2; }

// Whether the selected file is waiting or being checked, so that both the status line and
// the verdict's footnote show its progress.
bool showsProgress (const std::vector<Lectomat::FileBatch::Entry>& files, int selected)
{
    // States 0 and 1 are the ones makeViewState reports as pending. The index is checked on both
    // sides first, so an empty list or a selection past its end simply shows no progress.
    return selected >= 0 && selected < (int) files.size() && files[(size_t) selected].state <= 1;
}

int meterLevelStep (float value, bool active)
{
    // One step per unit from -60 to 0, clamped at both ends: -19.6 gives 40.4 and so step 40,
    // anything at or below -60 gives 0. An inactive meter gives 0 whatever its levels hold.
    return active ? juce::jlimit (0, 60, juce::roundToInt (value + 60.0f)) : 0;
}

// Two readings with equal text count as looking the same. Levels go in as whole steps and the held
// figures in tenths, so a change too small for either leaves the text, and the painted meter, as
// it was.
juce::String meterSignature (const MeterReading& m)
{
    juce::String s;
    s << (m.active ? 1 : 0) << m.channels;

    for (int ch = 0; ch < 2; ++ch)
        s << "," << meterLevelStep (m.rms[ch], m.active) << "," << meterLevelStep (m.peak[ch], m.active) << ","
          << juce::roundToInt (m.held[ch] * 10.0f);

    return s;
}

// Covers every figure of the record plus the address of its history, so a different history object
// changes the text even when all the figures are equal.
juce::String valuesSignatureOf (const ResultSnapshot& shown)
{
    juce::String s;

    for (auto value : toValues (shown.record))
        s << "," << juce::String ((double) value);

    return s << (juce::int64) (juce::pointer_sized_int) shown.history.get();
}
} // namespace

//==============================================================================
ViewState LectomatEditor::makeViewState() const
{
    // The Files view and the processor's views fill different fields; what a branch leaves alone
    // keeps its default, which painters read as nothing to show.
    ViewState v;

    if (filesView)
    {
        v.filesView = true;
        v.fileCount = (int) fileSnapshot.size();

        if (v.fileCount == 0)
            return v;

        // The list holds at least one file here, so the clamp has a proper range even if the
        // selection has outlived a longer list.
        v.fileIndex = juce::jlimit (0, v.fileCount - 1, selectedFile);
        const auto& e = fileSnapshot[(size_t) v.fileIndex];

        v.fileName = e.file.fromLastOccurrenceOf (juce::File::getSeparatorString(), false, false);
        v.pending = e.state == 0 || e.state == 1;
        v.progress = e.progress;

        if (e.state == 3)
        {
            v.error = e.result.error;
        }
        else if (e.state == 2)
        {
            v.shown.record = e.result.record;
            v.shown.history = e.result.history;
            v.header.copyHeader (e.result);
            // Kept before a part's result can replace the shown one below: the map goes on drawing
            // the whole file while the cards and the verdict follow the part.
            v.whole = v.shown;
            v.wholeHeader = v.header;

            if (e.partState != 0)
            {
                // In part state 1 the range is active but the whole file's result stays shown
                // until the part's own is there. State 3 drops the range and also leaves the whole
                // file's result in place.
                v.partActive = e.partState != 3;
                v.partStart = e.partStart;
                v.partEnd = e.partEnd;
                v.partRunning = e.partState == 1;

                if (e.partState == 2)
                {
                    v.shown.record = e.partResult.record;
                    v.shown.history = e.partResult.history;
                    v.header.copyHeader (e.partResult);
                }
            }
        }

        return v;
    }

    v.exportView = viewMode != 1;
    const auto& finished = v.exportView ? processor.lastExport : processor.lastPlayback;

    if (processor.liveRunning && takeMatchesView (processor.live.record.kind, v.exportView))
    {
        // The running take becomes the shown result and the finished one of the same view moves to
        // previous, which the map and the verdict go on using until the take ends.
        v.shown = processor.live;
        v.hasLive = true;
        v.previous = finished;
    }
    else
    {
        v.shown = finished;
    }

    return v;
}

AdviceResult LectomatEditor::adviceFor (const ViewState& view) const
{
    if (view.shown.record.kind == 0)
        return {};

    return buildAdvice (view.shown.record, view.shown.history.get(), view.filesView ? &view.header : nullptr);
}

// Brings the map in line with the current view. A running take's length goes over in whole
// seconds, so 75.2 and 75.9 both arrive as 75 and setResult finds nothing new between them.
void LectomatEditor::pushViewToMap()
{
    if (chapterMap == nullptr)
        return;

    auto& map = *chapterMap;
    const auto v = makeViewState();
    const auto dropPrompt = v.filesView && v.fileCount == 0;

    if (map.filesMode != v.filesView || map.dropPrompt != dropPrompt)
    {
        map.filesMode = v.filesView;
        map.dropPrompt = dropPrompt;
        // Called for its side effect: the size is unchanged, but the cached images were drawn for
        // the old flags and have to go.
        map.resized();
        map.repaint();
    }

    // While a take runs the map keeps the last finished result; the Files view always
    // maps the whole file.
    if (v.hasLive)
        map.setResult (v.previous, (float) std::floor (v.shown.record.seconds), v.exportView);
    else
        map.setResult (v.filesView ? v.whole : v.shown, -1, v.exportView);

    const auto start = v.partActive ? v.partStart : 0.0f;
    const auto end = v.partActive ? v.partEnd : 0.0f;

    // During a drag the range belongs to the mouse; writing the stored one here would undo the
    // selection under the pointer. The first push after the drag brings the two together again.
    if (! map.dragging && (start != map.partStart || end != map.partEnd || v.partRunning != map.partChecking))
    {
        map.partStart = start;
        map.partEnd = end;
        map.partChecking = v.partRunning;
        map.repaint();
    }
}

// Mode 1 shows playback, any other value the export, and either leaves the Files view. The toggles
// are set without notification, so that the buttons' own handlers don't run in answer.
void LectomatEditor::setViewMode (int mode)
{
    viewMode = mode;
    filesView = false;
    lastExportButton.setToggleState (mode != 1, juce::dontSendNotification);
    playbackButton.setToggleState (mode == 1, juce::dontSendNotification);
    filesButton.setToggleState (false, juce::dontSendNotification);
    clearButton.setEnabled (processor.lastExport.record.kind != 0 || processor.lastPlayback.record.kind != 0);
    layoutTopBar();
    pushViewToMap();
    repaint();
}

void LectomatEditor::selectFile (int index)
{
    filesView = true;
    // With no files the upper limit would be -1, below the lower one, so it is held at 0.
    selectedFile = juce::jlimit (0, std::max (0, (int) fileSnapshot.size() - 1), index);
    lastExportButton.setToggleState (false, juce::dontSendNotification);
    playbackButton.setToggleState (false, juce::dontSendNotification);
    filesButton.setToggleState (true, juce::dontSendNotification);
    clearButton.setEnabled (! fileSnapshot.empty());
    layoutTopBar();
    pushViewToMap();
    repaint();
}

// An empty rectangle means no dot. It marks a take running out of sight, on the button of the view
// it belongs to: an export measured while playback is shown puts it on the export button.
juce::Rectangle<float> LectomatEditor::liveDotArea() const
{
    if (! processor.liveRunning || aboutPanel != nullptr || exportPanel != nullptr || filesPanel != nullptr)
        return {};

    const auto kind = processor.live.record.kind;

    if (! filesView && takeMatchesView (kind, viewMode != 1))
        return {};

    const auto b = (kind == 2 ? lastExportButton : playbackButton).getBounds();
    // A 6 by 6 square whose right edge lies 9 px inside the button's. In a button 28 high it
    // starts 11 below the top.
    return juce::Rectangle<int> (b.getRight() - 15, b.getY() + b.getHeight() / 2 - 3, 6, 6).toFloat();
}

// Progress is left out on purpose: a change of this text rebuilds the whole view, while progress
// alone needs only the status line and perhaps the verdict repainted.
juce::String LectomatEditor::filesSignature() const
{
    const auto count = (int) fileSnapshot.size();
    juce::String s;
    s << count << ":" << selectedFile << ":";

    if (selectedFile < count)
    {
        const auto& e = fileSnapshot[(size_t) selectedFile];
        s << e.state << ":" << e.partState << ":" << e.partGeneration;
    }

    return s;
}

//==============================================================================
void LectomatEditor::repaintChangedParts()
{
    // During a take most ticks change a figure somewhere, but rarely what a card shows.
    std::vector<juce::Rectangle<int>> parts {topBarArea};
    const auto cards = measureCardAreas (cardsArea);
    parts.insert (parts.end(), cards.begin(), cards.end());
    parts.push_back (roomToneArea);

    // Signatures come back in the order of the parts. In the loop below the rectangles are
    // compared first, so after a layout change or a cleared list every part is repainted and the
    // old signatures, which may be fewer, are never indexed.
    auto signatures = signParts (parts);

    for (size_t i = 0; i < parts.size(); ++i)
        if (parts != signedParts || signatures[i] != partSignatures[i])
            repaint (parts[i]);

    signedParts = std::move (parts);
    partSignatures = std::move (signatures);
}

//==============================================================================
void LectomatEditor::timerCallback()
{
    refreshFromProcessor();

    // Last, because the events it hands over may change anything. What the framework
    // asked of the window server since the last tick may have left input unread.
    tal::wakeForWaitingWindowEvents (*this);
}

// Runs on each timer tick. The sections for results and files mostly just raise viewDirty or
// valuesDirty, and the rebuild at the end acts on them, so changes from both in one tick share a
// single rebuild.
void LectomatEditor::refreshFromProcessor()
{
    // Zoom text.
    if (auto* window = findParentComponentOfClass<LectomatWindow>())
    {
        sizeButton.setVisible (true);
        // The window's width against the editor's own: 1500 over 1000 reads 150%.
        const auto text = juce::String (juce::roundToInt (window->getWidth() / (double) getWidth() * 100.0)) + "%";

        if (sizeButton.getButtonText() != text)
            sizeButton.setButtonText (text);
    }
    else
    {
        sizeButton.setVisible (false);
    }

    // Theme chosen in another editor of the process.
    if (themeGeneration != appliedThemeGeneration)
    {
        appliedThemeGeneration = themeGeneration;
        theme = currentTheme;
        applyTheme();
    }

    // Output meter: repainted only for a visible change.
    if (outputMeter != nullptr)
    {
        const auto reading = processor.getMeterLevels();
        const auto signature = meterSignature (reading);

        if (signature != outputMeter->signature)
        {
            outputMeter->signature = signature;
            outputMeter->reading = reading;
            outputMeter->repaint();
        }
    }

    // Results.
    if (processor.resultsChanged != seenResultsChange)
    {
        const auto& live = processor.live.record;

        // A take may switch the view once. Until it reaches half a second it isn't marked as seen,
        // so later changes test it again; after that, a view the user picks during the take is
        // left alone.
        if (live.pass != seenLiveTake && live.kind != 0 && live.seconds >= 0.5f)
        {
            seenLiveTake = live.pass;

            // An export takes over the view every time, playback only while no export result is
            // held.
            if (live.kind == 2 || processor.lastExport.record.kind == 0)
                setViewMode (live.kind);
        }

        seenResultsChange = processor.resultsChanged;

        const auto clip = processor.lastExport.record.audioSuite || live.audioSuite;
        const juce::String label = clip ? "Last clip" : "Last export";

        if (lastExportButton.getButtonText() != label)
        {
            lastExportButton.setButtonText (label);
            tal::setHelp (lastExportButton, label,
                          clip ? "The last clip rendered here in AudioSuite, checked in full."
                               : "The last chapter your DAW exported, checked in full.");
        }

        const auto holdsResults = processor.lastExport.record.kind != 0 || processor.lastPlayback.record.kind != 0;
        clearButton.setEnabled (filesView ? ! fileSnapshot.empty() : holdsResults);

        const auto v = makeViewState();
        juce::String view;
        // What is shown, as opposed to its figures: view, running state, which results exist, and
        // the pass and finishing time. A change here rebuilds everything at once; changed figures
        // alone take the cheaper, rate-limited path.
        view << viewMode << (filesView ? 1 : 0) << (v.hasLive ? 1 : 0) << (processor.liveRunning ? 1 : 0)
             << (v.previous.record.kind != 0 ? 1 : 0) << v.shown.record.pass << ":" << v.shown.finishedAt
             << (processor.lastExport.record.kind != 0 ? 1 : 0) << (processor.lastPlayback.record.kind != 0 ? 1 : 0);
        const auto values = valuesSignatureOf (v.shown);

        if (view != viewSignature)
        {
            viewSignature = view;
            valuesSignature = values;
            viewDirty = true;
        }
        else if (values != valuesSignature)
        {
            valuesSignature = values;
            valuesDirty = true;
        }
    }

    // Files.
    if (processor.batch.getChangeCount() != seenBatchChange)
    {
        seenBatchChange = processor.batch.getChangeCount();
        // Taken before the snapshot is replaced, since afterwards the old state can't be compared
        // any more.
        const auto old = filesSignature();
        refreshFileSnapshot();

        if (filesView)
        {
            selectedFile = juce::jlimit (0, std::max (0, (int) fileSnapshot.size() - 1), selectedFile);
            clearButton.setEnabled (! fileSnapshot.empty());
            layoutTopBar();

            if (filesSignature() != old)
            {
                viewDirty = true;
            }
            else
            {
                // Progress moved, nothing else.
                repaint (topBarArea);

                if (showsProgress (fileSnapshot, selectedFile))
                    repaint (adviceArea);
            }
        }

        if (filesPanel != nullptr)
            filesPanel->summariseFiles (fileSnapshot, selectedFile);
    }

    // Rebuild.
    const auto now = juce::Time::getMillisecondCounterHiRes();

    if (viewDirty)
    {
        // The full repaint covers changed figures too, so both flags are cleared.
        viewDirty = valuesDirty = false;
        lastRebuildMs = now;
        pushViewToMap();
        repaint();
        signedParts.clear(); // the next change of values repaints every part
    }
    else if (valuesDirty && now - lastRebuildMs >= 30.0)
    {
        // Reached at most once per 30 ms. A change that comes 20 ms after the last rebuild keeps
        // its flag and is drawn by a later tick, together with whatever else has changed by then.
        valuesDirty = false;
        lastRebuildMs = now;
        pushViewToMap();
        repaintChangedParts();
    }

    // The live dot pulses at the timer's rate.
    const auto dot = liveDotArea();

    if (! dot.isEmpty())
        repaint (dot.expanded (6.0f).getSmallestIntegerContainer());
}

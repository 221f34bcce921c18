/*
 * Builds the main editor, lays out its regions and carries user actions to the processor and its
 * file batch. Files go from a chooser to addFiles, are collected on the batch's own thread, and
 * come back through filesAdded on the message thread, where the snapshot is refreshed before the
 * selection moves. The top bar, the arrows and the files panel read that snapshot and the selected
 * index, so both must be current before they are laid out. Work that can outlive a click or the
 * editor goes through a pointer that turns null when the editor is deleted.
 */
#include "editor/LectomatEditor.h"

#include "editor/AboutPanel.h"
#include "editor/AdviceList.h"
#include "editor/ChapterMap.h"
#include "editor/DrawingHelpers.h"
#include "editor/ExportPanel.h"
#include "editor/FilesPanel.h"
#include "editor/OutputMeter.h"
#include "editor/Palette.h"
#include "kit/HouseFonts.h"
#include "kit/WindowSettings.h"
#include "plugin/LectomatProcessor.h"
#include "plugin/LectomatWindow.h"

// The marks are built from their Unicode code points, so they don't depend on how the compiler
// reads the encoding of the source.
const juce::String LectomatEditor::checkMark = juce::String::charToString (0x2713);
const juce::String LectomatEditor::crossMark = juce::String::charToString (0x2715);
const juce::String LectomatEditor::dashMark = juce::String::charToString (0x2013);
const juce::String LectomatEditor::separator = "  " + juce::String::charToString (0x00b7) + "  ";

namespace
{
void setVoiceStyle (juce::Component& component, const char* style, juce::Colour arc)
{
    component.getProperties().set (tal::properties::voiceStyle, juce::String (style));
    tal::setColourProperty (component, tal::properties::talArcColour, arc);
}

// A box of the given size centred on a slice of the top bar's row.
juce::Rectangle<int> centredBox (juce::Rectangle<int> slice, int width, int height)
{
    // A box wider than its slice gets a negative offset and sticks out equally on both sides: 62
    // px on a slice of 40 starts 11 px to its left.
    return {slice.getX() + (slice.getWidth() - width) / 2, slice.getY() + (slice.getHeight() - height) / 2, width,
            height};
}
} // namespace

//==============================================================================
LectomatEditor::LectomatEditor (LectomatProcessor& processorToShow)
    : processor (processorToShow)
    , standalone (processorToShow.wrapperType == juce::AudioProcessor::wrapperType_Standalone)
{
    q7Switch.setClickingTogglesState (true);

    tal::houseFontsEnabled = true;

    currentTheme = theme = loadTheme();
    appliedThemeGeneration = themeGeneration;
    // The palette has to be set before the buttons below are styled, because setVoiceStyle is
    // handed colours already read from it.
    setPalette (isDarkTheme (theme));

    setLookAndFeel (&look);
    // The destructor takes this listener off again; otherwise the desktop would go on calling a
    // deleted editor.
    juce::Desktop::getInstance().addDarkModeSettingListener (this);

    for (auto* area : {&levelHelpArea, &peaksHelpArea, &noiseHelpArea, &roomToneHelpArea})
    {
        // These areas let the mouse through, both for themselves and for any children, so they
        // don't block what lies under them.
        area->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (*area);
    }

    for (auto* button : {&clearButton, &exportButton, &allFilesButton, &previousButton, &nextButton})
        setVoiceStyle (*button, "listen", palette.textPrimary);

    for (auto* button : {&lastExportButton, &playbackButton, &filesButton})
    {
        setVoiceStyle (*button, "segment", palette.accent);
        addAndMakeVisible (*button);
    }

    lastExportButton.onClick = [this] { setViewMode (2); };
    playbackButton.onClick = [this] { setViewMode (1); };
    filesButton.onClick = [this] { selectFile (selectedFile); };
    // Neither arrow checks the range itself: layoutTopBar disables this one at the first file and
    // the next one at the last.
    previousButton.onClick = [this] { selectFile (selectedFile - 1); };
    nextButton.onClick = [this] { selectFile (selectedFile + 1); };
    // The test matches the one layoutTopBar uses for the label, so the button does what it says:
    // "Add files..." when the snapshot is empty, "All files" otherwise.
    allFilesButton.onClick = [this]
    {
        if (fileSnapshot.empty())
            chooseFiles();
        else
            showFilesPanel (true);
    };
    // Added without being shown, because layoutTopBar decides when these three are visible.
    addChildComponent (previousButton);
    addChildComponent (nextButton);
    addChildComponent (allFilesButton);

    clearButton.onClick = [this] { clearShown(); };
    addAndMakeVisible (clearButton);

    // Works as a toggle: the panel exists only while it is open, so a null pointer means the click
    // should open it.
    aboutButton.onClick = [this] { showAboutPanel (aboutPanel == nullptr); };
    addAndMakeVisible (aboutButton);

    sizeButton.getProperties().set (tal::properties::voiceStyle, "listen");
    sizeButton.onClick = [this] { showWindowSizeMenu(); };
    addAndMakeVisible (sizeButton);

    viewButton.onClick = [this] { showAppearanceMenu(); };
    viewButton.setTitle ("Appearance and window size");
    addAndMakeVisible (viewButton);

    exportButton.onClick = [this] { showExportPanel (exportPanel == nullptr); };
    addAndMakeVisible (exportButton);

    chapterMap = std::make_unique<ChapterMap>();
    chapterMap->onPartChosen = [this] (float start, float end) { onChapterMapDrag (start, end); };
    chapterMap->onWholeFile = [this] { processor.batch.clearPart (selectedFile); };
    addAndMakeVisible (*chapterMap);

    adviceList = std::make_unique<AdviceList>();
    // The false leaves ownership with adviceList; the viewport must not delete it as well.
    adviceViewport.setViewedComponent (adviceList.get(), false);
    adviceViewport.setScrollBarsShown (true, false, true, false);
    adviceViewport.setScrollBarThickness (8);
    adviceViewport.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId,
                                                     palette.textSecondary.withAlpha ((juce::uint8) 0x80));
    // Scrolling moves only the viewport's content, so the editor asks for the bottom 40 px of the
    // list area to be redrawn itself. The area is read at each call and so follows a resize.
    adviceViewport.onVisibleAreaChanged = [this]
    { repaint (adviceListArea.getX(), adviceListArea.getBottom() - 40, adviceListArea.getWidth(), 40); };
    addAndMakeVisible (adviceViewport);

    outputMeter = std::make_unique<OutputMeter>();
    // Only raises an atomic flag; the held peaks themselves are left for the processor to reset.
    outputMeter->onResetPeaks = [this] { processor.resetHeldPeaks.store (true); };
    addAndMakeVisible (*outputMeter);

    // A saved choice wins, and whether Q7 is installed is just the default. The switch is set
    // without a notification, so restoring the setting doesn't count as a click.
    showQ7 = tal::getWindowSettingBool ("Lectomat", "showQ7", isQ7Installed());
    q7Switch.setToggleState (showQ7, juce::dontSendNotification);
    q7Switch.onClick = [this] { onQ7SwitchClicked(); };
    addAndMakeVisible (q7Switch);

    infoStrip.idleText = standalone ? "Also a plugin (AU, VST3, AAX), to check as you mix in your DAW."
                                    : "Put it last on your output. It only listens: your sound is never changed.";
    infoStrip.repaint();
    addAndMakeVisible (infoStrip);

    setHelpTexts();
    applyTheme();

    // In a plugin the editor doesn't ask for the keyboard, which leaves key presses to the host.
    setWantsKeyboardFocus (standalone);

    // A take measured before the editor opened must not switch the view.
    seenLiveTake = processor.live.record.pass;
    // An export result comes first, then the last source used, then view 2 as the fallback. With
    // no export and a last source of 1 the editor opens in view 1; with neither, in view 2.
    setViewMode (processor.lastExport.record.kind != 0 ? 2 : processor.lastSource != 0 ? processor.lastSource : 2);

    if (standalone)
    {
        lastExportButton.setVisible (false);
        playbackButton.setVisible (false);
        filesButton.setVisible (false);
        outputMeter->setVisible (false);
        // The snapshot is filled before the first file is selected, because the batch may already
        // hold files when the editor opens.
        refreshFileSnapshot();
        selectFile (0);
    }

    // Setting the size runs resized at once, so it comes after the children have been created.
    setSize (LectomatWindow::editorWidth, LectomatWindow::editorHeight);

    // The processor's timer and the help strip's start again with this one, so the message
    // thread wakes once for the three (for the strip, every other time): when nothing
    // changes, waking is most of what the editor costs.
    startTimer (33);
    processor.startTimer (33);
    infoStrip.startTimer (66);
}

LectomatEditor::~LectomatEditor()
{
    // Stopped first, so that no tick can reach an editor that is half taken apart.
    stopTimer();
    juce::Desktop::getInstance().removeDarkModeSettingListener (this);
    // The children let go of `look` before it is destroyed with the members.
    setLookAndFeel (nullptr);
    fileSnapshot.clear();
}

//==============================================================================
void LectomatEditor::resized()
{
    auto r = getLocalBounds();

    headerArea = r.removeFromTop (58).reduced (20, 0);
    footerArea = r.removeFromBottom (34).reduced (22, 0);
    contentArea = r.reduced (12, 0);

    auto inner = contentArea.reduced (12);
    topBarArea = inner.removeFromTop (46);
    inner.removeFromTop (12);

    // 120 for the map, 148 for the cards and two gaps of 12 leave 52 px of the 344 for the room
    // tone row. The advice list gets whatever height remains under the band.
    auto band = inner.removeFromTop (344);

    if (standalone)
    {
        meterArea = {};
    }
    else
    {
        // The meter and its gap take 108 px off the right of the band; standalone, that width goes
        // to the map and cards.
        meterArea = band.removeFromRight (96);
        band.removeFromRight (12);
    }

    mapArea = band.removeFromTop (120);
    band.removeFromTop (12);
    cardsArea = band.removeFromTop (148);
    band.removeFromTop (12);
    roomToneArea = band;

    inner.removeFromTop (12);
    adviceArea = inner;

    if (chapterMap != nullptr)
        chapterMap->setBounds (mapArea);

    if (outputMeter != nullptr)
        outputMeter->setBounds (meterArea);

    q7Switch.setBounds (adviceArea.getRight() - 158, adviceArea.getY() + 16, 140, 26);

    // 18 px are kept free at each side, 52 above for the heading row with the switch, and 16
    // below. The limits stop a very small window from giving negative sizes.
    adviceListArea = {adviceArea.getX() + 18, adviceArea.getY() + 52, std::max (0, adviceArea.getWidth() - 36),
                      std::max (0, adviceArea.getHeight() - 68)};
    adviceViewport.setBounds (adviceListArea);
    adviceSignature = {};

    aboutButton.setBounds (headerArea.getRight() - 24, headerArea.getY() + headerArea.getHeight() / 2 - 12, 24, 24);
    // Header buttons are placed from right to left, each measured from the one before: 34 is this
    // button's 24 px and a gap of 10, and the export button's 148 is 136 and a gap of 12.
    viewButton.setBounds (aboutButton.getX() - 34, aboutButton.getY(), 24, 24);

    sizeButton.setBounds (footerArea.getRight() - 64, footerArea.getY() + (footerArea.getHeight() - 26) / 2, 64, 26);
    infoStrip.setBounds (footerArea.getX() - 6, sizeButton.getY(), std::max (0, footerArea.getWidth() - 68), 26);

    // Whole-number division can leave up to 2 px over, and the last card takes them: a width of
    // 776 gives 250, 250 and 252.
    const auto c = std::max (0, cardsArea.getWidth() - 24) / 3;
    levelHelpArea.setBounds (cardsArea.getX(), cardsArea.getY(), c, cardsArea.getHeight());
    peaksHelpArea.setBounds (cardsArea.getX() + c + 12, cardsArea.getY(), c, cardsArea.getHeight());
    noiseHelpArea.setBounds (cardsArea.getX() + 2 * c + 24, cardsArea.getY(),
                             std::max (0, cardsArea.getWidth() - 2 * c - 24), cardsArea.getHeight());
    roomToneHelpArea.setBounds (roomToneArea);

    exportButton.setBounds (viewButton.getX() - 148, headerArea.getY() + headerArea.getHeight() / 2 - 14, 136, 28);

    layoutTopBar();

    // An open panel covers the whole editor and has to follow its size. Opening one doesn't run
    // this method, so showFilesPanel sets the first bounds itself.
    for (juce::Component* panel : {(juce::Component*) aboutPanel.get(), (juce::Component*) exportPanel.get(),
                                   (juce::Component*) filesPanel.get()})
        if (panel != nullptr)
            panel->setBounds (getLocalBounds());
}

void LectomatEditor::layoutTopBar()
{
    const auto bar = topBarArea;
    // Pieces are cut from this row in order, and a cut can take no more than what is left. The
    // order below is therefore the priority when the bar is narrow, with Clear served first.
    auto row = juce::Rectangle<int> (bar.getX() + 14, bar.getY(), std::max (0, bar.getWidth() - 28), bar.getHeight());
    const auto rowY26 = bar.getY() + (bar.getHeight() - 26) / 2;
    const auto rowY28 = bar.getY() + (bar.getHeight() - 28) / 2;
    const auto box26 = [&] (juce::Rectangle<int> slice, int width)
    { return centredBox (slice.withY (rowY26).withHeight (26), width, 26); };

    clearButton.setBounds (box26 (row.removeFromRight (62), 62));

    row.removeFromLeft (20);
    const auto switchWidth = standalone ? 0 : 300;
    // 300 is the sum of the three segment widths. If only 240 px are left at x 34, the switch
    // starts at 4 and ends at 304, 30 px beyond the slice on each side.
    const auto switchSlice = row.removeFromLeft (switchWidth);
    // Short of room the switch keeps its width, centred on what it got.
    const auto switchX = switchSlice.getX() - (switchWidth - switchSlice.getWidth()) / 2;
    const int segmentWidths[3] = {110, 100, 90};
    juce::TextButton* segmentButtons[3] = {&lastExportButton, &playbackButton, &filesButton};

    for (int i = 0, x = switchX; i < 3; ++i)
    {
        const auto width = standalone ? 0 : segmentWidths[i];
        segmentAreas[i] = {x, rowY28, width, 28};
        segmentButtons[i]->setBounds (segmentAreas[i].reduced (2));
        x += width;
    }

    row.removeFromLeft (standalone ? 0 : 12);
    const auto arrows = row.removeFromLeft (56);
    previousButton.setBounds (arrows.getX(), rowY28, 28, 28);
    nextButton.setBounds (arrows.getX() + 28, rowY28, 28, 28);

    row.removeFromRight (6);
    allFilesButton.setBounds (box26 (row.removeFromRight (86), 86));

    const auto count = (int) fileSnapshot.size();
    // Arrows make sense only with two files or more. With three files and index 2 selected, 2 + 1
    // < 3 is false and the next arrow is disabled. This must run again whenever the view, the
    // snapshot or the selection changes.
    previousButton.setVisible (filesView && count >= 2);
    nextButton.setVisible (filesView && count >= 2);
    previousButton.setEnabled (selectedFile > 0);
    nextButton.setEnabled (selectedFile + 1 < count);

    allFilesButton.setButtonText (count == 0 ? "Add files..." : "All files");
    allFilesButton.setVisible (filesView);
}

//==============================================================================
void LectomatEditor::chooseFiles()
{
    // Kept as a member because the chooser has to live on after this method returns, until the
    // user has answered.
    fileChooser = std::make_unique<juce::FileChooser> ("Choose chapters to check", juce::File(),
                                                       "*.wav;*.mp3;*.aif;*.aiff;*.flac;*.m4b;*.m4a", true);

    const auto chooserFlags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                              | juce::FileBrowserComponent::canSelectDirectories
                              | juce::FileBrowserComponent::canSelectMultipleItems;
    fileChooser->launchAsync (chooserFlags, [safe = juce::Component::SafePointer<LectomatEditor> (this)] (
                                                const juce::FileChooser& chooser) { onFilesChosen (safe, chooser); });
}

void LectomatEditor::clearShown()
{
    // Outside the Files view only the processor's results are cleared, and the batch keeps its
    // files.
    if (! filesView)
    {
        processor.clearResults();
        return;
    }

    processor.batch.clear();
    pendingAdds = 0; // a request queued before the clear adds nothing
    selectedFile = 0;
    // Forgets the change count taken as seen, so that the refresh doesn't mistake the emptied
    // batch for the one already shown.
    seenBatchChange = -1;
    refreshFromProcessor();
}

void LectomatEditor::postToEditor (std::function<void (LectomatEditor&)> action)
{
    // The action runs on the message thread after the current event has returned, so it may delete
    // the component whose click asked for it. It is handed the editor only if that still exists,
    // and so should not capture it.
    juce::MessageManager::callAsync (
        [safe = juce::Component::SafePointer<LectomatEditor> (this), action = std::move (action)]
        {
            if (auto* editor = safe.getComponent())
                action (*editor);
        });
}

//==============================================================================
void LectomatEditor::addFiles (const juce::StringArray& paths)
{
    // Walking a large folder (or a slow disk) takes longer than a frame, so the batch does it
    // on its own thread; the Files view shows at once and the selection follows.
    ++pendingAdds;
    selectFile (selectedFile);

    processor.batch.addFilesInBackground (paths,
                                          [safe = juce::Component::SafePointer<LectomatEditor> (this)] (int32_t first)
                                          {
                                              // The batch answers on its own thread, and
                                              // components may be touched only on the message
                                              // thread, so the result is passed over before the
                                              // editor is used.
                                              juce::MessageManager::callAsync (
                                                  [safe, first]
                                                  {
                                                      if (auto* editor = safe.getComponent())
                                                          editor->filesAdded (first);
                                                  });
                                          });
}

void LectomatEditor::filesAdded (int32_t first)
{
    // clearShown may have set the count to 0 while this request was still running; the limit keeps
    // its late answer from making the count negative.
    pendingAdds = std::max (0, pendingAdds - 1);

    // The count is read before the snapshot: a change that lands in between is then
    // picked up by the next tick instead of being taken as seen.
    seenBatchChange = processor.batch.getChangeCount();
    refreshFileSnapshot();

    // A negative index means there is no first added file to go to, so the selection stays where
    // it is.
    selectFile (first >= 0 ? first : selectedFile);

    // An open panel works on its own copy and would otherwise go on showing the old list.
    if (filesPanel != nullptr)
        filesPanel->summariseFiles (fileSnapshot, selectedFile);
}

void LectomatEditor::refreshFileSnapshot() { processor.batch.refreshSnapshot (fileSnapshot, fileSnapshotMark); }

void LectomatEditor::onChapterMapDrag (float start, float end) { processor.batch.checkPart (selectedFile, start, end); }

void LectomatEditor::onFilesChosen (juce::Component::SafePointer<LectomatEditor> editor,
                                    const juce::FileChooser& chooser)
{
    // The editor may have been closed while the chooser was open.
    if (editor == nullptr)
        return;

    juce::StringArray paths;

    for (const auto& file : chooser.getResults())
        paths.add (file.getFullPathName());

    editor->addFiles (paths);
}

//==============================================================================
void LectomatEditor::showWindowSizeMenu()
{
    auto* window = findParentComponentOfClass<LectomatWindow>();
    // The scale comes from the width alone: a window 1.25 times editorWidth gives 1.25. The cast
    // prevents whole-number division, which would give 1. Without a LectomatWindow around the
    // editor both scales are 1.
    const auto current = window != nullptr ? window->getWidth() / (double) LectomatWindow::editorWidth : 1.0;
    const auto top = window != nullptr ? window->getMaxScale() : 1.0;

    // JUCE 7 draws a menu with the default look unless it is given one.
    auto menu = LectomatWindow::makeSizeMenu (window, current, top);
    menu.setLookAndFeel (&look);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&sizeButton).withMinimumWidth (220));
}

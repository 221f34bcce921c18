#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <juce_gui_extra/juce_gui_extra.h>

#include "editor/DrawingHelpers.h"
#include "editor/ViewState.h"
#include "engine/Advice.h"
#include "engine/FileBatch.h"
#include "kit/InfoStrip.h"
#include "kit/OrvLookAndFeel.h"

class LectomatProcessor;

/** The whole user interface of every form of the program: a component of the fixed design
    size (LectomatWindow::editorWidth by editorHeight) that the window scales. It follows
    the processor and the file batch by polling (a 33 ms timer), keeps its own copies for
    drawing and paints from one ViewState.

    Its state is public: the painters, panels and report are free functions and classes
    in their own files that read it, as its own members would. Message thread only. */
class LectomatEditor : public juce::Component,
                       public juce::FileDragAndDropTarget,
                       public juce::DarkModeSettingListener,
                       public juce::Timer
{
public:
    class AdviceList;
    class ChapterMap;
    class OutputMeter;
    class FilesPanel;
    class ExportPanel;
    class AboutPanel;

    /** The editor's look: the house look drawn in the editor's palette. */
    class Look : public orv::LookAndFeel
    {
    public:
        Look();

        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                                   bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
        void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                             bool shouldDrawButtonAsDown) override;
        void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
        void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                                bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                                const juce::String& shortcutKeyText, const juce::Drawable* icon,
                                const juce::Colour* textColour) override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Look)
    };

    /** The circled "i" that opens the About panel. */
    class InfoButton : public juce::Button
    {
    public:
        explicit InfoButton (const juce::String& name)
            : juce::Button (name)
        {
        }
        void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    };

    /** The half-filled disc that opens the Appearance menu. */
    class ViewButton : public juce::Button
    {
    public:
        explicit ViewButton (const juce::String& name)
            : juce::Button (name)
        {
        }
        void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    };

    /** The switch that shows the fixes as companion plug-in settings. */
    class Q7Switch : public juce::Button
    {
    public:
        explicit Q7Switch (const juce::String& name)
            : juce::Button (name)
        {
        }
        void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    };

    /** Scrolls the advice list; tells the editor when the visible part moved. */
    class AdviceViewport : public juce::Viewport
    {
    public:
        std::function<void()> onVisibleAreaChanged;
        void visibleAreaChanged (const juce::Rectangle<int>& newVisibleArea) override;
    };

    explicit LectomatEditor (LectomatProcessor& processorToShow);
    ~LectomatEditor() override;

    //==============================================================================
    // Layout and the top bar's actions.
    void resized() override;
    void layoutTopBar();
    void chooseFiles();
    void clearShown();

    /** Runs a function on the editor later on the message thread, only if the editor still
        exists then. */
    void postToEditor (std::function<void (LectomatEditor&)> action);

    /** Opens the window-size menu under the size button. */
    void showWindowSizeMenu();

    //==============================================================================
    // What is shown, and following the processor and the batch.
    ViewState makeViewState() const;
    AdviceResult adviceFor (const ViewState& view) const;
    void pushViewToMap();
    void setViewMode (int mode);
    void selectFile (int index);
    juce::Rectangle<float> liveDotArea() const;
    juce::String filesSignature() const;

    /** Repaints each of the status line, the three measure cards and the room-tone strip
        only where what it draws has changed since it was last signed. */
    void repaintChangedParts();
    std::vector<uint64_t> signParts (const std::vector<juce::Rectangle<int>>& parts);

    /** Takes in what the processor, the batch and the window changed since the last call. */
    void refreshFromProcessor();
    void timerCallback() override;

    //==============================================================================
    // Files.
    /** Every way files come in (drop, chooser, command line, hand-over): shows the Files view
        at once, expands and adds the paths on the batch's thread, then filesAdded(). */
    void addFiles (const juce::StringArray& paths);
    /** An addFiles() request has been added: selects its first new or re-checked file. */
    void filesAdded (int32_t first);
    /** Brings fileSnapshot up to date with the batch, copying only the entries that changed. */
    void refreshFileSnapshot();
    void onChapterMapDrag (float start, float end);
    static void onFilesChosen (juce::Component::SafePointer<LectomatEditor> editor, const juce::FileChooser& chooser);

    //==============================================================================
    // Theme.
    void applyTheme();
    void darkModeSettingChanged() override;
    void showAppearanceMenu();

    //==============================================================================
    // Painting, drop and keys.
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    //==============================================================================
    // Panels, help texts and the companion switch.
    void showFilesPanel (bool show);
    void showExportPanel (bool show);
    void showAboutPanel (bool show);
    void setHelpTexts();
    void onQ7SwitchClicked();

    //==============================================================================
    // Members in construction order; destruction runs bottom to top.
    std::unique_ptr<AdviceList> adviceList;
    AdviceViewport adviceViewport;
    juce::String adviceSignature;
    juce::Rectangle<int> adviceListArea;
    juce::String viewSignature, valuesSignature;
    CachedFill adviceFade; // the fade at the foot of a list with more rows below
    std::vector<juce::Rectangle<int>> signedParts;
    std::vector<uint64_t> partSignatures;
    double lastRebuildMs = 0.0;
    bool valuesDirty = false, viewDirty = false;
    tal::InfoStrip infoStrip {*this};
    juce::Component levelHelpArea, peaksHelpArea, noiseHelpArea, roomToneHelpArea;
    juce::TextButton sizeButton {"100%"};
    int theme = 0;
    int appliedThemeGeneration = -1;
    LectomatProcessor& processor;
    bool standalone = false;
    Look look;
    juce::TextButton clearButton {"Clear"};
    InfoButton aboutButton {"About"};
    ViewButton viewButton {"View"};
    juce::TextButton exportButton {"Export settings"};
    juce::TextButton lastExportButton {"Last export"};
    juce::TextButton playbackButton {"Playback"};
    juce::TextButton filesButton {"Files"};
    juce::TextButton previousButton {juce::String::charToString (0x2039)};
    juce::TextButton nextButton {juce::String::charToString (0x203a)};
    juce::TextButton allFilesButton {"All files"};
    std::unique_ptr<juce::FileChooser> fileChooser;
    std::unique_ptr<AboutPanel> aboutPanel;
    std::unique_ptr<ExportPanel> exportPanel;
    std::unique_ptr<FilesPanel> filesPanel;
    std::unique_ptr<ChapterMap> chapterMap;
    std::unique_ptr<OutputMeter> outputMeter;
    Q7Switch q7Switch {"Q-7 Settings"};
    bool showQ7 = false;
    int viewMode = 2;
    int seenLiveTake = -1;
    int seenResultsChange = -1;
    bool filesView = false;
    bool dropHover = false;
    int selectedFile = 0;
    int seenBatchChange = -1;
    std::vector<Lectomat::FileBatch::Entry> fileSnapshot;
    Lectomat::FileBatch::SnapshotMark fileSnapshotMark;
    int pendingAdds = 0; // addFiles() requests not yet added
    juce::Rectangle<int> headerArea, contentArea, topBarArea, mapArea, cardsArea, roomToneArea, meterArea, adviceArea,
        footerArea;
    juce::Rectangle<int> segmentAreas[3];

    // Text constants shared by every editor of the process.
    static const juce::String checkMark; // U+2713
    static const juce::String crossMark; // U+2715
    static const juce::String dashMark;  // U+2013
    static const juce::String separator; // two spaces, U+00B7, two spaces

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LectomatEditor)
};

//==============================================================================
// Painters of the editor, in their own files; each reads the editor and the view.
void paintVerdict (LectomatEditor& editor, juce::Graphics& g, const ViewState& view, const AdviceResult& advice,
                   const juce::String& note);
void paintStatusLine (LectomatEditor& editor, juce::Graphics& g, const ViewState& view, const AdviceResult& advice);
void paintMeasureCards (LectomatEditor& editor, juce::Graphics& g, const ViewState& view, const AdviceResult& advice);
void paintRoomToneCard (LectomatEditor& editor, juce::Graphics& g, const ViewState& view, const AdviceResult& advice);

/** The part of the cards area each measure card paints, the gaps split at their middle. */
std::array<juce::Rectangle<int>, 3> measureCardAreas (juce::Rectangle<int> cardsArea);

/** "2.4 s": one decimal, rounded halves away from zero. */
juce::String formatSecondsShort (float seconds);

//==============================================================================
// Theme settings, shared by every editor of the process.
int loadTheme();
void saveTheme (LectomatEditor& editor, int theme);

/** Whether the companion plug-in is installed in one of the standard VST3 folders. */
bool isQ7Installed();

#pragma once

#include "editor/LectomatEditor.h"
#include "engine/FilesSummary.h"

/** The overlay that lists every file of the batch, with the report buttons. It works on
    its own copy of a batch snapshot and never touches the batch. Message thread only. */
class LectomatEditor::FilesPanel : public juce::Component
{
public:
    /** The row list inside the viewport: one 34-px row a file. */
    class Rows : public juce::Component
    {
    public:
        Rows() = default;
        ~Rows() override;

        void mouseMove (const juce::MouseEvent& e) override;
        void mouseExit (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;
        void paint (juce::Graphics& g) override;

        /** The row under a y position, or -1 past either end. */
        int rowAt (float y) const;

        FilesPanel* owner = nullptr;
        int32_t hovered = -1;
    };

    /** One column of the file list: its header name, area and alignment. */
    struct Column
    {
        juce::String name;
        juce::Rectangle<float> area;
        bool rightAligned = false;
    };

    FilesPanel();
    ~FilesPanel() override;

    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Takes a new snapshot of the batch: judges every file, finds the common format, lays
        out the rows and repaints. */
    void summariseFiles (const std::vector<Lectomat::FileBatch::Entry>& snapshot, int selected);

    /** The report of what is shown now, dated today. */
    juce::String buildReport() const;

    /** The "Copy report" action: the report on the clipboard, "Copied" for a moment. */
    void copyReport();

    /** The "Save report..." action: a save chooser whose result goes to saveReportTo. */
    void saveReport();

    /** Writes the report to the chosen file (".txt" added when it has another extension)
        and says on the button whether it was saved. */
    void saveReportTo (const juce::File& chosen);

    /** Where the save chooser starts: today's report name in the Documents folder. */
    static juce::File defaultReportFile();

    /** The box the panel draws in the middle of its bounds. */
    juce::Rectangle<float> boxArea() const;

    /** The columns laid out in a row rectangle. */
    static std::vector<Column> layoutColumns (juce::Rectangle<float> row);

    std::function<void (int)> onRowClicked;
    std::function<void()> onClose;
    std::function<void()> onAddFiles;
    std::function<void()> onClear;
    FilesSummary summary; // entries, selectedIndex, adviceByEntry, mismatchByEntry, commonSignature
    juce::TextButton copyReportButton {"Copy report"};
    juce::TextButton saveReportButton {"Save report..."};
    juce::TextButton addFilesButton {"Add files..."};
    juce::TextButton clearFilesButton {"Clear"};
    std::unique_ptr<juce::FileChooser> saveChooser;
    juce::Viewport viewport;
    Rows rows;

private:
    void showForAMoment (juce::TextButton& button, const juce::String& text, const juce::String& usual);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilesPanel)
};

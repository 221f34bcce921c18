#pragma once

#include "editor/LectomatEditor.h"

/** The overlay that lists every file of the batch, with the report buttons. */
class LectomatEditor::FilesPanel : public juce::Component
{
public:
    FilesPanel();
    ~FilesPanel() override;

    /** Takes a new snapshot of the batch: judges every file, finds the common format, lays
        out the rows and repaints. */
    void summariseFiles (const std::vector<Lectomat::FileBatch::Entry>& snapshot, int selected);

    std::function<void (int)> onRowClicked;
    std::function<void()> onClose, onAddFiles, onClear;
    juce::TextButton copyReportButton {"Copy report"}, saveReportButton {"Save report..."},
        addFilesButton {"Add files..."}, clearFilesButton {"Clear"};
    juce::Viewport viewport;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilesPanel)
};

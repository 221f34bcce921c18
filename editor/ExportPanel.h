#pragma once

#include <optional>
#include <vector>

#include "editor/LectomatEditor.h"

/** The overlay that lists ACX's file requirements against the shown result. It keeps the
    copy it was given when it opened; any click on it closes it. Message thread only. */
class LectomatEditor::ExportPanel : public juce::Component
{
public:
    /** One requirement: its text, what the shown result says about it, and whether it is
        met (0 nothing to say, 1 met, 2 not met). */
    struct ExportRow
    {
        juce::String requirement;
        juce::String detail;
        int status = 0;
    };

    ExportPanel();
    ~ExportPanel() override;

    void paint (juce::Graphics& g) override;
    void mouseUp (const juce::MouseEvent& e) override;

    /** The seven requirements with what the kept result says about each. */
    std::vector<ExportRow> makeRows() const;

    /** The note under the rows: where the rules come from and what was checked. */
    juce::String sourceNote() const;

    std::function<void()> onClick;
    MeasurementRecord record;       // the shown result's measurement
    std::optional<FileResult> file; // the shown file's header fields, when a file is shown
    bool isStandalone = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExportPanel)
};

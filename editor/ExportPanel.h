#pragma once

#include "editor/LectomatEditor.h"

/** The overlay that lists ACX's file requirements against the shown result. */
class LectomatEditor::ExportPanel : public juce::Component
{
public:
    ExportPanel();
    ~ExportPanel() override;

    std::function<void()> onClick;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExportPanel)
};

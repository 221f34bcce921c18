#pragma once

#include "editor/LectomatEditor.h"

/** The overlay that names the product and tells how to use it, with the review link. */
class LectomatEditor::AboutPanel : public juce::Component
{
public:
    AboutPanel();
    ~AboutPanel() override;

    std::function<void()> onClick;
    bool isStandalone = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutPanel)
};

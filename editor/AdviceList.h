#pragma once

#include "editor/LectomatEditor.h"

/** One row of the advice list as the verdict painter hands it over. */
struct AdviceRow
{
    int kind = 0;   // AdviceKind: 0 fix, 1 pass, 2 caution
    int number = 0; // the fix's ordinal from 1, 0 for other rows
    juce::String title;
    juce::StringArray lines;
    bool showSteps = false; // lines are companion plug-in steps
};

/** The numbered fixes under the verdict: texts laid out once by layout, drawn by paint. */
class LectomatEditor::AdviceList : public juce::Component
{
public:
    AdviceList();
    ~AdviceList() override;

    /** Lays out every text for the given width, sizes the list to its content, repaints. */
    void layout (int width);
    void paint (juce::Graphics& g) override;

    juce::String headline, footnote;
    juce::Colour headlineColour;
    bool footnoteStrong = false;
    std::vector<AdviceRow> rows;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AdviceList)
};

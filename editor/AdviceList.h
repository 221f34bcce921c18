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

/** A row's texts as laid out for the list's width. */
struct AdviceRowLayout
{
    float top = 0.0f; // in list coordinates
    juce::TextLayout title;
    std::vector<juce::TextLayout> lines;
    std::vector<float> lineTops; // relative to top
};

/** The numbered fixes under the verdict: texts laid out once by layout, drawn by paint.
    The colours are taken at layout time, so a new theme needs a new layout. */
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

    // What layout prepared; paint draws only these.
    juce::TextLayout headlineLayout, footnoteLayout;
    float footnoteTop = 0.0f;
    std::vector<AdviceRowLayout> rowLayouts;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AdviceList)
};

#pragma once

#include "editor/LectomatEditor.h"

/** The level map: one measurement over time, with a hover read-out; a click copies the
    time, and in the Files view a drag picks a part of the file to check on its own. */
class LectomatEditor::ChapterMap : public juce::Component
{
public:
    ChapterMap();
    ~ChapterMap() override;

    /** Shows a result; liveSeconds is the running take's length, -1 when none. Repaints
        only what changed. */
    void setResult (const ResultSnapshot& snapshot, int liveSeconds, bool exportView);

    void paint (juce::Graphics& g) override;
    void resized() override;

    bool filesMode = false;
    bool dropPrompt = false;
    std::function<void (float, float)> onPartChosen;
    std::function<void()> onWholeFile;
    float partStart = 0.0f, partEnd = 0.0f;
    bool partChecking = false;
    bool dragging = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChapterMap)
};

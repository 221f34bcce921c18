#pragma once

#include "editor/LectomatEditor.h"
#include "engine/MeterLevels.h"

/** The two-channel output meter of the plug-in editor; a click on the held peaks resets
    them. It shows what the editor's timer stores in it. */
class LectomatEditor::OutputMeter : public juce::Component
{
public:
    OutputMeter();
    ~OutputMeter() override;

    void paint (juce::Graphics& g) override;

    std::function<void()> onResetPeaks;
    MeterReading reading;
    juce::String signature;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OutputMeter)
};

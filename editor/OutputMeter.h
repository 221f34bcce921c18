#pragma once

#include "editor/LectomatEditor.h"
#include "engine/MeterLevels.h"

/** The two-channel output meter of the plug-in editor; a click on the held peaks resets
    them. It shows what the editor's timer stores in it and measures nothing itself.
    Message thread only. */
class LectomatEditor::OutputMeter : public juce::Component
{
public:
    OutputMeter();
    ~OutputMeter() override;

    /** A click on the held-peak numbers or the caption calls onResetPeaks. */
    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;

    /** Segments lit for an average level: whole dB above -60, none while no audio comes. */
    static int litSegments (float rms, bool active);

    /** A held peak as shown under its bar: the number without its unit, or "--" when none. */
    struct HeldLabel
    {
        juce::String text;
        juce::Colour colour;
    };
    static HeldLabel heldLabel (float held);

    std::function<void()> onResetPeaks;
    MeterReading reading;
    juce::String signature; // the editor's change signature of the stored reading
    juce::Rectangle<float> barArea;
    juce::Rectangle<float> resetArea;

private:
    void paintScale (juce::Graphics& g) const;
    void paintBar (juce::Graphics& g, int channel, float x) const;
    void paintHeldPeaks (juce::Graphics& g, float rowTop, float innerWidth) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OutputMeter)
};

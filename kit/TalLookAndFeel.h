#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tal
{
/** The kit's base look: JUCE's V4 look with the kit colours, Inter as the default
    typeface, pill buttons, empty-pill bar sliders and the arc knob. Styling comes from
    the component properties in ComponentProperties.h; the look holds no state. */
class LookAndFeel : public juce::LookAndFeel_V4
{
public:
    /** Sets the kit colours and Inter Regular as the default sans-serif face.
        [message thread] */
    LookAndFeel();

    // Button::LookAndFeelMethods. The background colour argument is not used.
    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;

    // Slider::LookAndFeelMethods.
    void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle style, juce::Slider& slider) override;
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;
    juce::Label* createSliderTextBox (juce::Slider& slider) override;
};
} // namespace tal

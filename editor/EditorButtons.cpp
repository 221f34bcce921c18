/*
 * Draws three small buttons from plain shapes and text: a ring around an "i", a ring around a half
 * disc, and a sliding switch with its caption. Each paint works out its layout from the button's
 * current size and keeps nothing for the next one. Hovering swaps the secondary text colour for
 * the primary one; on the switch this touches the caption alone.
 */
#include "editor/LectomatEditor.h"

#include "editor/Palette.h"
#include "kit/HouseFonts.h"

namespace
{
juce::Colour hoverColour (bool highlighted) { return highlighted ? palette.textPrimary : palette.textSecondary; }

// A circle whose 1.2-px stroke falls on whole pixels for even button sizes.
juce::Rectangle<float> ringArea (const juce::Button& button, float size)
{
    // Half the stroke lies outside the ellipse, hence the 0.6 inset: a 22-px ring in a 24-px
    // button starts at 1.6, is 20.8 wide, and its ink spans 1 to 23.
    return {((float) button.getWidth() - size) / 2.0f + 0.6f, ((float) button.getHeight() - size) / 2.0f + 0.6f,
            size - 1.2f, size - 1.2f};
}
} // namespace

void LectomatEditor::InfoButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const auto ring = ringArea (*this, 22.0f);
    g.setColour (hoverColour (highlighted));
    g.drawEllipse (ring, 1.2f);
    g.setFont (tal::houseFont (13.44f, tal::SemiBold));
    g.drawText ("i", ring, juce::Justification::centred, false);
}

void LectomatEditor::ViewButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const auto ring = ringArea (*this, 20.0f);
    g.setColour (hoverColour (highlighted));
    g.drawEllipse (ring, 1.2f);

    juce::Path half;
    // JUCE measures pie angles clockwise from the top, so 0 to pi fills the right half; 12.8 is
    // the ring's 18.8 less 3 px on each side.
    half.addPieSegment (ring.getX() + 3.0f, ring.getY() + 3.0f, 12.8f, 12.8f, 0.0f, juce::MathConstants<float>::pi,
                        0.0f);
    g.fillPath (half);
}

void LectomatEditor::Q7Switch::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const bool on = getToggleState();
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto t = std::min (w, 30.0f);
    const auto tx = (t - 30.0f) / 2.0f;
    const auto ty = (h - 16.0f) / 2.0f;

    g.setColour (on ? palette.switchOnTrack : palette.switchOffTrack);
    g.fillRoundedRectangle (tx, ty, 30.0f, 16.0f, 8.0f);

    g.setColour (on ? palette.accentBright : palette.textSecondary);
    // The 12-px knob stops 2 px short of either end of the track: 2 to 14 when off, 16 to 28 when
    // on.
    g.fillEllipse (on ? tx + 30.0f - 8.0f - 6.0f : tx + 8.0f - 6.0f, ty + 8.0f - 6.0f, 12.0f, 12.0f);

    const auto gap = std::min (w - t, 8.0f);
    g.setColour (on || highlighted ? palette.textPrimary : palette.textSecondary);
    g.setFont (tal::houseFont (13.44f, tal::SemiBold));
    g.drawText ("Q-7 settings", juce::Rectangle<float> (t + gap, 0.0f, w - t - gap, h),
                juce::Justification::centredLeft, false);
}

/*
 * Paints the kit's buttons, bar sliders and rotary knobs, reading toggle, hover and enabled state
 * and the kit's component properties afresh on each paint. The constructor sets colours that stock
 * JUCE widgets look up by id, while the draw methods take the kit colours directly. The small
 * helpers above the class supply the shared geometry: pills for buttons and bars, arcs and dots
 * for the knob. Slider styles other than the two bars and the knob go on to the V4 look.
 */
#include "kit/TalLookAndFeel.h"

#include <cmath>

#include "kit/ComponentProperties.h"
#include "kit/HouseFonts.h"

namespace tal
{
namespace
{
    using namespace properties;

    juce::Colour colour (juce::uint32 argb) { return juce::Colour (argb); }

    /** The pill of a w x h control drawn at (x, y): inset by half a pixel so a 1-px
        outline falls on whole pixels; never a negative size. */
    juce::Rectangle<float> pillArea (float x, float y, float w, float h)
    {
        // A 100 x 24 control at the origin gives a pill of 99 x 23 at (0.5, 0.5).
        return {x + 0.5f, y + 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f)};
    }

    juce::Point<float> pointOnArc (juce::Point<float> centre, float radius, float angle)
    {
        // Angles run clockwise from twelve o'clock, as in JUCE's own arcs, and y grows downwards.
        // Angle 0 is therefore straight above the centre and pi / 2 is to its right.
        return {centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle)};
    }

    void strokeArc (juce::Graphics& g, juce::Point<float> centre, float radius, float from, float to, float width,
                    juce::PathStrokeType::EndCapStyle ends)
    {
        juce::Path arc;
        // The final true starts a new sub-path at the arc's first point. Without it the path would
        // begin with a line from (0, 0).
        arc.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, from, to, true);
        g.strokePath (arc, juce::PathStrokeType (width, juce::PathStrokeType::curved, ends));
    }

    void fillDot (juce::Graphics& g, juce::Point<float> centre, float diameter)
    {
        g.fillEllipse (juce::Rectangle<float> (diameter, diameter).withCentre (centre));
    }

    /** The heat position of an arc angle: 0 at the origin, 1 at the far end on its side. */
    float heatPosition (float angle, float origin, float start, float end)
    {
        // Each side of the origin has its own scale. With an arc from -2 to 1 and the origin at 0,
        // angles -1 and 0.5 both give 0.5. The 0.001 floor avoids a division by zero when the
        // origin sits at an end of the arc.
        if (angle >= origin)
            return (angle - origin) / juce::jmax (end - origin, 0.001f);

        return (origin - angle) / juce::jmax (origin - start, 0.001f);
    }
} // namespace

LookAndFeel::LookAndFeel()
{
    setColour (juce::ResizableWindow::backgroundColourId, colour (kitBackground));
    setColour (juce::Label::textColourId, colour (kitText));
    setColour (juce::PopupMenu::backgroundColourId, colour (kitSurface));
    setColour (juce::PopupMenu::textColourId, colour (kitText));
    // The cast picks the 0 to 255 overload of withAlpha, since a plain int would be ambiguous with
    // the 0 to 1 float one. 0x40 is about a quarter opaque.
    setColour (juce::PopupMenu::highlightedBackgroundColourId, colour (kitAccent).withAlpha ((juce::uint8) 0x40));
    setColour (juce::TooltipWindow::backgroundColourId, colour (kitSurface));
    setColour (juce::TooltipWindow::textColourId, colour (kitText));

    setDefaultSansSerifTypeface (embeddedTypeface (Regular));
}

void LookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool highlighted,
                                        bool down)
{
    const auto w = (float) button.getWidth();
    const auto h = (float) button.getHeight();
    const bool warning = getBoolProperty (button, talWarning);
    // A warning button is styled whether or not it is toggled on, and its colour wins over the
    // accent.
    const bool styled = warning || button.getToggleState();
    const auto base = colour (warning ? kitWarning : kitAccent);

    // Pressed wins over hover. An unstyled button at rest has a fill alpha of 0, so just its
    // outline shows.
    const auto fill = styled ? base.withAlpha (down ? 0.32f : (highlighted ? 0.24f : 0.18f))
                             : colour (kitText).withAlpha (down ? 0.10f : (highlighted ? 0.05f : 0.0f));

    const auto area = pillArea (0.0f, 0.0f, w, h);
    // Half the pill's height makes the ends semicircles: 11.5 for a button 24 px high.
    const auto corner = juce::jmax (h - 1.0f, 0.0f) / 2.0f;

    g.setColour (fill);
    g.fillRoundedRectangle (area, corner);

    g.setColour (styled ? base : colour (highlighted ? kitTextDim : kitOutline));
    g.drawRoundedRectangle (area, corner, 1.0f);
}

void LookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto w = (float) button.getWidth();
    const auto h = (float) button.getHeight();

    // The text grows with the button up to 12: a height of 24 gives about 10, and the cap takes
    // over from about 29.
    g.setFont (kitLabelFont (juce::jmin (h * 0.42f, 12.0f)));

    // Keep this order the same as in drawButtonBackground, where warning also comes before
    // toggled, or text and outline would differ in colour.
    if (getBoolProperty (button, talWarning))
        g.setColour (colour (kitWarning));
    else if (button.getToggleState())
        g.setColour (colour (kitAccent));
    else
        g.setColour (colour (kitText).withAlpha ((juce::uint8) 0xB2));

    g.drawText (button.getButtonText(), juce::Rectangle<float> (0.0f, 0.0f, w, h), juce::Justification::centred, false);
}

void LookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                    float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                    juce::Slider& slider)
{
    // Bar sliders get just an empty pill below: sliderPos is not used for them, so the pill does
    // not show the value.
    if (style != juce::Slider::LinearBar && style != juce::Slider::LinearBarVertical)
    {
        juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style,
                                                slider);
        return;
    }

    const auto area = pillArea ((float) x, (float) y, (float) width, (float) height);
    const auto corner = juce::jmax ((float) height - 1.0f, 0.0f) / 2.0f;
    // A disabled bar keeps its resting look under the mouse.
    const bool hover = slider.isEnabled() && slider.isMouseOverOrDragging();

    g.setColour (colour (kitText).withAlpha (hover ? 0.06f : 0.0f));
    g.fillRoundedRectangle (area, corner);

    g.setColour (colour (hover ? kitTextDim : kitOutline));
    g.drawRoundedRectangle (area, corner, 1.0f);
}

juce::Label* LookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    // The V4 look allocates the label and the slider that asked for it takes ownership. The
    // settings below come after this call so that they replace the ones V4 made.
    auto* label = juce::LookAndFeel_V4::createSliderTextBox (slider);

    label->setFont (uiFont (13.0f, Regular));
    label->setJustificationType (juce::Justification::centred);
    label->setColour (juce::Label::textColourId, colour (kitText));
    label->setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    label->setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    // The TextEditor colours are set on the label because it hands them to the editor it opens
    // when a value is typed.
    label->setColour (juce::TextEditor::backgroundColourId, colour (kitSurface));
    label->setColour (juce::TextEditor::textColourId, colour (kitText));
    label->setColour (juce::TextEditor::highlightColourId, colour (kitAccent).withAlpha ((juce::uint8) 0x59));
    label->setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    label->setColour (juce::TextEditor::focusedOutlineColourId, colour (kitAccent));
    return label;
}

void LookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                    float start, float end, juce::Slider& slider)
{
    // Geometry: a square centred in the bounds less a 2-px margin.
    const auto side = (float) juce::jmax (0, juce::jmin (width - 4, height - 4));
    const auto bounds = juce::Rectangle<float> ((float) x + 2.0f, (float) y + 2.0f, (float) width - 4.0f,
                                                (float) height - 4.0f);
    // side is clamped at 0, so a knob smaller than its margins gives an empty square instead of a
    // negative one.
    const auto square = juce::Rectangle<float> (side, side).withCentre (bounds.getCentre());
    const auto centre = square.getCentre();
    const auto r = side / 2.0f;
    // The stroke width is the unit for the arc, glow and thumb. A side of 100 gives 3.5, and below
    // about 57 the 2-px floor holds.
    const auto s = juce::jmax (side * 0.035f, 2.0f);
    // Radius of the stroke's centre line, pulled in so that the thumb, 1.1 s in radius, stays
    // inside the square. With a side of 100 the arc is at 45.8 and the thumb reaches 49.65 of 50.
    const auto a = r - 1.2f * s;
    const auto v = start + sliderPos * (end - start);

    // Where the value arc starts.
    const auto range = slider.getRange();
    auto originValue = getBoolProperty (slider, talBipolar) ? 0.0 : range.getStart();
    // An explicit origin wins over the bipolar flag.
    if (hasProperty (slider, talOrigin))
        originValue = getNumberProperty (slider, talOrigin);
    // Keeps the origin on the arc: a bipolar slider whose range is 20 to 100 starts its arc at 20.
    originValue = range.clipValue (originValue);
    // Goes through the slider's own value mapping, so a skewed slider puts the origin where its
    // thumb would stand at that value. For -12 to 12 without skew, origin 0 lands halfway along
    // the arc.
    const auto o = start + (float) slider.valueToProportionOfLength (originValue) * (end - start);

    const bool enabled = slider.isEnabled();
    const auto e = enabled ? 1.0f : 0.35f;
    const auto withE = [e] (juce::Colour c) { return c.withMultipliedAlpha (e); };

    const auto glow = juce::jlimit (0.0f, 1.0f, (float) getNumberProperty (slider, talGlow));
    // A glow of 0.02 or less counts as none, and a disabled knob does not glow, so the glow
    // colours need no fading by withE.
    const bool drawGlow = glow > 0.02f && enabled;
    const auto glowColour = getColourProperty (slider, talGlowColour).value_or (colour (kitAccent));
    const auto boost = drawGlow ? glow * 0.3f : 0.0f;

    // Track.
    auto track = colour (kitTrack);
    if (slider.isMouseOverOrDragging())
        track = track.brighter (0.2f);
    g.setColour (withE (track));
    strokeArc (g, centre, a, start, end, s, juce::PathStrokeType::rounded);

    // Value arc.
    if (std::abs (v - o) > 0.001f)
    {
        // The value may lie on either side of the origin, so the ends are sorted before stroking.
        const auto lo = juce::jmin (v, o);
        const auto hi = juce::jmax (v, o);

        if (drawGlow)
        {
            // Two translucent strokes, the wider and fainter first, build a halo that is denser
            // near the arc. The value arc is then painted over both.
            g.setColour (glowColour.withAlpha (glow * 0.1f));
            strokeArc (g, centre, a, lo, hi, 3.4f * s, juce::PathStrokeType::rounded);
            g.setColour (glowColour.withAlpha (glow * 0.18f));
            strokeArc (g, centre, a, lo, hi, 2.0f * s, juce::PathStrokeType::rounded);
        }

        if (enabled && getBoolProperty (slider, talHeat))
        {
            // One piece for about each 0.03 radians, and at least four: an arc of 1 radian gets 33
            // pieces, one of 0.05 gets 4.
            const int n = juce::jmax (4, (int) ((hi - lo) / 0.03f));
            const auto d = (hi - lo) / (float) n;

            for (int i = 0; i < n; ++i)
            {
                const auto from = lo + (float) i * d;
                const auto middle = from + d / 2.0f;
                g.setColour (heatColour (heatPosition (middle, o, start, end)).brighter (boost));
                // Each piece runs 0.004 radians into the next, so that no antialiased seam shows
                // between the butt ends.
                strokeArc (g, centre, a, from, lo + (float) (i + 1) * d + 0.004f, s, juce::PathStrokeType::butt);
            }

            // The pieces have flat ends, so a dot as wide as the stroke rounds off each end of the
            // whole arc, in the heat colour of that end.
            for (auto endAngle : {lo, hi})
            {
                g.setColour (heatColour (heatPosition (endAngle, o, start, end)).brighter (boost));
                fillDot (g, pointOnArc (centre, a, endAngle), s);
            }
        }
        else
        {
            const auto arc = enabled ? getArcColour (slider, colour (kitAccent)).brighter (boost) : colour (kitTextDim);
            g.setColour (withE (arc));
            strokeArc (g, centre, a, lo, hi, s, juce::PathStrokeType::rounded);
        }
    }

    // Thumb.
    g.setColour (withE (colour (kitText)));
    // Drawn outside the arc's test, so the thumb still shows when the value is at the origin and
    // there is no arc.
    fillDot (g, pointOnArc (centre, a, v), 2.2f * s);

    // Value text, with an optional second line.
    const auto textArea = square.reduced (0.16f * side).toNearestInt().toFloat();
    const auto valueText = slider.getTextFromValue (slider.getValue());
    const auto subText = getTextProperty (slider, talSubText);

    g.setColour (withE (colour (enabled ? kitText : kitTextDim)));
    g.setFont (uiFont (juce::jlimit (12.0f, 28.0f, side * 0.17f), Regular));

    if (subText.isNotEmpty())
    {
        // The value sits at the bottom of the upper 58 % and the second line at the top of the
        // rest, so the two lines meet at the split whatever their font sizes.
        auto rest = textArea;
        const auto top = rest.removeFromTop (textArea.getHeight() * 0.58f);
        g.drawText (valueText, top, juce::Justification::centredBottom, true);

        g.setColour (withE (colour (kitTextDim)));
        g.setFont (uiFont (juce::jlimit (10.0f, 16.0f, side * 0.11f), Regular));
        g.drawText (subText, rest, juce::Justification::centredTop, true);
    }
    else
    {
        g.drawText (valueText, textArea, juce::Justification::centred, true);
    }
}
} // namespace tal

/*
 * Paints buttons, popup menus and rotary knobs in the house style, and hands over to the kit look
 * or to JUCE's own look where no house version applies. Both button methods read the button's
 * voiceStyle text afresh on each paint and branch on it, so a new style concerns both. The knob
 * derives its radii from one square and is painted from back to front, so the order of its steps
 * decides what covers what. Its shadows go through the shared shadow cache, and the pointer taken
 * in the constructor keeps the blurred masks alive between paints.
 */
#include "kit/OrvLookAndFeel.h"

#include <cmath>

#include "kit/ComponentProperties.h"
#include "kit/HouseFonts.h"

namespace orv
{
namespace
{
    using namespace tal::properties;

    juce::Colour colour (juce::uint32 argb) { return juce::Colour (argb); }

    // The warm off-white of the flat elliptical button.
    constexpr juce::uint32 paper = 0xFFE9E5DC;

    juce::Rectangle<float> insetArea (float w, float h)
    {
        // The half-pixel inset puts a 1 px outline on whole pixels: 100 by 24 gives a 99 by 23
        // shape at 0.5, whose stroke covers 0 to 1 and 99 to 100. The clamp keeps an empty
        // component from giving a negative size.
        return {0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f)};
    }

    juce::Point<float> pointOnArc (juce::Point<float> centre, float radius, float angle)
    {
        // Angles run clockwise from the top, as in JUCE's arcs, and y grows downwards: angle 0 is
        // straight above the centre, pi / 2 is to its right.
        return {centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle)};
    }

    juce::Path arcPath (juce::Point<float> centre, float radius, float from, float to)
    {
        juce::Path arc;
        // The final true starts a new sub-path at the arc's first point; otherwise a line would
        // lead into the arc from elsewhere.
        arc.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, from, to, true);
        return arc;
    }

    juce::Path dotPath (juce::Point<float> centre, float diameter)
    {
        juce::Path dot;
        dot.addEllipse (juce::Rectangle<float> (diameter, diameter).withCentre (centre));
        return dot;
    }

    juce::PathStrokeType roundStroke (float width)
    {
        return {width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded};
    }

    juce::DropShadow shadowOf (juce::Colour c, float radius)
    {
        juce::DropShadow shadow;
        shadow.colour = c;
        shadow.radius = juce::roundToInt (radius);
        // No offset here: a caller that wants a displaced shadow moves the path itself, which also
        // allows fractions of a pixel.
        shadow.offset = {};
        return shadow;
    }
} // namespace

// drawCachedShadow looks the cache up for itself, so this member is not used for drawing; it just
// keeps the masks from being thrown away after each call.
LookAndFeel::LookAndFeel()
    : shadowCache (sharedShadowCache())
{
    setColour (juce::ResizableWindow::backgroundColourId, colour (orvBackground));
}

LookAndFeel::~LookAndFeel() { shadowCache.reset(); }

void LookAndFeel::drawSegmentCell (juce::Graphics& g, juce::Rectangle<float> area, float inset, juce::Colour cellColour,
                                   bool selected, bool hovered)
{
    const auto cell = area.reduced (inset);

    // An inset can use up the whole cell: 5 px less 3 px on both sides leaves no width.
    if (cell.getWidth() <= 0.0f || cell.getHeight() <= 0.0f)
        return;

    const juce::Rectangle<float> shape {cell.getX() + 0.5f, cell.getY() + 0.5f,
                                        juce::jmax (cell.getWidth() - 1.0f, 0.0f),
                                        juce::jmax (cell.getHeight() - 1.0f, 0.0f)};

    // An idle, unselected cell is filled with fully transparent white, so it shows nothing until
    // hovered.
    g.setColour (selected ? cellColour.withAlpha (hovered ? 0.28f : 0.22f)
                          : juce::Colours::white.withAlpha (hovered ? 0.06f : 0.0f));
    g.fillRoundedRectangle (shape, 1.6f);
}

void LookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                        bool highlighted, bool down)
{
    const auto w = (float) button.getWidth();
    const auto h = (float) button.getHeight();
    const auto style = tal::getTextProperty (button, voiceStyle);
    const bool toggled = button.getToggleState();
    const auto arc = tal::getArcColour (button, colour (tal::kitAccent));

    if (style == "screen")
    {
        const auto boost = highlighted ? 0.08f : 0.0f;
        const auto shape = insetArea (w, h);

        // A lit screen button is a plain block of its arc colour; returning here leaves out the
        // border that the unlit one gets.
        if (toggled)
        {
            g.setColour (arc.brighter (boost));
            g.fillRoundedRectangle (shape, 2.4f);
            return;
        }

        g.setColour (colour (orvScreen).brighter (boost));
        g.fillRoundedRectangle (shape, 2.4f);
        g.setColour (highlighted ? colour (orvMuted) : colour (orvBorder).brighter (0.25f));
        g.drawRoundedRectangle (shape, 2.4f, 1.0f);
        return;
    }

    // Any other non-empty style counts as a segment, whatever its text. A press looks the same as
    // a hover, since the cell has no pressed state.
    if (style.isNotEmpty())
    {
        drawSegmentCell (g, {0.0f, 0.0f, w, h}, 3.0f, arc, toggled, highlighted || down);
        return;
    }

    // This test comes after the styles, so "screen" and segment buttons keep their house look even
    // with the house fonts off.
    if (! tal::houseFontsEnabled)
    {
        tal::LookAndFeel::drawButtonBackground (g, button, backgroundColour, highlighted, down);
        return;
    }

    const auto shape = insetArea (w, h);
    // Pressed wins over highlighted, and an idle untoggled button gets alpha 0, which leaves just
    // its outline.
    const auto fillAlpha = toggled ? (down ? 0.22f : (highlighted ? 0.16f : 0.10f))
                                   : (down ? 0.10f : (highlighted ? 0.05f : 0.0f));

    g.setColour (colour (paper).withAlpha (fillAlpha));
    g.fillEllipse (shape);

    // The cast selects the withAlpha overload that takes 0 to 255: 0x8C is 140, about 55 percent.
    if (toggled)
        g.setColour (colour (paper).withAlpha ((juce::uint8) 0x8C));
    else
        g.setColour (highlighted ? colour (orvMuted) : colour (orvBorder).brighter (0.35f));

    g.drawEllipse (shape, 1.0f);
}

void LookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down)
{
    const auto style = tal::getTextProperty (button, voiceStyle);

    if (style.isEmpty())
    {
        tal::LookAndFeel::drawButtonText (g, button, highlighted, down);
        return;
    }

    g.setFont (tal::houseFiguresFont (10.5f).withExtraKerningFactor (0.06f));

    // The ink follows the fill of drawButtonBackground: dark on the solid arc colour of a lit
    // screen button, white on the faint tint of a selected segment.
    if (button.getToggleState())
        g.setColour (style == "screen" ? juce::Colour (0xFF17181B) : juce::Colours::white);
    else
        g.setColour (colour (highlighted ? orvText : orvMuted));

    g.drawText (button.getButtonText(),
                juce::Rectangle<float> (0.0f, 0.0f, (float) button.getWidth(), (float) button.getHeight()),
                juce::Justification::centred, false);
}

void LookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.fillAll (colour (orvCard));
    g.setColour (colour (orvBorder).brighter (0.35f));
    g.drawRect (0, 0, width, height, 1);
}

void LookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                     bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                     const juce::String& text, const juce::String& shortcutKeyText,
                                     const juce::Drawable* icon, const juce::Colour* textColour)
{
    // The call names LookAndFeel_V4 outright, so separators bypass any version in the kit look.
    if (isSeparator)
    {
        juce::LookAndFeel_V4::drawPopupMenuItem (g, area, isSeparator, isActive, isHighlighted, isTicked, hasSubMenu,
                                                 text, shortcutKeyText, icon, textColour);
        return;
    }

    const auto x = (float) area.getX();
    const auto y = (float) area.getY();
    const auto width = (float) area.getWidth();
    const auto height = (float) area.getHeight();
    // An inactive item under the mouse gets neither the highlight nor the white ink.
    const bool highlight = isHighlighted && isActive;

    if (highlight)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x14));
        g.fillRoundedRectangle ({x + 4.0f, y + 1.0f, juce::jmax (width - 8.0f, 0.0f), juce::jmax (height - 2.0f, 0.0f)},
                                1.6f);
    }

    // Columns: 12 px margins, a tick column of up to 16 px, 4 px gap, then the text.
    const auto columnsLeft = x + 12.0f;
    // For an item 200 px wide at x = 0, the tick column runs from 12 to 28 and the text from 32 to
    // 188. At 30 px wide the tick column shrinks to 6 px and the text width, which would be -4, is
    // clamped to 0.
    const auto columnsWidth = juce::jmax (width - 24.0f, 0.0f);
    const auto tickWidth = juce::jmin (16.0f, columnsWidth);
    const auto textLeft = columnsLeft + tickWidth + 4.0f;
    const juce::Rectangle<float> tickColumn {columnsLeft, y, tickWidth, height};
    const juce::Rectangle<float> textColumn {textLeft, y, juce::jmax (columnsLeft + columnsWidth - textLeft, 0.0f),
                                             height};

    const auto ink = isActive ? (highlight ? juce::Colours::white : colour (orvText)) : colour (orvDim);
    g.setColour (ink);

    if (isTicked)
    {
        const auto c = tickColumn.getCentre();
        juce::Path tick;
        tick.startNewSubPath (c.x - 4.0f, c.y);
        tick.lineTo (c.x - 1.0f, c.y + 3.0f);
        tick.lineTo (c.x + 4.5f, c.y - 3.5f);
        g.strokePath (tick, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    g.setFont (getPopupMenuFont());
    g.drawText (text, textColumn, juce::Justification::centredLeft, true);

    if (hasSubMenu)
    {
        // In the 200 px example the chevron spans 184 to 188, so its tip ends on the right margin.
        const auto ax = x + width - 14.0f;
        const auto cy = y + height / 2.0f;
        juce::Path chevron;
        chevron.startNewSubPath (ax - 2.0f, cy - 4.0f);
        chevron.lineTo (ax + 2.0f, cy);
        chevron.lineTo (ax - 2.0f, cy + 4.0f);
        g.strokePath (chevron, juce::PathStrokeType (1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }
}

void LookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                    float start, float end, juce::Slider& slider)
{
    // Geometry: a square with an 8-px margin; arc, gaps and knob inside it.
    const auto size = (float) juce::jmax (0, juce::jmin (width - 16, height - 16));
    const auto centre = juce::Rectangle<int> (x, y, width, height).toFloat().getCentre();
    const auto s = tal::houseFontsEnabled ? juce::jmax (size * 0.05f, 2.5f) : juce::jmax (size * 0.062f, 3.0f);
    const auto g1 = juce::jmax (size * 0.05f, 2.5f);
    const auto g2 = juce::jmax (size * 0.03f, 1.5f);
    // Counted inwards from the edge of the square: ticks, gap, then half the stroke, because a
    // stroke is centred on its radius.
    const auto a = size / 2.0f - g1 - g2 - s / 2.0f;
    const auto k = a - s / 2.0f - 1.5f;
    // The angle is linear in the position: with start 1.2 pi and end 2.8 pi, position 0.5 gives 2
    // pi, straight up.
    const auto v = start + sliderPos * (end - start);

    const bool enabled = slider.isEnabled();
    const bool hover = slider.isMouseOverOrDragging();
    const auto tickColour = juce::Colour (enabled ? 0xFF4A4C54 : 0xFF34363D);
    const auto arc = tal::getArcColour (slider, colour (tal::kitAccent));
    const auto knob = juce::Rectangle<float> (2.0f * k, 2.0f * k).withCentre (centre);

    // Knob shadow, body, sheen and rims.
    juce::Path shadowShape;
    // The shape sits a tenth of the radius lower than the knob, so the blur shows mainly beneath
    // it once the body is painted on top.
    shadowShape.addEllipse (knob.translated (0.0f, 0.1f * k));
    drawCachedShadow (g, shadowOf (juce::Colours::black.withAlpha ((juce::uint8) 0x8C), 0.45f * k), shadowShape);

    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xFF3B3D45), knob.getY(),
                                                       juce::Colour (0xFF141518), knob.getBottom()));
    g.fillEllipse (knob);

    const auto j = hover ? 0.3f : 0.2f;
    // The sheen is a sideways gradient, brightest above the centre and clear at both sides of the
    // knob. Hovering raises the peak from 0.2 to 0.3 and the shoulders in proportion, from 0.07 to
    // 0.105.
    juce::ColourGradient sheen (juce::Colours::white.withAlpha (0.0f), centre.x - k, centre.y,
                                juce::Colours::white.withAlpha (0.0f), centre.x + k, centre.y, false);
    sheen.addColour (0.3, juce::Colours::white.withAlpha (0.35f * j));
    sheen.addColour (0.5, juce::Colours::white.withAlpha (j));
    sheen.addColour (0.7, juce::Colours::white.withAlpha (0.35f * j));
    g.setGradientFill (sheen);
    // The arc reaches 0.3 pi, or 54 degrees, to either side of the top.
    g.strokePath (arcPath (centre, k - 1.0f, -0.9424779f, 0.9424779f), roundStroke (juce::jmax (0.06f * k, 1.0f)));

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x99));
    g.drawEllipse (knob, 1.0f);
    g.setColour (juce::Colours::white.withAlpha (hover ? 0.12f : 0.06f));
    g.drawEllipse (knob.reduced (1.0f), 1.0f);

    // Pointer.
    g.setColour (enabled ? juce::Colour (0xEBE8E8EC) : colour (orvDim));
    // The pointer stays within the knob, from 52 to 86 percent of its radius.
    g.drawLine ({pointOnArc (centre, 0.52f * k, v), pointOnArc (centre, 0.86f * k, v)}, juce::jmax (0.09f * k, 1.5f));

    // Track.
    g.setColour (colour (orvTrack));
    g.strokePath (arcPath (centre, a, start, end), roundStroke (s));

    // Origin and glow.
    const auto range = slider.getRange();
    // A bipolar arc grows from zero, clamped into the range: -12 to 12 starts at 0, but 2 to 10
    // starts at 2.
    const auto originValue = tal::getBoolProperty (slider, talBipolar) ? range.clipValue (0.0) : range.getStart();
    // The origin goes through the slider's own value mapping, so a skewed slider gets its zero
    // where the pointer would stand at that value.
    const auto o = start + (float) slider.valueToProportionOfLength (originValue) * (end - start);
    // Ordering the two angles lets the arc and the tick test work on both sides of the origin.
    const auto lo = juce::jmin (v, o);
    const auto hi = juce::jmax (v, o);
    const bool hasArc = std::abs (v - o) > 0.001f;
    // A disabled slider has no glow, which also rules out the lit dot at the end.
    const auto glow = enabled ? juce::jlimit (0.0f, 1.0f, (float) tal::getNumberProperty (slider, talGlow)) : 0.0f;

    if (glow > 0.01f)
    {
        // The shadow code fills its path, so the arc has to be turned into the outline of a stroke
        // first; an open arc would be filled as a segment of the circle.
        juce::Path glowShape;

        if (hasArc)
            roundStroke (1.3f * s).createStrokedPath (glowShape, arcPath (centre, a, lo, hi));
        else
            glowShape = dotPath (pointOnArc (centre, a, v), 2.0f * s);

        // Two layers make the glow: a wide faint one and a tighter strong one, with radii 12 and 6
        // for s = 3. Turning the knob needs new masks, whereas a change of glow alone alters just
        // the colour and can reuse them.
        drawCachedShadow (g, shadowOf (arc.withAlpha (0.6f * glow), 4.0f * s), glowShape);
        drawCachedShadow (g, shadowOf (arc.withAlpha (glow), 2.0f * s), glowShape);
    }

    // Scale ticks, lit within the value range.
    const int ticks = size >= 60.0f ? 21 : 15;
    const auto inner = s / 2.0f + a + g2;

    for (int i = 0; i < ticks; ++i)
    {
        // Dividing by one less than the count puts the first and last ticks exactly on start and
        // end.
        const auto angle = start + (float) i * (end - start) / (float) (ticks - 1);
        // The tolerance keeps a tick lit when rounding puts it just outside the arc's end.
        const bool lit = enabled && angle >= lo - 0.01f && angle <= hi + 0.01f;
        g.setColour (lit ? juce::Colours::white.withAlpha ((juce::uint8) 0xE6) : tickColour);
        g.drawLine ({pointOnArc (centre, inner, angle), pointOnArc (centre, inner + g1, angle)}, 1.2f);
    }

    // Value arc, or a lit dot when there is no arc but a glow.
    if (hasArc)
    {
        // Painted after the glow and the track so that the arc lies on top of both.
        g.setColour (enabled ? arc.brighter (0.25f * glow) : colour (orvDim));
        g.strokePath (arcPath (centre, a, lo, hi), roundStroke (s));
    }
    else if (glow > 0.01f)
    {
        g.setColour (arc.withAlpha (glow));
        g.fillPath (dotPath (pointOnArc (centre, a, v), s));
    }
}
} // namespace orv

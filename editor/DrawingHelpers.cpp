/*
 * Draws the editor's shared shapes, labels, badges and marks, and turns numbers into display text.
 * Large rounded shapes are split into path-drawn strips and plain rectangles when the pixels allow
 * it, and are otherwise drawn as one path. Gradient fills are kept in an image that the caller
 * owns. The functions draw straight into the given context, and most leave their last colour or
 * font set there.
 */
#include "editor/DrawingHelpers.h"

#include <cmath>

#include "editor/Palette.h"
#include "engine/TextHelpers.h"
#include "kit/HouseFonts.h"
#include "kit/JuceCompat.h"

namespace
{
// Whether a large rounded shape may be drawn as strips through its path plus plain
// rectangles between them with the very pixels of the whole path: on whole device pixels
// (a rectangle's and a path's coverage of a partial pixel differ), and with the clip's
// bounds a pixel clear of the shape all round, since JUCE's edge tables cover the last
// column of the clip's bounds at 255/256 only.
bool onWholeDevicePixels (juce::Graphics& g, juce::Rectangle<float> area)
{
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // An area at x = 10.5 fails even at scale 2, where it would land on device pixel 21; the
    // caller then takes the plain path.
    return scale == std::floor (scale) && area.toNearestInt().toFloat() == area;
}

bool splitsExactly (juce::Graphics& g, juce::Rectangle<float> area, int strip)
{
    const auto whole = area.toNearestInt();
    // With a 4-unit corner the strip is 6, so the shape must be at least 19 high, which keeps the
    // two strips apart with a middle between them.
    return onWholeDevicePixels (g, area) && whole.getHeight() > 3 * strip
           && g.getClipBounds().contains (whole.expanded (1));
}

// Draws the shape through its path only within the strips along the top and bottom edges,
// whose clips reach a pixel past the shape (see fillSmallRoundedRectangle), and the middle
// they leave with plain rectangles: each pixel is drawn once, by one of the two.
template <typename Shape, typename Middle>
void drawInStrips (juce::Graphics& g, juce::Rectangle<float> area, int strip, Shape&& shape, Middle&& middle)
{
    const auto outer = area.toNearestInt().expanded (1);
    // For an area from y = 0 to 40 and a strip of 6, the clips run from -1 to 5 and from 35 to 41,
    // leaving 5 to 35 for the middle.
    const juce::Rectangle<int> strips[] {outer.withHeight (strip), outer.withTop (outer.getBottom() - strip)};

    for (const auto& clip : strips)
    {
        if (! g.clipRegionIntersects (clip))
            continue;

        // Clip reductions add up, so each strip needs its own saved state; otherwise the bottom
        // strip would be intersected with the top one and come out empty.
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (clip);
        shape();
    }

    juce::Graphics::ScopedSaveState state (g);

    for (const auto& clip : strips)
        g.excludeClipRegion (clip);

    middle();
}
} // namespace

void drawCard (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour fill)
{
    g.setColour (fill);
    // The fill comes first because the outline lies inside the same area and would be covered by
    // it.
    fillLargeRoundedRectangle (g, area, 4.0f);
    g.setColour (palette.border);
    strokeLargeRoundedRectangle (g, area, 4.0f);
}

void fillSmallRoundedRectangle (juce::Graphics& g, juce::Rectangle<float> area, float corner)
{
    // The clip keeps a pixel's margin round the shape, so the edge table ends short of the
    // clip's last column, which JUCE covers at 255/256 only.
    const auto box = area.getSmallestIntegerContainer().expanded (1);

    if (! g.clipRegionIntersects (box))
        return;

    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (box);
    g.fillRoundedRectangle (area, corner);
}

void fillLargeRoundedRectangle (juce::Graphics& g, juce::Rectangle<float> area, float corner)
{
    // One unit of the strip lies outside the shape, so a corner of 4 gives 6, of which 5 are
    // inside: the whole curve and one straight row.
    const auto strip = (int) std::ceil (corner) + 2;

    if (! splitsExactly (g, area, strip))
    {
        g.fillRoundedRectangle (area, corner);
        return;
    }

    drawInStrips (
        g, area, strip, [&] { g.fillRoundedRectangle (area, corner); }, [&] { g.fillRect (area); });
}

void fillGradientCached (juce::Graphics& g, juce::Rectangle<float> area, const juce::ColourGradient& gradient,
                         CachedFill& cache)
{
    // An empty area also goes this way, since no image can be made for it. This path leaves the
    // gradient as the context's fill while the cached one does not, so callers should set their
    // own colour before drawing on.
    if (! onWholeDevicePixels (g, area) || area.isEmpty())
    {
        g.setGradientFill (gradient);
        g.fillRect (area);
        return;
    }

    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();

    // The cache holds a single entry, and a change of scale, position, size or gradient redraws
    // it. Two areas sharing one cache would rebuild it on every call.
    if (! cache.image.isValid() || cache.scale != scale || cache.area != area || ! (cache.gradient == gradient))
    {
        cache.image = juce::Image (juce::Image::ARGB, juce::roundToInt (area.getWidth() * scale),
                                   juce::roundToInt (area.getHeight() * scale), true, juce::NativeImageType());
        juce::Graphics ig (cache.image);
        // Moves the area's corner to the origin before scaling. At scale 2, an area at (10, 20) of
        // 100 by 50 fills an image of 200 by 100, and its far corner (110, 70) lands on (200,
        // 100).
        ig.addTransform (juce::AffineTransform::translation (-area.getX(), -area.getY()).scaled (scale));
        ig.setGradientFill (gradient);
        ig.fillRect (area);
        cache.gradient = gradient;
        cache.area = area;
        cache.scale = scale;
    }

    // Undoes the mapping above, so that each image pixel falls on one device pixel.
    g.drawImageTransformed (cache.image,
                            juce::AffineTransform::scale (1.0f / scale).translated (area.getX(), area.getY()));
}

void strokeLargeRoundedRectangle (juce::Graphics& g, juce::Rectangle<float> area, float corner)
{
    const auto outline = [&]
    {
        // The line is centred on the path, so the half-unit inset keeps it inside the area. From x
        // = 10 with width 100 the path runs from 10.5 to 109.5, and the line covers 10 to 11 and
        // 109 to 110.
        g.drawRoundedRectangle (area.getX() + 0.5f, area.getY() + 0.5f, std::max (0.0f, area.getWidth() - 1.0f),
                                std::max (0.0f, area.getHeight() - 1.0f), corner, 1.0f);
    };

    // Below a width of 2 the two side rectangles would overlap, and a translucent colour would be
    // blended twice there.
    if (const auto strip = (int) std::ceil (corner) + 2; splitsExactly (g, area, strip) && area.getWidth() >= 2.0f)
    {
        // Between the strips the outline is its two straight sides, a pixel wide each.
        drawInStrips (g, area, strip, outline,
                      [&]
                      {
                          g.fillRect (area.withWidth (1.0f));
                          g.fillRect (area.withLeft (area.getRight() - 1.0f));
                      });
        return;
    }

    outline();
}

juce::Rectangle<float> drawOverlayCard (juce::Graphics& g, juce::Rectangle<float> area, float width, float height)
{
    g.setColour (palette.scrim);
    g.fillRect (area);

    // A card larger than the area gets a negative offset and overhangs equally on both sides. The
    // returned rectangle is where the contents belong.
    const auto x0 = area.getX() + (area.getWidth() - width) / 2.0f;
    const auto y0 = area.getY() + (area.getHeight() - height) / 2.0f;
    g.setColour (palette.panelFill);
    g.fillRoundedRectangle (x0, y0, width, height, 8.0f);
    g.setColour (palette.border);
    g.drawRoundedRectangle (x0 + 0.5f, y0 + 0.5f, width - 1.0f, height - 1.0f, 8.0f, 1.0f);
    return {x0, y0, width, height};
}

juce::Font sectionLabelFont()
{
    const auto font = tal::houseFontsEnabled ? tal::houseFont (13.92f, tal::SemiBold)
                                             : tal::uiFont (12.0f, tal::SemiBold);
    return font.withExtraKerningFactor (0.1f);
}

void drawSectionLabel (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& text)
{
    const auto font = sectionLabelFont();
    // The area's width is not consulted: the box follows the text, with 26 units to spare after
    // the left inset, so a long label can run past the area.
    const auto w = textWidth (font, text) + 28.0f;

    g.setColour (palette.labelText);
    g.setFont (font);
    g.drawText (text,
                juce::Rectangle<float> (area.getX() + 2.0f, area.getY() + (area.getHeight() - 26.0f) / 2.0f,
                                        std::max (0.0f, w - 2.0f), 26.0f),
                juce::Justification::centredLeft, false);
}

float drawBadge (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& text, juce::Colour fill,
                 juce::Colour ink, float alpha, float height)
{
    const auto font = tal::houseFont (height * 0.48f * 1.12f, tal::SemiBold).withExtraKerningFactor (0.04f);
    // At height 20 the padding is 18 and the minimum width 48: text 40 wide gives a chip of 58,
    // text 20 wide gives 48.
    const auto cw = std::max (textWidth (font, text) + 0.9f * height, 2.4f * height);
    const auto u = std::min (area.getWidth(), cw);
    // A chip that fits sits at the right edge: 58 wide in an area from 0 to 200, it starts at 142.
    // In an area only 40 wide it starts at -9, centred with 9 over on each side.
    const auto left = area.getX() + area.getWidth() - u + (u - cw) / 2.0f;
    const auto top = area.getY() + (area.getHeight() - height) / 2.0f;
    const juce::Rectangle<float> chip (left, top, cw, height);

    g.setColour (fill.withMultipliedAlpha (alpha));
    g.fillRoundedRectangle (chip, 5.0f);
    g.setColour (ink.withMultipliedAlpha (alpha));
    g.setFont (font);
    g.drawText (text, chip, juce::Justification::centred, false);
    return cw;
}

namespace
{
void strokeMark (juce::Graphics& g, const juce::Path& path, float w)
{
    // Leaves early because working out a stroke's outline costs time even when nothing of it would
    // show.
    if (g.getClipBounds().isEmpty())
        return;

    g.strokePath (path, juce::PathStrokeType (0.12f * w, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace

void drawMarkDisc (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& mark, juce::Colour disc,
                   juce::Colour markColour)
{
    g.setColour (disc);
    g.fillEllipse (area);

    const auto w = area.getWidth();
    const auto cx = area.getCentreX();
    const auto cy = area.getCentreY();
    g.setColour (markColour);
    juce::Path path;

    // The marks up to the exclamation mark are built from strokes in fractions of the disc's
    // width, so they scale with it and need no glyph from a font.
    if (mark == juce::String::charToString (0x2713))
    {
        path.startNewSubPath (cx - 0.21f * w, cy + 0.01f * w);
        path.lineTo (cx - 0.06f * w, cy + 0.16f * w);
        path.lineTo (cx + 0.22f * w, cy - 0.15f * w);
        strokeMark (g, path, w);
    }
    else if (mark == juce::String::charToString (0x2715))
    {
        path.startNewSubPath (cx - 0.16f * w, cy - 0.16f * w);
        path.lineTo (cx + 0.16f * w, cy + 0.16f * w);
        path.startNewSubPath (cx + 0.16f * w, cy - 0.16f * w);
        path.lineTo (cx - 0.16f * w, cy + 0.16f * w);
        strokeMark (g, path, w);
    }
    else if (mark == juce::String::charToString (0x2013))
    {
        path.startNewSubPath (cx - 0.15f * w, cy);
        path.lineTo (cx + 0.15f * w, cy);
        strokeMark (g, path, w);
    }
    else if (mark == "!")
    {
        path.startNewSubPath (cx, cy - 0.21f * w);
        path.lineTo (cx, cy + 0.04f * w);
        strokeMark (g, path, w);
        // For a disc 20 wide the bar's round end reaches 2.0 below the centre and the dot starts
        // at 2.4, so a narrow gap stays between them.
        const auto d = 0.14f * w;
        g.fillEllipse (cx - d / 2.0f, cy + 0.19f * w - d / 2.0f, d, d);
    }
    else if (mark.isNotEmpty())
    {
        // Any other text is set in the house font, while an empty mark leaves the bare disc.
        g.setFont (scaledHouseFont (0.55f * w, tal::SemiBold));
        g.drawText (mark, area, juce::Justification::centred, false);
    }
}

float textWidth (const juce::Font& font, const juce::String& text) { return tal::compat::stringWidth (font, text); }

juce::Font scaledHouseFont (float height, int weight)
{
    // Clamps the weight to 0, 1 or 2: 5 becomes 2 and -3 becomes 0.
    const auto w = weight == 1 ? 1 : (weight >= 2 ? 2 : 0);
    return tal::houseFont (height * 1.12f, w);
}

juce::String formatSignedValue (float value)
{
    // Rounding comes before the sign is chosen, so that the sign matches the digits shown: -0.04
    // gives "0.0" without a sign, and 0.06 gives "+0.1". Negative values get the true minus sign,
    // U+2212, not a hyphen.
    const auto r = std::round (value * 10.0f);
    const auto v = r / 10.0f;
    const auto prefix = v < 0.0f ? juce::String::charToString (0x2212)
                                 : (v > 0.0f ? juce::String ("+") : juce::String());
    return prefix + juce::String (std::abs (v), 1);
}

juce::String formatClock (juce::int64 milliseconds) { return juce::Time (milliseconds).formatted ("%H:%M"); }

juce::String formatDuration (double seconds) { return formatRoundedDuration (seconds); }

bool isDarkTheme (int theme)
{
    if (theme == 0)
        return true;

    // The system is asked on every call, so the answer for this theme can change while the program
    // runs. Values other than 0 and 2 count as light.
    if (theme == 2)
        return juce::Desktop::getInstance().isDarkModeActive();

    return false;
}

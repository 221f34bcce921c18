/*
 * Reads two embedded SVG drawings once and paints the boxed one, scaled and recoloured, into the
 * caller's area. The plain one is never painted: its height, set against the boxed one's, tells
 * how far the frame overhangs the lettering.
 */
#include "kit/Wordmark.h"

#include <memory>

#include "KitResources.h"

namespace orv
{
namespace
{
    std::unique_ptr<juce::Drawable> parse (const char* data, int size)
    {
        // Text that is not well-formed XML ends in a null drawing, which drawWordmark tests for.
        if (auto xml = juce::parseXML (juce::String::fromUTF8 (data, size)))
            return juce::Drawable::createFromSVG (*xml);

        return nullptr;
    }

    // Parsed once and never changed afterwards: each drawing is copied before it is
    // recoloured.
    struct Drawings
    {
        std::unique_ptr<juce::Drawable> plain = parse (KitResources::Wordmark_svg, KitResources::Wordmark_svgSize);
        std::unique_ptr<juce::Drawable> boxed = parse (KitResources::WordmarkBoxed_svg,
                                                       KitResources::WordmarkBoxed_svgSize);
    };

    const Drawings& drawings()
    {
        static const Drawings parsed;
        return parsed;
    }

    juce::Rectangle<float> boundsOf (const juce::Drawable& drawable)
    {
        // The drawable's bounds leave out its own transform, so it is applied here.
        return drawable.getDrawableBounds().transformedBy (drawable.getTransform());
    }
} // namespace

juce::Rectangle<float> drawWordmark (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour)
{
    const auto& parsed = drawings();

    if (parsed.plain == nullptr || parsed.boxed == nullptr)
        return area;

    const auto plainBounds = boundsOf (*parsed.plain);
    const auto boxedBounds = boundsOf (*parsed.boxed);

    if (plainBounds.getHeight() <= 0.0f || boxedBounds.isEmpty())
        return area;

    // With heights of 16 boxed and 10 plain the ratio is 1.6. An area 20 high then gets a target
    // 32 high that starts 6 above it.
    const auto ratio = boxedBounds.getHeight() / plainBounds.getHeight();
    const juce::Rectangle<float> target {area.getX(),
                                         area.getY() + (area.getHeight() - area.getHeight() * ratio) / 2.0f,
                                         area.getWidth() * ratio, area.getHeight() * ratio};

    const juce::RectanglePlacement placement (juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yMid);
    const auto placed = placement.appliedTo (boxedBounds, target);

    if (! placed.isEmpty())
    {
        auto copy = parsed.boxed->createCopy();
        // Recolours just the parts that are black in the drawing.
        copy->replaceColour (juce::Colours::black, colour);
        copy->draw (g, 1.0f, placement.getTransformToFit (boxedBounds, target));
    }

    // Takes the frame's overhang off again: a mark placed 32 high at ratio 1.6 returns lettering
    // 20 high, 6 below its top.
    const auto letteringHeight = placed.getHeight() / ratio;
    return {placed.getX(), placed.getY() + (placed.getHeight() - letteringHeight) / 2.0f, placed.getWidth(),
            letteringHeight};
}
} // namespace orv

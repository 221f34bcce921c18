#pragma once

#include <memory>

#include <juce_graphics/juce_graphics.h>

// The stand-ins that ask the operating system live with the other platform code.
#include "kit/platform/FileTimes.h"

/** Small stand-ins for framework calls that this JUCE version lacks. Each one does what
    the newer call does, so the callers read as they would with it. */
namespace tal::compat
{
/** The font that a newer JUCE builds with FontOptions (typeface).withHeight (height):
    the typeface at that height, everything else at its default. [any thread] */
juce::Font fontFromTypeface (juce::Typeface::Ptr typeface, float height);

/** What a newer JUCE's GlyphArrangement::getStringWidth gives: the width of the glyphs of
    a text laid out on one line, leading and trailing white space included. [message thread] */
float stringWidth (const juce::Font& font, const juce::String& text);

/** The image type for scratch images that are drawn into the given context (what a
    newer JUCE asks of the context itself). This JUCE's software contexts all draw
    their native image type best. [message thread] */
std::unique_ptr<juce::ImageType> preferredTemporaryImageType (const juce::Graphics& g);

/** Blurs a single-channel image in place. The radius is split into three box passes
    whose radii add up to it, run over the rows and then the columns: close to a
    Gaussian, and no pixel spreads further than `radius`. Pixels outside the image count
    as transparent. Other pixel formats and a radius below 1 leave the image as it is.
    [any thread] */
void applySingleChannelBoxBlur (juce::Image& image, int radius);
} // namespace tal::compat

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Drawing helpers that every painter of the editor shares, so cards, captions, chips and
// discs look alike everywhere. They keep nothing between calls. [message thread]

/** A card: rounded fill and a 1-px border outline, corner 4. */
void drawCard (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour fill);

/** A small rounded rectangle, filled with the clip first reduced to it: JUCE builds a path's
    edge table over the whole clip's bounds, so each of a meter's many segments would cost as
    much as a whole card in a large repaint. The pixels are the same. */
void fillSmallRoundedRectangle (juce::Graphics& g, juce::Rectangle<float> area, float corner);

/** Fills a large rounded rectangle in an opaque colour, as `fillRoundedRectangle` does. Only
    the strips along the top and bottom edges go through the path's edge table; the rest is
    filled as a rectangle, which costs a quarter less and, under a clip with holes, far less.
*/
void fillLargeRoundedRectangle (juce::Graphics& g, juce::Rectangle<float> area, float corner);

/** The 1-px border just inside a large rounded rectangle, as `drawRoundedRectangle` of the
    area inset by half a pixel draws it. For a whole-pixel area only the strips along the
    top and bottom edges go through the stroke's edge table, which otherwise spans every
    row of the area; the straight sides between them are filled as rectangles. */
void strokeLargeRoundedRectangle (juce::Graphics& g, juce::Rectangle<float> area, float corner);

/** A gradient fill drawn once into an image at the device's pixels, for a fill that is
    painted often and changes seldom: a blit blends each pixel once, where the gradient
    fill costs three times as much. */
struct CachedFill
{
    juce::Image image;
    juce::ColourGradient gradient;
    juce::Rectangle<float> area;
    float scale = 0.0f;
};

/** Fills the area with the gradient, as `setGradientFill` and `fillRect` do, through the
    cache where the area lies on whole device pixels (the image then holds the very pixels
    the fill would blend) and directly elsewhere. */
void fillGradientCached (juce::Graphics& g, juce::Rectangle<float> area, const juce::ColourGradient& gradient,
                         CachedFill& cache);

/** An overlay panel's backdrop: the whole area dimmed with the scrim, and a box of the
    given size in its middle (panel fill, border outline, corner 8). Returns the box. */
juce::Rectangle<float> drawOverlayCard (juce::Graphics& g, juce::Rectangle<float> area, float width, float height);

/** The font of the section captions (so callers can measure a caption as it is drawn). */
juce::Font sectionLabelFont();

/** The upper-case caption of a card, at the left of the area on a 26-px strip. */
void drawSectionLabel (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& text);

/** A status chip flush with the area's right edge (centred when the area is narrower);
    returns the chip's width. */
float drawBadge (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& text, juce::Colour fill,
                 juce::Colour ink, float alpha, float height);

/** A disc with a stroked mark (check, cross, dash or "!") or a short text such as a step
    number; an empty text draws the disc alone. */
void drawMarkDisc (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& mark, juce::Colour disc,
                   juce::Colour markColour);

/** The width of a text laid out on one line, surrounding white space included. */
float textWidth (const juce::Font& font, const juce::String& text);

/** The house text face at 1.12 x height; weight 1 Medium, 2 or more SemiBold, else Regular. */
juce::Font scaledHouseFont (float height, int weight);

/** A signed figure with one decimal and no unit: "−19.6", "+2.3", "0.0". [any thread] */
juce::String formatSignedValue (float value);

/** A time stamp (milliseconds since 1970) as local "%H:%M". [any thread] */
juce::String formatClock (juce::int64 milliseconds);

/** A length rounded to whole seconds: "1:15" or "1:02:05". [any thread] */
juce::String formatDuration (double seconds);

/** Whether a theme index draws dark: 0 yes, 2 as the desktop is now, anything else no. */
bool isDarkTheme (int theme);

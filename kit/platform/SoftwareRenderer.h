#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tal
{
/** JUCE's software renderer, with faster ways for the two things a window's paint spends
    most of its time on, and the same pixels.

    - An opaque colour over a rectangle of whole device pixels, under a clip of rectangles
      (backgrounds, card and panel interiors, fillAll): written a row at a time with a plain
      32-bit fill, where the framework sets one pixel at a time with a stride it reads at
      run time.
    - Glyphs: kept in a cache of their own, by typeface, size, width and glyph. The
      framework's cache starts at 120 glyphs and grows only while more than a third of the
      draws miss, so a view drawn in many sizes rebuilds about one glyph in four on every
      paint. This one keeps up to 4096 glyphs and is emptied when it is full.

    Anything else (gradients, images, paths, a rotation, a clip that is not rectangles, an
    image that is not ARGB) is the framework's own code. [message thread] */
class SoftwareRenderer : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    using juce::LowLevelGraphicsSoftwareRenderer::LowLevelGraphicsSoftwareRenderer;

    void fillRect (const juce::Rectangle<int>& area, bool replaceExistingContents) override;
    void fillRect (const juce::Rectangle<float>& area) override;
    void drawGlyph (int glyphNumber, const juce::AffineTransform& transform) override;

    /** The glyphs cached now, for tests. [message thread] */
    static int cachedGlyphCount();

    static constexpr int maxCachedGlyphs = 4096;

private:
    bool fillOpaque (juce::Rectangle<int> deviceArea);
};

/** The look of a window's top-level component: the plain JUCE look, whose window paints
    through SoftwareRenderer. The framework asks the top-level component's look for the
    context it paints the whole window into. */
class WindowLook : public juce::LookAndFeel_V4
{
public:
    std::unique_ptr<juce::LowLevelGraphicsContext> createGraphicsContext (
        const juce::Image& imageToRenderOn, juce::Point<int> origin,
        const juce::RectangleList<int>& initialClip) override;

    /** Gives `content`'s top-level component this look when that component has none of its
        own (a document window, or the frame a plug-in host's window is given), so the whole
        window paints through SoftwareRenderer. The top-level component holds the look
        weakly, and goes back to the framework's default once this look is gone.
        [message thread] */
    void applyToTopLevelOf (juce::Component& content);
};
} // namespace tal

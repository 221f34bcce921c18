#pragma once

#include <cstdint>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

/** A graphics context that draws nothing: it reduces what a painter draws over each of a few
    areas to a 64-bit signature. Every drawing call is hashed with the fill, font, opacity,
    transform and clip it is drawn with, into each area its bounds touch (a glyph's bounds
    are taken generously, an image is taken by its pixels), so two paints that give an area
    the same signature put the same pixels there. The editor repaints a part of a live take
    only when its signature changes. [message thread] */
class PaintSignature : public juce::LowLevelGraphicsContext
{
public:
    /** The areas, in the coordinates the painter draws in. */
    explicit PaintSignature (std::vector<juce::Rectangle<int>> areas);

    /** The signature of each area, in the order given. */
    const std::vector<uint64_t>& getSignatures() const noexcept { return signatures; }

    bool isVectorDevice() const override { return false; }
    void setOrigin (juce::Point<int>) override;
    void addTransform (const juce::AffineTransform&) override;
    float getPhysicalPixelScaleFactor() override { return 1.0f; }
    bool clipToRectangle (const juce::Rectangle<int>&) override;
    bool clipToRectangleList (const juce::RectangleList<int>&) override;
    void excludeClipRectangle (const juce::Rectangle<int>&) override;
    void clipToPath (const juce::Path&, const juce::AffineTransform&) override;
    void clipToImageAlpha (const juce::Image&, const juce::AffineTransform&) override;
    bool clipRegionIntersects (const juce::Rectangle<int>&) override;
    juce::Rectangle<int> getClipBounds() const override;
    bool isClipEmpty() const override { return false; }
    void saveState() override;
    void restoreState() override;
    void beginTransparencyLayer (float opacity) override;
    void endTransparencyLayer() override;
    void setFill (const juce::FillType&) override;
    void setOpacity (float) override;
    void setInterpolationQuality (juce::Graphics::ResamplingQuality) override;
    void fillRect (const juce::Rectangle<int>&, bool replaceExistingContents) override;
    void fillRect (const juce::Rectangle<float>&) override;
    void fillRectList (const juce::RectangleList<float>&) override;
    void fillPath (const juce::Path&, const juce::AffineTransform&) override;
    void drawImage (const juce::Image&, const juce::AffineTransform&) override;
    void drawLine (const juce::Line<float>&) override;
    void setFont (const juce::Font&) override;
    const juce::Font& getFont() override { return state.font; }
    void drawGlyph (int glyphNumber, const juce::AffineTransform&) override;

private:
    struct State
    {
        juce::AffineTransform transform;
        juce::Font font;
        uint64_t fill = 0, fontKey = 0, clip = 0;
        float opacity = 1.0f;
    };

    /** Adds one drawing call, covering `bounds` in the current coordinates. */
    void draw (uint64_t call, juce::Rectangle<float> bounds);
    void changeClip (uint64_t change);
    juce::Rectangle<int> allAreas() const;

    std::vector<juce::Rectangle<int>> areas;
    std::vector<uint64_t> signatures;
    State state;
    std::vector<State> saved;

    JUCE_DECLARE_NON_COPYABLE (PaintSignature)
};

#pragma once

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

// Small helpers for tests that paint into images and look at single pixels.
namespace probes
{
/** An opaque image filled with `background`, so every expected pixel is a plain
    overlay of the drawn colour on it. */
inline juce::Image canvas (int w, int h, juce::Colour background = juce::Colours::black)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    g.fillAll (background);
    return image;
}

inline ::testing::AssertionResult near (juce::Colour actual, juce::Colour expected, int tolerance = 2)
{
    const auto diff = [] (juce::uint8 a, juce::uint8 b) { return std::abs ((int) a - (int) b); };

    if (diff (actual.getRed(), expected.getRed()) <= tolerance
        && diff (actual.getGreen(), expected.getGreen()) <= tolerance
        && diff (actual.getBlue(), expected.getBlue()) <= tolerance
        && diff (actual.getAlpha(), expected.getAlpha()) <= tolerance)
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "pixel " << actual.toDisplayString (true) << ", expected "
                                         << expected.toDisplayString (true);
}

/** True when every pixel of the image equals `colour`. */
inline bool allPixelsAre (const juce::Image& image, juce::Colour colour)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y) != colour)
                return false;
    return true;
}

/** Number of pixels in `area` that differ from `colour`. */
inline int countChanged (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    int changed = 0;
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y) != colour)
                ++changed;
    return changed;
}
} // namespace probes

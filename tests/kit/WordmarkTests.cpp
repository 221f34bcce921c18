/*
 * Draws the wordmark into black images and checks both the rectangle that orv::drawWordmark
 * returns and the pixels it leaves. The rectangle covers the lettering, while the ink also
 * includes a taller frame, so the two are held against different heights. The area's height or its
 * width sets the size, and each has its own test, followed by an empty area and a change of
 * colour. Each Graphics lives in an inner block, so drawing has ended before the pixels are read.
 */
#include <gtest/gtest.h>

#include "PixelProbes.h"
#include "kit/Wordmark.h"

namespace
{
// Frame height over lettering height, about 1.239: lettering 40 high has a frame about 49.6 high.
constexpr float ratio = 181.44f / 146.43f;

/** The box that holds every pixel differing from the background. */
juce::Rectangle<int> inkBounds (const juce::Image& image, juce::Colour background)
{
    // Grows from the first differing pixel, so (0, 0) is not drawn in by the start value, and
    // stays empty when nothing differs. The comparison is exact, so faint edge pixels count too.
    juce::Rectangle<int> bounds;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y) != background)
                bounds = bounds.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : bounds.getUnion ({x, y, 1, 1});
    return bounds;
}

int countNear (const juce::Image& image, juce::Colour colour)
{
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (probes::near (image.getPixelAt (x, y), colour, 8))
                ++n;
    return n;
}
} // namespace

TEST (Wordmark, WideAreaIsSizedByItsHeightAtTheLeftEdge)
{
    auto image = probes::canvas (600, 100);
    juce::Rectangle<float> lettering;
    {
        juce::Graphics g (image);
        lettering = orv::drawWordmark (g, {20.0f, 30.0f, 560.0f, 40.0f}, juce::Colours::white);
    }

    // Lettering as tall as the area, the drawn width (not the area's) returned.
    EXPECT_NEAR (lettering.getX(), 20.0f, 0.01f);
    EXPECT_NEAR (lettering.getY(), 30.0f, 0.01f);
    EXPECT_NEAR (lettering.getHeight(), 40.0f, 0.01f);
    // 181.44 cancels out: 40 x 782.48 / 146.43 is about 213.75.
    EXPECT_NEAR (lettering.getWidth(), 40.0f * ratio * 782.48f / 181.44f, 0.05f);
    EXPECT_LT (lettering.getWidth(), 560.0f);

    // The frame overhangs the area equally above and below.
    const auto ink = inkBounds (image, juce::Colours::black);
    // (49.56 - 40) / 2 is about 4.8, so ink should reach from about 25.2 to 74.8. The pixel of
    // slack covers edges that fall between pixels.
    const auto overhang = (40.0f * ratio - 40.0f) / 2.0f;
    EXPECT_NEAR ((float) ink.getY(), 30.0f - overhang, 1.0f);
    EXPECT_NEAR ((float) ink.getBottom(), 70.0f + overhang, 1.0f);
    EXPECT_NEAR ((float) ink.getX(), 20.0f, 1.0f);
    EXPECT_NEAR ((float) ink.getRight(), lettering.getRight(), 1.0f);
}

TEST (Wordmark, NarrowAreaIsSizedByItsWidthAndCentred)
{
    auto image = probes::canvas (200, 200);
    juce::Rectangle<float> lettering;
    {
        juce::Graphics g (image);
        lettering = orv::drawWordmark (g, {10.0f, 40.0f, 100.0f, 120.0f}, juce::Colours::white);
    }

    // Width limited to area width x ratio; centred on the area's middle.
    EXPECT_NEAR (lettering.getX(), 10.0f, 0.01f);
    // About 123.9, so the lettering may pass the area's right edge: it ends near x = 133.9, the
    // area at 110.
    EXPECT_NEAR (lettering.getWidth(), 100.0f * ratio, 0.05f);
    EXPECT_NEAR (lettering.getCentreY(), 100.0f, 0.05f);
    EXPECT_LT (lettering.getHeight(), 120.0f);
    EXPECT_NEAR ((float) inkBounds (image, juce::Colours::black).getCentreY(), 100.0f, 1.0f);
}

TEST (Wordmark, ZeroHeightDrawsNothing)
{
    auto image = probes::canvas (100, 50);
    juce::Rectangle<float> lettering;
    {
        juce::Graphics g (image);
        lettering = orv::drawWordmark (g, {12.0f, 25.0f, 80.0f, 0.0f}, juce::Colours::white);
    }

    EXPECT_TRUE (lettering.isEmpty());
    // Even an empty result keeps the area's left edge.
    EXPECT_FLOAT_EQ (lettering.getX(), 12.0f);
    EXPECT_TRUE (probes::allPixelsAre (image, juce::Colours::black));
}

TEST (Wordmark, TwoColoursInARow)
{
    auto first = probes::canvas (300, 60);
    auto second = probes::canvas (300, 60);
    const juce::Colour violet (0xFF9B7FE8), green (0xFF30C060);
    {
        juce::Graphics g (first);
        orv::drawWordmark (g, {10.0f, 15.0f, 280.0f, 30.0f}, violet);
    }
    {
        juce::Graphics g (second);
        orv::drawWordmark (g, {10.0f, 15.0f, 280.0f, 30.0f}, green);
    }

    // Solid lettering and frame in each colour, and none of the first in the second.
    EXPECT_GT (countNear (first, violet), 500);
    EXPECT_GT (countNear (second, green), 500);
    EXPECT_EQ (countNear (second, violet), 0);
    EXPECT_EQ (countNear (first, green), 0);
    // Colour must not move or resize anything, so both boxes match to the pixel.
    EXPECT_EQ (inkBounds (first, juce::Colours::black), inkBounds (second, juce::Colours::black));
}

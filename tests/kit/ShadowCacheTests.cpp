#include <gtest/gtest.h>

#include "PixelProbes.h"
#include "kit/JuceCompat.h"
#include "kit/OrvLookAndFeel.h"
#include "kit/ShadowCache.h"

namespace
{
juce::Path square (float x, float y, float side = 10.0f)
{
    juce::Path p;
    p.addRectangle (x, y, side, side);
    return p;
}

// Built field by field: the framework's constructor asserts a radius above 0, and one
// test needs a radius of 0.
juce::DropShadow shadow (juce::Colour colour, int radius = 4, juce::Point<int> offset = {})
{
    juce::DropShadow s;
    s.colour = colour;
    s.radius = radius;
    s.offset = offset;
    return s;
}
} // namespace

TEST (ShadowCache, OneMaskServesTwoColours)
{
    orv::ShadowCache cache;
    const auto path = square (20, 20);

    auto red = probes::canvas (60, 60);
    auto blue = probes::canvas (60, 60);
    juce::Graphics redGraphics (red);
    juce::Graphics blueGraphics (blue);

    cache.drawForPath (redGraphics, shadow (juce::Colours::red), path);
    const auto mask = cache.findMask (redGraphics, shadow (juce::Colours::red), path);
    ASSERT_TRUE (mask.isValid());

    cache.drawForPath (blueGraphics, shadow (juce::Colours::blue), path);
    EXPECT_EQ (cache.size(), 1u);
    EXPECT_EQ (cache.getUseCounter(), 2u);
    // The very same pixels, not a second rendering.
    EXPECT_EQ (cache.findMask (blueGraphics, shadow (juce::Colours::blue), path).getPixelData(), mask.getPixelData());

    // Each drawing in its own colour, through the mask: solid in the middle.
    EXPECT_TRUE (probes::near (red.getPixelAt (25, 25), juce::Colours::red));
    EXPECT_TRUE (probes::near (blue.getPixelAt (25, 25), juce::Colours::blue));
    EXPECT_EQ (red.getPixelAt (25, 25).getBlue(), 0);
}

TEST (ShadowCache, CachedDrawingMatchesAFreshOne)
{
    orv::ShadowCache cache;
    juce::Path circle;
    circle.addEllipse (12, 14, 20, 16);

    auto first = probes::canvas (50, 50);
    auto second = probes::canvas (50, 50);
    {
        juce::Graphics g (first);
        cache.drawForPath (g, shadow (juce::Colours::white, 5, {2, 3}), circle);
    }
    {
        juce::Graphics g (second);
        cache.drawForPath (g, shadow (juce::Colours::white, 5, {2, 3}), circle);
    }

    EXPECT_EQ (cache.size(), 1u);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 50; ++x)
            ASSERT_EQ (first.getPixelAt (x, y), second.getPixelAt (x, y)) << x << "," << y;

    // The offset moves the shadow: its centre is at (22 + 2, 22 + 3).
    EXPECT_GT (first.getPixelAt (24, 25).getBrightness(), 0.95f);
    EXPECT_GT (first.getPixelAt (24, 25).getBrightness(), first.getPixelAt (20, 20).getBrightness());
}

TEST (ShadowCache, KeyFollowsPlaceRadiusOffsetAndImageType)
{
    const auto path = square (10, 10);
    const juce::Rectangle<int> area {5, 5, 20, 20};
    const auto base = orv::ShadowCache::makeKey (area, 4, {0, 0}, 1, path);

    EXPECT_EQ (base, orv::ShadowCache::makeKey (area, 4, {0, 0}, 1, square (10, 10)));
    EXPECT_NE (base, orv::ShadowCache::makeKey (area, 4, {0, 0}, 1, square (11, 10)));
    EXPECT_NE (base, orv::ShadowCache::makeKey (area.translated (1, 0), 4, {0, 0}, 1, path));
    EXPECT_NE (base, orv::ShadowCache::makeKey (area, 5, {0, 0}, 1, path));
    EXPECT_NE (base, orv::ShadowCache::makeKey (area, 4, {0, 1}, 1, path));
    EXPECT_NE (base, orv::ShadowCache::makeKey (area, 4, {0, 0}, 2, path));

    auto evenOdd = path;
    evenOdd.setUsingNonZeroWinding (false);
    EXPECT_NE (base, orv::ShadowCache::makeKey (area, 4, {0, 0}, 1, evenOdd));

    // An empty path hashes only the nine header words, low byte first; the value is FNV-1a
    // of the bytes 01 00 00 00 02 00 00 00 ... 08 00 00 00 01 00 00 00, worked out apart.
    juce::Path empty;
    EXPECT_EQ (orv::ShadowCache::makeKey ({1, 2, 3, 4}, 5, {6, 7}, 8, empty), 0x969ef2fdf2f35c6cull);
}

TEST (ShadowCache, OnePixelMoveMakesANewMask)
{
    orv::ShadowCache cache;
    auto image = probes::canvas (80, 80);
    juce::Graphics g (image);

    cache.drawForPath (g, shadow (juce::Colours::black), square (20, 20));
    cache.drawForPath (g, shadow (juce::Colours::black), square (21, 20));
    EXPECT_EQ (cache.size(), 2u);

    cache.drawForPath (g, shadow (juce::Colours::black), square (20, 20));
    EXPECT_EQ (cache.size(), 2u);
    EXPECT_EQ (cache.getUseCounter(), 3u);
}

TEST (ShadowCache, NothingOutsideTheClipOrTooThin)
{
    orv::ShadowCache cache;
    auto image = probes::canvas (40, 40);
    juce::Graphics g (image);

    // Far outside: no intersection with the clip.
    cache.drawForPath (g, shadow (juce::Colours::white, 2), square (200, 200));
    EXPECT_EQ (cache.getUseCounter(), 0u);
    EXPECT_EQ (cache.size(), 0u);

    // An area 2 px high: a zero-height path with radius 0 expands to 2 x (w + 2).
    juce::Path line;
    line.startNewSubPath (10, 10);
    line.lineTo (20, 10);
    auto thin = shadow (juce::Colours::white, 0);
    EXPECT_EQ (orv::ShadowCache::shadowArea (g.getClipBounds(), thin, line).getHeight(), 2);
    cache.drawForPath (g, thin, line);
    EXPECT_EQ (cache.getUseCounter(), 0u);
    EXPECT_TRUE (probes::allPixelsAre (image, juce::Colours::black));
}

TEST (ShadowCache, The257thShapePurgesTheOlderHalf)
{
    orv::ShadowCache cache;
    auto image = probes::canvas (400, 400);
    juce::Graphics g (image);
    const auto shape = [] (int i)
    { return square ((float) (i % 16) * 20.0f + 20.0f, (float) (i / 16) * 20.0f + 20.0f, 6.0f); };
    const auto black = shadow (juce::Colours::black, 2);

    for (int i = 0; i < 256; ++i)
        cache.drawForPath (g, black, shape (i));
    ASSERT_EQ (cache.size(), 256u);

    // Shape 0 is used again, so it is the most recent of all.
    cache.drawForPath (g, black, shape (0));
    EXPECT_EQ (cache.size(), 256u);

    cache.drawForPath (g, black, shape (256));

    // Last uses: shape 0 at 257, shape i at i + 1; the median of the 256 is 130, so
    // shapes 1 to 128 go and 0, 129 to 255 and the new one stay.
    EXPECT_EQ (cache.size(), 129u);
    EXPECT_TRUE (cache.findMask (g, black, shape (0)).isValid());
    EXPECT_FALSE (cache.findMask (g, black, shape (1)).isValid());
    EXPECT_FALSE (cache.findMask (g, black, shape (128)).isValid());
    EXPECT_TRUE (cache.findMask (g, black, shape (129)).isValid());
    EXPECT_TRUE (cache.findMask (g, black, shape (255)).isValid());
    EXPECT_TRUE (cache.findMask (g, black, shape (256)).isValid());
}

TEST (ShadowCache, SharedCacheLivesWhileALookDoes)
{
    std::weak_ptr<orv::ShadowCache> seen;
    {
        orv::LookAndFeel first;
        auto cache = orv::sharedShadowCache();
        seen = cache;

        {
            orv::LookAndFeel second;
            EXPECT_EQ (orv::sharedShadowCache(), cache);
        }

        auto image = probes::canvas (40, 40);
        juce::Graphics g (image);
        orv::drawCachedShadow (g, shadow (juce::Colours::black), square (10, 10));
        EXPECT_EQ (cache->size(), 1u);
    }

    // The last look has gone: the next request makes a new, empty cache.
    EXPECT_TRUE (seen.expired());
    auto fresh = orv::sharedShadowCache();
    EXPECT_EQ (fresh->size(), 0u);
    EXPECT_EQ (fresh->getUseCounter(), 0u);
}

TEST (ShadowCache, BoxBlurKeepsMassAndReach)
{
    juce::Image image (juce::Image::SingleChannel, 41, 41, true);
    image.setPixelAt (20, 20, juce::Colours::white);
    {
        juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
        for (int y = 16; y <= 24; ++y)
            for (int x = 16; x <= 24; ++x)
                *data.getPixelPointer (x, y) = 255;
    }

    tal::compat::applySingleChannelBoxBlur (image, 6);

    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    const auto at = [&] (int x, int y) { return (int) *data.getPixelPointer (x, y); };

    int total = 0;
    for (int y = 0; y < 41; ++y)
        for (int x = 0; x < 41; ++x)
            total += at (x, y);

    // 81 white pixels spread out, none lost (rounding aside), none beyond the radius.
    EXPECT_NEAR (total, 81 * 255, 81 * 255 / 50);
    EXPECT_EQ (at (16 - 7, 20), 0);
    EXPECT_GT (at (16 - 6, 20), 0);
    EXPECT_EQ (at (20, 24 + 7), 0);
    EXPECT_EQ (at (20, 19), at (20, 21));
    EXPECT_EQ (at (15, 20), at (25, 20));
    EXPECT_GT (at (20, 20), at (14, 20));
}

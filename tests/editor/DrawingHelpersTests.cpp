/*
 * Checks the editor's drawing and text helpers one at a time. Text helpers are compared with
 * tables of inputs and results. Drawing helpers paint on a small software canvas, and the tests
 * then read single pixels, count colours or compare whole images. Tests that draw or measure text
 * first make a Fonts object, because the font switch and the palette are global state.
 */
#include "tests/editor/VerdictTestSupport.h"

#include "kit/HouseFonts.h"

using namespace verdicttest;

namespace
{
// UTF-8 bytes, for comparing with literals that hold U+2212; a juce::String made from a plain char
// pointer expects ASCII.
std::string bytes (const juce::String& s) { return s.toStdString(); }

juce::Image canvas (int w, int h, juce::Colour background)
{
    juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (background);
    return image;
}

// Text edges blend into the background, so callers looking for text pass a tolerance and count
// pixels close to the full colour.
int countColour (const juce::Image& image, juce::Colour colour, int tolerance = 0)
{
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (near (image.getPixelAt (x, y), colour, tolerance))
                ++n;
    return n;
}

::testing::AssertionResult sameImages (const juce::Image& a, const juce::Image& b)
{
    // With equal sizes settled, one image's bounds serve both. The message then names the first
    // differing pixel, row by row from the top.
    if (a.getBounds() != b.getBounds())
        return ::testing::AssertionFailure() << "sizes differ";

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return ::testing::AssertionFailure() << "first difference at (" << x << ", " << y
                                                     << "): " << a.getPixelAt (x, y).toDisplayString (true)
                                                     << " against " << b.getPixelAt (x, y).toDisplayString (true);

    return ::testing::AssertionSuccess();
}

// Rows of the image in which some pixel differs from the background.
juce::Range<int> inkedRows (const juce::Image& image, juce::Colour background)
{
    int first = -1, last = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y) != background)
            {
                first = first < 0 ? y : first;
                last = y;
                break;
            }
    // Half open: ink from row 24 to row 35 gives 24 and 36.
    return {first, last + 1};
}

struct Fonts
{
    // Constructing it is what counts; it holds nothing and restores nothing. It must come before a
    // test reads the palette or makes a font.
    Fonts()
    {
        tal::houseFontsEnabled = true;
        setPalette (true);
    }
};
} // namespace

TEST (DrawingHelpers, formatSignedValue)
{
    // One decimal, with halves going away from zero, as 2.25 and -2.25 show. A value that rounds
    // to zero loses its sign, and the minus is U+2212, not a hyphen.
    const std::pair<float, const char*> cases[] = {
        {-19.64f, "\u221219.6"}, {2.25f, "+2.3"}, {-100.0f, "\u2212100.0"}, {-0.04f, "0.0"},
        {0.04f, "0.0"},          {0.05f, "+0.1"}, {-2.25f, "\u22122.3"},    {0.0f, "0.0"},
    };

    for (const auto& [value, text] : cases)
        EXPECT_EQ (bytes (formatSignedValue (value)), text) << value;
}

TEST (DrawingHelpers, formatDurationRoundsHalvesToEven)
{
    // 59.5 goes up to 60 and 58.5 down to 58, the even neighbour each time. Rounding comes before
    // the split into units, or 3599.6 would read 59:60.
    const std::pair<double, const char*> cases[] = {
        {75.4, "1:15"},      {3725.0, "1:02:05"}, {59.5, "1:00"},   {58.5, "0:58"},
        {3599.6, "1:00:00"}, {0.0, "0:00"},       {754.0, "12:34"}, {36000.0, "10:00:00"},
    };

    for (const auto& [seconds, text] : cases)
        EXPECT_EQ (bytes (formatDuration (seconds)), text) << seconds;

    // Lengths no measurement should give still make a text.
    EXPECT_EQ (formatDuration (std::numeric_limits<double>::quiet_NaN()), "0:00");
    EXPECT_EQ (formatDuration (std::numeric_limits<double>::infinity()), "0:00");
    // Long lengths are capped: 8888888 h, 53 min and 20 s make 32,000,000,000 s, far below the
    // 1e15 given.
    EXPECT_EQ (formatDuration (1.0e15), "8888888:53:20");
}

TEST (DrawingHelpers, formatClockIsLocalHoursAndMinutes)
{
    EXPECT_EQ (formatClock (todayAt (14, 5)), "14:05");
    EXPECT_EQ (formatClock (todayAt (0, 0)), "00:00");
    // The last millisecond of the minute: seconds are cut off, not rounded up.
    EXPECT_EQ (formatClock (todayAt (23, 59) + 59999), "23:59");
}

TEST (DrawingHelpers, scaledHouseFontMapsWeights)
{
    Fonts fonts;
    // Weight given and weight used: -1 is raised to 0, while 3 and 7 are lowered to 2.
    const std::pair<int, int> weights[] = {{0, 0}, {1, 1}, {2, 2}, {3, 2}, {-1, 0}, {7, 2}};

    for (const auto& [given, used] : weights)
    {
        const auto font = scaledHouseFont (10.0f, given);
        // The size is multiplied by 1.12, so 10 gives 11.2. Comparing typeface pointers tells the
        // weights apart, which the height cannot do.
        const auto expected = tal::houseFont (11.2f, used);
        EXPECT_FLOAT_EQ (font.getHeight(), 11.2f);
        EXPECT_EQ (font.getTypefacePtr(), expected.getTypefacePtr()) << given;
    }
}

TEST (DrawingHelpers, textWidthCountsSurroundingSpaces)
{
    Fonts fonts;
    const auto font = tal::houseFont (14.0f);
    // The four spaces must add more than 4 px; a width taken from the ink alone would be the same
    // for both texts.
    EXPECT_GT (textWidth (font, "  PASS  "), textWidth (font, "PASS") + 4.0f);
    EXPECT_EQ (textWidth (font, ""), 0.0f);
}

TEST (DrawingHelpers, isDarkTheme)
{
    // 0 is dark, 1 is light, and 2 follows the system, so its expectation asks the desktop and
    // holds under either setting. The other numbers tried give light.
    EXPECT_TRUE (isDarkTheme (0));
    EXPECT_FALSE (isDarkTheme (1));
    EXPECT_FALSE (isDarkTheme (3));
    EXPECT_FALSE (isDarkTheme (-1));
    EXPECT_EQ (isDarkTheme (2), juce::Desktop::getInstance().isDarkModeActive());
}

TEST (DrawingHelpers, drawCardFillsAndOutlines)
{
    Fonts fonts;
    auto image = canvas (60, 40, juce::Colours::black);
    {
        juce::Graphics g (image);
        // The card covers x 10 to 49 and y 10 to 29. Its border is the outermost pixel inside that
        // area, so row 10 and column 49 have the border colour.
        drawCard (g, {10.0f, 10.0f, 40.0f, 20.0f}, palette.cardFill);
    }
    EXPECT_EQ (image.getPixelAt (30, 20), palette.cardFill);
    EXPECT_EQ (image.getPixelAt (30, 10), palette.border);
    EXPECT_EQ (image.getPixelAt (49, 20), palette.border);
    EXPECT_EQ (image.getPixelAt (30, 8), juce::Colours::black);
}

TEST (DrawingHelpers, aBadgeIsAtLeastTwoAndAHalfHeightsWide)
{
    Fonts fonts;
    auto image = canvas (200, 40, juce::Colours::black);
    juce::Graphics g (image);

    // This must equal the badge's own font, kerning included, or the expected widths are off.
    const auto font = tal::houseFont (30.0f * 0.48f * 1.12f, tal::SemiBold).withExtraKerningFactor (0.04f);
    // At height 30 the width is the text plus 27, but at least 72, or 2.4 heights. The longer text
    // is expected without that limit because it is over 45 px wide, where 27 more passes 72.
    EXPECT_EQ (drawBadge (g, {0, 0, 200, 40}, "PASS", palette.passGreen, palette.passInk, 1.0f, 30.0f),
               std::max (72.0f, textWidth (font, "PASS") + 27.0f));
    EXPECT_EQ (drawBadge (g, {0, 0, 200, 40}, "SEE BELOW", palette.warnAmber, palette.warnInk, 1.0f, 30.0f),
               textWidth (font, "SEE BELOW") + 27.0f);
}

TEST (DrawingHelpers, aBadgeSitsAtTheRightOrCentredOnANarrowArea)
{
    Fonts fonts;
    const auto fill = juce::Colour (0xff4ade80);

    {
        auto image = canvas (200, 40, juce::Colours::black);
        juce::Graphics g (image);
        // Without text the width is the lower limit, so the chip runs from x 128 to 199. The
        // samples lie just inside and outside its ends, on the middle row, away from the corners.
        const auto w = drawBadge (g, {0, 5, 200, 30}, "", fill, fill, 1.0f, 30.0f);
        EXPECT_EQ (w, 72.0f);
        EXPECT_EQ (image.getPixelAt (199 - 3, 20), fill);
        EXPECT_EQ (image.getPixelAt (200 - 72 + 3, 20), fill);
        EXPECT_EQ (image.getPixelAt (200 - 72 - 2, 20), juce::Colours::black);
        EXPECT_EQ (image.getPixelAt (190, 4), juce::Colours::black);
    }
    {
        // A 40-px area: the 72-px chip overhangs 16 px on each side.
        auto image = canvas (200, 40, juce::Colours::black);
        juce::Graphics g (image);
        drawBadge (g, {80, 5, 40, 30}, "", fill, fill, 1.0f, 30.0f);
        EXPECT_EQ (image.getPixelAt (64 + 3, 20), fill);
        EXPECT_EQ (image.getPixelAt (136 - 3, 20), fill);
        EXPECT_EQ (image.getPixelAt (62, 20), juce::Colours::black);
        EXPECT_EQ (image.getPixelAt (138, 20), juce::Colours::black);
    }
    {
        // Alpha multiplies the fill's alpha byte.
        auto image = canvas (200, 40, juce::Colours::black);
        juce::Graphics g (image);
        // 0.55 * 255 is 140.25, kept as 140; the tolerance of 1 allows for rounding in the blend.
        drawBadge (g, {0, 5, 200, 30}, "", fill, fill, 0.55f, 30.0f);
        EXPECT_TRUE (near (image.getPixelAt (170, 20),
                           juce::Colours::black.overlaidWith (fill.withAlpha ((juce::uint8) 140)), 1));
    }
}

TEST (DrawingHelpers, marksAreStrokesNotGlyphs)
{
    Fonts fonts;
    const auto disc = juce::Colour (0xff224466);
    const auto ink = juce::Colour (0xffffffff);
    const juce::Rectangle<float> area {0, 0, 50, 50};

    const auto draw = [&] (const juce::String& mark)
    {
        auto image = canvas (50, 50, juce::Colours::black);
        juce::Graphics g (image);
        drawMarkDisc (g, area, mark, disc, ink);
        return image;
    };

    // Points on each mark's path (w = 50, centre 25, 25).
    const auto check = draw (juce::String::charToString (0x2713));
    EXPECT_EQ (check.getPixelAt (22, 33), ink); // the elbow (cx - 3, cy + 8)
    EXPECT_EQ (check.getPixelAt (35, 18), ink); // towards (cx + 11, cy - 7.5)
    EXPECT_EQ (check.getPixelAt (25, 12), disc);

    const auto cross = draw (juce::String::charToString (0x2715));
    EXPECT_EQ (cross.getPixelAt (25, 25), ink);
    EXPECT_EQ (cross.getPixelAt (19, 19), ink);
    EXPECT_EQ (cross.getPixelAt (31, 19), ink);
    EXPECT_EQ (cross.getPixelAt (25, 17), disc);

    const auto dash = draw (juce::String::charToString (0x2013));
    EXPECT_EQ (dash.getPixelAt (19, 25), ink);
    EXPECT_EQ (dash.getPixelAt (31, 25), ink);
    EXPECT_EQ (dash.getPixelAt (25, 20), disc);

    const auto bang = draw ("!");
    EXPECT_EQ (bang.getPixelAt (25, 17), ink);
    EXPECT_EQ (bang.getPixelAt (25, 34), ink); // the dot at cy + 9.5
    EXPECT_EQ (bang.getPixelAt (20, 34), disc);

    // The same marks drawn as text would not be these shapes: a glyph check mark has no
    // stroke through (22, 33) at this size, so compare with the text drawn as a glyph.
    auto glyph = canvas (50, 50, juce::Colours::black);
    {
        juce::Graphics g (glyph);
        g.setColour (disc);
        g.fillEllipse (area);
        g.setColour (ink);
        g.setFont (scaledHouseFont (0.55f * 50.0f, 2));
        g.drawText (juce::String::charToString (0x2713), area, juce::Justification::centred, false);
    }
    int differing = 0;
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 50; ++x)
            differing += glyph.getPixelAt (x, y) != check.getPixelAt (x, y) ? 1 : 0;
    // Blended edges could account for a few pixels; more than 50 of the 2500 means another shape.
    EXPECT_GT (differing, 50);

    // A number is a glyph; an empty text leaves the disc alone.
    EXPECT_GT (countColour (draw ("7"), ink, 8), 10);
    EXPECT_EQ (countColour (draw (""), ink, 60), 0);
    EXPECT_EQ (draw ("").getPixelAt (25, 25), disc);

    // Marks follow the width: a 26-px disc scales the check down.
    auto small = canvas (26, 26, juce::Colours::black);
    {
        juce::Graphics g (small);
        // The mark here is the cross: its strokes meet at (13, 13), and (13, 8) lies between the
        // upper arms.
        drawMarkDisc (g, {0, 0, 26, 26}, juce::String::charToString (0x2715), disc, ink);
    }
    EXPECT_EQ (small.getPixelAt (13, 13), ink);
    EXPECT_EQ (small.getPixelAt (13, 8), disc);
}

TEST (DrawingHelpers, aSectionLabelIsCentredOnA26PixelStrip)
{
    Fonts fonts;
    auto image = canvas (200, 60, juce::Colours::black);
    {
        juce::Graphics g (image);
        // The area is only 10 px high with its middle at y 30; the strip keeps that middle and
        // reaches 13 px each way.
        drawSectionLabel (g, {0, 25, 200, 10}, "ROOM TONE");
    }
    const auto rows = inkedRows (image, juce::Colours::black);
    ASSERT_FALSE (rows.isEmpty());
    // The strip is (2, 17, w, 26): the capitals sit around its middle line, 30.
    EXPECT_NEAR ((rows.getStart() + rows.getEnd()) / 2.0, 30.0, 2.0);
    EXPECT_GE (rows.getStart(), 17);
    EXPECT_LE (rows.getEnd(), 43);
    EXPECT_GT (countColour (image, juce::Colours::black.overlaidWith (palette.labelText), 8), 20);
}

// The helpers for large shapes take cheaper paths through JUCE's renderer; on screen they
// must give exactly the pixels of JUCE's own calls, at every zoom and under any clip.
TEST (DrawingHelpers, largeShapeHelpersDrawJucesOwnPixels)
{
    Fonts fonts;
    // The edges fall on whole pixels at zoom 1, 2 and 3. At 1.25 the top is at 11.25 and the right
    // edge at 241.25, so partly covered pixels are compared too.
    const juce::Rectangle<float> area {12.0f, 9.0f, 181.0f, 97.0f};
    // Clear at y 70 and solid from 104. The filled area runs on to 106, past the gradient's end.
    const auto gradient = juce::ColourGradient::vertical (juce::Colour (0x0022aa88), 70.0f, juce::Colour (0xff22aa88),
                                                          104.0f);

    struct Clip
    {
        const char* name;
        std::function<void (juce::Graphics&)> apply;
    };

    // Clips are applied after the zoom, so they are in the shape's units. The strip from 100 to
    // 109 takes in the bottom edge at 106.
    const Clip clips[] = {
        {"the whole canvas", [] (juce::Graphics&) {}},
        {"a hole in the middle",
         [] (juce::Graphics& g) {
             g.excludeClipRegion ({40, 30, 90, 40});
         }},
        {"ending at the shape's right edge",
         [] (juce::Graphics& g) {
             g.reduceClipRegion ({0, 0, 193, 120});
         }},
        {"a strip across a corner",
         [] (juce::Graphics& g) {
             g.reduceClipRegion ({0, 100, 220, 9});
         }},
    };

    struct Helper
    {
        const char* name;
        std::function<void (juce::Graphics&, CachedFill&)> ours, juces;
    };

    // Translucent, so a pixel covered twice within one stroke would differ from JUCE's; an opaque
    // colour would hide that.
    const auto translucent = juce::Colour (0x99f0e0d0);
    const Helper helpers[] = {
        {"stroke",
         [&] (juce::Graphics& g, CachedFill&)
         {
             g.setColour (translucent);
             strokeLargeRoundedRectangle (g, area, 4.8f);
         },
         [&] (juce::Graphics& g, CachedFill&)
         {
             g.setColour (translucent);
             // JUCE centres the line on the path, so moving in by half a pixel puts a 1 px line
             // fully inside the area.
             g.drawRoundedRectangle (area.reduced (0.5f), 4.8f, 1.0f);
         }},
        {"fill",
         [&] (juce::Graphics& g, CachedFill&)
         {
             g.setColour (palette.cardFill);
             fillLargeRoundedRectangle (g, area, 4.0f);
         },
         [&] (juce::Graphics& g, CachedFill&)
         {
             g.setColour (palette.cardFill);
             g.fillRoundedRectangle (area, 4.0f);
         }},
        {"gradient",
         [&] (juce::Graphics& g, CachedFill& cache) { fillGradientCached (g, area.withTop (70.0f), gradient, cache); },
         [&] (juce::Graphics& g, CachedFill&)
         {
             g.setGradientFill (gradient);
             g.fillRect (area.withTop (70.0f));
         }},
    };

    for (const auto scale : {1.0f, 2.0f, 3.0f, 1.25f})
        for (const auto& clip : clips)
            for (const auto& helper : helpers)
            {
                const auto w = juce::roundToInt (220 * scale), h = juce::roundToInt (120 * scale);
                auto expected = canvas (w, h, juce::Colour (0xff303438));
                auto actual = canvas (w, h, juce::Colour (0xff303438));
                // New for each combination but kept over both passes. Both images are painted
                // twice because translucent fills build up, and one pass would not match two.
                CachedFill cache;

                // Twice each, so that the second draw comes from the cache where there is one.
                for (int pass = 0; pass < 2; ++pass)
                    for (auto* image : {&expected, &actual})
                    {
                        juce::Graphics g (*image);
                        g.addTransform (juce::AffineTransform::scale (scale));
                        clip.apply (g);
                        (image == &expected ? helper.juces : helper.ours) (g, cache);
                    }

                EXPECT_TRUE (sameImages (actual, expected))
                    << helper.name << " at zoom " << scale << " under a clip of " << clip.name;
            }
}

TEST (DrawingHelpers, aCachedGradientIsDrawnAgainWhenItOrItsPlaceChanges)
{
    Fonts fonts;
    CachedFill cache;
    const auto fade = [] (juce::Colour c, float top)
    { return juce::ColourGradient::vertical (c.withAlpha (0.0f), top, c, top + 34.0f); };

    const auto paint = [&] (float top, juce::Colour colour, float scale, bool cached)
    {
        auto image = canvas (juce::roundToInt (120 * scale), juce::roundToInt (100 * scale), juce::Colours::black);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        const juce::Rectangle<float> area {10.0f, top, 100.0f, 34.0f};

        if (cached)
        {
            fillGradientCached (g, area, fade (colour, top), cache);
        }
        else
        {
            g.setGradientFill (fade (colour, top));
            g.fillRect (area);
        }

        return image;
    };

    // After the first, each step changes one thing: colour, then zoom, then position. The last
    // moves gradient and area together, so the position alone has to renew the cache.
    const struct
    {
        float top;
        juce::Colour colour;
        float scale;
    } steps[] = {{60.0f, juce::Colours::white, 2.0f},
                 {60.0f, juce::Colours::red, 2.0f},
                 {60.0f, juce::Colours::red, 1.0f},
                 {10.0f, juce::Colours::red, 1.0f}};

    for (const auto& step : steps)
    {
        // juce::Image compares by shared pixel data, not content. Holding the old image keeps its
        // pixels alive, so a new one cannot reuse their address and pass for it.
        const auto before = cache.image;
        EXPECT_TRUE (sameImages (paint (step.top, step.colour, step.scale, true),
                                 paint (step.top, step.colour, step.scale, false)))
            << step.top << " " << step.scale;
        EXPECT_FALSE (cache.image == before) << "a changed fill is drawn again";

        const auto drawn = cache.image;
        paint (step.top, step.colour, step.scale, true);
        EXPECT_TRUE (cache.image == drawn) << "the same fill again is the cached image";
    }
}

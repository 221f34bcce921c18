/*
 * Draws the same scenes with this renderer and with JUCE's own, and compares the results pixel by
 * pixel. A scene is a function that draws into a Graphics; paint runs it over a patterned
 * background with one of the two renderers, and differingPixels counts where two results disagree.
 * One test crosses the scenes with transforms and image formats. Two more watch the glyph cache,
 * which outlives the renderer that filled it and so carries over from test to test. The last
 * covers the look that hands this renderer to a top-level component.
 */
#include <gtest/gtest.h>

#include <functional>

#include "kit/HouseFonts.h"
#include "kit/platform/SoftwareRenderer.h"

namespace
{
using Scene = std::function<void (juce::Graphics&)>;

// A background that differs from pixel to pixel, so a pixel written where the framework
// writes none, or blended where it replaces, shows.
juce::Image patterned (juce::Image::PixelFormat format, int w, int h)
{
    // The software image type keeps the pixels in plain memory, where both renderers can write
    // them directly.
    juce::Image image (format, w, h, true, juce::SoftwareImageType());

    // The casts wrap at 256: red is 252 at x = 36 and 259 - 256 = 3 at x = 37. ARGB alpha stays
    // between 128 and 255, so blending always has a visible background to work on; at (96, 60) it
    // is 128 + 156 % 128 = 156.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelAt (x, y,
                              juce::Colour ((juce::uint8) (x * 7), (juce::uint8) (y * 5), (juce::uint8) (x ^ y),
                                            (juce::uint8) (format == juce::Image::ARGB ? 128 + (x + y) % 128 : 255)));

    return image;
}

juce::Image paint (juce::Image::PixelFormat format, const juce::AffineTransform& transform, const Scene& scene,
                   bool ours)
{
    auto image = patterned (format, 97, 61);
    // Both arms must give one pointer type, so this compiles only while a pointer to one renderer
    // converts to a pointer to the other. The context has to outlive the Graphics below, which
    // holds just a reference to it.
    const auto context = ours ? std::make_unique<tal::SoftwareRenderer> (image, juce::Point<int>(),
                                                                         juce::RectangleList<int> (image.getBounds()))
                              : std::make_unique<juce::LowLevelGraphicsSoftwareRenderer> (
                                  image, juce::Point<int>(), juce::RectangleList<int> (image.getBounds()));
    {
        juce::Graphics g (*context);
        // Added before the scene runs, so the scene's shapes and clips all go through it.
        g.addTransform (transform);
        scene (g);
    }
    return image;
}

// Walks the bounds of a, so the images must have equal sizes; extra pixels in a larger b would go
// uncounted.
int differingPixels (const juce::Image& a, const juce::Image& b)
{
    int count = 0;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            count += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;

    return count;
}

// A typeface that asks for whole-pixel glyph places, which none on this platform does.
juce::Font hintedFont (float height)
{
    struct Hinted : juce::CustomTypeface
    {
        Hinted()
        {
            // Takes the outlines of 96 characters starting at the space, codes 32 to 127. The
            // ascent is a proportion of the height, so the 12.0 here does not tie the typeface to
            // one size.
            const auto source = tal::houseFont (12.0f, tal::Regular).getTypefacePtr();
            setCharacteristics ("Hinted test", "Regular", source->getAscent(), ' ');
            addGlyphsFromOtherTypeface (*source, ' ', 96);
        }
        bool isHinted() const override { return true; }
    };

    // Built at the first call and shared by later ones, which differ only in height.
    static juce::Typeface::Ptr typeface (new Hinted());
    return juce::Font (typeface).withHeight (height);
}

void drawTexts (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xffe8e4da));
    g.setFont (tal::houseFont (13.44f, tal::SemiBold));
    g.drawText ("Peak -3.5 dBFS", 2, 2, 90, 16, juce::Justification::left);
    g.setColour (juce::Colour (0xff20242c));
    // Extra kerning is a share of the font height: 0.1 x 9.12 adds about 0.91 px after each glyph,
    // so glyphs land on part-pixel places.
    g.setFont (tal::houseFont (9.12f, tal::Medium).withExtraKerningFactor (0.1f));
    g.drawText ("ROOM TONE 0.5 s", 4.3f, 20.6f, 88.0f, 12.0f, juce::Justification::centred);
    g.setFont (juce::Font (11.0f).withHorizontalScale (0.8f));
    g.drawText ("Noise floor", 1, 36, 90, 14, juce::Justification::right);
}
} // namespace

// Every case is drawn by the framework's renderer and by this one over the same background:
// the pixels must be the same, whether this one draws them or hands them to the framework.
TEST (SoftwareRenderer, DrawsTheFrameworksPixels)
{
    // Set in each test that draws with house fonts, so that each also works when run alone.
    tal::houseFontsEnabled = true;
    const auto opaque = juce::Colour (0xff3a6ea5);

    const std::vector<std::pair<const char*, Scene>> scenes {
        {"fillAll", [=] (juce::Graphics& g) { g.fillAll (opaque); }},
        {"fillAll translucent", [=] (juce::Graphics& g) { g.fillAll (opaque.withAlpha (0.4f)); }},
        {"int rectangle",
         [=] (juce::Graphics& g)
         {
             g.setColour (opaque);
             g.fillRect (5, 7, 30, 20);
             g.fillRect (-10, 40, 200, 3); // beyond the image on both sides
         }},
        {"replacing with a translucent colour",
         [=] (juce::Graphics& g)
         {
             g.setColour (opaque.withAlpha (0.3f));
             // Graphics offers no replacing fill, so this goes to the context itself. With true,
             // the translucent colour takes the place of the background instead of blending with
             // it.
             g.getInternalContext().fillRect (juce::Rectangle<int> (6, 6, 20, 20), true);
         }},
        {"float rectangles",
         [=] (juce::Graphics& g)
         {
             g.setColour (opaque);
             g.fillRect (juce::Rectangle<float> (4.0f, 3.0f, 20.0f, 11.0f));
             // Covers x from 30.3 to 50.5 and y from 3.6 to 15.1, so untransformed its left column
             // is 0.7 covered and its top row 0.4, while the rectangle above has only whole
             // pixels.
             g.fillRect (juce::Rectangle<float> (30.3f, 3.6f, 20.2f, 11.5f));
             g.fillRect (juce::Rectangle<float> (55.0f, 2.0f, 1.0f, 30.0f));  // one pixel wide
             g.fillRect (juce::Rectangle<float> (60.0f, 9.0f, 25.0f, 1.0f));  // one row
             g.fillRect (juce::Rectangle<float> (62.0f, 20.0f, 0.4f, 10.0f)); // within a pixel
             g.fillRect (juce::Rectangle<float> (70.0f, 40.0f, 0.0f, 10.0f)); // empty
         }},
        {"opacity",
         [=] (juce::Graphics& g)
         {
             g.setColour (opaque);
             // Has to follow setColour, which would replace the whole fill and its opacity with
             // it.
             g.setOpacity (0.5f);
             g.fillRect (juce::Rectangle<float> (4.0f, 3.0f, 40.0f, 21.0f));
         }},
        {"gradient",
         [=] (juce::Graphics& g)
         {
             g.setGradientFill (juce::ColourGradient (opaque, 0, 0, juce::Colours::white, 90, 0, false));
             g.fillRect (juce::Rectangle<float> (2.0f, 2.0f, 80.0f, 40.0f));
             g.fillAll();
         }},
        {"clip with holes",
         [=] (juce::Graphics& g)
         {
             g.excludeClipRegion ({10, 10, 20, 15});
             g.excludeClipRegion ({40, 0, 5, 100});
             g.setColour (opaque);
             g.fillAll();
             g.setColour (juce::Colours::orange);
             // Crosses both holes, so one fill is split over several clip rectangles.
             g.fillRect (juce::Rectangle<float> (5.0f, 5.0f, 60.0f, 30.0f));
         }},
        {"path clip",
         [=] (juce::Graphics& g)
         {
             juce::Path round;
             round.addEllipse (5.0f, 5.0f, 50.0f, 40.0f);
             // The clip edge covers pixels in part. The square filled below crosses it: its corner
             // (10, 10) lies outside the ellipse, as (20/25)² + (15/20)² is about 1.2.
             g.reduceClipRegion (round);
             g.setColour (opaque);
             g.fillAll();
             g.fillRect (10, 10, 30, 30);
         }},
        {"transparency layer",
         [=] (juce::Graphics& g)
         {
             // Until the matching end call, drawing goes to a layer of its own, which is then
             // blended in as a whole at 0.6.
             g.beginTransparencyLayer (0.6f);
             g.setColour (opaque);
             g.fillRect (juce::Rectangle<float> (4.0f, 3.0f, 40.0f, 21.0f));
             drawTexts (g);
             g.endTransparencyLayer();
         }},
        {"texts", [] (juce::Graphics& g) { drawTexts (g); }},
        {"hinted glyphs",
         [] (juce::Graphics& g)
         {
             g.setColour (juce::Colours::white);
             g.setFont (hintedFont (12.0f));
             g.drawSingleLineText ("Tail 4.1 s", 3, 20);
             g.drawText ("Head", juce::Rectangle<float> (10.3f, 30.0f, 40.0f, 14.0f), juce::Justification::centred);
         }},
        {"rotated glyphs",
         [] (juce::Graphics& g)
         {
             g.setColour (juce::Colours::white);
             g.setFont (tal::houseFont (12.0f, tal::Regular));
             juce::GlyphArrangement glyphs;
             glyphs.addLineOfText (g.getCurrentFont(), "Level", 10.0f, 20.0f);
             // The rotation belongs to the glyphs here, so they are turned even when the context's
             // own transform is the identity.
             glyphs.draw (g, juce::AffineTransform::rotation (0.4f, 30.0f, 20.0f));
         }},
    };

    // Fractional zooms move whole-pixel shapes off the grid: at 1.25, an edge at x = 5 lands at
    // 6.25.
    const std::vector<std::pair<const char*, juce::AffineTransform>> transforms {
        {"identity", {}},
        {"whole translation", juce::AffineTransform::translation (3.0f, 5.0f)},
        {"part-pixel translation", juce::AffineTransform::translation (0.4f, 0.6f)},
        {"zoom 2", juce::AffineTransform::scale (2.0f)},
        {"zoom 1.25", juce::AffineTransform::scale (1.25f)},
        {"stretched", juce::AffineTransform::scale (1.5f, 1.0f)},
        {"rotation", juce::AffineTransform::rotation (0.2f)},
    };

    for (auto format : {juce::Image::ARGB, juce::Image::RGB})
        for (const auto& [transformName, transform] : transforms)
            for (const auto& [sceneName, scene] : scenes)
            {
                // The skip goes by the start of the scene's name, so renaming that scene would end
                // it. Only the rotation has a mat01 other than 0; the scaled cases still run.
                if (juce::String (sceneName).startsWith ("replacing") && ! transform.isOnlyTranslation()
                    && transform.mat01 != 0.0f)
                    continue; // the framework has no replacing fill under a rotation

                const auto theirs = paint (format, transform, scene, false);
                const auto ours = paint (format, transform, scene, true);
                EXPECT_EQ (differingPixels (theirs, ours), 0)
                    << sceneName << ", " << transformName << (format == juce::Image::RGB ? ", RGB" : ", ARGB");
            }
}

TEST (SoftwareRenderer, DrawsGlyphsFromItsOwnCache)
{
    tal::houseFontsEnabled = true;
    // Other tests may have left glyphs in the cache, so only the growth counts: two letters, two
    // entries. The framework's drawing comes after the count is checked.
    const auto before = tal::SoftwareRenderer::cachedGlyphCount();
    const auto scene = [] (juce::Graphics& g)
    {
        g.setFont (tal::houseFont (31.5f, tal::Bold)); // a size no other test draws
        g.setColour (juce::Colours::white);
        g.drawSingleLineText ("Qz", 4, 40);
    };

    const auto ours = paint (juce::Image::ARGB, {}, scene, true);
    EXPECT_EQ (tal::SoftwareRenderer::cachedGlyphCount(), before + 2);
    EXPECT_EQ (differingPixels (paint (juce::Image::ARGB, {}, scene, false), ours), 0);
    // Two blank results would also agree, so this makes sure that the text really changed the
    // background.
    EXPECT_GT (differingPixels (patterned (juce::Image::ARGB, 97, 61), ours), 100);
}

TEST (SoftwareRenderer, AFullGlyphCacheStartsAgainAndDrawsTheSame)
{
    tal::houseFontsEnabled = true;
    // There are 36 letters, so the 40 sizes beyond the limit's share ask for at least 1405 more
    // letter and size pairs than the cache may hold.
    const juce::String letters ("abcdefghijklmnopqrstuvwxyz0123456789");
    // Enough sizes to fill the cache more than once.
    const auto sizes = tal::SoftwareRenderer::maxCachedGlyphs / letters.length() + 40;

    const auto scene = [&] (juce::Graphics& g)
    {
        g.setColour (juce::Colours::white);

        for (int i = 0; i < sizes; ++i)
        {
            // The shifts bring different parts of the string into view: i = 13 draws at size 6.65
            // from x = 2 - 6 x 30 = -178, on baseline 10 + 3 x 11 = 43.
            g.setFont (tal::houseFont (6.0f + 0.05f * (float) i, tal::Regular));
            g.drawSingleLineText (letters, 2 - (i % 7) * 30, 10 + (i % 5) * 11);
        }
    };

    const auto ours = paint (juce::Image::ARGB, {}, scene, true);
    EXPECT_LE (tal::SoftwareRenderer::cachedGlyphCount(), tal::SoftwareRenderer::maxCachedGlyphs);
    // A cache that merely stopped growing would pass the check above. This bound, 36 x 60 = 2160,
    // tells it from one that was emptied, as long as the limit is not below 2160.
    EXPECT_LT (tal::SoftwareRenderer::cachedGlyphCount(), letters.length() * 60);
    EXPECT_EQ (differingPixels (paint (juce::Image::ARGB, {}, scene, false), ours), 0);
}

TEST (WindowLook, GivesTheTopLevelComponentItsRendererOnlyWhenItHasNoLook)
{
    tal::WindowLook look;
    const auto context = look.createGraphicsContext (juce::Image (juce::Image::ARGB, 8, 8, true), {}, {{0, 0, 8, 8}});
    EXPECT_NE (dynamic_cast<tal::SoftwareRenderer*> (context.get()), nullptr);

    juce::Component frame, content;
    frame.addAndMakeVisible (content);
    look.applyToTopLevelOf (content);
    EXPECT_EQ (&frame.getLookAndFeel(), &look);
    // Back to no look of its own, the state the next case starts from.
    frame.setLookAndFeel (nullptr);

    juce::LookAndFeel_V4 own;
    frame.setLookAndFeel (&own);
    look.applyToTopLevelOf (content);
    EXPECT_EQ (&frame.getLookAndFeel(), &own);
    // Needed before the end of the test: own is declared after frame, so it is destroyed first,
    // while frame would still refer to it.
    frame.setLookAndFeel (nullptr);

    // A component without a parent is its own top level; it is left with the default look.
    juce::Component alone;
    look.applyToTopLevelOf (alone);
    EXPECT_EQ (&alone.getLookAndFeel(), &juce::LookAndFeel::getDefaultLookAndFeel());
}

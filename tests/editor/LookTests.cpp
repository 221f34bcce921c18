/*
 * Draws buttons and menu items with the editor's look onto small grey images and checks single
 * pixels, so no window is needed. The look reads a global palette: LookRig starts each test in the
 * dark one and returns to it at the end, and tests switch in between with setPalette. In the dark
 * palette button backgrounds must match the house look pixel for pixel; in the light one they are
 * tints whose strength depends on toggle, hover and press. Text colours are read from the
 * strongest pixel, and a last test compares whole pictures.
 */
#include "tests/editor/VerdictTestSupport.h"

#include "kit/ComponentProperties.h"
#include "kit/HouseFonts.h"

using namespace verdicttest;

namespace
{
// A middle grey, so that both lighter and darker tints laid over it can be seen.
const auto paper = juce::Colour (0xff808080);

juce::Image canvas (int w, int h)
{
    // A software image keeps its pixels in plain memory, so they can be read back right after
    // drawing and don't depend on the platform's own renderer.
    juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (paper);
    return image;
}

juce::Image background (juce::LookAndFeel& look, juce::TextButton& b, bool highlighted, bool down)
{
    auto image = canvas (b.getWidth(), b.getHeight());
    juce::Graphics g (image);
    // Red is passed as the button's base colour. The tints expected in the light palette contain
    // none of it, so a fill that took this colour would fail the checks.
    look.drawButtonBackground (g, b, juce::Colours::red, highlighted, down);
    return image;
}

// A tolerance of 0 counts exact matches only.
int countNear (const juce::Image& image, juce::Colour colour, int tolerance)
{
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            n += near (image.getPixelAt (x, y), colour, tolerance) ? 1 : 0;
    return n;
}

// The pixel that differs most from the background: where a text is fully covered, its colour.
juce::Colour strongestInk (const juce::Image& image, juce::Colour background)
{
    auto best = background;
    // Starts below zero so that the first pixel is taken even when it equals the background.
    int bestDistance = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            const auto d = std::abs (c.getRed() - background.getRed()) + std::abs (c.getGreen() - background.getGreen())
                           + std::abs (c.getBlue() - background.getBlue());
            if (d > bestDistance)
            {
                bestDistance = d;
                best = c;
            }
        }
    return best;
}

struct LookRig
{
    LookRig()
    {
        tal::houseFontsEnabled = true;
        setPalette (true);
        button.setSize (106, 24);
        tal::setColourProperty (button, tal::properties::talArcColour, juce::Colour (0xff2dd4bf));
        button.getProperties().set (tal::properties::voiceStyle, "segment");
    }
    // The palette is shared by the whole process, so the light one must not leak into the next
    // test.
    ~LookRig() { setPalette (true); }

    LectomatEditor::Look look;
    orv::LookAndFeel house;
    juce::TextButton button {"Last export"};
};

// Goes by the size of a, so both images must be equally large. Here they are, as each pair is
// drawn for the same button.
bool sameImages (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}
} // namespace

TEST (Look, TheDarkPaletteLeavesButtonBackgroundsToTheHouseLook)
{
    LookRig rig;
    juce::TextButton plain {"?"};
    plain.setSize (26, 26);

    // One button with a style and an arc colour and one with neither, each in its four states of
    // toggle and hover.
    for (auto* b : {&rig.button, &plain})
        for (const bool toggled : {false, true})
            for (const bool hover : {false, true})
            {
                b->setToggleState (toggled, juce::dontSendNotification);
                EXPECT_TRUE (
                    sameImages (background (rig.look, *b, hover, false), background (rig.house, *b, hover, false)));
            }
}

TEST (Look, LightCellsTintWithTheArcColourOrBlack)
{
    LookRig rig;
    setPalette (false);
    auto& b = rig.button;
    const auto arc = juce::Colour (0xff2dd4bf);
    // The middle pixel is well inside the fill, away from smoothed edges. Only the background is
    // drawn, so no text lies over it.
    const auto centre = [] (const juce::Image& i) { return i.getPixelAt (i.getWidth() / 2, i.getHeight() / 2); };

    b.setToggleState (true, juce::dontSendNotification);
    // The expected colour is the tint laid over the grey. For the arc at 0.18, red goes from 128
    // towards 45 and ends near 113, green rises towards 212 and ends near 143. The tolerance of 1
    // allows for rounding.
    EXPECT_TRUE (near (centre (background (rig.look, b, false, false)), paper.overlaidWith (arc.withAlpha (0.18f)), 1));
    EXPECT_TRUE (near (centre (background (rig.look, b, true, false)), paper.overlaidWith (arc.withAlpha (0.24f)), 1));
    // The cell stops 3.5 px inside the bounds.
    EXPECT_EQ (background (rig.look, b, false, false).getPixelAt (2, 12), paper);

    b.setToggleState (false, juce::dontSendNotification);
    // Hover and press give an untoggled cell the same faint black, from 128 down to about 120. At
    // rest nothing is drawn, so the last check asks for the exact paper colour.
    EXPECT_TRUE (near (centre (background (rig.look, b, true, false)),
                       paper.overlaidWith (juce::Colours::black.withAlpha (0.06f)), 1));
    EXPECT_TRUE (near (centre (background (rig.look, b, false, true)),
                       paper.overlaidWith (juce::Colours::black.withAlpha (0.06f)), 1));
    EXPECT_EQ (centre (background (rig.look, b, false, false)), paper);

    // A "listen" button without an arc colour takes the palette's accent.
    juce::TextButton listen {"Clear"};
    listen.setSize (62, 26);
    listen.getProperties().set (tal::properties::voiceStyle, "listen");
    listen.setToggleState (true, juce::dontSendNotification);
    EXPECT_TRUE (near (centre (background (rig.look, listen, false, false)),
                       paper.overlaidWith (palette.accent.withAlpha (0.18f)), 1));
}

TEST (Look, LightButtonsWithoutAStyleAreFlatEllipses)
{
    LookRig rig;
    setPalette (false);
    juce::TextButton b {"?"};
    b.setSize (26, 26);
    const auto centre = [] (const juce::Image& i) { return i.getPixelAt (13, 13); };

    // Toggled, hover, down, then the expected strength of the fill. A toggled button gets stronger
    // from rest (0.08) to hover (0.12) to press (0.16). An untoggled one has 0.05 for either hover
    // or press, and no fill at rest.
    const std::tuple<bool, bool, bool, float> fills[] = {
        {true, false, true, 0.16f},  {true, true, false, 0.12f},  {true, false, false, 0.08f},
        {false, true, false, 0.05f}, {false, false, true, 0.05f}, {false, false, false, 0.0f},
    };

    for (const auto& [toggled, hover, down, alpha] : fills)
    {
        b.setToggleState (toggled, juce::dontSendNotification);
        EXPECT_TRUE (near (centre (background (rig.look, b, hover, down)),
                           paper.overlaidWith (palette.textPrimary.withAlpha (alpha)), 1))
            << toggled << hover << down;
    }

    // Outline on the ellipse through (0.5, 13): the toggled one in textPrimary at 0x8c.
    b.setToggleState (true, juce::dontSendNotification);
    const auto rim = background (rig.look, b, false, false).getPixelAt (0, 13);
    EXPECT_LT (rim.getBrightness(), paper.getBrightness());
    b.setToggleState (false, juce::dontSendNotification);
    EXPECT_NE (background (rig.look, b, false, false).getPixelAt (0, 13), paper);
}

TEST (Look, ButtonTextColours)
{
    LookRig rig;
    // The upright strokes of H leave pixels that are fully covered by ink, which strongestInk
    // needs to find the true text colour.
    juce::TextButton b {juce::String::repeatedString ("H", 8)};
    b.setSize (120, 30);

    // Reads b by reference, so it draws whatever toggle state was set last.
    const auto text = [&] (bool hover)
    {
        auto image = canvas (120, 30);
        juce::Graphics g (image);
        rig.look.drawButtonText (g, b, hover, false);
        return image;
    };

    for (const bool dark : {true, false})
    {
        SCOPED_TRACE (dark ? "dark" : "light");
        setPalette (dark);
        b.setToggleState (true, juce::dontSendNotification);
        // The toggled text is the one that differs between palettes: pure white in the dark one,
        // textPrimary in the light one. Hover matters only for the untoggled button, where it
        // lifts the text from textSecondary to textPrimary.
        EXPECT_TRUE (near (strongestInk (text (false), paper), dark ? juce::Colours::white : palette.textPrimary, 12));
        b.setToggleState (false, juce::dontSendNotification);
        EXPECT_TRUE (near (strongestInk (text (true), paper), palette.textPrimary, 12));
        EXPECT_TRUE (near (strongestInk (text (false), paper), palette.textSecondary, 12));
    }
}

TEST (Look, PopupMenus)
{
    LookRig rig;

    for (const bool dark : {true, false})
    {
        SCOPED_TRACE (dark ? "dark" : "light");
        setPalette (dark);

        auto menu = canvas (150, 60);
        {
            juce::Graphics g (menu);
            rig.look.drawPopupMenuBackground (g, 150, 60);
        }
        EXPECT_EQ (menu.getPixelAt (75, 30), palette.cardFill);
        // The leftmost column is the menu's outline. It stands out from the card in opposite
        // directions: brighter than border in the dark palette, darker in the light one.
        EXPECT_EQ (menu.getPixelAt (0, 30), dark ? palette.border.brighter (0.35f) : palette.border.darker (0.1f));

        // The canvas is filled with cardFill first, as on an open menu, so a pixel the item leaves
        // alone reads as cardFill. The area may be smaller than the canvas, which lets one helper
        // draw narrow and thin separators too.
        const auto item = [&] (juce::Rectangle<int> area, bool separator, bool active, bool highlighted,
                               const juce::String& shortcut = {})
        {
            auto image = canvas (150, 30);
            image.clear (image.getBounds(), palette.cardFill);
            juce::Graphics g (image);
            rig.look.drawPopupMenuItem (g, area, separator, active, highlighted, false, false, "Light", shortcut,
                                        nullptr, nullptr);
            return image;
        };

        // Separators: a 1-px line in border from x + 10, nothing when narrower than 20 px.
        EXPECT_EQ (item ({0, 0, 150, 9}, true, true, false).getPixelAt (75, 4), palette.border);
        EXPECT_EQ (item ({0, 0, 150, 9}, true, true, false).getPixelAt (5, 4), palette.cardFill);
        EXPECT_EQ (item ({0, 5, 150, 1}, true, true, false).getPixelAt (75, 5), palette.border);
        EXPECT_EQ (countNear (item ({0, 0, 19, 9}, true, true, false), palette.border, 0), 0);

        // The highlight behind an active item only.
        const auto highlight = palette.cardFill.overlaidWith (
            (dark ? juce::Colours::white : juce::Colours::black).withAlpha ((juce::uint8) 0x14));
        // x = 140 is to the right of the short label, so the pixel shows the highlight and not the
        // text.
        EXPECT_TRUE (near (item ({0, 0, 150, 30}, false, true, true).getPixelAt (140, 15), highlight, 1));
        EXPECT_EQ (item ({0, 0, 150, 30}, false, false, true).getPixelAt (140, 15), palette.cardFill);
        EXPECT_TRUE (
            near (strongestInk (item ({0, 0, 150, 30}, false, false, true), palette.cardFill), palette.textMuted, 12));
        // Drawn without the highlight, so cardFill is the right background to measure the ink
        // against.
        EXPECT_TRUE (near (strongestInk (item ({0, 0, 150, 30}, false, true, false), palette.cardFill),
                           palette.textPrimary, 12));

        // Shortcut text right-aligned in textSecondary; nothing there without one.
        const auto keyArea = juce::Rectangle<int> (110, 0, 40, 30);
        const auto withKey = item ({0, 0, 150, 30}, false, true, false, "HH").getClippedImage (keyArea);
        EXPECT_TRUE (near (strongestInk (withKey, palette.cardFill), palette.textSecondary, 20));
        EXPECT_EQ (
            strongestInk (item ({0, 0, 150, 30}, false, true, false).getClippedImage (keyArea), palette.cardFill),
            palette.cardFill);
    }
}

TEST (Look, GoldenImages)
{
    LookRig rig;
    inBothPalettes (
        [&] (const juce::String& suffix)
        {
            auto image = canvas (500, 70);
            image.clear (image.getBounds(), palette.cardFill);
            juce::Graphics g (image);
            // Made inside the callback, so the arc colour below is taken from the palette this
            // picture is drawn in.
            juce::TextButton listen {"Clear"}, plain {"?"};
            listen.getProperties().set (tal::properties::voiceStyle, "listen");
            tal::setColourProperty (listen, tal::properties::talArcColour, palette.textPrimary);
            rig.button.setSize (106, 24);
            listen.setSize (62, 26);
            plain.setSize (26, 26);

            // Each button is drawn untoggled and then toggled, with 4 px between them. They start
            // at 4, 114, 224, 290, 356 and 386 and end at 412, within the 500 px canvas.
            int x = 4;
            for (auto* b : {&rig.button, &listen, &plain})
                for (const bool toggled : {false, true})
                {
                    b->setToggleState (toggled, juce::dontSendNotification);
                    g.saveState();
                    // setOrigin moves relative to the current origin. Without the save and restore
                    // around it, the shifts would add up and push later buttons off the canvas.
                    g.setOrigin ({x, 4});
                    rig.look.drawButtonBackground (g, *b, {}, false, false);
                    rig.look.drawButtonText (g, *b, false, false);
                    g.restoreState();
                    x += b->getWidth() + 4;
                }

            g.setOrigin ({4, 36});
            // Highlighted and ticked at once, below the buttons: they end at y = 30, and the item
            // covers 36 to 64 of the 70 px.
            rig.look.drawPopupMenuItem (g, {0, 0, 200, 28}, false, true, true, true, false, "System", "", nullptr,
                                        nullptr);
            EXPECT_TRUE (editortest::matchesGolden (image, "look_" + suffix));
        });
}

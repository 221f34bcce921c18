/*
 * Draws buttons, menu items and a knob through the look and feel into off-screen images and
 * compares chosen pixels with expected colours. The drawing methods are called directly, so hover
 * and press are plain arguments, while the toggle state, style and arc colour are read from the
 * button. Canvases are black unless a colour is given, which is why translucent fills are expected
 * as overlays on black. Unstyled buttons depend on a process-wide font switch and the knob on a
 * shared shadow cache, so those tests restore the switch or measure growth from a starting count.
 */
#include <gtest/gtest.h>

#include "PixelProbes.h"
#include "kit/ComponentProperties.h"
#include "kit/HouseFonts.h"
#include "kit/OrvLookAndFeel.h"

using namespace orv;

namespace
{
const juce::Colour black = juce::Colours::black;

juce::Image paintBackground (orv::LookAndFeel& look, juce::TextButton& button, bool highlighted, bool down = false)
{
    auto image = probes::canvas (button.getWidth(), button.getHeight());
    juce::Graphics g (image);
    // Red is a marker for the button's background colour: no expected value contains it, so a fill
    // that used this argument would fail the probes.
    look.drawButtonBackground (g, button, juce::Colours::red, highlighted, down);
    return image;
}

juce::Image paintText (orv::LookAndFeel& look, juce::TextButton& button, juce::Colour background,
                       bool highlighted = false)
{
    // The background is chosen by the caller because dark ink can only be found on a light canvas
    // and light ink on a dark one.
    auto image = probes::canvas (button.getWidth(), button.getHeight(), background);
    juce::Graphics g (image);
    look.drawButtonText (g, button, highlighted, false);
    return image;
}

// Finds the pixel closest to full ink: antialiased edges mix with the background, so the brightest
// or darkest pixel comes nearest to the real text colour. The search starts from the area's first
// pixel, so the area must not be empty and should lie inside the image.
juce::Colour extreme (const juce::Image& image, juce::Rectangle<int> area, bool brightest)
{
    auto best = image.getPixelAt (area.getX(), area.getY());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            if (brightest ? p.getPerceivedBrightness() > best.getPerceivedBrightness()
                          : p.getPerceivedBrightness() < best.getPerceivedBrightness())
                best = p;
        }
    return best;
}

/** Restores the process-wide font switch after a test. */
struct HouseFontsScope
{
    explicit HouseFontsScope (bool on) { tal::houseFontsEnabled = on; }
    ~HouseFontsScope() { tal::houseFontsEnabled = saved; }
    // This initializer runs before the constructor's body, so it holds the old value although the
    // body then overwrites the switch.
    bool saved = tal::houseFontsEnabled;
};
} // namespace

TEST (OrvLookAndFeel, HouseBackground)
{
    orv::LookAndFeel look;
    EXPECT_EQ (look.findColour (juce::ResizableWindow::backgroundColourId), juce::Colour (orvBackground));
    // This is the registered colour; drawPopupMenuBackground itself fills with orvCard, as the
    // PopupMenuBackground test expects.
    EXPECT_EQ (look.findColour (juce::PopupMenu::backgroundColourId), juce::Colour (tal::kitSurface));
}

TEST (OrvLookAndFeel, ToggledScreenButtonIsLitWithoutOutline)
{
    orv::LookAndFeel look;
    juce::TextButton button ("A");
    button.setSize (60, 30);
    // The drawing code picks the button's shape from this property; a button without it takes the
    // unstyled path tested further down.
    button.getProperties().set ("voiceStyle", "screen");
    button.setToggleState (true, juce::dontSendNotification);

    // Without talArcColour: the kit accent.
    auto image = paintBackground (look, button, false);
    EXPECT_TRUE (probes::near (image.getPixelAt (30, 15), juce::Colour (tal::kitAccent)));

    const juce::Colour arc (0xFF3FC8A0);
    tal::setColourProperty (button, tal::properties::talArcColour, arc);
    image = paintBackground (look, button, false);
    EXPECT_TRUE (probes::near (image.getPixelAt (30, 15), arc));
    // No outline: the top row is only the half-covered edge of the fill.
    EXPECT_TRUE (probes::near (image.getPixelAt (30, 0), black.overlaidWith (arc.withAlpha (0.5f)), 3));

    image = paintBackground (look, button, true);
    EXPECT_TRUE (probes::near (image.getPixelAt (30, 15), arc.brighter (0.08f)));
}

TEST (OrvLookAndFeel, IdleScreenButtonHasItsOutline)
{
    orv::LookAndFeel look;
    juce::TextButton button ("A");
    button.setSize (60, 30);
    button.getProperties().set ("voiceStyle", "screen");

    auto image = paintBackground (look, button, false);
    EXPECT_TRUE (probes::near (image.getPixelAt (30, 15), juce::Colour (orvScreen)));
    // The top row has the full outline colour here, where the lit button only shows its
    // half-covered fill.
    EXPECT_TRUE (probes::near (image.getPixelAt (30, 0), juce::Colour (orvBorder).brighter (0.25f)));

    image = paintBackground (look, button, true);
    EXPECT_TRUE (probes::near (image.getPixelAt (30, 15), juce::Colour (orvScreen).brighter (0.08f)));
    // Hovering changes the outline to another colour, while the fill is only brightened.
    EXPECT_TRUE (probes::near (image.getPixelAt (30, 0), juce::Colour (orvMuted)));
}

TEST (OrvLookAndFeel, SegmentCellsFillInsideTheirInset)
{
    orv::LookAndFeel look;
    const juce::Colour arc (0xFF3FC8A0);

    // One row gives the style, the state and the colour expected at the middle of the cell.
    struct Case
    {
        const char* style;
        bool toggled, highlighted;
        juce::Colour centre;
    };

    // Any style text but "screen" draws as a segment cell.
    for (const auto& c :
         std::vector<Case> {{"segment", true, false, black.overlaidWith (arc.withAlpha (0.22f))},
                            {"segment", true, true, black.overlaidWith (arc.withAlpha (0.28f))},
                            {"segment", false, true, black.overlaidWith (juce::Colours::white.withAlpha (0.06f))},
                            {"segment", false, false, black},
                            {"listen", true, false, black.overlaidWith (arc.withAlpha (0.22f))},
                            {"anything", true, true, black.overlaidWith (arc.withAlpha (0.28f))}})
    {
        juce::TextButton button ("A");
        button.setSize (40, 30);
        button.getProperties().set ("voiceStyle", c.style);
        tal::setColourProperty (button, tal::properties::talArcColour, arc);
        button.setToggleState (c.toggled, juce::dontSendNotification);

        const auto image = paintBackground (look, button, c.highlighted);
        // For the arc's green of 200, a toggled cell gives 0.22 * 200 = 44 over black and a
        // hovered one 0.28 * 200 = 56. Hover without toggle adds white, not the arc colour, and an
        // idle cell leaves the canvas as it was.
        EXPECT_TRUE (probes::near (image.getPixelAt (20, 15), c.centre)) << c.style;
        // The 3-px inset stays empty and no outline is drawn.
        EXPECT_EQ (probes::countChanged (image, {0, 0, 40, 3}, black), 0) << c.style;
        EXPECT_EQ (probes::countChanged (image, {0, 0, 3, 30}, black), 0) << c.style;
    }
}

TEST (OrvLookAndFeel, SegmentCellUnderSixPixelsDrawsNothing)
{
    orv::LookAndFeel look;

    // Two insets of 3 pixels use up 6, so sides of 5 would go negative and 6 comes to exactly
    // nothing; the empty button is the limit case.
    for (auto size :
         {juce::Point<int> (5, 30), juce::Point<int> (30, 5), juce::Point<int> (6, 6), juce::Point<int> (0, 0)})
    {
        juce::TextButton button ("A");
        button.setSize (size.x, size.y);
        button.getProperties().set ("voiceStyle", "segment");
        button.setToggleState (true, juce::dontSendNotification);

        // Larger than the buttons, so that paint spilling past their bounds is seen as well.
        auto image = probes::canvas (40, 40);
        {
            juce::Graphics g (image);
            // Toggled, hovered and pressed at once is the state that would paint the most, and
            // even it must leave the canvas black.
            look.drawButtonBackground (g, button, juce::Colours::red, true, true);
        }
        EXPECT_TRUE (probes::allPixelsAre (image, black)) << size.toString();
    }

    // The cell itself: six pixels less a 3-px inset leave nothing; twelve do draw.
    for (auto side : {6, 12})
    {
        auto image = probes::canvas (12, 12);
        {
            juce::Graphics g (image);
            orv::LookAndFeel::drawSegmentCell (g, {0.0f, 0.0f, (float) side, (float) side}, 3.0f, juce::Colours::white,
                                               true, true);
        }
        // One comparison covers both sizes: 6 must leave the canvas black, and 12 must not, since
        // 12 - 2 * 3 leaves a 6-pixel square.
        EXPECT_EQ (probes::allPixelsAre (image, black), side == 6) << side;
    }
}

TEST (OrvLookAndFeel, UnstyledButtonFollowsTheHouseFonts)
{
    orv::LookAndFeel look;
    juce::TextButton button ("A");
    button.setSize (80, 24);
    button.setToggleState (true, juce::dontSendNotification);

    {
        // Off: the kit's pill, accent at 0.18.
        HouseFontsScope off (false);
        // No voiceStyle is set, so the font switch alone decides between the two shapes.
        const auto image = paintBackground (look, button, false);
        EXPECT_TRUE (probes::near (image.getPixelAt (40, 12),
                                   black.overlaidWith (juce::Colour (tal::kitAccent).withAlpha (0.18f))));
    }

    {
        // On: the flat ellipse in warm white; a pill's straight top edge at x = 14 is
        // outside the ellipse.
        HouseFontsScope on (true);
        const juce::Colour paper (0xFFE9E5DC);
        auto image = paintBackground (look, button, false);
        // Over black the tenth of warm white is only about (23, 23, 22), so a missing fill differs
        // by little more than 20 per channel.
        EXPECT_TRUE (probes::near (image.getPixelAt (40, 12), black.overlaidWith (paper.withAlpha (0.10f))));
        EXPECT_TRUE (
            probes::near (image.getPixelAt (40, 0), black.overlaidWith (paper.withAlpha ((juce::uint8) 0x8C)), 4));
        // An 80 by 24 ellipse has its top at x = 14 almost 3 pixels down: 12 - 12 * sqrt (1 - (26
        // / 40)^2) is about 2.9. A pill with 12-pixel ends would already run along row 0 there.
        EXPECT_EQ (image.getPixelAt (14, 0), black);

        // Pressing raises the fill from 0.10 to 0.22 while the button stays toggled.
        image = paintBackground (look, button, false, true);
        EXPECT_TRUE (probes::near (image.getPixelAt (40, 12), black.overlaidWith (paper.withAlpha (0.22f))));

        button.setToggleState (false, juce::dontSendNotification);
        image = paintBackground (look, button, false);
        // Without the toggle there is no fill at all, so the comparison is exact; only the outline
        // remains.
        EXPECT_EQ (image.getPixelAt (40, 12), black);
        EXPECT_TRUE (probes::near (image.getPixelAt (40, 0), juce::Colour (orvBorder).brighter (0.35f), 4));
    }
}

TEST (OrvLookAndFeel, StyledButtonTextColours)
{
    orv::LookAndFeel look;
    // Wide letters with thick stems give pixels that are fully covered by ink, which the extreme
    // search relies on.
    juce::TextButton button ("MMM");
    button.setSize (60, 24);
    button.getProperties().set ("voiceStyle", "screen");
    button.setToggleState (true, juce::dontSendNotification);
    const juce::Rectangle<int> all {0, 0, 60, 24};

    // Dark ink on the lit key.
    EXPECT_TRUE (probes::near (extreme (paintText (look, button, juce::Colours::white), all, false),
                               juce::Colour (0xFF17181B), 24));

    button.getProperties().set ("voiceStyle", "segment");
    // A toggled segment is a faint tint rather than a solid key, so its text is light, unlike the
    // dark ink on the lit screen button.
    EXPECT_TRUE (probes::near (extreme (paintText (look, button, black), all, true), juce::Colours::white, 24));

    button.setToggleState (false, juce::dontSendNotification);
    EXPECT_TRUE (probes::near (extreme (paintText (look, button, black), all, true), juce::Colour (orvMuted), 24));
    // Hovering an idle segment lifts its text from orvMuted to orvText.
    EXPECT_TRUE (probes::near (extreme (paintText (look, button, black, true), all, true), juce::Colour (orvText), 24));
}

namespace
{
juce::Image paintItem (orv::LookAndFeel& look, int width, bool active, bool highlighted, bool ticked, bool subMenu,
                       const juce::String& text = "Export settings")
{
    auto image = probes::canvas (width, 24);
    juce::Graphics g (image);
    // The first false means the item is not a separator. The icon and the text colour are null, so
    // the look uses its own colour, and the shortcut text is the same for each call.
    look.drawPopupMenuItem (g, {0, 0, width, 24}, false, active, highlighted, ticked, subMenu, text, "Ctrl+E", nullptr,
                            nullptr);
    return image;
}

// White at 20 of 255 over black, about (20, 20, 20): the exact background against which the menu
// tests look for ticks, text and stray pixels.
const juce::Colour highlightFill = juce::Colours::black.overlaidWith (
    juce::Colours::white.withAlpha ((juce::uint8) 0x14));
} // namespace

TEST (OrvLookAndFeel, MenuItemColumns)
{
    orv::LookAndFeel look;
    const auto image = paintItem (look, 200, true, true, true, false);

    // Highlight inset 4 px left and right, 1 px top and bottom.
    EXPECT_TRUE (probes::near (image.getPixelAt (6, 2), highlightFill, 1));
    // x = 2 falls in the 4-pixel side inset and, on the next line, y = 0 in the 1-pixel top inset,
    // so both must still be canvas.
    EXPECT_EQ (image.getPixelAt (2, 12), black);
    EXPECT_EQ (image.getPixelAt (100, 0), black);

    // The tick is white, centred at x = 20 in its 16-px column from x = 12.
    const auto tick = extreme (image, {14, 6, 12, 12}, true);
    EXPECT_GT (tick.getPerceivedBrightness(), 0.8f);

    // Nothing between the tick and the text, which starts at x = 32.
    EXPECT_EQ (probes::countChanged (image, {26, 2, 6, 20}, highlightFill), 0);
    // Ink within the first 5 pixels pins the start of the text; together with the empty gap before
    // it, a shift either way fails.
    EXPECT_GT (probes::countChanged (image, {32, 2, 5, 20}, highlightFill), 0);
    EXPECT_GT (extreme (image, {32, 0, 150, 24}, true).getPerceivedBrightness(), 0.9f);
}

TEST (OrvLookAndFeel, InactiveMenuItemIsNeverHighlighted)
{
    orv::LookAndFeel look;
    const auto image = paintItem (look, 200, false, true, false, false);

    // The same pixel carries the highlight on an active item, so black shows that the highlighted
    // argument was ignored.
    EXPECT_EQ (image.getPixelAt (6, 2), black);
    const auto text = extreme (image, {32, 0, 150, 24}, true);
    // Since this is the brightest pixel, the upper limit holds for all text in the area; the lower
    // limit on the next line makes sure that text was drawn at all.
    EXPECT_LE (text.getPerceivedBrightness(), juce::Colour (orvDim).getPerceivedBrightness() + 0.02f);
    EXPECT_GT (text.getPerceivedBrightness(), 0.2f);
}

TEST (OrvLookAndFeel, MenuItemAt24PixelsKeepsHighlightAndChevronOnly)
{
    orv::LookAndFeel look;
    const auto image = paintItem (look, 24, true, true, false, true);

    // Highlight from x = 4 to 20; the chevron around (10, 12); no text anywhere.
    EXPECT_TRUE (probes::near (image.getPixelAt (5, 2), highlightFill, 1));
    EXPECT_TRUE (probes::near (image.getPixelAt (19, 21), highlightFill, 1));
    EXPECT_GT (extreme (image, {7, 7, 7, 10}, true).getPerceivedBrightness(), 0.5f);

    // (Inside the highlight's rounded corners.)
    auto outsideChevron = 0;
    // Each pixel must equal the highlight exactly, so even a faint trace of the item's text or
    // shortcut would be counted.
    for (int y = 3; y < 21; ++y)
        for (int x = 6; x < 18; ++x)
            if (! juce::Rectangle<int> (7, 7, 7, 10).contains (x, y) && image.getPixelAt (x, y) != highlightFill)
                ++outsideChevron;
    EXPECT_EQ (outsideChevron, 0);
    // The highlight ends at 24 - 4 = 20, leaving the last four columns untouched.
    EXPECT_EQ (probes::countChanged (image, {20, 0, 4, 24}, black), 0);

    // Narrower still: no negative sizes. Only the tick, centred 12 px in, reaches past
    // the item; nothing lies beyond it.
    auto tiny = probes::canvas (30, 24);
    {
        juce::Graphics g (tiny);
        // Taking 4 pixels from both sides of a 3-pixel item would give a width of -5. Each
        // optional part is turned on, and the 30-pixel canvas leaves room to catch what reaches
        // too far.
        look.drawPopupMenuItem (g, {0, 0, 3, 24}, false, true, true, true, true, "Text", {}, nullptr, nullptr);
    }
    EXPECT_EQ (probes::countChanged (tiny, {18, 0, 12, 24}, black), 0);
}

TEST (OrvLookAndFeel, PopupMenuBackground)
{
    orv::LookAndFeel look;
    auto image = probes::canvas (50, 40);
    {
        juce::Graphics g (image);
        look.drawPopupMenuBackground (g, 50, 40);
    }
    EXPECT_EQ (image.getPixelAt (25, 20), juce::Colour (orvCard));
    EXPECT_EQ (image.getPixelAt (0, 20), juce::Colour (orvBorder).brighter (0.35f));
    // The corner pixel has the full border colour, so the outline is one pixel wide and square,
    // with no rounding.
    EXPECT_EQ (image.getPixelAt (49, 39), juce::Colour (orvBorder).brighter (0.35f));
}

TEST (OrvLookAndFeel, KnobDrawsItsShadowsThroughTheSharedCache)
{
    orv::LookAndFeel look;
    auto cache = orv::sharedShadowCache();
    // Other tests in the process may have filled the cache, so only growth is checked. The
    // expected steps assume that this knob's masks are not in it yet.
    const auto before = cache->size();

    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    slider.setRange (0.0, 1.0);
    slider.setValue (0.6);
    slider.setSize (120, 120);
    const auto params = slider.getRotaryParameters();

    auto image = probes::canvas (120, 120);
    juce::Graphics g (image);
    // The position 0.6 matches the slider's value on its 0 to 1 range; the slider is never shown,
    // so its size and angles are passed by hand.
    look.drawRotarySlider (g, 0, 0, 120, 120, 0.6f, params.startAngleRadians, params.endAngleRadians, slider);
    EXPECT_EQ (cache->size(), before + 1);

    // Drawn again: the same mask. With a glow: two more, one per glow radius.
    look.drawRotarySlider (g, 0, 0, 120, 120, 0.6f, params.startAngleRadians, params.endAngleRadians, slider);
    // A second draw with the same geometry must find its mask in the cache; growth here would mean
    // a new mask for each repaint.
    EXPECT_EQ (cache->size(), before + 1);
    slider.getProperties().set ("talGlow", 0.8);
    look.drawRotarySlider (g, 0, 0, 120, 120, 0.6f, params.startAngleRadians, params.endAngleRadians, slider);
    // Counted from the start: one mask for the shadow and two for the glow, with the shadow's mask
    // reused.
    EXPECT_EQ (cache->size(), before + 3);

    // The knob body's gradient: lighter at the top than at the bottom.
    EXPECT_GT (image.getPixelAt (60, 40).getBrightness(), image.getPixelAt (60, 82).getBrightness());
}

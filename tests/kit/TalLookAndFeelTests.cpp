/*
 * Calls the look's drawing methods directly on small black images and checks single pixels, so no
 * window is needed. State reaches the look through the button's toggle state, the slider's value
 * and enabled flag, and named component properties such as "talWarning" or "talOrigin". Expected
 * colours are worked out by overlaying kit colours on black, in the order the look is expected to
 * paint them. Small tolerances absorb blending and antialiasing. The knob tests find their pixels
 * with onArc(), which repeats the knob's geometry and must change along with it.
 */
#include <gtest/gtest.h>

#include "PixelProbes.h"
#include "kit/ComponentProperties.h"
#include "kit/HouseFonts.h"
#include "kit/TalLookAndFeel.h"

using namespace tal;

namespace
{
// Must match the default background of probes::canvas, since expected colours are overlaid on it
// and untouched pixels are compared with it.
const juce::Colour black = juce::Colours::black;

// Red is passed as the button's own background colour. The idle case expects plain black inside,
// so the look must ignore that argument.
juce::Image paintBackground (tal::LookAndFeel& look, juce::TextButton& button, bool highlighted, bool down)
{
    auto image = probes::canvas (button.getWidth(), button.getHeight());
    juce::Graphics g (image);
    look.drawButtonBackground (g, button, juce::Colours::red, highlighted, down);
    return image;
}

// Paints the text without the button's background, so every lit pixel belongs to the text.
juce::Image paintText (tal::LookAndFeel& look, juce::TextButton& button)
{
    auto image = probes::canvas (button.getWidth(), button.getHeight());
    juce::Graphics g (image);
    look.drawButtonText (g, button, false, false);
    return image;
}

/** The most saturated pixel: where text or an outline drew at full strength. */
juce::Colour strongest (const juce::Image& image)
{
    // Ranked by HSB brightness, the largest of the three channels, so half-covered glyph edges on
    // black lose to full strokes. A black image returns black, and of equal pixels the first found
    // stays.
    juce::Colour best = black;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getBrightness() > best.getBrightness())
                best = image.getPixelAt (x, y);
    return best;
}
} // namespace

TEST (TalLookAndFeel, SetsTheKitColoursAndInter)
{
    tal::LookAndFeel look;
    EXPECT_EQ (look.findColour (juce::ResizableWindow::backgroundColourId), juce::Colour (kitBackground));
    // The cast picks the 0 to 255 overload of withAlpha; a bare int would be ambiguous with the
    // float one. 0x40 is 64 / 255, about a quarter.
    EXPECT_EQ (look.findColour (juce::PopupMenu::highlightedBackgroundColourId),
               juce::Colour (kitAccent).withAlpha ((juce::uint8) 0x40));
    EXPECT_EQ (look.findColour (juce::TooltipWindow::textColourId), juce::Colour (kitText));
    EXPECT_EQ (look.getTypefaceForFont (juce::Font (12.0f)), embeddedTypeface (Regular));
}

TEST (TalLookAndFeel, ButtonFillsFollowTheirState)
{
    tal::LookAndFeel look;
    juce::TextButton button ("b");
    button.setSize (80, 24);
    const juce::Point<int> inside {40, 12};

    struct Case
    {
        bool toggled, warning, highlighted, down;
        juce::Colour fill;
        juce::Colour outline;
    };

    const auto accent = juce::Colour (kitAccent);
    const auto red = juce::Colour (kitWarning);
    const auto text = juce::Colour (kitText);

    // Warning takes precedence over toggled, as the last row shows. Hover changes the outline just
    // in the plain state; toggled and warning pills keep their own colour there. At 0.18 over
    // black, a channel of 200 becomes 36.
    const std::vector<Case> cases {
        {false, false, false, false, black, juce::Colour (kitOutline)},
        {false, false, true, false, black.overlaidWith (text.withAlpha (0.05f)), juce::Colour (kitTextDim)},
        {false, false, false, true, black.overlaidWith (text.withAlpha (0.10f)), juce::Colour (kitOutline)},
        {true, false, false, false, black.overlaidWith (accent.withAlpha (0.18f)), accent},
        {true, false, true, false, black.overlaidWith (accent.withAlpha (0.24f)), accent},
        {true, false, false, true, black.overlaidWith (accent.withAlpha (0.32f)), accent},
        {false, true, false, false, black.overlaidWith (red.withAlpha (0.18f)), red},
        {true, true, true, false, black.overlaidWith (red.withAlpha (0.24f)), red},
    };

    for (size_t i = 0; i < cases.size(); ++i)
    {
        const auto& c = cases[i];
        // One button serves all rows, so both states are set anew each time. A "talWarning" of
        // false must count as no warning.
        button.setToggleState (c.toggled, juce::dontSendNotification);
        button.getProperties().set ("talWarning", c.warning);
        const auto image = paintBackground (look, button, c.highlighted, c.down);
        EXPECT_TRUE (probes::near (image.getPixelAt (inside.x, inside.y), c.fill)) << i;
        // The pill's flat top edge: a 1-px outline centred on y = 0.5 covers row 0.
        EXPECT_TRUE (probes::near (image.getPixelAt (40, 0), c.outline)) << i;
    }
}

TEST (TalLookAndFeel, ButtonIsAPill)
{
    tal::LookAndFeel look;
    juce::TextButton button ("b");
    button.setSize (80, 24);
    button.setToggleState (true, juce::dontSendNotification);
    const auto image = paintBackground (look, button, false, false);

    // Corner size is half the height: the corners stay empty, the middle of the left end is outline.
    EXPECT_EQ (image.getPixelAt (1, 1), black);
    // The radius is 12, with an arc centre at (68, 12). This pixel's centre is 10.5 px away on
    // both axes, about 14.8 in all, so it lies outside the curve.
    EXPECT_EQ (image.getPixelAt (78, 22), black);
    EXPECT_NE (image.getPixelAt (0, 12), black);
}

TEST (TalLookAndFeel, WarningStyleWinsOverToggle)
{
    tal::LookAndFeel look;
    juce::TextButton button ("WARN");
    button.setSize (90, 24);
    button.setToggleState (true, juce::dontSendNotification);
    button.getProperties().set ("talWarning", true);

    const auto text = strongest (paintText (look, button));
    // Loose limits instead of an exact colour, because thin antialiased strokes may not reach full
    // strength.
    EXPECT_GT (text.getRed(), 0xC0);
    EXPECT_LT (text.getBlue(), 0x70);
    EXPECT_TRUE (probes::near (paintBackground (look, button, false, false).getPixelAt (4, 12),
                               black.overlaidWith (juce::Colour (kitWarning).withAlpha (0.18f))));

    // The button is still toggled on, so without the property its text must change from the
    // warning colour to the bluer accent.
    button.getProperties().remove ("talWarning");
    const auto toggled = strongest (paintText (look, button));
    EXPECT_GT (toggled.getBlue(), toggled.getRed());
}

TEST (TalLookAndFeel, DegeneratePillsDrawNothingOutsideThemselves)
{
    tal::LookAndFeel look;

    // Half of these heights gives a radius of 0 or 0.5, the limits at which a rounded shape
    // collapses.
    for (int h : {0, 1})
    {
        juce::TextButton button ("x");
        button.setSize (30, h);
        button.setToggleState (true, juce::dontSendNotification);

        // Paint into a bigger canvas: a 0-px pill must leave it untouched apart from the
        // 1-px outline of a zero-size shape, a 1-px pill stays within its own row.
        auto image = probes::canvas (40, 10);
        {
            juce::Graphics g (image);
            g.setOrigin (5, 5);
            look.drawButtonBackground (g, button, juce::Colours::red, true, true);
        }

        // The pill starts at (5, 5) and is 30 wide, ending at x = 35. The four strips leave free
        // rows 4 to 6 and columns 4 to 36, room for the outline to spill over slightly.
        EXPECT_EQ (probes::countChanged (image, {0, 0, 40, 4}, black), 0) << h;
        EXPECT_EQ (probes::countChanged (image, {0, 7, 40, 3}, black), 0) << h;
        EXPECT_EQ (probes::countChanged (image, {0, 0, 4, 10}, black), 0) << h;
        EXPECT_EQ (probes::countChanged (image, {37, 0, 3, 10}, black), 0) << h;
    }
}

TEST (TalLookAndFeel, BarSliderIsAnEmptyPill)
{
    tal::LookAndFeel look;
    juce::Slider slider (juce::Slider::LinearBar, juce::Slider::NoTextBox);
    slider.setSize (100, 20);
    // At its maximum, a bar that showed its value would be filled from end to end, so a black
    // centre proves that no fill is drawn.
    slider.setValue (slider.getMaximum());

    auto image = probes::canvas (100, 20);
    {
        juce::Graphics g (image);
        look.drawLinearSlider (g, 0, 0, 100, 20, 100.0f, 0.0f, 100.0f, juce::Slider::LinearBar, slider);
    }

    // Idle: no fill inside, the idle outline on the top edge.
    EXPECT_EQ (image.getPixelAt (50, 10), black);
    EXPECT_TRUE (probes::near (image.getPixelAt (50, 0), juce::Colour (kitOutline)));
}

namespace
{
// Takes the value as a proportion from 0 to 1 and the angles from the slider itself, so range and
// sweep follow the slider under test.
juce::Image paintKnob (tal::LookAndFeel& look, juce::Slider& slider)
{
    auto image = probes::canvas (100, 100);
    juce::Graphics g (image);
    const auto params = slider.getRotaryParameters();
    look.drawRotarySlider (g, 0, 0, 100, 100, (float) slider.valueToProportionOfLength (slider.getValue()),
                           params.startAngleRadians, params.endAngleRadians, slider);
    return image;
}

// A point in the middle of the arc stroke at an angle, with the knob's geometry.
juce::Point<int> onArc (float angle)
{
    // Angle 0 is at the top and grows clockwise. Here s = 96 x 0.035 = 3.36 and a = 48 - 4.03 =
    // 43.97, so angle 0 gives (50, 6) after rounding.
    const float side = 96.0f, s = juce::jmax (side * 0.035f, 2.0f), a = side / 2.0f - 1.2f * s;
    return juce::Point<float> (50.0f + a * std::sin (angle), 50.0f - a * std::cos (angle)).roundToInt();
}
} // namespace

TEST (TalLookAndFeel, KnobValueArcStartsAtItsOrigin)
{
    tal::LookAndFeel look;
    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    slider.setRange (-10.0, 10.0);
    slider.setSize (100, 100);
    const auto params = slider.getRotaryParameters();
    const auto start = params.startAngleRadians, end = params.endAngleRadians;
    // In the range -10 to 10, the value -8 lies at 0.1 of the sweep, 0 at 0.5, 2.5 at 0.625 and 5
    // at 0.75.
    const auto angleOf = [&] (double value)
    { return start + (float) slider.valueToProportionOfLength (value) * (end - start); };
    const auto accent = juce::Colour (kitAccent);

    // From the range start: the arc covers -8.
    slider.setValue (5.0);
    auto image = paintKnob (look, slider);
    auto p = onArc (angleOf (-8.0));
    // The tolerance is wider than for flat fills because the point is rounded to a whole pixel and
    // may fall near the stroke's soft edge.
    EXPECT_TRUE (probes::near (image.getPixelAt (p.x, p.y), accent, 12));

    // Bipolar: the arc starts at 0, so -8 shows the track only.
    slider.getProperties().set ("talBipolar", true);
    image = paintKnob (look, slider);
    EXPECT_TRUE (probes::near (image.getPixelAt (p.x, p.y), juce::Colour (kitTrack), 12));
    // 2.5 lies between the new origin 0 and the value 5, so it must still be lit.
    p = onArc (angleOf (2.5));
    EXPECT_TRUE (probes::near (image.getPixelAt (p.x, p.y), accent, 12));

    // An explicit origin overrides bipolar.
    slider.getProperties().set ("talOrigin", 8.0);
    image = paintKnob (look, slider);
    EXPECT_TRUE (probes::near (image.getPixelAt (p.x, p.y), juce::Colour (kitTrack), 12));
    // The origin 8 is now above the value 5, so the arc runs backwards and 6.5 lies on it.
    p = onArc (angleOf (6.5));
    EXPECT_TRUE (probes::near (image.getPixelAt (p.x, p.y), accent, 12));
}

TEST (TalLookAndFeel, BipolarOriginIsClampedIntoTheRange)
{
    tal::LookAndFeel look;
    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    slider.setRange (2.0, 10.0);
    slider.setSize (100, 100);
    // Bipolar asks for an origin of 0, which lies below this range of 2 to 10, so 2 is used
    // instead.
    slider.getProperties().set ("talBipolar", true);
    slider.setValue (2.0);
    const auto params = slider.getRotaryParameters();

    // Value at the clamped origin: no value arc, so halfway round is track.
    auto image = paintKnob (look, slider);
    auto p = onArc ((params.startAngleRadians + params.endAngleRadians) / 2.0f);
    EXPECT_TRUE (probes::near (image.getPixelAt (p.x, p.y), juce::Colour (kitTrack), 12));

    // With the value at the top, the arc runs from 2 to 10 and covers the same halfway point, so
    // the track seen before was not a misplaced probe.
    slider.setValue (10.0);
    image = paintKnob (look, slider);
    EXPECT_TRUE (probes::near (image.getPixelAt (p.x, p.y), juce::Colour (kitAccent), 12));
}

TEST (TalLookAndFeel, DisabledKnobIsDimWithoutHeatOrGlow)
{
    tal::LookAndFeel look;
    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    slider.setRange (0.0, 1.0);
    slider.setSize (100, 100);
    slider.setValue (1.0);
    slider.getProperties().set ("talHeat", true);
    slider.getProperties().set ("talGlow", 1.0);
    const auto params = slider.getRotaryParameters();
    // Half a radian past the start keeps the probe clear of the arc's end while staying in the low
    // part of the ramp.
    const auto nearStart = onArc (params.startAngleRadians + 0.5f);

    // Enabled with heat: the low end is the heat ramp's low stop, brightened by the glow.
    auto image = paintKnob (look, slider);
    // The wide tolerance allows for the glow and for the ramp having already moved on from its low
    // stop here.
    EXPECT_TRUE (probes::near (image.getPixelAt (nearStart.x, nearStart.y), juce::Colour (heatLow), 45));

    slider.setEnabled (false);
    image = paintKnob (look, slider);
    // The dim arc over the track, both at 0.35 of their alpha.
    const auto dimTrack = black.overlaidWith (juce::Colour (kitTrack).withAlpha (0.35f));
    // The arc lies over the track, so the order matters: a channel becomes 0.35 of the arc plus
    // 0.65 x 0.35 = 0.2275 of the track. The heat and glow properties are still set and must have
    // no effect.
    EXPECT_TRUE (probes::near (image.getPixelAt (nearStart.x, nearStart.y),
                               dimTrack.overlaidWith (juce::Colour (kitTextDim).withAlpha (0.35f)), 4));
}

TEST (TalLookAndFeel, SliderTextBoxUsesInter13)
{
    tal::LookAndFeel look;
    juce::Slider slider;
    // createSliderTextBox returns a label owned by the caller; the unique_ptr deletes it.
    std::unique_ptr<juce::Label> label (look.createSliderTextBox (slider));
    EXPECT_EQ (label->getFont().getTypefacePtr(), embeddedTypeface (Regular));
    EXPECT_FLOAT_EQ (label->getFont().getHeight(), 13.0f);
    // Alpha 0 means that no outline shows at rest, while the accent appears once the text is being
    // edited.
    EXPECT_EQ (label->findColour (juce::Label::outlineColourId), juce::Colour (0x00000000));
    EXPECT_EQ (label->findColour (juce::TextEditor::focusedOutlineColourId), juce::Colour (kitAccent));
}

TEST (TalLookAndFeel, GlowOnlyAboveTheThreshold)
{
    tal::LookAndFeel look;
    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    slider.setRange (0.0, 1.0);
    slider.setSize (100, 100);
    slider.setValue (0.7);

    // The reference for an enabled knob without the property. The later images share its value and
    // size, so a differing pixel comes from the glow.
    const auto plain = paintKnob (look, slider);
    const auto differs = [&] (const juce::Image& image)
    {
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x)
                if (image.getPixelAt (x, y) != plain.getPixelAt (x, y))
                    return true;
        return false;
    };

    // 0.02 is under the threshold and must change no pixel at all, not just look faint.
    slider.getProperties().set ("talGlow", 0.02);
    EXPECT_FALSE (differs (paintKnob (look, slider)));

    slider.getProperties().set ("talGlow", 0.5);
    EXPECT_TRUE (differs (paintKnob (look, slider)));

    // A disabled knob never glows: it looks the same with or without the property.
    slider.setEnabled (false);
    // Compared with a disabled knob, not with plain: disabling alone changes the colours and would
    // hide what is being tested.
    const auto disabledGlow = paintKnob (look, slider);
    slider.getProperties().remove ("talGlow");
    const auto disabledPlain = paintKnob (look, slider);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            ASSERT_EQ (disabledGlow.getPixelAt (x, y), disabledPlain.getPixelAt (x, y));
}

TEST (TalLookAndFeel, KnobSubTextSitsUnderTheValue)
{
    tal::LookAndFeel look;
    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    slider.setRange (0.0, 1.0);
    slider.setSize (100, 100);
    // At the start of the range there is no value arc to add pixels of its own.
    slider.setValue (0.0);

    // Text pixels in the inner area's lower part appear only with a sub text.
    const juce::Rectangle<int> lower {20, 59, 60, 9};
    // The area's corners are about 35 px from the centre and the arc's inner edge about 42, so the
    // ring is not counted. Other pixels may already be lit here, hence a count taken before the
    // sub text is set.
    const auto withoutSub = probes::countChanged (paintKnob (look, slider), lower, black);
    slider.getProperties().set ("talSubText", "GAIN");
    const auto withSub = probes::countChanged (paintKnob (look, slider), lower, black);
    // The margin of 20 pixels asks for real lettering, not a stray edge pixel or two.
    EXPECT_GT (withSub, withoutSub + 20);
}

/*
 * Checks the output meter through its painted pixels, its static helpers for lit segments and held
 * labels, and its mouse handling. The fixture gives the meter the size it has in the plug-in and
 * paints it with made-up readings. Tests that use barArea or resetArea paint first and take the
 * areas from the meter, so sampled rows and clicked points follow its layout. The palette is
 * global: it starts dark for each test and is put back to dark afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "editor/OutputMeter.h"
#include "editor/Palette.h"
#include "engine/TextHelpers.h"
#include "kit/HouseFonts.h"
#include "tests/editor/EditorTestSupport.h"

namespace
{
using Meter = LectomatEditor::OutputMeter;

MeterReading makeReading (bool active, float rmsL, float rmsR, float peakL, float peakR, float heldL, float heldR)
{
    MeterReading r;
    r.rms[0] = rmsL;
    r.rms[1] = rmsR;
    r.peak[0] = peakL;
    r.peak[1] = peakR;
    r.held[0] = heldL;
    r.held[1] = heldR;
    r.channels = 2;
    r.active = active;
    return r;
}

// Builds a single click without a drag, with the component as both the receiver and the origin, so
// the point is in the meter's own coordinates.
juce::MouseEvent mouseEvent (juce::Component& c, juce::Point<float> at)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, {},
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, at, now, 1,
                             false);
}

// The plug-in editor's meter area.
constexpr int meterWidth = 96, meterHeight = 344;

// A pixel row fully inside segment j of a bar (0 at the bottom), as the meter lays them out.
int segmentRow (const Meter& meter, int j)
{
    // The 59 gaps of 1.2 px take 70.8 px, which leaves (260 - 70.8) / 60 = 3.15 px for a segment.
    // Segment 0 of the plug-in's meter starts at y = 302.85, so the row is 303. Rounding up skips
    // the row that the segment covers only in part, whose colour would be a mixture.
    const auto s = (meter.barArea.getHeight() - 70.8f) / 60.0f;
    const auto top = meter.barArea.getBottom() - (float) (j + 1) * (s + 1.2f) + 1.2f;
    return (int) std::ceil (top);
}

class OutputMeterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The golden images contain text, so the fonts must be settled before anything is painted.
        tal::houseFontsEnabled = true;
        setPalette (true);
        meter.setBounds (0, 0, meterWidth, meterHeight);
    }

    void TearDown() override { setPalette (true); }

    juce::Image paintWith (const MeterReading& r)
    {
        meter.reading = r;
        return editortest::paintComponent (meter);
    }

    Meter meter;
};
} // namespace

TEST_F (OutputMeterTest, GoldenImages)
{
    struct Case
    {
        const char* name;
        MeterReading reading;
    };

    // -100 stands for silence. In the last case the held peaks stay while the meter is inactive,
    // so its image fixes how old peaks look beside unlit bars.
    const Case cases[] = {
        {"rest", makeReading (false, -100.0f, -100.0f, -100.0f, -100.0f, -100.0f, -100.0f)},
        {"minus20", makeReading (true, -20.0f, -20.4f, -11.2f, -12.6f, -9.8f, -10.3f)},
        {"over3", makeReading (true, -2.2f, -1.6f, -0.8f, -0.4f, -0.3f, -2.9f)},
        {"inactive_held", makeReading (false, -20.0f, -21.0f, -12.0f, -13.0f, -4.2f, -3.0f)},
    };

    for (const auto dark : {true, false})
        for (const auto& c : cases)
        {
            setPalette (dark);
            const auto name = juce::String ("meter_") + c.name + (dark ? "_dark" : "_light");
            EXPECT_TRUE (editortest::matchesGolden (paintWith (c.reading), name)) << name;
        }
}

TEST_F (OutputMeterTest, LayoutOfThePluginMeter)
{
    paintWith ({});
    EXPECT_EQ (meter.barArea, juce::Rectangle<float> (8.0f, 46.0f, 80.0f, 260.0f));
    EXPECT_EQ (meter.resetArea, juce::Rectangle<float> (8.0f, 306.0f, 80.0f, 28.0f));
}

TEST_F (OutputMeterTest, LitSegments)
{
    struct Case
    {
        float rms;
        bool active;
        int lit;
    };

    // The 60 segments cover -60 to 0 dB, one per decibel, and a part of a decibel counts up: -0.4
    // is 59.6 above the bottom and lights all 60, -59.4 lights the first. Levels off the scale
    // stop at 0 or 60, and an inactive meter lights none.
    const Case cases[] = {
        {-0.4f, true, 60}, {3.0f, true, 60},  {-20.0f, true, 40}, {-20.0f, false, 0},
        {-59.4f, true, 1}, {-60.6f, true, 0}, {-100.0f, true, 0}, {-0.4f, false, 0},
    };

    for (const auto& c : cases)
        EXPECT_EQ (Meter::litSegments (c.rms, c.active), c.lit) << c.rms << " " << c.active;
}

TEST_F (OutputMeterTest, SegmentColoursFollowTheBands)
{
    struct Case
    {
        float rms;
        bool active;
        int segment;
        // A pointer to the palette's member, not a colour, because the cases are built before the
        // loop switches palettes; the colour is looked up when the pixel is compared.
        juce::Colour Palette::*colour;
    };

    // Segment j covers the decibel from -60 + j upwards. Green therefore runs from segment 37 (-23
    // dB) to 41, the high colour starts at 42 (-18 dB) and red at 57 (-3 dB). At -10 dB segments 0
    // to 49 are lit; 55 and 58 show the unlit shades above them.
    const Case cases[] = {
        {-10.0f, true, 10, &Palette::meterLow},       {-10.0f, true, 38, &Palette::passGreen},
        {-10.0f, true, 36, &Palette::meterLow},       {-10.0f, true, 42, &Palette::meterHigh},
        {-10.0f, true, 41, &Palette::passGreen},      {-10.0f, true, 37, &Palette::passGreen},
        {-10.0f, true, 55, &Palette::meterOff},       {-10.0f, true, 58, &Palette::meterOffOver},
        {-30.0f, true, 38, &Palette::meterOffTarget}, {-0.4f, true, 59, &Palette::failRed},
        {-0.4f, true, 57, &Palette::failRed},         {-0.4f, true, 56, &Palette::meterHigh},
        {-60.6f, true, 0, &Palette::meterOff},        {-0.4f, false, 59, &Palette::meterOffOver},
        {-0.4f, false, 10, &Palette::meterOff},
    };

    for (const auto dark : {true, false})
        for (const auto& c : cases)
        {
            setPalette (dark);
            const auto image = paintWith (makeReading (c.active, c.rms, c.rms, -100.0f, -100.0f, -100.0f, -100.0f));
            const auto y = segmentRow (meter, c.segment);

            for (const auto x : {24, 44}) // the middle of each bar
                EXPECT_EQ (image.getPixelAt (x, y), palette.*c.colour)
                    << c.rms << " segment " << c.segment << " x " << x << (dark ? " dark" : " light");
        }
}

TEST_F (OutputMeterTest, PeakMarkOnlyAboveTheBottomAndWhileActive)
{
    const auto without = paintWith (makeReading (true, -100.0f, -100.0f, -100.0f, -100.0f, -100.0f, -100.0f));
    const auto atBottom = paintWith (makeReading (true, -100.0f, -100.0f, -60.0f, -60.0f, -100.0f, -100.0f));
    const auto inactive = paintWith (makeReading (false, -100.0f, -100.0f, -6.0f, -6.0f, -100.0f, -100.0f));
    const auto above = paintWith (makeReading (true, -100.0f, -100.0f, -6.0f, -100.0f, -100.0f, -100.0f));

    // -6 dB sits at 0.9 of the bars' height from the bottom.
    const auto y = (int) (meter.barArea.getBottom() - 0.9f * meter.barArea.getHeight());

    // Whole images are compared, so a mark anywhere would be noticed. The held peaks are -100 in
    // all four readings, which keeps the labels the same and leaves the peak mark as the only
    // possible difference.
    for (int x = 0; x < meterWidth; ++x)
        for (int row = 0; row < meterHeight; ++row)
        {
            ASSERT_EQ (without.getPixelAt (x, row), atBottom.getPixelAt (x, row));
            ASSERT_EQ (without.getPixelAt (x, row), inactive.getPixelAt (x, row));
        }

    EXPECT_NE (above.getPixelAt (24, y), without.getPixelAt (24, y));
    EXPECT_EQ (above.getPixelAt (44, y), without.getPixelAt (44, y)); // the right channel has none
}

TEST_F (OutputMeterTest, HeldPeakLabels)
{
    struct Case
    {
        float held;
        juce::String text;
        juce::Colour Palette::*colour;
    };

    const auto minus = minusSign();
    // Red means above -3 dB, so -3.0 itself is not red. -0.02 rounds to zero and loses its sign
    // but stays red, since it is over the limit. From -99 downwards dashes replace the number.
    const Case cases[] = {
        {-2.9f, minus + "2.9", &Palette::failRed},
        {-3.0f, minus + "3.0", &Palette::textPrimary},
        {0.4f, "+0.4", &Palette::failRed},
        {-0.02f, "0.0", &Palette::failRed},
        {-98.9f, minus + "98.9", &Palette::textPrimary},
        {-99.0f, "--", &Palette::textMuted},
        {-100.0f, "--", &Palette::textMuted},
    };

    for (const auto& c : cases)
    {
        const auto label = Meter::heldLabel (c.held);
        EXPECT_EQ (label.text, c.text) << c.held;
        EXPECT_EQ (label.colour, palette.*c.colour) << c.held;
    }
}

TEST_F (OutputMeterTest, OnlyTheNumbersAndTheCaptionResetThePeaks)
{
    paintWith ({});
    int resets = 0;
    meter.onResetPeaks = [&] { ++resets; };

    // The reset area spans x from 8 to 88 and y from 306 to 334. Its top left corner belongs to
    // it, its right and bottom edges do not, as the last three points show.
    const std::pair<juce::Point<float>, int> cases[] = {
        {{48.0f, 23.0f}, 0},  // the title
        {{24.0f, 150.0f}, 0}, // a bar
        {{80.0f, 60.0f}, 0},  // the scale
        {{30.0f, 312.0f}, 1}, // the left number
        {{70.0f, 312.0f}, 1}, // the right number
        {{48.0f, 328.0f}, 1}, // the caption
        {{8.0f, 306.0f}, 1},  // the area's top left corner
        {{48.0f, 334.0f}, 0}, // just below it
        {{88.0f, 320.0f}, 0}, // just right of it
    };

    for (const auto& [at, expected] : cases)
    {
        // Starting from zero for each point also catches a click that would call the callback
        // twice.
        resets = 0;
        meter.mouseUp (mouseEvent (meter, at));
        EXPECT_EQ (resets, expected) << at.x << "," << at.y;
    }

    meter.onResetPeaks = nullptr;
    meter.mouseUp (mouseEvent (meter, {30.0f, 312.0f})); // no callback: nothing happens
}

/*
 * Paints two 60-segment level bars with a dB scale, a peak line on each bar and the held peaks
 * beneath. The owner stores values in reading, and paint draws from them without changing them.
 * paint also works out barArea, which the scale and bar helpers read, so it has to be set before
 * they run. It then records resetArea, which mouseUp uses to tell a click on the held peaks from
 * one elsewhere.
 */
#include "editor/OutputMeter.h"

#include "editor/DrawingHelpers.h"
#include "editor/Palette.h"
#include "engine/TextHelpers.h"
#include "kit/HouseFonts.h"

namespace
{
constexpr int segments = 60;
constexpr float segmentGap = 1.2f;
constexpr float barWidth = 16.0f;

juce::Colour segmentColour (int j, bool lit)
{
    // One segment covers 1 dB, from -60 at the bottom. By their centres, segments 37 to 41 (-22.5
    // to -18.5) are in the target band and 57 to 59 are over -3. The 60 here is the range in dB
    // and must agree with the segment count.
    const auto u = (float) j + 0.5f - 60.0f; // the level at the segment's centre

    if (u > -3.0f)
        return lit ? palette.failRed : palette.meterOffOver;

    if (u >= -23.0f && u <= -18.0f)
        return lit ? palette.passGreen : palette.meterOffTarget;

    if (u > -18.0f)
        return lit ? palette.meterHigh : palette.meterOff;

    return lit ? palette.meterLow : palette.meterOff;
}
} // namespace

LectomatEditor::OutputMeter::OutputMeter() = default;

LectomatEditor::OutputMeter::~OutputMeter()
{
    signature = {};
    onResetPeaks = nullptr;
}

int LectomatEditor::OutputMeter::litSegments (float rms, bool active)
{
    // Rounds to the nearest segment, so -20.4 lights 40 of them. The clamp covers levels under -60
    // or over 0.
    return active ? juce::jlimit (0, segments, juce::roundToInt (rms + 60.0f)) : 0;
}

LectomatEditor::OutputMeter::HeldLabel LectomatEditor::OutputMeter::heldLabel (float held)
{
    // A value of -99 or less means nothing is held. Cutting at the first space removes the unit,
    // and exactly -3 is not yet red.
    if (held > -99.0f)
        return {formatSignedDb (held).upToFirstOccurrenceOf (" ", false, false),
                held > -3.0f ? palette.failRed : palette.textPrimary};

    return {"--", palette.textMuted};
}

void LectomatEditor::OutputMeter::mouseUp (const juce::MouseEvent& event)
{
    // resetArea is empty until the first paint, so an earlier click does nothing. The callback may
    // be unset, hence the second test.
    if (resetArea.contains (event.position) && onResetPeaks)
        onResetPeaks();
}

void LectomatEditor::OutputMeter::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto b = std::max (0, w - 16);
    const auto innerHeight = (float) std::max (0, h - 20);

    // Label, gap and held-peak block take their heights first and the bars get the rest, so a
    // shrinking meter loses bar height before anything else. At h = 320, 300 is shared out as 26,
    // 10 and 28, leaving 236 for the bars.
    auto left = innerHeight;
    const auto d = std::min (26.0f, left);
    left -= d;
    const auto gap = std::min (10.0f, left);
    left -= gap;
    const auto block = std::min (28.0f, left);
    barArea = {8.0f, 10.0f + d + gap, (float) b, left - block};
    const auto rowTop = barArea.getBottom();

    drawCard (g, getLocalBounds().toFloat(), palette.cardFill);

    const auto f = textWidth (sectionLabelFont(), "OUTPUT") + 28.0f;
    drawSectionLabel (g, {((float) b - f) / 2.0f + 8.0f, (d - 26.0f) / 2.0f + 10.0f, f, 26.0f}, "OUTPUT");

    const auto bottom = barArea.getBottom();
    const auto height = barArea.getHeight();
    g.setColour (palette.passGreen.withAlpha ((juce::uint8) 0xcc));
    // Fractions of the 60 dB range: 0.7 is -18 dB and 0.6166667 is -23 dB, so this strip marks the
    // target band. The red one below covers the top 0.05, from -3 to 0 dB. A different range would
    // need new fractions.
    g.fillRoundedRectangle (8.0f, bottom - 0.7f * height, 3.0f, (0.7f - 0.6166667f) * height, 1.0f);
    g.setColour (palette.failRed.withAlpha ((juce::uint8) 0xcc));
    g.fillRoundedRectangle (8.0f, bottom - height, 3.0f, 0.05f * height, 1.0f);

    paintScale (g);
    paintBar (g, 0, barArea.getX() + 8.0f);
    paintBar (g, 1, barArea.getX() + 28.0f);
    paintHeldPeaks (g, rowTop, (float) b);

    resetArea = {8.0f, rowTop, (float) b, 28.0f};
}

void LectomatEditor::OutputMeter::paintScale (juce::Graphics& g) const
{
    // Uses the same mapping as the peak line in paintBar, so labels and line agree. The clamp
    // keeps the result within the bar.
    const auto levelToY = [this] (float db)
    { return barArea.getBottom() - barArea.getHeight() * juce::jlimit (0.0f, 1.0f, (db + 60.0f) / 60.0f); };

    g.setFont (tal::houseFont (10.64f, tal::Medium));

    for (const auto value : {0, -3, -12, -18, -23, -40, -60})
    {
        g.setColour (value == -3 ? palette.failRed
                                 : (value == -18 || value == -23 ? palette.passGreen : palette.textMuted));
        const auto label = value == 0 ? juce::String ("0") : minusSign() + juce::String (-value);
        const auto y = levelToY ((float) value);
        g.drawText (label, juce::Rectangle<float> (barArea.getRight() - 22.0f, y - 5.0f, 22.0f, 10.0f),
                    juce::Justification::centredRight, false);
    }
}

void LectomatEditor::OutputMeter::paintBar (juce::Graphics& g, int channel, float x) const
{
    const auto bottom = barArea.getBottom();
    // The 59 gaps take 70.8 pixels, so a height of 236 leaves about 2.75 per segment, and a height
    // of 70.8 or less leaves none.
    const auto s = (barArea.getHeight() - (segments - 1) * segmentGap) / segments;
    const auto lit = litSegments (reading.rms[channel], reading.active);

    // A meter too short for its gaps draws no segments rather than inverted ones.
    if (s > 0.0f)
        for (int j = 0; j < segments; ++j)
        {
            g.setColour (segmentColour (j, j < lit));
            fillSmallRoundedRectangle (g, {x, bottom - (float) (j + 1) * (s + segmentGap) + segmentGap, barWidth, s},
                                       1.0f);
        }

    // The line needs audio and a peak above the scale's floor; otherwise it would rest on the
    // bottom edge as if it were a reading.
    if (reading.active && reading.peak[channel] > -60.0f)
    {
        const auto y = bottom
                       - barArea.getHeight() * juce::jlimit (0.0f, 1.0f, (reading.peak[channel] + 60.0f) / 60.0f);
        g.setColour (palette.textPrimary.withAlpha ((juce::uint8) 0xd9));
        g.fillRect (juce::Rectangle<float> (x, y - 1.0f, barWidth, 2.0f));
    }
}

void LectomatEditor::OutputMeter::paintHeldPeaks (juce::Graphics& g, float rowTop, float innerWidth) const
{
    const auto b = (int) innerWidth;
    g.setFont (tal::houseFontsEnabled ? tal::houseFont (11.2f, tal::SemiBold).withExtraKerningFactor (0.02f)
                                      : tal::monoFont (10.0f));

    // The halves are split in whole pixels and the right one takes the odd pixel: 65 becomes 32
    // and 33. This row and the caption row are 14 high each, together the 28 of resetArea.
    const juce::Rectangle<float> boxes[2] = {{8.0f, rowTop, (float) (b / 2), 14.0f},
                                             {8.0f + (float) (b / 2), rowTop, (float) (b - b / 2), 14.0f}};

    for (int channel = 0; channel < 2; ++channel)
    {
        // Unlike the bars, the held values don't depend on reading.active, so they stay visible
        // when audio stops.
        const auto label = heldLabel (reading.held[channel]);
        g.setColour (label.colour);
        g.drawText (label.text, boxes[channel], juce::Justification::centred, false);
    }

    g.setColour (palette.textMuted);
    g.setFont (tal::houseFontsEnabled ? tal::houseFont (9.12f, tal::Medium).withExtraKerningFactor (0.1f)
                                      : tal::uiFont (8.0f, tal::Medium).withExtraKerningFactor (0.12f));
    g.drawText ("L   PEAK   R", juce::Rectangle<float> (8.0f, rowTop + 14.0f, innerWidth, 14.0f),
                juce::Justification::centred, false);
}

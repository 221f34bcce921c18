/*
 * Turns a view and the advice drawn from it into text, status codes and colours, then paints them
 * as three level cards and a room-tone strip. paintMeasureCards builds a CardSpec per card and
 * hands each to paintCard, which lays its rows out from top to bottom and draws chip, figure,
 * caption, bar and ticks. The card index 0, 1 or 2 ties the parts together: it picks the spec and
 * also selects special cases in the text, chip and note functions. paintRoomToneCard takes its
 * cells from roomToneCells in the same way. Nothing is kept between paints; the three scales are
 * constants.
 */
#include "editor/MeasureCards.h"

#include <cmath>

#include "editor/DrawingHelpers.h"
#include "editor/Palette.h"
#include "engine/TextHelpers.h"
#include "kit/HouseFonts.h"

namespace
{
// Each scale lists low, high, band low, band high, then ticks. One of the 32 segments spans 18/32
// = 0.5625 dB here, 0.375 dB for peaks and 1.25 dB for noise. Where the band starts at the low
// end, as in the other two scales, it has no lower limit to show and isMarkedTick leaves that tick
// plain.
const CardScale levelScale {-30.0f, -12.0f, -23.0f, -18.0f, {-30, -23, -18, -12}};
const CardScale peaksScale {-12.0f, 0.0f, -12.0f, -3.0f, {-12, -6, -3, 0}};
const CardScale noiseScale {-80.0f, -40.0f, -80.0f, -60.0f, {-80, -70, -60, -50, -40}};

constexpr int segments = 32;

float roundedDb (float db) { return std::round (db * 10.0f) / 10.0f; }

float clamp01 (float x) { return juce::jlimit (0.0f, 1.0f, x); }

float dimFactor (const ViewState& view) { return view.hasLive ? 0.55f : 1.0f; }

// The index is tested first because noiseGated belongs to the record and is the same for all three
// cards; only card 2, the noise floor, may change its wording for it.
bool silentNoise (int card, const ViewState& view) { return card == 2 && view.shown.record.noiseGated; }

juce::String acxCaption (const char* what, const juce::String& limit)
{
    return juce::String (what) + LectomatEditor::separator + "ACX: " + limit;
}

// Takes rows from the top of a card in turn, each no taller than what is left.
struct RowTaker
{
    // Height still unclaimed. Calls must follow the order on screen, since earlier rows are served
    // in full before later ones get anything; once it reaches 0, each further row is 0 high
    // instead of negative.
    float rest;

    float take (float height)
    {
        const auto taken = std::min (rest, height);
        rest -= taken;
        return taken;
    }
};

void drawEtchedLine (juce::Graphics& g, juce::Rectangle<float> shadow, juce::Point<float> highlightOffset)
{
    // The offsets passed in equal the line's one-pixel thickness, so the highlight lands beside
    // the shadow and doesn't cover it.
    g.setColour (palette.dividerShadow);
    g.fillRect (shadow);
    g.setColour (palette.dividerHighlight);
    g.fillRect (shadow + highlightOffset);
}

void drawValueRow (juce::Graphics& g, int card, const ViewState& view, const AdviceResult& advice, const CardSpec& spec,
                   juce::Rectangle<float> row)
{
    const auto text = cardValueText (card, view, spec);
    const auto numeric = cardValueIsNumeric (card, view);
    // The word "SILENT" takes a smaller size than the figures. The same font object later measures
    // the text, so the unit's position follows whichever size was chosen.
    const auto font = tal::houseFont (silentNoise (card, view) ? 29.0f : 42.0f, tal::SemiBold);
    // A failing figure is stressed only when there is no live result, so it doesn't flare up while
    // view.hasLive is set.
    const auto emphasised = numeric && spec.applies && ! spec.passes && ! view.hasLive;
    g.setFont (font);

    if (emphasised)
    {
        g.setColour (palette.failRed.withAlpha ((juce::uint8) 0x2e));
        // Four faint copies, each shifted 1.5 pixels to one side, form a glow around the figure.
        // They have to come before the solid text below, which would otherwise be tinted by them.
        for (const auto offset : {juce::Point<float> (-1.5f, 0.0f), {1.5f, 0.0f}, {0.0f, -1.5f}, {0.0f, 1.5f}})
            g.drawText (text, row + offset, juce::Justification::bottomLeft, false);
    }

    g.setColour (emphasised ? palette.failValueText : (numeric ? palette.textPrimary : palette.textMuted));
    g.drawText (text, row, juce::Justification::bottomLeft, false);

    if (numeric)
    {
        // The unit starts 6 pixels after the measured end of the figure, so it moves with the
        // number's width. Its box ends 5 pixels higher than the row to bring the small text nearer
        // the big figure's baseline.
        const auto unitLeft = row.getX() + textWidth (font, text) + 6.0f;
        g.setColour (palette.textSecondary);
        g.setFont (tal::houseFont (15.68f, tal::Medium));
        g.drawText ("dB",
                    juce::Rectangle<float> (unitLeft, row.getY(), std::max (0.0f, row.getRight() - unitLeft),
                                            std::max (0.0f, row.getHeight() - 5.0f)),
                    juce::Justification::bottomLeft, true);
    }

    // Of the note's two colours only the ink is used here, as no badge is drawn behind it.
    if (const auto note = cardSideNote (card, view, advice))
    {
        g.setColour (note->ink);
        g.setFont (tal::houseFont (12.88f, tal::Regular));
        g.drawText (note->text, row.withHeight (std::max (0.0f, row.getHeight() - 6.0f)),
                    juce::Justification::bottomRight, true);
    }
}

void drawSegment (juce::Graphics& g, const CardScale& scale, int s, int lit, bool live, float sx, float sw, float bt,
                  float bh)
{
    // The segment's centre decides its colour, so a segment cut by a band edge falls wholly on one
    // side. On the level scale, segment 12 (centre -22.97) to segment 20 (centre -18.47) count as
    // inside -23 to -18.
    const auto sv = segmentValue (scale, s);
    const auto inBand = sv >= scale.bandLow && sv <= scale.bandHigh;
    auto colour = inBand ? palette.meterOffTarget : palette.meterOff;

    if (s < lit)
    {
        const auto above = sv > scale.bandHigh;
        colour = inBand ? palette.passGreen : (above ? palette.failRed : palette.meterLow);

        if (inBand || above)
        {
            // The halo reaches 1.5 pixels out on each side, less than the 2-pixel gap between
            // segments, so it never tints a neighbour. It is drawn before the body and from the
            // undimmed colour; the live dimming below applies to the body alone.
            g.setColour (colour.withAlpha ((juce::uint8) juce::roundToInt (255.0f * (live ? 0.12f : 0.22f))));
            g.fillRoundedRectangle ({sx - 1.5f, bt - 1.5f, sw + 3.0f, bh + 3.0f}, 2.0f);
        }

        if (live)
            colour = colour.withMultipliedAlpha (0.75f);
    }

    g.setColour (colour);
    g.fillRoundedRectangle ({sx, bt, sw, bh}, 1.2f);
}

void drawBar (juce::Graphics& g, const CardScale& scale, float value, bool numeric, bool live, float x, float v,
              float bt, float bh)
{
    // 32 segments have 31 gaps of 2 pixels, which makes the 62. With v = 254 each segment is 6
    // wide, and 32 * 6 + 62 gives 254 again.
    const auto sw = (v - 62.0f) / (float) segments;
    // Without a number the bar still appears, with all its segments unlit; spec.value is ignored
    // then.
    const auto lit = numeric ? litSegmentCount (scale, value) : 0;

    // One clip for the row, a pixel clear of every segment and halo (see
    // fillSmallRoundedRectangle), instead of one per segment.
    const auto row = juce::Rectangle<float> (x - 1.5f, bt - 1.5f, (float) segments * (sw + 2.0f) + 1.0f, bh + 3.0f)
                         .getSmallestIntegerContainer()
                         .expanded (1);

    // Skips all 32 segments when the repaint doesn't touch the row. The clip set inside must end
    // with this block, because the band line below is drawn 5 pixels above the bar, outside the
    // clipped row.
    if (g.clipRegionIntersects (row))
    {
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (row);

        for (int s = 0; s < segments; ++s)
            drawSegment (g, scale, s, lit, live, x + (float) s * (sw + 2.0f), sw, bt, bh);
    }

    const auto span = scale.high - scale.low;
    // Marks the band as a line above the bar, placed by exact value and not by segment. On the
    // peaks scale it runs from x to 9/12 of the width, that is from -12 to -3 dB.
    const auto bandLeft = x + v * clamp01 ((scale.bandLow - scale.low) / span);
    const auto bandRight = x + v * clamp01 ((scale.bandHigh - scale.low) / span);
    g.setColour (palette.passGreen.withAlpha ((juce::uint8) 0xb2));
    g.fillRect (bandLeft, bt - 5.0f, bandRight - bandLeft, 2.0f);
}

void drawTicks (juce::Graphics& g, const CardScale& scale, float x, float v, float below)
{
    g.setFont (tal::houseFont (11.76f, tal::Medium));
    const auto span = scale.high - scale.low;

    for (const auto t : scale.ticks)
    {
        // Held half a pixel inside both ends so that the one-pixel tick mark doesn't stick out of
        // the bar.
        const auto p = juce::jlimit (x + 0.5f, x + v - 0.5f, x + v * clamp01 (((float) t - scale.low) / span));
        const auto marked = isMarkedTick (scale, t);

        g.setColour (marked ? palette.passGreen.withAlpha ((juce::uint8) 0xcc)
                            : palette.textSecondary.withAlpha ((juce::uint8) 0xb2));
        g.fillRect (p - 0.5f, below + 1.0f, 1.0f, 3.0f);

        g.setColour (marked ? palette.textPrimary : palette.textSecondary);
        const auto top = below + 5.0f;

        // A label at either end is aligned to the bar's edge, since one centred on the tick would
        // spill out of the card's content width. The others are centred in a 40-pixel box around
        // their tick.
        if (p <= x + 1.0f)
            g.drawText (tickLabel (t), juce::Rectangle<float> (x, top, v, 13.0f), juce::Justification::centredLeft);
        else if (p >= x + v - 1.0f)
            g.drawText (tickLabel (t), juce::Rectangle<float> (x, top, v, 13.0f), juce::Justification::centredRight);
        else
            g.drawText (tickLabel (t), juce::Rectangle<float> (p - 20.0f, top, 40.0f, 13.0f),
                        juce::Justification::centred);
    }
}

void paintCard (juce::Graphics& g, int card, const ViewState& view, const AdviceResult& advice, const CardSpec& spec,
                float cx, float top, float height, float v)
{
    const auto x = cx + 16.0f;
    const auto y = top + 10.0f;
    // The rows taken below add up to 32 + 1 + 38 + 3 + 15 + 9 + 12 = 110, so a card 130 high gets
    // them all in full. At 100 high, 80 is left to share: the caption gets 6 of its 15 and the bar
    // gets 0. The ticks are not part of this budget; they hang below the bar.
    RowTaker rows {std::max (0.0f, height - 20.0f)};
    const auto hh = rows.take (32.0f);
    const juce::Rectangle<float> header {x, y, v, hh};

    if (const auto chip = cardChip (card, view, advice, spec))
        drawBadge (g, header, chip->text, chip->fill, chip->ink, dimFactor (view), 30.0f);

    drawSectionLabel (g, header, spec.title);

    const auto valueTop = y + hh + rows.take (1.0f);
    const auto vh = rows.take (38.0f);
    drawValueRow (g, card, view, advice, spec, {x, valueTop, v, vh});

    const auto captionTop = valueTop + vh + rows.take (3.0f);
    const auto ch = rows.take (15.0f);
    g.setColour (palette.textSecondary);
    g.setFont (tal::houseFont (12.88f, tal::Regular));
    g.drawText (spec.caption, juce::Rectangle<float> (x, captionTop, v, ch), juce::Justification::centredLeft, true);

    const auto bt = captionTop + ch + rows.take (9.0f);
    const auto bh = rows.take (12.0f);
    drawBar (g, *spec.scale, spec.value, cardValueIsNumeric (card, view), view.hasLive, x, v, bt, bh);
    drawTicks (g, *spec.scale, x, v, bt + bh);
}

RoomToneCell endCell (const juce::String& label, const AdviceResult::Check& check, bool isShort, float seconds,
                      bool silent)
{
    // Starts as a dash with no value, which is what stays when the check doesn't apply; the strip
    // then prints "--" for the empty value.
    RoomToneCell cell {label, {}, 3, "5 s at most"};

    if (check.applies)
    {
        // A short stretch is only a warning when the check passes: pass gives 0, pass but short
        // gives 2, and a failed check gives 1 whether short or not.
        cell.status = check.passes ? (isShort ? 2 : 0) : 1;
        cell.value = formatSecondsShort (seconds) + (silent ? " silence" : "");
    }

    return cell;
}

RoomToneCell gapsCell (const ViewState& view, const AdviceResult& advice)
{
    RoomToneCell cell {"Gaps", {}, 3, "room tone, not silence"};
    const auto& record = view.shown.record;

    // An rms at or below -99 is treated as no reading, the same limit that cardValueIsNumeric
    // uses. The two must stay in step or the strip would judge a result for which the cards show
    // "--.-".
    if (! isMeasured (view.shown) || record.rms <= -99.0f)
        return cell;

    if (advice.soundsEdited)
    {
        cell.status = 2;
        // 0.05 is the smallest length that rounds up to "0.1 s". Anything less, such as 0.04,
        // would read "0.0 s silent", so the number is dropped.
        cell.value = record.gapSilence >= 0.05f ? formatSecondsShort (record.gapSilence) + " silent" : "silent";
    }
    else
    {
        cell.status = 0;
        cell.value = "room tone";
    }

    return cell;
}
} // namespace

juce::String formatSecondsShort (float seconds)
{
    return juce::String (std::round (seconds * 10.0f) / 10.0f, 1) + " s";
}

std::array<CardSpec, 3> makeCardSpecs (const ViewState& view, const AdviceResult& advice)
{
    const auto minus = minusSign();
    const auto& r = view.shown.record;
    // The order is fixed, because other functions test for card 1 as peaks and card 2 as noise
    // floor. The limits in the captions are plain text that repeats the bands of the scales above,
    // so a changed limit has to be edited in both places. The scale pointers stay valid after the
    // return because the scales live as long as the program.
    return {{
        {"AVERAGE LEVEL", acxCaption ("RMS", minus + "23 to " + minus + "18 dB"), r.rms, &levelScale,
         advice.level.applies, advice.level.passes},
        {"PEAKS", acxCaption ("Loudest sample", minus + "3 dB or lower"), r.peak, &peaksScale, advice.peaks.applies,
         advice.peaks.passes},
        {"NOISE FLOOR", acxCaption ("Room tone", minus + "60 dB or lower"), r.noise, &noiseScale, advice.noise.applies,
         advice.noise.passes},
    }};
}

bool cardValueIsNumeric (int card, const ViewState& view)
{
    // The rms decides for all three cards, so without a level the peak and noise figures are
    // withheld too. This answer also controls the "dB" unit and whether the bar is lit.
    return ! silentNoise (card, view) && isMeasured (view.shown) && view.shown.record.rms > -99.0f;
}

juce::String cardValueText (int card, const ViewState& view, const CardSpec& spec)
{
    if (silentNoise (card, view))
        return "SILENT";

    return cardValueIsNumeric (card, view) ? formatSignedValue (spec.value) : "--.-";
}

std::optional<ChipWords> cardChip (int card, const ViewState& view, const AdviceResult& advice, const CardSpec& spec)
{
    if (! isMeasured (view.shown))
        return std::nullopt;

    // The order of these tests sets the priority. A gated noise floor and a peak just over the
    // limit get their own amber chip before spec.applies or spec.passes is looked at, so neither
    // can show PASS or FAIL.
    if (silentNoise (card, view))
        return ChipWords {"SEE BELOW", palette.warnAmber, palette.warnInk};

    if (card == 1 && advice.justOver)
        return ChipWords {"JUST OVER", palette.warnAmber, palette.warnInk};

    if (! spec.applies)
        return std::nullopt;

    return spec.passes ? ChipWords {"PASS", palette.passGreen, palette.passInk}
                       : ChipWords {"FAIL", palette.failRed, palette.failInk};
}

std::optional<ChipWords> cardSideNote (int card, const ViewState& view, const AdviceResult& advice)
{
    if (! isMeasured (view.shown))
        return std::nullopt;

    // Fill and ink get the same colour because ChipWords needs both, although the note is drawn as
    // bare text.
    if (card == 1 && view.shown.record.rms > -99.0f)
        return ChipWords {"True peak " + formatSignedValue (view.shown.record.truePeak) + " dB",
                          advice.truePeakRisk ? palette.warnText : palette.textSecondary,
                          advice.truePeakRisk ? palette.warnText : palette.textSecondary};

    if (silentNoise (card, view))
        return ChipWords {"Pauses are silent", palette.warnText, palette.warnText};

    return std::nullopt;
}

float segmentValue (const CardScale& scale, int s)
{
    // The half step gives the middle of the segment: segment 0 of the level scale stands for -30 +
    // 18 * 0.5 / 32 = -29.72 dB.
    return scale.low + (scale.high - scale.low) * ((float) s + 0.5f) / (float) segments;
}

int litSegmentCount (const CardScale& scale, float value)
{
    // Rounding first keeps the bar in agreement with a figure shown to 0.1 dB. A peak of -2.84
    // counts as -2.8 and reaches segment 24, the first one above the band, centred at -2.8125;
    // unrounded it would stop short of it.
    const auto shown = roundedDb (value);
    int lit = 0;

    // Centres rise with the index, so counting can stop at the first one above the value. An rms
    // of -20 lights 18 segments, as centre 17 is -20.16 and centre 18 is -19.59. A value below the
    // scale gives 0, one above it stops at 32.
    while (lit < segments && segmentValue (scale, lit) <= shown)
        ++lit;

    return lit;
}

bool isMarkedTick (const CardScale& scale, int tick)
{
    const auto t = (float) tick;
    // Exact float comparison works because ticks and band ends are whole numbers. The level scale
    // marks -23 and -18; the peaks scale marks only -3, since its band starts at the scale's low
    // end.
    return t == scale.bandHigh || (t == scale.bandLow && scale.bandLow > scale.low);
}

juce::String tickLabel (int tick) { return tick < 0 ? minusSign() + juce::String (-tick) : juce::String (tick); }

std::array<RoomToneCell, 3> roomToneCells (const ViewState& view, const AdviceResult& advice)
{
    const auto& r = view.shown.record;
    const auto measured = isMeasured (view.shown);
    // Start and End are judged only for a measured, complete result under the export wording.
    // Otherwise both show a dash and a caption with the reason, a partial result taking
    // precedence. Gaps has its own conditions and is worked out in either case.
    const auto judged = measured && exportWording (view) && ! partResultShown (view);

    if (! judged)
    {
        const juce::String caption = partResultShown (view) ? "whole file only"
                                     : measured             ? "export to check"
                                                            : "5 s at most";
        return {{{"Start", {}, 3, caption}, {"End", {}, 3, caption}, gapsCell (view, advice)}};
    }

    auto start = endCell ("Start", advice.headRoomTone, advice.shortHeadRoomTone, r.head, r.headSilent);
    // With a live result the End cell stays a dash whatever the tail check holds, while Start is
    // already judged.
    auto end = view.hasLive ? RoomToneCell {"End", {}, 3, "at the end"}
                            : endCell ("End", advice.tailRoomTone, advice.shortTailRoomTone, r.tail, r.tailSilent);
    return {{start, end, gapsCell (view, advice)}};
}

std::array<juce::Rectangle<int>, 3> measureCardAreas (juce::Rectangle<int> cardsArea)
{
    const auto area = cardsArea.toFloat();
    // Must match the layout in paintMeasureCards: three equal cards with 12-pixel gaps. Each gap
    // is split in the middle, where the divider is drawn. A width of 624 gives a pitch of 212 and
    // edges at 0, 206, 418 and 624.
    const auto pitch = (area.getWidth() - 24.0f) / 3.0f + 12.0f;
    std::array<juce::Rectangle<int>, 3> cards;

    for (int i = 0; i < 3; ++i)
    {
        const auto left = i == 0 ? area.getX() : area.getX() + (float) i * pitch - 6.0f;
        const auto right = i == 2 ? area.getRight() : area.getX() + (float) (i + 1) * pitch - 6.0f;
        // Rounding outwards keeps fractional edge pixels, so neighbours may share a column; the
        // intersection stops the result from growing past cardsArea.
        cards[(size_t) i] = juce::Rectangle<float> (left, area.getY(), std::max (0.0f, right - left), area.getHeight())
                                .getSmallestIntegerContainer()
                                .getIntersection (cardsArea);
    }

    return cards;
}

void paintMeasureCards (LectomatEditor& editor, juce::Graphics& g, const ViewState& view, const AdviceResult& advice)
{
    const auto area = editor.cardsArea.toFloat();
    const auto cw = (area.getWidth() - 24.0f) / 3.0f;
    const auto pitch = cw + 12.0f;
    // The content width leaves 16 pixels of padding on each side, matching the cx + 16 in
    // paintCard. The clamps keep it at 0 when the area is too narrow.
    const auto v = std::max (0.0f, std::max (0.0f, cw) - 32.0f);
    const auto specs = makeCardSpecs (view, advice);

    for (int i = 0; i < 3; ++i)
    {
        const auto cx = area.getX() + (float) i * pitch;

        if (i > 0)
            drawEtchedLine (g, {cx - 6.0f - 0.5f, area.getY() + 14.0f, 1.0f, area.getHeight() - 20.0f}, {1.0f, 0.0f});

        paintCard (g, i, view, advice, specs[(size_t) i], cx, area.getY(), area.getHeight(), v);
    }
}

void paintRoomToneCard (LectomatEditor& editor, juce::Graphics& g, const ViewState& view, const AdviceResult& advice)
{
    const auto area = editor.roomToneArea.toFloat();
    const auto X = area.getX(), Y = area.getY(), W = area.getWidth(), H = area.getHeight();
    drawEtchedLine (g, {X + 14.0f, Y - 6.0f - 0.5f, W - 28.0f, 1.0f}, {0.0f, 1.0f});

    const auto innerWidth = std::max (0.0f, W - 32.0f);
    const auto labelWidth = std::min (innerWidth, 132.0f);
    drawSectionLabel (g, {X + 16.0f, Y, labelWidth, std::max (0.0f, H)}, "ROOM TONE");

    const auto cellsLeft = X + 16.0f + labelWidth;
    // The label column is served first, up to 132 pixels, and the cells share the remainder. With
    // W = 632 the inner width is 600 and each cell gets 156.
    const auto cellWidth = (innerWidth - labelWidth) / 3.0f;

    const auto drawRoomToneCell =
        [&] (int i, const juce::String& label, const juce::String& value, int status, const juce::String& caption)
    {
        const auto cx = cellsLeft + (float) i * cellWidth;
        const auto discWidth = std::min (std::max (cellWidth, 0.0f), 26.0f);
        // The disc keeps its size of 26 even if the cell is narrower; it is then centred on the
        // slot it was given.
        const juce::Rectangle<float> disc {cx + (discWidth - 26.0f) / 2.0f, Y + (H - 26.0f) / 2.0f, 26.0f, 26.0f};

        if (status == 0)
            drawMarkDisc (g, disc, LectomatEditor::checkMark, palette.passGreen, palette.passInk);
        else if (status == 1)
            drawMarkDisc (g, disc, LectomatEditor::crossMark, palette.failRed, palette.failInk);
        else if (status == 2)
            drawMarkDisc (g, disc, "!", palette.warnAmber, palette.warnInk);
        else if (status == 3)
            drawMarkDisc (g, disc, LectomatEditor::dashMark, palette.neutralFill, palette.textMuted);

        const auto rest = cellWidth - discWidth;
        const auto tx = cx + discWidth + std::min (10.0f, rest);
        // The text gets what remains after the disc and a gap of up to 10 pixels, never less than
        // 0. A cell of 156 leaves 120.
        const auto tw = std::max (0.0f, rest - std::min (10.0f, rest));
        const auto upper = std::max (0.0f, H / 2.0f - 2.0f);

        const auto labelFont = tal::houseFont (12.88f, tal::SemiBold);
        g.setColour (palette.textSecondary);
        g.setFont (labelFont);
        g.drawText (label, juce::Rectangle<float> (tx, Y, tw, upper), juce::Justification::bottomLeft, true);

        // The caption follows the measured label on the same line and is given only the width left
        // up to the cell's end.
        const auto captionLeft = tx + textWidth (labelFont, label) + 8.0f;
        g.setColour (palette.textMuted);
        g.setFont (tal::houseFont (12.88f, tal::Regular));
        g.drawText (caption, juce::Rectangle<float> (captionLeft, Y, std::max (0.0f, tx + tw - captionLeft), upper),
                    juce::Justification::bottomLeft, true);

        g.setColour (value.isEmpty() ? palette.textMuted : palette.textPrimary);
        g.setFont (tal::houseFont (15.68f, tal::SemiBold));
        g.drawText (value.isEmpty() ? juce::String ("--") : value,
                    juce::Rectangle<float> (tx, Y + H / 2.0f + 1.0f, tw, std::max (0.0f, H / 2.0f - 1.0f)),
                    juce::Justification::topLeft, true);
    };

    const auto cells = roomToneCells (view, advice);

    for (int i = 0; i < 3; ++i)
    {
        const auto& cell = cells[(size_t) i];
        drawRoomToneCell (i, cell.label, cell.value, cell.status, cell.caption);
    }
}

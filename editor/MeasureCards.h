#pragma once

#include <array>

#include "editor/Verdict.h"

/** One card's bar: its range, ACX's band within it and the ticks under it (dB). */
struct CardScale
{
    float low, high, bandLow, bandHigh;
    std::vector<int> ticks;
};

/** What one measure card shows, built afresh for each paint. */
struct CardSpec
{
    const char* title;
    juce::String caption;
    float value; // dB
    const CardScale* scale;
    bool applies, passes;
};

/** The AVERAGE LEVEL, PEAKS and NOISE FLOOR cards of a view, in that order. */
std::array<CardSpec, 3> makeCardSpecs (const ViewState& view, const AdviceResult& advice);

/** The big figure of a card: "SILENT" for a gated noise floor, the signed value while a
    result is shown, else "--.-". */
juce::String cardValueText (int card, const ViewState& view, const CardSpec& spec);

/** The figure is a number (and so lights the bar). */
bool cardValueIsNumeric (int card, const ViewState& view);

/** The card's chip while a result is shown, or none. */
std::optional<ChipWords> cardChip (int card, const ViewState& view, const AdviceResult& advice, const CardSpec& spec);

/** The note at the right of a card's figure (true peak, silent pauses), with its colour. */
std::optional<ChipWords> cardSideNote (int card, const ViewState& view, const AdviceResult& advice);

/** How many of a bar's 32 segments are lit for a value (the value rounded to 0.1 dB). */
int litSegmentCount (const CardScale& scale, float value);

/** The centre value of segment s of a bar. */
float segmentValue (const CardScale& scale, int s);

/** A tick is marked when it is an end of ACX's band inside the bar. */
bool isMarkedTick (const CardScale& scale, int tick);

/** A tick's label: a negative one with U+2212. */
juce::String tickLabel (int tick);

/** One cell of the room-tone strip: 0 check, 1 cross, 2 "!", 3 dash. */
struct RoomToneCell
{
    juce::String label, value;
    int status = 3;
    juce::String caption;
};

/** Start, End and Gaps. */
std::array<RoomToneCell, 3> roomToneCells (const ViewState& view, const AdviceResult& advice);

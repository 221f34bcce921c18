#pragma once

#include <optional>

#include "editor/AdviceList.h"

// The words of the verdict box and the status line, apart from their drawing, so that
// each text can be checked as it will be shown. [message thread]

/** Something is shown: the record's kind is not 0. */
bool isMeasured (const ResultSnapshot& snapshot);

/** The shown result is a part's own (its re-check has finished), not the whole file's. */
bool partResultShown (const ViewState& view);

/** The export view's wording applies: Last export, or the Files view. */
bool exportWording (const ViewState& view);

/** A status chip: its text and the colours of the palette in force. */
struct ChipWords
{
    juce::String text;
    juce::Colour fill, ink;
};

/** The verdict box's caption (source tag included when a note is shown) and the advice
    list's headline and footnote. */
struct VerdictWords
{
    juce::String caption, headline, footnote;
    bool footnoteStrong = false;
};

VerdictWords verdictWords (const ViewState& view, const AdviceResult& advice, bool withNote);

/** The text that changes exactly when the advice list must be filled again. */
juce::String adviceListSignature (const VerdictWords& words, const ViewState& view, const AdviceResult& advice,
                                  bool showQ7);

/** The list's rows: one per advice item while a finished result is shown, fixes numbered
    from 1; companion steps instead of lines when showQ7 is on and the item has some. */
std::vector<AdviceRow> adviceRows (const ViewState& view, const AdviceResult& advice, bool showQ7);

/** The chip at the right of the status line, when a finished result is shown. */
std::optional<ChipWords> statusChip (const ViewState& view, const AdviceResult& advice);

/** The status line's bold lead and its text; cantRead asks for the "CAN'T READ" chip. */
struct StatusWords
{
    juce::String lead, text;
    bool cantRead = false;
};

StatusWords statusWords (const ViewState& view);

/** The note beside the verdict caption while a new take runs and the previous one is
    shown: its length, its finish time and "measuring a new one". */
juce::String previousTakeNote (const ViewState& view);

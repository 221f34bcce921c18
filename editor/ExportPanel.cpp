/*
 * Draws a card that sets one result against a list of file requirements, and opens or closes that
 * card for the editor. Opening it copies the shown measurement, and the file's header fields when
 * a file is shown, into a new panel, so later measurements don't change a card that is already
 * open. Each paint rebuilds the rows from that copy, lays every row out as wrapped text and places
 * it down a column with a fixed height budget; the source note gets what is left at the bottom. A
 * click goes out through a callback that posts the panel's removal to the editor.
 */
#include "editor/ExportPanel.h"

#include <cmath>

#include "editor/DrawingHelpers.h"
#include "editor/Palette.h"
#include "engine/TextHelpers.h"
#include "kit/HouseFonts.h"

namespace
{
constexpr float cardWidth = 620.0f, cardHeight = 450.0f;
// Both widths follow from the card: 620 less a 32 px margin on each side is 556, and 556 less the
// 32 px gutter for the mark is 524. The margins are written out again in paint(), so change them
// together.
constexpr float columnWidth = 556.0f, textWidthLimit = 524.0f;

// Takes slices from the top of a column whose height budget runs out: a slice never
// exceeds what is left.
struct Column
{
    // y is the next free line and budget the height below it. Their sum stays the same through
    // every take(), which paint() uses to find the column's bottom.
    float x, y, budget;

    // Returns the top of the slice, not its height. With y 100 and budget 30, take (40) returns
    // 100 and leaves y 130, budget 0; a caller that needs the granted height has to work out the
    // same minimum itself.
    float take (float height)
    {
        const auto h = std::min (budget, height);
        const auto top = y;
        y += h;
        budget -= h;
        return top;
    }
};

using Row = LectomatEditor::ExportPanel::ExportRow;

// Without a file there is no format to judge, so the status stays 0 and the detail is general
// advice.
Row formatRow (const std::optional<FileResult>& file)
{
    Row row {"MP3, 192 kbps or higher, at a constant bit rate (CBR), not variable (VBR)", {}, 0};

    if (! file.has_value())
    {
        row.detail = "Most DAWs export WAV; if yours can't make MP3s, convert the WAV with an MP3 encoder.";
        return row;
    }

    const auto thisFile = "This file: " + describeFormat (*file);

    // A whole book keeps status 0: the per-chapter format rule gets a neutral mark here, not a
    // warning.
    if (file->type == FileType::m4b)
        row.detail = thisFile + ", a whole audiobook. ACX takes one MP3 per chapter; other stores take M4B.";
    else if (file->type == FileType::mp3)
    {
        row.detail = thisFile + ".";
        // 192 at a constant rate gives 1; 128 constant, 256 variable and a minKbps of 0 all give
        // 2.
        row.status = file->minKbps > 0 && file->cbr && file->minKbps >= 192 ? 1 : 2;
    }
    else
    {
        row.detail = thisFile + ". Make the MP3 from it.";
        row.status = 2;
    }

    return row;
}

Row rateRow (const MeasurementRecord& record, bool hasFile)
{
    Row row {"44.1 kHz", {}, 0};

    if (record.sampleRate <= 0.0f)
        return row;

    const auto prefix = juce::String (hasFile ? "This file is " : "This project runs at ");

    // Allows 1 Hz either way, because the rate is a float: 44100.5 is met, 44102 is not.
    if (std::abs (record.sampleRate - 44100.0f) <= 1.0f)
    {
        row.detail = prefix + "44.1 kHz.";
        row.status = 1;
    }
    else
    {
        row.detail = prefix + formatKhz (record.sampleRate) + ": choose 44.1 kHz when you export.";
        row.status = 2;
    }

    return row;
}

// One result can't show whether the other chapters match, so any known channel count gets status 1
// and the text carries the advice.
Row channelsRow (const MeasurementRecord& record)
{
    Row row {"All mono or all stereo, the same for every file in the book", {}, 0};

    if (record.channels <= 0)
        return row;

    if (record.channels == 1)
        row.detail = "This chapter is mono.";
    else if (record.sameChannels)
        row.detail = "This chapter is mono in a stereo channel (left and right are identical). Export mono or "
                     "stereo, as long as every chapter matches.";
    else
        row.detail = "This chapter is stereo: export every chapter as stereo.";

    row.status = 1;
    return row;
}

Row lengthRow (const MeasurementRecord& record, const std::optional<FileResult>& file)
{
    Row row {"One chapter or section per file, 120 minutes at most", {}, 0};

    // Kinds other than 2 get the bare rule with a neutral mark, as does a record without channels.
    if (record.channels <= 0 || record.kind != 2)
        return row;

    if (file.has_value() && file->type == FileType::m4b)
    {
        row.detail = "This book is " + formatTime (record.seconds)
                     + " long. The limit is for each chapter file, so it doesn't apply to a whole book.";
        return row;
    }

    // The minutes are rounded for display and never fall below 1, so 20 s reads "1 minute". The
    // limit is tested on the unrounded seconds: 7210 s reads "120 minutes" and is still over.
    const auto minutes = std::max (1, (int) std::nearbyint (record.seconds / 60.0f));
    const auto withinLimit = record.seconds <= 7200.0f;
    row.detail = juce::String (file.has_value() ? "This file is " : "This export is ") + juce::String (minutes)
                 + (minutes == 1 ? " minute." : " minutes.") + (withinLimit ? "" : " Split it into two files.");
    row.status = withinLimit ? 1 : 2;
    return row;
}

// Statuses 1 and 2 fill a 20 px wide box. Anything else becomes an 8 px dot centred in it (6 + 8 +
// 6), with its height held at zero when the slice is under 12 px.
void paintMark (juce::Graphics& g, int status, float x, float top, float height)
{
    if (status == 2)
        drawMarkDisc (g, {x, top, 20.0f, height}, "!", palette.warnAmber, palette.warnInk);
    else if (status == 1)
        drawMarkDisc (g, {x, top, 20.0f, height}, LectomatEditor::checkMark, palette.passGreen, palette.passInk);
    else
        drawMarkDisc (g, {x + 6.0f, top + 6.0f, 8.0f, std::max (height - 12.0f, 0.0f)}, {}, palette.textMuted,
                      palette.textMuted);
}

juce::TextLayout layoutRow (const Row& row)
{
    juce::AttributedString text;
    text.setLineSpacing (3.0f);
    text.setJustification (juce::Justification::left);
    text.setWordWrap (juce::AttributedString::byWord);
    text.append (row.requirement + ".", tal::houseFont (14.56f, tal::SemiBold), palette.textPrimary);

    // The line break comes with the detail, so a row without one doesn't end in a blank line.
    if (row.detail.isNotEmpty())
    {
        const auto colour = row.status == 2 ? palette.warnText
                                            : (row.status == 1 ? palette.passGreen : palette.textSecondary);
        text.append ("\n" + row.detail, tal::houseFont (13.44f, tal::Regular), colour);
    }

    juce::TextLayout layout;
    // The huge height leaves the width as the one limit on wrapping; paint() then reads the
    // resulting height to size the row.
    layout.createLayout (text, textWidthLimit, 10000000.0f);
    return layout;
}
} // namespace

LectomatEditor::ExportPanel::ExportPanel() = default;
LectomatEditor::ExportPanel::~ExportPanel() = default;

std::vector<LectomatEditor::ExportPanel::ExportRow> LectomatEditor::ExportPanel::makeRows() const
{
    // This is also the drawing order. The first four rows are judged from the kept result; the
    // last three can't be, so their status is fixed at 0.
    return {
        formatRow (file),
        rateRow (record, file.has_value()),
        channelsRow (record),
        lengthRow (record, file),
        {"Room tone at the start and end: 5 s at most (1 to 5 s recommended)",
         "Measured on every export: see ROOM TONE in the window.", 0},
        {"Each file named with its section header, such as \"Chapter 1\", in plain letters and numbers", {}, 0},
        {"The book also needs opening and closing credits, and a retail sample of 5 minutes or less", {}, 0},
    };
}

juce::String LectomatEditor::ExportPanel::sourceNote() const
{
    // Tested before isStandalone: once a file is shown, the note is the same in the plugin and the
    // standalone app.
    if (file.has_value())
        return "From ACX's audio submission requirements (updated April 2026). Checked from the file itself.";

    if (isStandalone)
        return "From ACX's audio submission requirements (updated April 2026). Drop a finished file on the window to "
               "check it against these.";

    return "From ACX's audio submission requirements (April 2026). The plugin hears your project, not the file your "
           "DAW writes: drop the finished file on the window to check its format.";
}

void LectomatEditor::ExportPanel::mouseUp (const juce::MouseEvent&)
{
    if (onClick)
        onClick();
}

void LectomatEditor::ExportPanel::paint (juce::Graphics& g)
{
    const auto card = drawOverlayCard (g, getLocalBounds().toFloat(), cardWidth, cardHeight);
    const auto x0 = card.getX();
    const auto y0 = card.getY();

    // 398 is the card's 450 less 26 above and 26 below.
    Column column {x0 + 32.0f, y0 + 26.0f, 398.0f};
    const auto x = column.x;

    const auto titleFont = tal::displayFont (15.0f).withExtraKerningFactor (0.12f);
    auto top = column.take (28.0f);
    g.setFont (titleFont);
    g.setColour (palette.textPrimary);
    g.drawText ("EXPORT", juce::Rectangle<float> (x, top, columnWidth, 28.0f), juce::Justification::centredLeft);
    // The cap keeps the second word's width, columnWidth - w, from going negative.
    const auto w = std::min (columnWidth, textWidth (titleFont, "EXPORT") + 10.0f);
    g.setColour (palette.textSecondary);
    g.drawText ("SETTINGS FOR ACX", juce::Rectangle<float> (x + w, top, columnWidth - w, 28.0f),
                juce::Justification::centredLeft);

    top = column.take (20.0f);
    g.setFont (tal::houseFont (14.56f, tal::SemiBold));
    g.setColour (palette.accent);
    g.drawText ("What each file must be", juce::Rectangle<float> (x, top, columnWidth, 20.0f),
                juce::Justification::centredLeft);
    column.take (10.0f);

    for (const auto& row : makeRows())
    {
        const auto layout = layoutRow (row);
        // At least 20 px so that the mark fits, and at most what is left, so the height drawn
        // equals the height taken: a 37 px layout with 25 px left is drawn in 25.
        const auto sliceHeight = std::min (column.budget, std::max (layout.getHeight(), 20.0f));
        const auto markHeight = std::min (sliceHeight, 20.0f);
        top = column.take (sliceHeight);
        paintMark (g, row.status, x, top, markHeight);
        layout.draw (g, {x + 32.0f, top + 1.0f, textWidthLimit, std::max (sliceHeight - 1.0f, 0.0f)});
        column.take (10.0f);
    }

    // The note hangs from the column's bottom, y0 + 424, whatever the rows used. It gets up to 48
    // px of the remainder, and none if the rows used it all, so it can't run over them.
    const auto h = std::min (column.budget, 48.0f);
    const auto bottom = column.y + column.budget;
    const juce::Rectangle<float> note (x, bottom - h, columnWidth, h);
    g.setColour (palette.textMuted);
    g.setFont (tal::houseFont (12.88f, tal::Regular));
    g.drawFittedText (sourceNote(), note.toNearestInt(), juce::Justification::bottomLeft, 3, 1.0f);
}

//==============================================================================
void LectomatEditor::showExportPanel (bool show)
{
    if (! show)
    {
        exportPanel.reset();
        return;
    }

    const auto view = makeViewState();
    auto panel = std::make_unique<ExportPanel>();
    panel->isStandalone = standalone;
    panel->record = view.shown.record;

    // Otherwise file stays empty, and the rows and the note speak of the project instead of a
    // file.
    if (view.filesView && view.shown.record.kind != 0)
    {
        FileResult header;
        header.copyHeader (view.header);
        panel->file = header;
    }

    // Posted: the click arrives inside the panel's own mouse handler.
    panel->onClick = [this] { postToEditor ([] (LectomatEditor& editor) { editor.exportPanel.reset(); }); };

    // Replaces, and so deletes, a panel that is already open. The editor owns the panel and its
    // onClick, which is why the callback can hold a plain this.
    exportPanel = std::move (panel);
    addAndMakeVisible (*exportPanel);
    exportPanel->setBounds (getLocalBounds());
}

/*
 * Turns a view state and its advice into the words, rows and chips of the verdict card and the
 * status line, then paints them. The word functions do no drawing and mostly branch on the same
 * two questions: whether a result is shown, and whether a measurement is still live. paintVerdict
 * draws the card and caption itself but hands headline, footnote and rows to the advice list, and
 * does so only when a text signature of them has changed. paintStatusLine works inwards from both
 * ends of the bar, shrinking one free rectangle as it places each piece.
 */
#include "editor/Verdict.h"

#include "editor/DrawingHelpers.h"
#include "editor/Palette.h"
#include "engine/TextHelpers.h"
#include "kit/HouseFonts.h"

namespace
{
// Rounds to the nearest whole number: 0.424 gives "42", and 0.997 already gives "100".
juce::String percent (float progress) { return juce::String (juce::roundToInt (progress * 100.0f)); }

bool hasFix (const AdviceResult& advice)
{
    for (const auto& item : advice.items)
        if (item.kind == AdviceKind::fix)
            return true;
    return false;
}

// A count of zero failures is not enough: when the level result does not apply, nothing counts as
// passed.
bool allPass (const AdviceResult& advice) { return advice.level.applies && advice.countFailed() == 0; }

// Assumes a pass has been established. The claim to meet every requirement is kept for MP3 files
// and exports; another file type or a playback is told only that level, peaks and noise pass.
juce::String passingHeadline (const ViewState& view)
{
    if (view.filesView)
        return view.header.type == FileType::mp3 ? "Ready for ACX: this file meets every audio requirement."
                                                 : "Level, peaks and noise pass. Check the MP3 too.";

    return view.exportView ? "Ready for ACX: this chapter meets every audio requirement."
                           : "Level, peaks and noise pass for what you played.";
}

// File views count as exports here, because exportWording is true for them too.
juce::String sourceTag (const ViewState& view)
{
    if (! exportWording (view))
        return "FROM THE LAST PLAYBACK";

    return view.shown.record.audioSuite ? "FROM THE LAST CLIP" : "FROM THE LAST EXPORT";
}

// Starts with the file name and appends what applies, joined by the separator. A pending check at
// 0.42 adds "checking 42%", after the part's range if a part is active.
juce::String filesText (const ViewState& view)
{
    const auto& sep = LectomatEditor::separator;
    auto text = view.fileName;

    if (view.partActive)
        text << sep << (view.partRunning ? "checking part " : "part ") << formatTime (view.partStart)
             << juce::String::charToString (0x2013) << formatTime (view.partEnd);

    if (view.pending)
        text << sep << "checking " << percent (view.progress) << "%";

    return text;
}

juce::String finishedText (const ViewState& view)
{
    const bool exportView = exportWording (view);
    auto text = formatDuration (view.shown.record.seconds) + (exportView ? " long" : " played");

    // A finish time below 1 counts as not known, and the clock text is then left out.
    if (view.shown.finishedAt >= 1)
        text << LectomatEditor::separator << (exportView ? "finished " : "stopped ")
             << formatClock (view.shown.finishedAt);

    return text;
}
} // namespace

bool isMeasured (const ResultSnapshot& snapshot) { return snapshot.record.kind != 0; }

// True once a selected part has finished checking, so the chip can speak of the part and not the
// whole file.
bool partResultShown (const ViewState& view) { return view.partActive && ! view.partRunning; }

bool exportWording (const ViewState& view) { return view.filesView || view.exportView; }

// The branches are tried in order: a finished result, a live one, no files, an unreadable file, a
// file being checked, and last the instructions. The order matters, since an empty file view would
// otherwise be reported as checking a file with no name.
VerdictWords verdictWords (const ViewState& view, const AdviceResult& advice, bool withNote)
{
    VerdictWords words;
    words.caption = hasFix (advice) ? "WHAT TO FIX, IN ORDER" : "VERDICT";
    words.footnoteStrong = true;

    if (isMeasured (view.shown) && ! view.hasLive)
    {
        words.footnote = advice.summary;
        words.footnoteStrong = false;

        // The headline needs both conditions: no item asks for a fix, and the measurements
        // themselves pass. Otherwise it stays empty.
        if (words.caption == "VERDICT" && allPass (advice))
            words.headline = passingHeadline (view);
    }
    else if (isMeasured (view.shown))
    {
        words.caption = "MEASURING";
        words.footnote = exportWording (view) ? "Results appear when the export finishes."
                                              : "Results appear when you stop.";
    }
    else if (view.filesView && view.fileCount == 0)
    {
        words.caption = "CHECK FILES";
        words.footnote = "Each file is checked like an export, plus what only a file can show: an MP3's bit rate, "
                         "CBR and sample rate. Or click Add files.";
    }
    else if (view.filesView && view.error.isNotEmpty())
    {
        words.caption = "CAN'T READ IT";
        words.footnote = view.error + " Lectomat reads WAV, MP3, AIFF, FLAC, M4B and M4A files.";
    }
    else if (view.filesView)
    {
        words.caption = "CHECKING";
        words.footnote = "Checking " + view.fileName + ": " + percent (view.progress) + "%.";
    }
    else
    {
        words.caption = "HOW TO USE IT";
        words.footnote = "Put it last on your output and bounce a chapter (offline is fine). The result appears here "
                         "when it finishes. Or press play for a quick look.";
    }

    // Comes last so that it replaces the caption of whichever branch ran. With a note beside it,
    // the caption says where the result came from.
    if (withNote)
        words.caption = sourceTag (view);

    return words;
}

// Joins the texts the list shows, so that comparing two strings tells whether it must be filled
// again. Both the ordinary lines and the companion steps go in, along with the switch that chooses
// between them. Colours are not part of it, which is why applyTheme clears the stored signature.
juce::String adviceListSignature (const VerdictWords& words, const ViewState& view, const AdviceResult& advice,
                                  bool showQ7)
{
    auto signature = words.caption + "|" + words.headline + "|" + words.footnote + "|" + juce::String ((int) showQ7)
                     + juce::String ((int) words.footnoteStrong);

    // The same test as in adviceRows: without a finished result there are no rows, so items must
    // not affect the signature.
    if (isMeasured (view.shown) && ! view.hasLive)
        for (const auto& item : advice.items)
            signature << "|" << item.kind << item.title << item.lines.joinIntoString ("~")
                      << item.companionSteps.joinIntoString ("~");

    return signature;
}

std::vector<AdviceRow> adviceRows (const ViewState& view, const AdviceResult& advice, bool showQ7)
{
    std::vector<AdviceRow> rows;

    if (! isMeasured (view.shown) || view.hasLive)
        return rows;

    int fixes = 0;

    for (const auto& item : advice.items)
    {
        AdviceRow row;
        row.kind = item.kind;
        // Only fixes are numbered, and other rows get 0. Items of kind fix, other, fix come out as
        // 1, 0, 2.
        row.number = item.kind == AdviceKind::fix ? ++fixes : 0;
        row.title = item.title;
        // An item without companion steps keeps its ordinary lines even when the switch is on, so
        // a row does not lose its text.
        row.showSteps = showQ7 && ! item.companionSteps.isEmpty();
        row.lines = row.showSteps ? item.companionSteps : item.lines;
        rows.push_back (std::move (row));
    }

    return rows;
}

// Gives no chip until a finished result is shown. A pass is then split by source, since a playback
// that passes is not called an ACX pass, and what remains shows the number of failures, such as "3
// TO FIX".
std::optional<ChipWords> statusChip (const ViewState& view, const AdviceResult& advice)
{
    if (! isMeasured (view.shown) || view.hasLive)
        return std::nullopt;

    if (allPass (advice) && exportWording (view))
    {
        // A checked part is tested before the file type, so part of an M4B book reads "PART
        // PASSES" and not "BOOK PASSES".
        const auto text = partResultShown (view)                                ? "PART PASSES"
                          : view.filesView && view.header.type == FileType::m4b ? "BOOK PASSES"
                                                                                : "PASSES ACX";
        return ChipWords {text, palette.passGreen, palette.passInk};
    }

    if (allPass (advice))
        return ChipWords {"PLAYBACK ONLY", palette.neutralFill, palette.textSecondary};

    return ChipWords {juce::String (advice.countFailed()) + " TO FIX", palette.failRed, palette.failInk};
}

StatusWords statusWords (const ViewState& view)
{
    StatusWords words;

    if (view.filesView)
    {
        if (view.fileCount == 0)
            return words;

        // The index counts from zero, so index 0 of three files reads "1 of 3". A single file gets
        // no lead.
        if (view.fileCount >= 2)
            words.lead = juce::String (view.fileIndex + 1) + " of " + juce::String (view.fileCount);

        words.text = filesText (view);
        // An error counts only after the check has ended; while it is pending, the text shows
        // progress instead.
        words.cantRead = ! view.pending && view.error.isNotEmpty();
        return words;
    }

    if (! isMeasured (view.shown))
    {
        words.lead = "Waiting";
        words.text = view.exportView ? "Export a chapter" : "Play a chapter";
    }
    else if (view.hasLive)
    {
        words.lead = "Measuring";
        words.text = formatDuration (view.shown.record.seconds) + " so far";
    }
    else
    {
        words.text = finishedText (view);
    }

    return words;
}

// Describes view.previous, not the result being measured, so its duration and clock time belong to
// the earlier take.
juce::String previousTakeNote (const ViewState& view)
{
    const auto& sep = LectomatEditor::separator;
    const auto& previous = view.previous;
    auto note = formatDuration (previous.record.seconds) + (exportWording (view) ? " export" : " played");

    if (previous.finishedAt >= 1)
        note << sep << formatClock (previous.finishedAt);

    return note + sep + "measuring a new one";
}

//==============================================================================
namespace
{
// The caller must have checked that the advice list exists. Texts and rows are set before layout,
// which works from them, and the view returns to the top because the old scroll position belonged
// to other content.
void fillAdviceList (LectomatEditor& editor, const VerdictWords& words, const ViewState& view,
                     const AdviceResult& advice)
{
    auto& list = *editor.adviceList;
    list.headline = words.headline;
    list.headlineColour = exportWording (view) ? palette.passGreen : palette.textPrimary;
    list.footnote = words.footnote;
    list.footnoteStrong = words.footnoteStrong;
    list.rows = adviceRows (view, advice, editor.showQ7);
    list.layout (editor.adviceViewport.getWidth() - 14);
    editor.adviceViewport.setViewPosition (0, 0);
}
} // namespace

void paintVerdict (LectomatEditor& editor, juce::Graphics& g, const ViewState& view, const AdviceResult& advice,
                   const juce::String& note)
{
    const auto area = editor.adviceArea.toFloat();
    drawCard (g, area, palette.neutralFill);

    const auto words = verdictWords (view, advice, note.isNotEmpty());
    const auto x0 = area.getX() + 18.0f;
    // The clamps keep sizes from going negative on a tiny card: a width of 400 leaves 364, a width
    // of 30 leaves 0. The height works alike: 100 gives the full 26, 50 gives 18.
    const auto captionWidth = std::max (0.0f, area.getWidth() - 36.0f);
    const auto captionHeight = std::min (26.0f, std::max (0.0f, area.getHeight() - 32.0f));
    drawSectionLabel (g, {x0, area.getY() + 16.0f, captionWidth, captionHeight}, words.caption);

    if (note.isNotEmpty())
    {
        const auto c = textWidth (sectionLabelFont(), words.caption) + 28.0f;
        const auto left = x0 + c + 14.0f;
        // The note begins 42 pixels after the caption's text and leaves 150 free at the right.
        // With 600 available and a caption 100 wide, it gets 600 - 142 - 150 = 308.
        const auto width = std::max (0.0f, std::max (0.0f, x0 + captionWidth - left) - 150.0f);
        g.setColour (palette.warnText);
        g.setFont (tal::houseFont (13.44f, tal::Medium));
        g.drawText (note, juce::Rectangle<float> (left, area.getY() + 16.0f, width, captionHeight),
                    juce::Justification::centredLeft, true);
    }

    const auto signature = adviceListSignature (words, view, advice, editor.showQ7);

    // Painting happens far more often than the advice changes. Filling the list on each paint
    // would lay it out again and throw the user's scrolling back to the top.
    if (editor.adviceList != nullptr && signature != editor.adviceSignature)
    {
        editor.adviceSignature = signature;
        fillAdviceList (editor, words, view, advice);
    }
}

void paintStatusLine (LectomatEditor& editor, juce::Graphics& g, const ViewState& view, const AdviceResult& advice)
{
    const auto bar = editor.topBarArea.toFloat();
    const auto x = bar.getX(), y = bar.getY(), w = bar.getWidth(), h = bar.getHeight();
    drawCard (g, bar, palette.cardFill);

    // The status dot, with a halo while something is shown.
    const juce::Rectangle<float> dot {x + 14.0f + (std::min (std::max (w - 28.0f, 0.0f), 10.0f) - 9.0f) / 2.0f,
                                      y + (std::max (h, 0.0f) - 9.0f) / 2.0f, 9.0f, 9.0f};
    const auto measured = isMeasured (view.shown);
    const auto dotColour = view.hasLive ? palette.warnAmber : (measured ? palette.accent : palette.textMuted);

    if (measured)
    {
        g.setColour (dotColour.withAlpha ((juce::uint8) 0x40));
        // The halo shares the dot's centre: 9 pixels plus 4 on either side make 17.
        g.fillEllipse (dot.getX() - 4.0f, dot.getY() - 4.0f, 17.0f, 17.0f);
    }

    g.setColour (dotColour);
    g.fillEllipse (dot);

    // The track behind the view switch.
    const auto& segments = editor.segmentAreas;
    // Joining the outer two segments also covers the middle one. If either is empty the other
    // stands alone.
    const auto track = segments[0].isEmpty()   ? segments[2]
                       : segments[2].isEmpty() ? segments[0]
                                               : segments[0].getUnion (segments[2]);

    if (! editor.standalone)
    {
        g.setColour (palette.neutralFill);
        g.fillRoundedRectangle (track.toFloat(), 2.4f);
    }

    // The free text area between the buttons.
    const auto left = editor.nextButton.isVisible()
                          ? (float) editor.nextButton.getRight() + 10.0f
                          : (float) segments[2].getRight() + 16.0f + (editor.standalone ? 4.0f : 0.0f);
    const auto right = (float) (editor.filesView ? editor.allFilesButton.getX() : editor.clearButton.getX()) - 10.0f;
    // When the buttons leave no room the width becomes 0 instead of negative: left 300 and right
    // 250 give an empty strip at 250.
    juce::Rectangle<float> free {std::min (left, right), y, std::max (right - left, 0.0f), h};

    if (const auto chip = statusChip (view, advice))
    {
        const auto chipWidth = drawBadge (g, free, chip->text, chip->fill, chip->ink, 1.0f, 32.0f);
        // Takes the chip and a 12-pixel gap off the right, so the text drawn later cannot run
        // beneath it. The minimum keeps the removal within the space there is.
        free.removeFromRight (std::min (free.getWidth(), chipWidth + 12.0f));
    }

    const auto words = statusWords (view);

    if (words.cantRead)
        drawBadge (g, free, "CAN'T READ", palette.neutralFill, palette.textSecondary, 1.0f, 32.0f);

    if (words.lead.isNotEmpty())
    {
        const auto font = tal::houseFont (14.0f, tal::SemiBold);
        g.setFont (font);
        g.setColour (view.hasLive ? palette.warnText : palette.textSecondary);
        g.drawText (words.lead, free, juce::Justification::centredLeft, false);
        // The lead is measured in the font it was drawn with, so the text after it starts 12
        // pixels beyond its end.
        free.removeFromLeft (std::min (free.getWidth(), textWidth (font, words.lead) + 12.0f));
    }

    g.setColour (palette.textSecondary);
    g.setFont (tal::houseFont (14.0f, tal::Regular));
    // This text comes last and takes what is left; the final argument lets it end in an ellipsis
    // when it does not fit, which the lead does not do.
    g.drawText (words.text, free, juce::Justification::centredLeft, true);
}

/*
 * Turns the advice rows into measured text and paints them. layout does the measuring in one pass
 * from top to bottom, storing each text with its position and ending with the component's height;
 * paint repeats the same offsets without measuring. Whoever changes the texts, the rows or the
 * width has to call layout before the next paint, and an indent changed in one of the two must
 * change in the other.
 */
#include "editor/AdviceList.h"

#include "editor/DrawingHelpers.h"
#include "editor/Palette.h"
#include "kit/HouseFonts.h"

namespace
{
juce::TextLayout layText (const juce::String& text, const juce::Font& font, juce::Colour colour, float lineSpacing,
                          float width)
{
    juce::AttributedString string;
    string.setJustification (juce::Justification::left);
    string.setWordWrap (juce::AttributedString::byWord);
    string.setLineSpacing (lineSpacing);
    string.append (text, font, colour);

    juce::TextLayout layout;
    // The height is practically unlimited, so the layout keeps every line and its getHeight is the
    // space the text needs.
    layout.createLayout (string, width, 10000000.0f);
    return layout;
}

void drawLayout (juce::Graphics& g, const juce::TextLayout& layout, float x, float y, float width)
{
    layout.draw (g, {x, y, width, layout.getHeight()});
}

// The disc of a row: its number for a fix, a check for a pass, "!" for a caution.
void drawRowDisc (juce::Graphics& g, const AdviceRow& row, float top)
{
    // Starts 3 above the title so the 24 high circle lines up with its first line. A kind not
    // listed below draws no disc.
    const juce::Rectangle<float> disc {0.0f, top - 3.0f, 24.0f, 24.0f};

    if (row.kind == AdviceKind::fix)
        drawMarkDisc (g, disc, juce::String (row.number), palette.accent, palette.accentInk);
    else if (row.kind == AdviceKind::pass)
        drawMarkDisc (g, disc, LectomatEditor::checkMark, palette.passGreen, palette.passInk);
    else if (row.kind == AdviceKind::caution)
        drawMarkDisc (g, disc, "!", palette.warnAmber, palette.warnInk);
}
} // namespace

LectomatEditor::AdviceList::AdviceList() = default;
LectomatEditor::AdviceList::~AdviceList() = default;

void LectomatEditor::AdviceList::layout (int width)
{
    const auto w = (float) width;
    rowLayouts.clear();
    float y = 4.0f;

    if (headline.isNotEmpty())
    {
        headlineLayout = layText (headline, tal::houseFont (22.4f, tal::Medium), headlineColour, 0.0f, w);
        y += headlineLayout.getHeight() + 14.0f;
    }

    for (const auto& row : rows)
    {
        AdviceRowLayout rowLayout;
        rowLayout.top = y;
        rowLayout.title = layText (row.title, tal::houseFont (15.68f, tal::SemiBold), palette.textPrimary, 3.0f,
                                   w - 36.0f);
        // An empty title takes no height, so the lines then start 3 below the row's top.
        auto h = row.title.isEmpty() ? 0.0f : rowLayout.title.getHeight();
        // These match the indents in paint: in a list 400 wide, lines start at 92 or 52 and wrap
        // at 308 or 348.
        const auto lineWidth = row.showSteps ? w - 92.0f : w - 52.0f;

        for (const auto& line : row.lines)
        {
            h += 3.0f;
            rowLayout.lineTops.push_back (h);
            rowLayout.lines.push_back (
                layText (line, tal::houseFont (14.56f, tal::Regular), palette.textBody, 2.0f, lineWidth));
            h += rowLayout.lines.back().getHeight();
        }

        // A row is at least as high as its disc: h = 18 gives 24 + 11 = 35, h = 40 gives 42 + 11 =
        // 53.
        y += std::max (h + 2.0f, 24.0f) + 11.0f;
        rowLayouts.push_back (std::move (rowLayout));
    }

    if (footnote.isNotEmpty())
    {
        const auto font = tal::houseFont (footnoteStrong ? 15.68f : 14.0f, tal::Regular);
        footnoteLayout = layText (footnote, font, footnoteStrong ? palette.textBody : palette.textMuted, 4.0f, w);

        if (! rows.empty())
            y += 2.0f;

        footnoteTop = y;
        y += footnoteLayout.getHeight();
    }
    else
    {
        // paint tests this layout's height, not the footnote string, so an old layout has to be
        // cleared.
        footnoteLayout = {};
    }

    setSize (width, juce::roundToInt (y) + 4);
    repaint();
}

void LectomatEditor::AdviceList::paint (juce::Graphics& g)
{
    const auto width = (float) getWidth();

    if (headline.isNotEmpty())
        drawLayout (g, headlineLayout, 0.0f, 4.0f, width);

    // Both sizes are tested because rows may be changed before layout has caught up.
    for (size_t i = 0; i < rows.size() && i < rowLayouts.size(); ++i)
    {
        const auto& row = rows[i];
        const auto& rowLayout = rowLayouts[i];
        const auto top = rowLayout.top;

        drawRowDisc (g, row, top);
        drawLayout (g, rowLayout.title, 36.0f, top, width - 36.0f);

        if (row.showSteps && ! rowLayout.lineTops.empty())
        {
            // Placed by the first line, so the tag marks the row's steps once.
            const juce::Rectangle<float> tag {36.0f, top + rowLayout.lineTops[0] + 1.0f, 34.0f, 16.0f};
            g.setColour (palette.textPrimary);
            g.fillRoundedRectangle (tag, 3.0f);
            g.setColour (palette.windowBackground);
            g.setFont (tal::houseTitleFont (9.0f, tal::ExtraBold));
            g.drawText ("Q-7", tag, juce::Justification::centred, false);
        }

        const auto x = row.showSteps ? 92.0f : 52.0f;

        for (size_t j = 0; j < rowLayout.lines.size() && j < rowLayout.lineTops.size(); ++j)
        {
            const auto lineTop = top + rowLayout.lineTops[j];
            g.setColour (row.showSteps ? palette.accentBright : palette.textSecondary);
            g.fillEllipse (x - 12.5f, lineTop + 6.0f, 5.0f, 5.0f);
            drawLayout (g, rowLayout.lines[j], x, lineTop, width - x);
        }
    }

    if (footnoteLayout.getHeight() > 0.0f)
        drawLayout (g, footnoteLayout, 0.0f, footnoteTop, width);
}

void LectomatEditor::AdviceViewport::visibleAreaChanged (const juce::Rectangle<int>&)
{
    if (onVisibleAreaChanged)
        onVisibleAreaChanged();
}

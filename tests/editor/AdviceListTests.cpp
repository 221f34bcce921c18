/*
 * Checks how the advice list stacks headline, rows and footnote, how it paints discs, tags and
 * dots, and that its viewport reports scrolling. A test fills the list's public fields and calls
 * layout with a width, which computes the row positions and sets the component's height; only then
 * are positions read or the list painted. Text heights are taken from the finished layouts, while
 * gaps and indents are fixed numbers. Fonts and palette are global, so each list test starts with
 * a ListRig.
 */
#include "tests/editor/VerdictTestSupport.h"

#include "kit/HouseFonts.h"

using namespace verdicttest;

namespace
{
// With steps set, the lines are indented further and get a tag. Kind 3 serves in these tests as
// one that is neither pass, fix nor caution.
AdviceRow row (int kind, int number, const juce::String& title, juce::StringArray lines = {}, bool steps = false)
{
    return {kind, number, title, lines, steps};
}

// The list as it lies on the verdict card.
juce::Image paintList (LectomatEditor::AdviceList& list)
{
    // A software image keeps its pixels in memory, so getPixelAt reads them directly.
    juce::Image image (juce::Image::ARGB, list.getWidth(), list.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (palette.neutralFill);
    list.paintEntireComponent (g, true);
    return image;
}

struct ListRig
{
    // The list member is built before this body runs, so fonts and palette take effect with the
    // layout and paint calls that follow.
    ListRig()
    {
        tal::houseFontsEnabled = true;
        setPalette (true);
    }

    LectomatEditor::AdviceList list;
};
} // namespace

TEST (AdviceList, AnEmptyListIsEightPixelsHigh)
{
    ListRig rig;
    rig.list.layout (600);
    EXPECT_EQ (rig.list.getWidth(), 600);
    // 4 px above and 4 px below, with nothing between.
    EXPECT_EQ (rig.list.getHeight(), 8);
    EXPECT_TRUE (rig.list.rowLayouts.empty());
    EXPECT_EQ (rig.list.footnoteLayout.getHeight(), 0.0f);
}

TEST (AdviceList, RowsStackByTheirHeights)
{
    ListRig rig;
    auto& list = rig.list;
    list.rows = {row (AdviceKind::pass, 0, "Short"), row (AdviceKind::fix, 1, "Two lines", {"One.", "Two."}),
                 row (3, 0, "Other")};
    list.layout (600);

    ASSERT_EQ (list.rowLayouts.size(), 3u);
    // No headline: the first row starts at 4, a title-only row is 24 high plus an 11-px gap.
    EXPECT_EQ (list.rowLayouts[0].top, 4.0f);
    EXPECT_EQ (list.rowLayouts[1].top, 39.0f);

    const auto& second = list.rowLayouts[1];
    ASSERT_EQ (second.lines.size(), 2u);
    const auto titleHeight = second.title.getHeight();
    // Each line has a gap of 3 px above it, the first one measured from the title's bottom.
    EXPECT_EQ (second.lineTops[0], titleHeight + 3.0f);
    EXPECT_EQ (second.lineTops[1], titleHeight + 3.0f + second.lines[0].getHeight() + 3.0f);
    // A row ends 2 px below its last line but is never lower than the 24 px of its disc.
    const auto secondHeight = std::max (second.lineTops[1] + second.lines[1].getHeight() + 2.0f, 24.0f);
    EXPECT_FLOAT_EQ (list.rowLayouts[2].top, 39.0f + secondHeight + 11.0f);
    // The last row keeps its 11-px gap even with nothing after it; the final 4 is the bottom
    // margin.
    EXPECT_EQ (list.getHeight(), juce::roundToInt (list.rowLayouts[2].top + 24.0f + 11.0f) + 4);
}

TEST (AdviceList, HeadlineAndFootnotePlaces)
{
    ListRig rig;
    auto& list = rig.list;
    list.footnote = "A note.";
    list.layout (600);
    const auto aloneTop = list.footnoteTop;
    EXPECT_EQ (aloneTop, 4.0f);

    list.headline = "Ready.";
    // Changed fields have no effect on positions until layout runs again.
    list.layout (600);
    EXPECT_FLOAT_EQ (list.footnoteTop, 4.0f + list.headlineLayout.getHeight() + 14.0f);

    list.headline = {};
    list.rows = {row (AdviceKind::pass, 0, "Short")};
    list.layout (600);
    // After rows the footnote sits 2 px lower.
    EXPECT_EQ (list.footnoteTop, 4.0f + 24.0f + 11.0f + 2.0f);
    EXPECT_EQ (list.getHeight(), juce::roundToInt (list.footnoteTop + list.footnoteLayout.getHeight()) + 4);
}

TEST (AdviceList, StepsAreNarrowerThanLines)
{
    ListRig rig;
    auto& list = rig.list;
    // Over 400 characters, so the text wraps at this width and its widest line comes close to the
    // limit of its column.
    const auto text = juce::String::repeatedString ("Raise the level with a gain plugin before this one. ", 8);
    list.rows = {row (AdviceKind::fix, 1, text, juce::StringArray (text), true),
                 row (AdviceKind::fix, 2, "T", juce::StringArray (text), false)};
    list.layout (600);

    const auto steps = list.rowLayouts[0].lines[0].getWidth();
    const auto lines = list.rowLayouts[1].lines[0].getWidth();
    const auto title = list.rowLayouts[0].title.getWidth();
    // Steps start at x 92, lines at 52 and titles at 36, which leaves 508, 548 and 564 px of the
    // 600. The lower bounds show that each wider column is really used and that the narrower limit
    // was not applied to it.
    EXPECT_LE (steps, 600.0f - 92.0f);
    EXPECT_GT (lines, 600.0f - 92.0f);
    EXPECT_LE (lines, 600.0f - 52.0f);
    EXPECT_GT (title, 600.0f - 52.0f);
    EXPECT_LE (title, 600.0f - 36.0f);
}

TEST (AdviceList, DiscsTagAndDots)
{
    ListRig rig;
    auto& list = rig.list;
    list.rows = {row (AdviceKind::fix, 7, "Fix", {"Step one."}, true), row (AdviceKind::pass, 0, "Pass", {"Line."}),
                 row (AdviceKind::caution, 0, "Caution"), row (3, 0, "Other")};

    inBothPalettes (
        [&] (const juce::String& suffix)
        {
            // Repeated for each palette, so that nothing laid out under the other colours is
            // painted.
            list.layout (600);
            const auto image = paintList (list);
            // Coordinates are cut to whole pixels. A disc has a radius of 12, so x 3 lies inside
            // it but well left of the mark in its middle.
            const auto at = [&] (float x, float y) { return image.getPixelAt ((int) x, (int) y); };
            const auto& L = list.rowLayouts;

            // Disc centres at (12, top + 9); their left sides are disc colour.
            EXPECT_EQ (at (3, L[0].top + 9), palette.accent);
            EXPECT_EQ (at (3, L[1].top + 9), palette.passGreen);
            EXPECT_EQ (at (3, L[2].top + 9), palette.warnAmber);
            EXPECT_EQ (at (3, L[3].top + 9), palette.neutralFill);

            // The "Q-7" tag beside the first step, and its accent dot at x 92 - 10.
            EXPECT_EQ (at (37, L[0].top + L[0].lineTops[0] + 3), palette.textPrimary);
            // The dot is small and its edge is smoothed, so the colour only has to be near.
            EXPECT_TRUE (near (at (82, L[0].top + L[0].lineTops[0] + 8.5f), palette.accentBright, 24));
            // A plain line's dot at x 52 - 10 in textSecondary.
            EXPECT_TRUE (near (at (42, L[1].top + L[1].lineTops[0] + 8.5f), palette.textSecondary, 24));

            EXPECT_TRUE (editortest::matchesGolden (image, "advicelist_rows_" + suffix));
        });
}

TEST (AdviceList, FixNumbersAreDrawnAsGiven)
{
    ListRig rig;
    auto& list = rig.list;
    list.rows = {row (AdviceKind::fix, 3, "Fix")};
    list.layout (200);
    const auto three = paintList (list);
    // No new layout is needed: the number is read from the row while painting.
    list.rows[0].number = 8;
    const auto eight = paintList (list);
    // The row starts at 4 and the disc's centre is 9 lower, at 13; 13 - 12 = 1 is the disc's top.
    const auto disc = juce::Rectangle<int> (0, 1, 24, 24);

    int differing = 0;
    for (int y = disc.getY(); y < disc.getBottom(); ++y)
        for (int x = disc.getX(); x < disc.getRight(); ++x)
            if (three.getPixelAt (x, y) != eight.getPixelAt (x, y))
                ++differing;

    // A handful of differing pixels would not prove another digit.
    EXPECT_GT (differing, 10);
    EXPECT_TRUE (editortest::matchesGolden (three, "advicelist_number3"));
}

TEST (AdviceViewport, TellsWhenTheVisibleAreaMoves)
{
    LectomatEditor::AdviceViewport viewport;
    LectomatEditor::AdviceList list;
    viewport.setBounds (0, 0, 200, 100);
    // False leaves the list with the test, which owns it as a local variable.
    viewport.setViewedComponent (&list, false);
    // Four times the viewport's height, so there is room to scroll to 50.
    list.setSize (186, 400);

    int calls = 0;
    viewport.onVisibleAreaChanged = [&calls] { ++calls; };
    viewport.setViewPosition (0, 50);
    // At least once, since JUCE may report one move more than once.
    EXPECT_GE (calls, 1);

    // Scrolling must also work with no callback set.
    viewport.onVisibleAreaChanged = nullptr;
    viewport.setViewPosition (0, 10);
    // Detached by hand because the list, declared last, is destroyed before the viewport that
    // shows it.
    viewport.setViewedComponent (nullptr, false);
}

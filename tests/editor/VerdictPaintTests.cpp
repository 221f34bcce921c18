/*
 * Paints the status line and the verdict box into off-screen images and checks them in two ways:
 * single pixels against palette colours, and whole images against golden ones. Both local helpers
 * go through paintArea with the target area grown by 2 px and draw in editor coordinates, so probe
 * points can be read off the layout of EditorRig. inBothPalettes repeats a body in dark and light.
 * One test looks behind the pixels at the advice list, which painting the verdict refills only
 * when its signature has changed.
 */
#include "editor/Verdict.h"
#include "tests/editor/VerdictTestSupport.h"

using namespace verdicttest;

namespace
{
juce::Image paintStatus (LectomatEditor& e, const ViewState& view)
{
    const auto advice = adviceOf (view);
    return paintArea (e.topBarArea.expanded (2), [&] (juce::Graphics& g) { paintStatusLine (e, g, view, advice); });
}

// The verdict box with the advice list painted where the viewport shows it.
juce::Image paintVerdictBox (LectomatEditor& e, const ViewState& view, const AdviceResult& advice,
                             const juce::String& note = {})
{
    return paintArea (e.adviceArea.expanded (2),
                      [&] (juce::Graphics& g)
                      {
                          // paintVerdict has to come first because it also fills and sizes the
                          // advice list that the viewport paints next.
                          paintVerdict (e, g, view, advice, note);
                          g.saveState();
                          // The viewport draws from its own 0, 0, so the origin moves to the
                          // list's corner; saving and restoring the state confines that shift to
                          // this step.
                          g.setOrigin (e.adviceListArea.getPosition());
                          e.adviceViewport.paintEntireComponent (g, true);
                          g.restoreState();
                      });
}
} // namespace

TEST (StatusLinePaint, DotTrackAndChipColours)
{
    EditorRig rig;
    auto& e = *rig.editor;
    // Has to be the same rectangle that paintStatus paints, since pixelAt subtracts its corner to
    // find the image pixel.
    const auto area = e.topBarArea.expanded (2);
    auto live = exportView (snapshotOf (exportRecord (-20.0f, -4.0f, -65.0f)));
    // The levels are those of the passing case, so the amber dot and the missing chip come from
    // this flag alone.
    live.hasLive = true;

    inBothPalettes (
        [&] (const juce::String&)
        {
            struct Case
            {
                const char* name;
                ViewState view;
                juce::Colour dot;
                std::optional<juce::Colour> chip;
            };

            // Built inside the body because the expected colours are copied from `palette`, which
            // differs between the two runs.
            const Case cases[] = {
                {"nothing", ViewState(), palette.textMuted, std::nullopt},
                {"passing", exportView (snapshotOf (exportRecord (-20.0f, -4.0f, -65.0f))), palette.accent,
                 palette.passGreen},
                {"failing", exportView (snapshotOf (fiveFixRecord())), palette.accent, palette.failRed},
                {"live", live, palette.warnAmber, std::nullopt},
            };

            for (const auto& c : cases)
            {
                SCOPED_TRACE (c.name);
                const auto image = paintStatus (e, c.view);
                EXPECT_EQ (pixelAt (image, area, 43, 93), c.dot);
                EXPECT_EQ (pixelAt (image, area, 200, 93), palette.neutralFill);
                // The chip ends 10 px before Clear, on the bar's middle line.
                EXPECT_EQ (pixelAt (image, area, 837, 93), c.chip.value_or (palette.cardFill));
            }
        });
}

TEST (StatusLinePaint, GoldenImages)
{
    EditorRig rig;
    auto& e = *rig.editor;
    const auto finishedAt = todayAt (14, 5);
    auto live = exportView (snapshotOf (exportRecord (-20.0f, -4.0f, -65.0f, 75.0f)));
    live.hasLive = true;
    // Index 1 of 4 reads as "2 of 4", and the part from 60 to 95 s as 1:00 to 1:35.
    auto files = filesView (snapshotOf (exportRecord (-20.0f, -4.0f, -65.0f, 1800.0f)), FileType::m4b, "Book.m4b", 1,
                            4);
    files.partActive = true;
    files.partRunning = true;
    files.partStart = 60.0f;
    files.partEnd = 95.0f;

    const std::pair<const char*, ViewState> cases[] = {
        {"waiting", ViewState()},
        {"passing", exportView (snapshotOf (exportRecord (-20.0f, -4.0f, -65.0f), finishedAt))},
        {"failing", exportView (snapshotOf (fiveFixRecord(), finishedAt))},
        {"live", live},
        {"files", files},
    };

    inBothPalettes (
        [&] (const juce::String& suffix)
        {
            for (const auto& [name, view] : cases)
            {
                // The view handed to paintStatus does not touch the editor's own flag and buttons,
                // so they are matched by hand. Setting them for every case also keeps the files
                // case, the last in dark, from affecting the first one in light.
                e.filesView = view.filesView;
                e.allFilesButton.setVisible (view.filesView);
                e.previousButton.setVisible (view.filesView);
                e.nextButton.setVisible (view.filesView);
                EXPECT_TRUE (
                    editortest::matchesGolden (paintStatus (e, view), juce::String ("status_") + name + "_" + suffix));
            }
        });
}

TEST (VerdictPaint, TheListIsFilledOnlyWhenItsContentChanges)
{
    EditorRig rig;
    auto& e = *rig.editor;
    auto& list = *e.adviceList;
    const auto view = exportView (snapshotOf (fiveFixRecord()));
    const auto advice = adviceOf (view);

    paintVerdictBox (e, view, advice);
    ASSERT_EQ (list.rows.size(), advice.items.size());
    EXPECT_EQ (list.rows[0].number, 1);
    EXPECT_EQ (list.getWidth(), e.adviceViewport.getWidth() - 14);
    // The scrolling below depends on this, because a viewport limits its position to what the
    // content's height allows.
    EXPECT_GT (list.getHeight(), e.adviceViewport.getHeight());
    EXPECT_EQ (list.headlineColour, palette.passGreen);

    // Scrolled down, an unchanged result leaves the list and its position alone.
    e.adviceViewport.setViewPosition (0, 120);
    const auto top = list.rowLayouts[1].top;
    // -1 serves as a marker: it survives while the list is left alone, and a new layout overwrites
    // it.
    list.rowLayouts[1].top = -1.0f;
    paintVerdictBox (e, view, advice);
    EXPECT_EQ (e.adviceViewport.getViewPositionY(), 120);
    EXPECT_EQ (list.rowLayouts[1].top, -1.0f);

    // The companion switch refills it with steps and scrolls back to the top.
    e.showQ7 = true;
    paintVerdictBox (e, view, advice);
    EXPECT_EQ (e.adviceViewport.getViewPositionY(), 0);
    EXPECT_GT (list.rowLayouts[1].top, 0.0f);
    // `top` was read before the marker went in. Row 0 has another height with steps than with its
    // plain lines, so row 1 now starts elsewhere.
    EXPECT_NE (list.rowLayouts[1].top, top);
    EXPECT_TRUE (list.rows[0].showSteps);

    // An emptied signature (a resize, a theme) lays it out again.
    list.rowLayouts[1].top = -1.0f;
    e.adviceSignature.clear();
    paintVerdictBox (e, view, advice);
    EXPECT_NE (list.rowLayouts[1].top, -1.0f);
}

TEST (VerdictPaint, GoldenImages)
{
    EditorRig rig;
    auto& e = *rig.editor;
    const auto finishedAt = todayAt (14, 5);
    auto previousShown = exportView (snapshotOf (exportRecord (-20.0f, -4.0f, -65.0f), finishedAt));
    previousShown.previous = previousShown.shown;
    previousShown.hasLive = true;
    // The note is made from the view with a take under way, but the painted copy has `hasLive`
    // off, because a live view yields no advice rows.
    auto earlier = previousShown;
    earlier.hasLive = false;

    struct Case
    {
        const char* name;
        ViewState view;
        bool showQ7;
        juce::String note;
    };

    const Case cases[] = {
        {"nothing", ViewState(), false, {}},
        {"passing", exportView (snapshotOf (exportRecord (-20.0f, -4.0f, -65.0f), finishedAt)), false, {}},
        {"failing", exportView (snapshotOf (fiveFixRecord(), finishedAt)), false, {}},
        {"failing_q7", exportView (snapshotOf (fiveFixRecord(), finishedAt)), true, {}},
        {"previous", earlier, false, previousTakeNote (previousShown)},
    };

    inBothPalettes (
        [&] (const juce::String& suffix)
        {
            for (const auto& c : cases)
            {
                e.showQ7 = c.showQ7;
                // Forces a fresh fill, so that no image depends on the case or palette painted
                // before it.
                e.adviceSignature.clear();
                const auto image = paintVerdictBox (e, c.view, adviceOf (c.view), c.note);
                EXPECT_TRUE (editortest::matchesGolden (image, juce::String ("verdict_") + c.name + "_" + suffix));
            }
        },
        &e);
}

/*
 * Paints whole editors and compares them with golden images in both themes, or checks single
 * pixels, requested repaints and the stored theme. The tests that show a result place it in the
 * processor or the file snapshot with the helpers below, call timerCallback() by hand so that the
 * editor takes it up, and then paint. Palette and window settings are shared between editors, so
 * what a test changes there has to be put back or set again before the next one relies on it.
 */
#include "editor/Theme.h"
#include "editor/Verdict.h"
#include "tests/editor/VerdictTestSupport.h"

#include "kit/JuceCompat.h"
#include "kit/Wordmark.h"
#include "kit/WindowSettings.h"

using namespace verdicttest;

namespace
{
// A level map that wanders around the record's level and peak, the same on every run.
std::shared_ptr<const Lectomat::History> levelMapOf (const MeasurementRecord& record)
{
    auto map = Lectomat::makeHistory();
    map->columns = 600;
    // A record of 754 s, for instance, gets columns of about 1.26 s.
    map->binSeconds = record.seconds / 600.0;

    for (int i = 0; i < map->columns; ++i)
    {
        const auto x = (float) i;
        // The two waves add up to at most 5 dB either way, so a level of -20 dB wanders between
        // -25 and -15.
        const auto level = record.rms + 3.0f * std::sin (x * 0.07f) + 2.0f * std::sin (x * 0.31f);
        // Swings 5 dB around a point 5 dB below the record's peak, so it just reaches that peak;
        // the std::min() below keeps rounding from carrying it over.
        const auto peak = record.peak - 5.0f + 4.0f * std::sin (x * 0.13f) + std::sin (x * 0.71f);
        // Power takes dB / 10 and the peak, an amplitude, dB / 20: -20 dB is 0.01 as power but 0.1
        // as amplitude.
        map->power[i] = std::pow (10.0f, level / 10.0f);
        map->peak[i] = std::pow (10.0f, std::min (peak, record.peak) / 20.0f);
    }

    // Peaks over -3 dB, as the analyzer lists them, when the record has any.
    if (record.peak > -3.0f)
        for (const auto seconds : {0.11f, 0.38f, 0.72f})
        {
            // The loop values are shares of the length, not seconds: 0.72 of a 754 s record is
            // column 432, at about 543 s. The column is raised to the full peak so that the map
            // and the event list agree.
            const auto column = (int) (seconds * 600.0f);
            map->peak[column] = std::pow (10.0f, record.peak / 20.0f);
            map->eventSeconds[map->eventsKept] = seconds * record.seconds;
            // The count moves on only here, after the time above went into the same slot; swapping
            // the two lines would split an event over two slots.
            map->eventPeak[map->eventsKept++] = map->peak[column];
            ++map->eventsTotal;
        }

    return map;
}

ResultSnapshot mappedSnapshot (const MeasurementRecord& record, juce::int64 finishedAt)
{
    auto snapshot = snapshotOf (record, finishedAt);
    snapshot.history = levelMapOf (record);
    return snapshot;
}

// Only the processor changes here. The caller has to run timerCallback() afterwards for the editor
// to show the result.
void showLastExport (LectomatProcessor& p, const MeasurementRecord& record)
{
    p.lastExport = mappedSnapshot (record, todayAt (14, 5));
    p.lastSource = 2;
    ++p.resultsChanged;
}

// The entry comes with its result ready made, so no audio is read. Rate, channels, figures and
// level map all derive from one record and so can't contradict each other.
Lectomat::FileBatch::Entry doneFile (const juce::String& name, const MeasurementRecord& record, FileType type)
{
    Lectomat::FileBatch::Entry e;
    e.file = "/home/narrator/Book/" + name;
    e.state = 2;
    e.progress = 1.0f;
    e.result.type = type;
    e.result.fileName = name;
    e.result.sampleRate = record.sampleRate;
    e.result.channels = record.channels;
    e.result.record = record;
    e.result.history = levelMapOf (record);
    return e;
}

void showFiles (LectomatEditor& e, std::vector<Lectomat::FileBatch::Entry> files, int selected)
{
    // The files go in before selectFile(), whose index refers to them.
    e.fileSnapshot = std::move (files);
    // Marks the batch's present change count as seen, so that the tick below finds nothing new to
    // fetch and leaves these entries in place.
    e.seenBatchChange = e.processor.batch.getChangeCount();
    e.selectFile (selected);
    e.timerCallback();
}

void useTheme (LectomatEditor& e, bool dark)
{
    // The field counts the other way round from the flag: 0 is dark, 1 is light.
    e.theme = dark ? 0 : 1;
    e.applyTheme();
}

// The whole editor as the window shows it, painted twice so the advice list is filled.
juce::Image paintEditor (LectomatEditor& e, std::function<void()> afterFirstPaint = {})
{
    editortest::paintComponent (e);

    // By now the rows exist, so a caller can check or scroll them, and the second paint still
    // shows the effect.
    if (afterFirstPaint)
        afterFirstPaint();

    return editortest::paintComponent (e);
}

void expectGolden (LectomatEditor& e, const juce::String& name, std::function<void()> afterFirstPaint = {})
{
    // The name "failing" stands for two images, editor_failing_dark and editor_failing_light. The
    // callback runs once for each of them.
    for (const bool dark : {true, false})
    {
        SCOPED_TRACE (dark ? "dark" : "light");
        useTheme (e, dark);
        EXPECT_TRUE (editortest::matchesGolden (paintEditor (e, afterFirstPaint),
                                                "editor_" + name + (dark ? "_dark" : "_light")));
    }

    // Leaves the shared palette dark for whatever the test paints next.
    useTheme (e, true);
}
} // namespace

TEST (EditorPaint, NothingMeasured)
{
    EditorRig rig;
    rig.editor->timerCallback();
    expectGolden (*rig.editor, "nothing");
}

TEST (EditorPaint, PassingExport)
{
    EditorRig rig;
    // Within all three limits: the level between -23 and -18 dB, the peak below -3 and the noise
    // floor below -60.
    showLastExport (*rig.processor, exportRecord (-20.0f, -4.0f, -65.0f));
    rig.editor->timerCallback();
    expectGolden (*rig.editor, "passing");
}

TEST (EditorPaint, FailingExportWithFiveFixesScrolled)
{
    for (const bool q7 : {false, true})
    {
        SCOPED_TRACE (q7 ? "Q-7 steps" : "plain lines");
        // A new editor for each variant, so that neither rows nor scroll position carry over.
        EditorRig rig;
        auto& e = *rig.editor;
        showLastExport (*rig.processor, fiveFixRecord());
        e.timerCallback();
        e.showQ7 = q7;
        // The switch is set along with the field so that the two agree in the picture; without a
        // notification its click handler stays out of it.
        e.q7Switch.setToggleState (q7, juce::dontSendNotification);

        expectGolden (e, q7 ? "failing_q7" : "failing",
                      [&e]
                      {
                          // A failed ASSERT leaves only this lambda, not the whole test; it keeps
                          // the scrolling from running on a list of another length.
                          ASSERT_EQ (e.adviceList->rows.size(), 5u);
                          // Part way down, with rows still below under the fade.
                          e.adviceViewport.setViewPosition (0, 90);
                      });
        EXPECT_EQ (e.adviceList->rows[0].showSteps, q7);
    }
}

TEST (EditorPaint, ExportMeasuredWhileThePreviousIsShown)
{
    EditorRig rig;
    auto& p = *rig.processor;
    auto& e = *rig.editor;
    showLastExport (p, exportRecord (-20.0f, -4.0f, -65.0f, 754.0f));
    e.timerCallback();

    // Differs from the finished export in every figure given, 95 s against 754 s for one, so a
    // mix-up of the two would show in the image.
    auto running = exportRecord (-24.0f, -6.0f, -63.0f, 95.0f);
    running.finished = false;
    running.pass = 4;
    p.live = mappedSnapshot (running, 0);
    p.liveRunning = true;
    ++p.resultsChanged;
    e.timerCallback();
    ASSERT_TRUE (e.makeViewState().hasLive);

    expectGolden (e, "measuring");
    paintEditor (e);
    // The signature opens with the note's heading, which shows that the advice was built for the
    // previous take while the new one is being measured.
    EXPECT_TRUE (e.adviceSignature.startsWith ("FROM THE LAST EXPORT|"));
}

TEST (EditorPaint, GatedFileInTheFilesView)
{
    EditorRig rig (true);
    auto& e = *rig.editor;
    auto gated = exportRecord (-20.0f, -4.0f, -100.0f, 1834.0f);
    gated.noiseGated = true;
    gated.gapSilence = 1.26f;
    showFiles (e,
               {doneFile ("Chapter 06.wav", exportRecord (-20.0f, -4.0f, -65.0f), FileType::wav),
                doneFile ("Chapter 07.wav", gated, FileType::wav)},
               1);
    // Index 1 has to reach the view as the second file. Checking the name first tells a wrong
    // selection apart from a wrong picture.
    ASSERT_EQ (e.makeViewState().fileName, "Chapter 07.wav");
    expectGolden (e, "files_gated");
}

TEST (EditorPaint, APartReChecked)
{
    EditorRig rig (true);
    auto& e = *rig.editor;
    auto file = doneFile ("Chapter 03.mp3", fiveFixRecord(), FileType::mp3);
    file.result.minKbps = file.result.maxKbps = 192;
    file.result.cbr = true;
    file.partStart = 60.0f;
    file.partEnd = 95.0f;
    file.partState = 2;
    // Copied once the bit rates are set, so the part inherits them; the lines below then replace
    // only what differs.
    file.partResult = file.result;
    file.partResult.partStart = 60.0f;
    file.partResult.partEnd = 95.0f;
    // The part runs from 60 to 95 s, hence 35 s. Its figures pass where the whole file's fail, so
    // the image shows which of the two is on display.
    file.partResult.record = exportRecord (-20.0f, -4.0f, -65.0f, 35.0f);
    file.partResult.history = levelMapOf (file.partResult.record);
    showFiles (e, {file}, 0);
    ASSERT_TRUE (e.makeViewState().partActive);
    expectGolden (e, "files_part");
}

TEST (EditorPaint, PixelProbesOfTheWholeEditor)
{
    EditorRig rig;
    auto& e = *rig.editor;
    showLastExport (*rig.processor, fiveFixRecord());
    e.timerCallback();
    const auto image = paintEditor (e);

    // The "5 TO FIX" chip at the right of the status line, the FAIL chips, the fix numbers.
    EXPECT_EQ (image.getPixelAt (836, 93), palette.failRed);
    // The pixel above proves only the colour, so the wording is asked of statusChip() with the
    // same state.
    EXPECT_EQ (statusChip (e.makeViewState(), adviceOf (e.makeViewState()))->text, "5 TO FIX");
    const auto listTop = e.adviceListArea.getY();
    for (int i = 0; i < 3; ++i)
    {
        // Row tops are relative to the list, so the list's place in the editor is added. This
        // holds as long as the list isn't scrolled.
        const auto top = (int) e.adviceList->rowLayouts[(size_t) i].top;
        EXPECT_EQ (image.getPixelAt (e.adviceListArea.getX() + 3, listTop + top + 9), palette.accent) << i;
    }
}

//==============================================================================
TEST (EditorPaint, APaintOfTheCardsLeavesTheVerdictAlone)
{
    EditorRig rig;
    auto& e = *rig.editor;
    showLastExport (*rig.processor, exportRecord (-20.0f, -4.0f, -65.0f));
    e.timerCallback();
    // Emptied as a marker: it stays empty unless a paint gets as far as the verdict.
    e.adviceSignature.clear();

    juce::Image image (juce::Image::ARGB, 950, 800, true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        g.reduceClipRegion (e.cardsArea);
        e.paint (g);
    }
    EXPECT_TRUE (e.adviceSignature.isEmpty());
    // Shows that the cards were painted at all, as the check above would also hold for a paint
    // that did nothing.
    EXPECT_EQ (image.getPixelAt (e.cardsArea.getCentreX(), e.cardsArea.getBottom() - 3), palette.cardFill);

    {
        // A new Graphics object, because the clip of the first can only shrink and lies over the
        // cards.
        juce::Graphics g (image);
        g.reduceClipRegion (e.adviceArea);
        e.paint (g);
    }
    EXPECT_FALSE (e.adviceSignature.isEmpty());
}

namespace
{
// Counts what the editor asks to repaint instead of painting.
struct RepaintCounter : juce::CachedComponentImage
{
    std::vector<juce::Rectangle<int>> areas;
    // invalidateAll() is given no rectangle, so the test has to store the component's bounds here
    // beforehand.
    juce::Rectangle<int> whole;

    void paint (juce::Graphics&) override {}
    // Returning false tells JUCE that the request ends here, so nothing is passed on to a parent
    // or a window.
    bool invalidateAll() override
    {
        areas.push_back (whole);
        return false;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        areas.push_back (area);
        return false;
    }
    void releaseResources() override {}
};
} // namespace

TEST (EditorPaint, ASteadyResultRepaintsNothingPerTick)
{
    EditorRig rig;
    auto& e = *rig.editor;
    showLastExport (*rig.processor, exportRecord (-20.0f, -4.0f, -65.0f));
    e.timerCallback();

    auto* counter = new RepaintCounter(); // owned by the editor
    counter->whole = e.getLocalBounds();
    // JUCE drops repaint requests of an invisible component, and the counter would then stay empty
    // whatever the editor did.
    e.setVisible (true);
    e.setCachedComponentImage (counter);

    counter->areas.clear(); // becoming visible

    // The tick above has already taken up the export, so these thirty find nothing new and must
    // not request a repaint.
    for (int tick = 0; tick < 30; ++tick)
        e.timerCallback();

    EXPECT_TRUE (counter->areas.empty()) << counter->areas.size() << " repaints";

    // Toggling the companion setting repaints the advice area only.
    e.q7Switch.setToggleState (true, juce::dontSendNotification);
    counter->areas.clear(); // the switch's own repaint
    // Called by hand, since the toggle was set without a notification. That keeps the switch's own
    // repaint apart from those of the handler.
    e.onQ7SwitchClicked();
    EXPECT_EQ (counter->areas, std::vector<juce::Rectangle<int>> {e.adviceArea});
    // The click stores the choice in the window settings, so it is put back to off for editors
    // created later.
    tal::setWindowSettingBool ("Lectomat", "showQ7", false);
}

//==============================================================================
TEST (EditorTheme, AChoiceInOneEditorTurnsTheOtherAtItsNextTickAndWritesTheFileOnce)
{
    // Written before the editors are created, so that both start out dark.
    tal::setWindowSettingText ("Lectomat", "theme", "dark");
    EditorRig firstRig, secondRig;
    auto& first = *firstRig.editor;
    auto& second = *secondRig.editor;
    const auto settings = tal::windowSettings().getFile();

    first.timerCallback();
    second.timerCallback();
    const auto before = tal::compat::lastWriteMillis (settings);
    // Lets the clock move on, so that a write from here on gets a later time than the one just
    // read.
    juce::Thread::sleep (20);

    // "Light" chosen in the first editor's menu.
    const auto firstMenu = makeAppearanceMenu (first);
    juce::PopupMenu::MenuItemIterator it (firstMenu);
    while (it.next() && it.getItem().text != "Light")
    {
    }
    ASSERT_EQ (it.getItem().text, "Light");
    // Runs the item's action directly, as choosing it would, without opening a menu.
    it.getItem().action();

    const auto written = tal::compat::lastWriteMillis (settings);
    EXPECT_GT (written, before);
    EXPECT_EQ (first.theme, 1);
    EXPECT_FALSE (paletteIsDark);

    // The first editor has already turned the shared palette light; without this step the check
    // after the tick would pass even if the second editor did nothing.
    setPalette (true); // what the second editor would still show
    second.timerCallback();
    EXPECT_EQ (second.theme, 1);
    EXPECT_FALSE (paletteIsDark);
    // The property holds the colour as a number. Cutting it to its low 32 bits gives the ARGB
    // value whether it was stored signed or unsigned.
    EXPECT_EQ (juce::Colour ((juce::uint32) (juce::int64) second.clearButton.getProperties()["talArcColour"]),
               palette.textPrimary);

    // Both menus tick Light; the second editor's tick wrote nothing.
    for (auto* editor : {&first, &second})
    {
        const auto menu = makeAppearanceMenu (*editor);
        juce::PopupMenu::MenuItemIterator items (menu);
        while (items.next())
        {
            // A section header is no choice and carries no tick.
            if (! items.getItem().isSectionHeader)
            {
                EXPECT_EQ (items.getItem().isTicked, items.getItem().text == "Light");
            }
        }
    }

    // Waits again, so that a write by either of the next ticks would show as a later time.
    juce::Thread::sleep (20);
    second.timerCallback();
    first.timerCallback();
    EXPECT_EQ (tal::compat::lastWriteMillis (settings), written);

    // Tries the change in the other direction and leaves the stored theme dark, as it was at the
    // start.
    saveTheme (first, 0);
    second.timerCallback();
    EXPECT_EQ (second.theme, 0);
}

TEST (EditorPaint, ANarrowHeaderDropsTheDivider)
{
    EditorRig rig;
    auto& e = *rig.editor;

    // Where the wordmark ends in the header's wordmark box.
    juce::Image scratch (juce::Image::ARGB, 200, 60, true);
    // Drawn on a scratch image only to learn its right edge, from which the expected place of the
    // divider is worked out.
    juce::Graphics scratchGraphics (scratch);
    const auto mark = orv::drawWordmark (scratchGraphics, {20.0f, 18.0f, 140.0f, 22.0f}, palette.textPrimary);
    const auto f = mark.getRight() + 14.0f;

    // Painted whole: the title may run past a narrow header.
    const auto paintHeader = [&e]
    {
        juce::Image image (juce::Image::ARGB, 950, 800, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        e.paint (g);
        return image;
    };

    // The first drawn column right of the wordmark in some rows.
    const auto firstInk = [] (const juce::Image& image, int fromX, int top, int bottom)
    {
        for (int x = fromX; x < image.getWidth(); ++x)
            for (int y = top; y < bottom; ++y)
                if (image.getPixelAt (x, y) != palette.windowBackground)
                    return x;
        // No ink found; as f is positive, the comparisons below then fail.
        return -1;
    };

    // The divider (rows 16 to 41) at f, the title (its capitals within rows 18 to 30) 16 px on.
    const auto wide = paintHeader();
    // Starts 2 px past the wordmark so that its blended edge isn't taken for the next item.
    const auto start = (int) mark.getRight() + 2;
    // Rows 38 to 41 lie below the title's capitals but still within the divider, so the first ink
    // there is the divider.
    EXPECT_NEAR (firstInk (wide, start, 38, 42), f, 1.0);
    // Searching from 2 px past f skips the divider. The wider tolerance leaves room for the blank
    // space before the first letter.
    EXPECT_NEAR (firstInk (wide, (int) f + 2, 18, 30), f + 16.0f, 2.5);

    // A header that ends before f: no divider, and the title starts at f.
    e.headerArea.setWidth ((int) f - 1 - e.headerArea.getX());
    const auto narrow = paintHeader();
    EXPECT_NEAR (firstInk (narrow, start, 18, 30), f, 2.5);
}

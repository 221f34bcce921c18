/*
 * Drives the level map through its own entry points: a made-up chapter goes in by setResult,
 * paintDirect or editortest::paintComponent renders it, and hand-made mouse events go straight to
 * its handlers. The checks read golden images, single pixels, header text, the clipboard, the
 * map's build counts and a repaint counter. Tests that need the button area or a built curve paint
 * first, since a paint produces both. Palette, font switch and clipboard are shared beyond one
 * test: the fixture sets the first two, and tests that click hold a ClipboardTurn.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "editor/ChapterMap.h"
#include "editor/Palette.h"
#include "engine/TextHelpers.h"
#include "kit/HouseFonts.h"
#include "tests/editor/EditorTestSupport.h"

namespace
{
using Map = LectomatEditor::ChapterMap;

struct Event
{
    float seconds, db;
};

// A narrated chapter's level over time, made up column by column: room tone at both ends,
// speech around -20 dB with short pauses, peaks some 12 to 18 dB above the level.
std::shared_ptr<Lectomat::History> makeChapter (double seconds, double head, double tail,
                                                std::initializer_list<Event> events, int eventsTotal, int seed)
{
    auto history = Lectomat::makeHistory();
    // The column count is capped, so a long chapter gets wider columns: the width doubles until
    // the quotient fits.
    while (seconds / history->binSeconds > Lectomat::History::maxColumns)
        history->binSeconds *= 2.0;

    // The seed fixes the whole sequence, which the golden images rely on. A column draws two
    // numbers whichever branch it takes; an extra draw would shift the levels of the columns after
    // it.
    juce::Random random (seed);
    // A partly filled last column counts as a whole one. The 1e-9 absorbs floating-point error, so
    // 350.0000000001 does not become 351 columns.
    history->columns = std::min (Lectomat::History::maxColumns, (int) std::ceil (seconds / history->binSeconds - 1e-9));

    for (int i = 0; i < history->columns; ++i)
    {
        const auto t = (i + 0.5) * history->binSeconds;
        float db;

        // Room tone lies from -66 to -64 dB. Pauses, half a second in each 6.7 s, appear only with
        // columns under a second; a wider column would hold pause and speech together.
        if (t < head || t > seconds - tail)
            db = -66.0f + 2.0f * random.nextFloat();
        else if (std::fmod (t, 6.7) < 0.5 && history->binSeconds < 1.0)
            db = -58.0f + 3.0f * random.nextFloat(); // a breath between sentences
        else
            db = -21.0f + 4.0f * (float) std::sin (history->binSeconds < 1.0 ? t * 2.1 : t / 1100.0)
                 + 3.0f * random.nextFloat();

        // Power divides by 10 and amplitude by 20: -20 dB is 0.01 as power but 0.1 as amplitude.
        history->power[i] = std::pow (10.0f, db / 10.0f);
        // Speech reaches -14 dB, and 12 dB above that is already -2 dB. The cap at -3.5 dB keeps
        // the columns under the -3 dB line, so the caller's events are the only peaks over it.
        const auto peakDb = std::min (-3.5f, db + 12.0f + 6.0f * random.nextFloat());
        history->peak[i] = std::pow (10.0f, peakDb / 20.0f);
    }

    for (const auto& e : events)
    {
        history->eventSeconds[history->eventsKept] = e.seconds;
        history->eventPeak[history->eventsKept] = std::pow (10.0f, e.db / 20.0f);
        ++history->eventsKept;
    }

    // Separate from eventsKept because more peaks can be counted than kept: the eight-hour book
    // below lists five and counts twelve.
    history->eventsTotal = eventsTotal;
    return history;
}

// Fills a finished mono record with what the tests do not vary. Nothing is worked out from the
// history, so the caller passes a peak that agrees with its loudest event, as chapter35 does with
// -2.1 dB.
ResultSnapshot makeResult (int kind, float seconds, float rms, float peak, float head, float tail,
                           std::shared_ptr<Lectomat::History> history)
{
    ResultSnapshot s;
    s.record.kind = kind;
    s.record.finished = true;
    s.record.pass = 3;
    s.record.seconds = seconds;
    s.record.rms = rms;
    s.record.peak = peak;
    s.record.truePeak = peak + 0.3f;
    s.record.noise = -66.0f;
    s.record.head = head;
    s.record.tail = tail;
    s.record.channels = 1;
    s.record.sampleRate = 44100.0f;
    s.finishedAt = 1700000000000;
    s.history = std::move (history);
    return s;
}

// Each call builds a new history with equal contents, which the map takes for a new measurement. A
// test that wants the same one keeps the snapshot and passes it again.
ResultSnapshot chapter35()
{
    return makeResult (2, 35.0f, -20.3f, -2.1f, 1.5f, 2.5f,
                       makeChapter (35.0, 1.5, 2.5, {{8.2f, -2.1f}, {21.7f, -2.6f}}, 2, 35));
}

// No button is set in the modifiers and the press time equals the event time, which leaves
// handlers the positions and the dragged flag to go by.
juce::MouseEvent mouseEvent (juce::Component& c, juce::Point<float> at, juce::Point<float> downAt, bool dragged)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, {},
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, downAt, now,
                             1, dragged);
}

// Presses at one x, moves through the given xs and lets go at the last one.
void drag (Map& map, float fromX, std::initializer_list<float> throughX, float y = 60.0f)
{
    const juce::Point<float> down (fromX, y);
    map.mouseDown (mouseEvent (map, down, down, false));
    auto last = down;

    for (const auto x : throughX)
    {
        last = {x, y};
        map.mouseDrag (mouseEvent (map, last, down, true));
    }

    map.mouseUp (mouseEvent (map, last, down, last != down));
}

void click (Map& map, juce::Point<float> at) { drag (map, at.x, {}, at.y); }

// The test processes share one display and so one clipboard; tests that use it take turns.
struct ClipboardTurn
{
    // Waits without limit for a named lock shared between processes. A test takes its turn before
    // its first clipboard write; the destructor releases it even when an ASSERT returns early.
    ClipboardTurn() { lock.enter(); }
    ~ClipboardTurn() { lock.exit(); }

    juce::InterProcessLock lock {"lectomat-test-clipboard"};
};

// Counts the repaints a component asks for, without painting anything.
struct RepaintCounter : juce::CachedComponentImage
{
    void paint (juce::Graphics&) override {}
    // JUCE asks the attached image before passing a repaint on, and true lets the request
    // continue. Both functions count, so whole and partial repaints each add one.
    bool invalidateAll() override
    {
        ++count;
        return true;
    }
    bool invalidate (const juce::Rectangle<int>&) override
    {
        ++count;
        return true;
    }
    void releaseResources() override {}

    int count = 0;
};

// The zoom is a transform on the context, from which the map can read its pixel scale, and the
// image grows to match: 120 px at 1.25 gives 150.
juce::Image paintDirect (Map& map, float scale = 1.0f)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt (map.getWidth() * scale),
                       juce::roundToInt (map.getHeight() * scale), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    map.paint (g);
    return image;
}

class ChapterMapTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tal::houseFontsEnabled = true;
        setPalette (true);
    }

    // The palette is global and some tests end in the light one, which the next test must not
    // inherit.
    void TearDown() override { setPalette (true); }
};

// 700 px of plot for 35 s: 20 px a second, so whole seconds fall on whole pixels.
constexpr int filesWidth = 728;
// Valid only at filesWidth with a 35 s result: 3 s is at 74 and 35 s at 714, the right edge of the
// plot.
float xAt (float seconds) { return 14.0f + 20.0f * seconds; }

// A checked file with no part chosen and no take running, painted once so the images and the
// button area reflect that state.
std::unique_ptr<Map> filesMap()
{
    auto map = std::make_unique<Map>();
    map->setBounds (0, 0, filesWidth, 120);
    map->filesMode = true;
    map->setResult (chapter35(), -1.0f, true);
    paintDirect (*map);
    return map;
}
} // namespace

//==============================================================================
// Golden images: each palette, the sizes the editor gives the map.
TEST_F (ChapterMapTest, GoldenImages)
{
    struct Case
    {
        const char* name;
        int width;
        std::function<void (Map&)> setUp;
    };

    const Case cases[] = {
        {"chapter35", 794, [] (Map& m) { m.setResult (chapter35(), -1.0f, true); }},
        {"book8h", 794,
         [] (Map& m)
         {
             // Five marks are kept out of twelve counted, so the image covers a count larger than
             // the marks. The mouse move adds the hover drawing.
             auto history = makeChapter (
                 28800.0, 1.2, 3.0,
                 {{1800.0f, -2.8f}, {7300.0f, -2.75f}, {14100.0f, -2.9f}, {20500.0f, -2.8f}, {26000.0f, -2.72f}}, 12,
                 8);
             m.setResult (makeResult (2, 28800.0f, -19.6f, -2.7f, 1.2f, 3.0f, history), -1.0f, true);
             m.mouseMove (mouseEvent (m, {400.0f, 60.0f}, {400.0f, 60.0f}, false));
         }},
        {"live", 794,
         [] (Map& m)
         {
             auto previous = makeResult (2, 35.0f, -21.4f, -4.2f, 1.1f, 2.0f, makeChapter (35.0, 1.1, 2.0, {}, 0, 7));
             m.setResult (previous, 83.4f, true);
         }},
        {"part", 902,
         [] (Map& m)
         {
             m.filesMode = true;
             auto history = makeChapter (240.0, 0.8, 1.9, {{130.0f, -1.6f}}, 1, 240);
             m.setResult (makeResult (2, 240.0f, -19.1f, -1.6f, 0.8f, 1.9f, history), -1.0f, false);
             // A part still being checked, with no mark inside it: the one event is at 130 s, past
             // the part's end.
             m.partStart = 62.0f;
             m.partEnd = 95.5f;
             m.partChecking = true;
         }},
        {"drop", 902,
         [] (Map& m)
         {
             m.filesMode = true;
             m.dropPrompt = true;
             m.setResult ({}, -1.0f, false);
         }},
    };

    for (const auto dark : {true, false})
        for (const auto& c : cases)
        {
            // Set before the map exists, so nothing can be drawn in the colours of the round
            // before. Five cases in two palettes give ten images.
            setPalette (dark);
            Map map;
            map.setBounds (0, 0, c.width, 120);
            c.setUp (map);
            const auto name = juce::String ("map_") + c.name + (dark ? "_dark" : "_light");
            EXPECT_TRUE (editortest::matchesGolden (editortest::paintComponent (map), name)) << name;
        }
}

TEST_F (ChapterMapTest, GoldenImagesAtTwiceThePixels)
{
    Map map;
    map.setBounds (0, 0, 794, 120);
    map.setResult (chapter35(), -1.0f, true);
    // The plot is 766 px for 35 s, or 21.89 px a second, so the mark at 8.2 s lies at 14 + 179.5 =
    // 193.5, near enough for the hover to snap to it.
    map.mouseMove (mouseEvent (map, {190.0f, 60.0f}, {}, false)); // 3.5 px left of the first peak mark
    EXPECT_TRUE (editortest::matchesGolden (editortest::paintComponent (map, 2.0f), "map_chapter35_hover_dark_x2"));
    EXPECT_EQ (map.backgroundImage.getWidth(), 2 * 794);
    EXPECT_EQ (map.curveImage.getHeight(), 2 * 120);
}

TEST_F (ChapterMapTest, LiveTakeWithoutAnEarlierMapSaysSo)
{
    Map map;
    map.setBounds (0, 0, 794, 120);
    // Four seconds into a take with no earlier result: without a history no curve is built, and
    // the header has only the elapsed time to give.
    map.setResult ({}, 4.0f, false);
    EXPECT_TRUE (editortest::matchesGolden (editortest::paintComponent (map), "map_live_nomap_dark"));
    EXPECT_EQ (map.headerNote (false).text, "Measuring playback  0:04");
    EXPECT_EQ (map.curveBuilds, 0);
}

//==============================================================================
TEST_F (ChapterMapTest, CurveNeedsLevelsAndColumns)
{
    struct Case
    {
        float rms;
        int columns;
        bool withHistory, curve;
    };

    // The level must be above -99 dB: -99.0 gives no curve, -98.9 does. No columns or no history
    // also means no curve, and then no build is spent.
    const Case cases[] = {
        {-20.0f, 350, true, true}, {-99.0f, 350, true, false},  {-98.9f, 350, true, true},
        {-20.0f, 0, true, false},  {-20.0f, 350, false, false},
    };

    for (const auto& c : cases)
    {
        auto snapshot = chapter35();
        // A history is shared by the snapshots that hold it, so these tests change a copy and
        // point their snapshot at that.
        auto history = Lectomat::makeHistory();
        *history = *snapshot.history;
        history->columns = c.columns;
        snapshot.history = c.withHistory ? history : nullptr;
        snapshot.record.rms = c.rms;

        Map map;
        map.setBounds (0, 0, 794, 120);
        map.setResult (snapshot, -1.0f, true);
        paintDirect (map);
        EXPECT_EQ (map.hasCurve(), c.curve) << c.rms << " " << c.columns;
        EXPECT_EQ (map.curveBuilds, c.curve ? 1 : 0);
    }
}

TEST_F (ChapterMapTest, TimeLabelsStepSoThatAtMostSevenFit)
{
    // A step fits if it goes into the length at most seven times: 35 / 5 is exactly 7, while 35.5
    // / 5 is 7.1 and moves on to 10. A tiny length still gets 5, and 28800 s keeps the hour
    // although it goes in eight times.
    const std::pair<double, double> cases[] = {
        {35.0, 5.0},   {35.5, 10.0},    {0.001, 5.0},      {200.0, 30.0},
        {420.0, 60.0}, {3600.0, 600.0}, {25200.0, 3600.0}, {28800.0, 3600.0},
    };

    for (const auto& [length, step] : cases)
        EXPECT_EQ (Map::labelStep (length), step) << length;
}

TEST_F (ChapterMapTest, PeakSummaryWording)
{
    struct Case
    {
        float peak;
        int events;
        const char* text;
        // A pointer to a member is resolved when the check runs, so it gives the colour of the
        // palette set then, not of the one in force when the table was built.
        juce::Colour Palette::*colour;
    };

    const auto minus = minusSign();
    // The wording follows the peak rounded to one decimal: -2.7 is just over, -2.6 is over. A
    // single peak takes the singular.
    const Case cases[] = {
        {-4.0f, 0, "No peaks over ", &Palette::passGreen},
        {-2.7f, 1, "1 peak just over ", &Palette::warnText},
        {-2.66f, 3, "3 peaks just over ", &Palette::warnText}, // rounds to -2.7
        {-2.6f, 3, "3 peaks over ", &Palette::failRed},
    };

    for (const auto dark : {true, false})
        for (const auto& c : cases)
        {
            setPalette (dark);
            auto snapshot = chapter35();
            auto history = Lectomat::makeHistory();
            *history = *snapshot.history;
            // The history still keeps two marks, so a text saying three proves that the number
            // comes from eventsTotal.
            history->eventsTotal = c.events;
            snapshot.history = history;
            snapshot.record.peak = c.peak;

            Map map;
            map.setBounds (0, 0, 794, 120);
            map.setResult (snapshot, -1.0f, true);
            const auto note = map.headerNote (true);
            EXPECT_EQ (note.text, juce::String (c.text) + minus + "3 dB");
            const auto expected = c.events == 0 ? (palette.*c.colour).withAlpha ((juce::uint8) 0xcc)
                                                : palette.*c.colour;
            EXPECT_EQ (note.colour, expected) << c.peak;
        }
}

TEST_F (ChapterMapTest, HeaderDuringATakeAndWithAPart)
{
    Map map;
    map.setBounds (0, 0, 794, 120);
    map.setResult (chapter35(), 83.9f, true);
    // The elapsed time is cut, not rounded: 83.9 gives 83, shown as 1:23.
    EXPECT_EQ (map.liveSeconds, 83);
    EXPECT_EQ (map.headerNote (true).text,
               "Measuring an export  1:23" + LectomatEditor::separator + "this map is the last one");
    EXPECT_EQ (map.headerNote (true).colour, palette.warnText);

    map.setResult (chapter35(), -1.0f, true);
    map.partStart = 5.0f;
    map.partEnd = 9.0f;
    EXPECT_TRUE (map.headerNote (true).text.isEmpty()); // the chip stands in for the summary
    map.dragging = true;
    EXPECT_FALSE (map.headerNote (true).text.isEmpty()); // while dragging the summary stays
}

//==============================================================================
TEST_F (ChapterMapTest, SameSnapshotAgainDoesNotRepaintAndElapsedTimeDoesNotRebuild)
{
    Map map;
    map.setBounds (0, 0, 794, 120);
    // JUCE drops repaint requests of an invisible component before they reach the cached image;
    // without this the count would stay 0.
    map.setVisible (true);
    // The map takes ownership, so the pointer is good only until the image is replaced by null at
    // the end.
    auto* counter = new RepaintCounter();
    map.setCachedComponentImage (counter);
    counter->count = 0; // attaching it asks for one

    const auto shown = chapter35();
    map.setResult (shown, -1.0f, true);
    EXPECT_EQ (counter->count, 1);
    paintDirect (map);
    EXPECT_EQ (map.curveBuilds, 1);
    EXPECT_EQ (map.backgroundBuilds, 1);

    auto copy = shown; // a fresh copy shares the history: the same measurement
    map.setResult (copy, -1.0f, true);
    // Another negative time still means that no take is running, so nothing shown changes.
    map.setResult (shown, -0.5f, true);
    EXPECT_EQ (counter->count, 1);
    EXPECT_TRUE (map.curveImage.isValid());

    // A running take changes the header, which needs a repaint but no new curve: curveBuilds is
    // still 1 after the next paint.
    map.setResult (shown, 12.7f, true);
    EXPECT_EQ (counter->count, 2);
    map.setResult (shown, 12.2f, true); // the same whole second
    EXPECT_EQ (counter->count, 2);
    map.setResult (shown, 12.2f, false); // the other view
    EXPECT_EQ (counter->count, 3);
    paintDirect (map);
    EXPECT_EQ (map.curveBuilds, 1);

    // Hovering is drawn over the cached images, so it costs a repaint and no build.
    map.mouseMove (mouseEvent (map, {300.0f, 60.0f}, {}, false));
    EXPECT_EQ (counter->count, 4);
    paintDirect (map);
    EXPECT_EQ (map.curveBuilds, 1);
    EXPECT_EQ (map.backgroundBuilds, 1);

    // A new history, or a value that changed, is a new measurement.
    auto other = shown;
    // The contents are equal; a different History object is enough to make it new. The old curve
    // goes in setResult itself, before a paint could show it.
    auto history = Lectomat::makeHistory();
    *history = *shown.history;
    other.history = history;
    map.setResult (other, 12.2f, false);
    EXPECT_EQ (counter->count, 5);
    EXPECT_FALSE (map.curveImage.isValid());
    paintDirect (map);
    EXPECT_EQ (map.curveBuilds, 2);

    // The first call swaps a number for NaN, and the second compares NaN with NaN, which is
    // unequal. Each asks for a repaint, hence 7 and not 6.
    other.record.rms = std::nanf ("");
    map.setResult (other, 12.2f, false);
    map.setResult (other, 12.2f, false); // a NaN never equals itself
    EXPECT_EQ (counter->count, 7);

    map.setCachedComponentImage (nullptr);
}

// A new result's curve is drawn ahead on the map's own thread once the map is on screen;
// the paint shows exactly what it would have drawn itself, and never a curve gone stale.
TEST_F (ChapterMapTest, CurveDrawnAheadIsTheCurveThePaintWouldDraw)
{
    // Only the random levels differ between seeds; length and marks stay the same, so a stale
    // curve shows in the pixels alone.
    const auto result = [] (int seed)
    {
        auto shown = chapter35();
        shown.history = makeChapter (35.0, 1.5, 2.5, {{8.2f, -2.1f}}, 1, seed);
        return shown;
    };

    // The reference: a map never painted before draws its curve within the paint. Backdrop, size
    // and zoom must equal those of the map under test, and the palette is the one set at the call.
    const auto drawnHere = [] (const ResultSnapshot& shown)
    {
        Map fresh;
        fresh.backdrop = palette.panelFill;
        fresh.setBounds (0, 0, 794, 120);
        fresh.setResult (shown, -1.0f, true);
        return editortest::paintComponent (fresh, 2.0f);
    };

    const auto same = [] (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return a.getBounds() == b.getBounds();
    };

    Map map;
    map.backdrop = palette.panelFill;
    map.setBounds (0, 0, 794, 120);
    map.setResult (result (1), -1.0f, true);
    editortest::paintComponent (map, 2.0f);
    EXPECT_EQ (map.curvesDrawnAhead, 0) << "a map not yet painted draws its first curve itself";

    // The map has been painted once, which is what lets it draw ahead. Nothing waits between this
    // line and the paint, so a count of 1 means the paint used the thread's drawing instead of
    // making its own.
    map.setResult (result (2), -1.0f, true);
    EXPECT_TRUE (same (editortest::paintComponent (map, 2.0f), drawnHere (result (2))));
    EXPECT_EQ (map.curvesDrawnAhead, 1);

    // Two results before a paint: the paint shows the second.
    map.setResult (result (3), -1.0f, true);
    map.setResult (result (4), -1.0f, true);
    EXPECT_TRUE (same (editortest::paintComponent (map, 2.0f), drawnHere (result (4))));
    EXPECT_EQ (map.curvesDrawnAhead, 2);
    EXPECT_EQ (map.curveBuilds, 3) << "one curve for each paint, none for the result never shown";

    // Drawn ahead for a size the map no longer has: drawn again at the paint.
    map.setResult (result (5), -1.0f, true);
    // The bounds stay the same, yet anything drawn before this call is now out of date. The count
    // staying at 2 shows that the paint drew the curve itself.
    map.resized();
    EXPECT_TRUE (same (editortest::paintComponent (map, 2.0f), drawnHere (result (5))));
    EXPECT_EQ (map.curvesDrawnAhead, 2);

    // A theme change drops the images too.
    map.setResult (result (6), -1.0f, true);
    // Result 6 was handed over under the dark palette, so a curve drawn ahead for it has the wrong
    // colours. The reference must be drawn before the dark palette returns below.
    setPalette (false);
    map.backdrop = palette.panelFill;
    map.resized();
    const auto light = editortest::paintComponent (map, 2.0f);
    EXPECT_TRUE (same (light, drawnHere (result (6))));
    setPalette (true);

    // Gone while its next curve is being drawn: the drawing holds its own copies.
    auto leaving = std::make_unique<Map>();
    leaving->setBounds (0, 0, 794, 120);
    leaving->setResult (result (7), -1.0f, true);
    // Without this paint the map would not draw the next curve ahead. Nothing is expected after
    // the reset; what is tried is destroying the map at that moment.
    editortest::paintComponent (*leaving, 2.0f);
    leaving->setResult (result (8), -1.0f, true);
    leaving.reset();
}

TEST_F (ChapterMapTest, ImagesFollowThePixelScaleAndResizedDropsBoth)
{
    Map map;
    map.setBounds (0, 0, 794, 120);
    map.setResult (chapter35(), -1.0f, true);
    paintDirect (map, 1.0f);
    EXPECT_EQ (map.backgroundImage.getWidth(), 794);
    paintDirect (map, 1.0f);
    EXPECT_EQ (map.backgroundBuilds, 1);

    // A new zoom makes both images the wrong size, so each is built once more. 794 * 1.25 is
    // 992.5, so the expected width goes through juce::roundToInt; the height is exactly 150.
    paintDirect (map, 1.25f);
    EXPECT_EQ (map.backgroundImage.getWidth(), juce::roundToInt (794 * 1.25f));
    EXPECT_EQ (map.backgroundImage.getHeight(), 150);
    EXPECT_EQ (map.backgroundBuilds, 2);
    EXPECT_EQ (map.curveBuilds, 2);

    // Called by hand, because JUCE does not call it when the bounds stay the same.
    map.resized();
    EXPECT_FALSE (map.backgroundImage.isValid());
    EXPECT_FALSE (map.curveImage.isValid());
    paintDirect (map, 1.25f);
    EXPECT_EQ (map.backgroundBuilds, 3);
    EXPECT_EQ (map.curveBuilds, 3);
}

//==============================================================================
// The mouse rules, with events made by hand and the system clipboard read back.
TEST_F (ChapterMapTest, ShortDragIsAClickThatCopiesTheTime)
{
    const ClipboardTurn turn;
    auto map = filesMap();
    juce::SystemClipboard::copyTextToClipboard ("before");
    int chosen = 0;
    map->onPartChosen = [&] (float, float) { ++chosen; };

    // The release is 4 px from the press, still a click. It lies at x 158, and (158 - 14) / 20 is
    // 7.2 s.
    drag (*map, xAt (7.0f), {xAt (7.0f) + 2.0f, xAt (7.0f) + 4.0f});

    EXPECT_EQ (chosen, 0);
    EXPECT_FALSE (map->dragging);
    EXPECT_EQ (map->partEnd, 0.0f);
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "0:07"); // 7.2 s, truncated
    EXPECT_NE (map->copiedAt, 0u);
}

TEST_F (ChapterMapTest, TooShortAPartRestoresTheRangeBefore)
{
    const ClipboardTurn turn; // a click here copies too
    auto map = filesMap();
    map->partStart = 10.0f;
    map->partEnd = 20.0f;
    int chosen = 0;
    map->onPartChosen = [&] (float, float) { ++chosen; };

    const juce::Point<float> down (xAt (3.0f), 60.0f);
    map->mouseDown (mouseEvent (*map, down, down, false));
    // 30 px is a real drag, but 1.5 s is too short for a part. The fields follow the pointer until
    // the release, which judges the length and puts the old range back.
    map->mouseDrag (mouseEvent (*map, {xAt (4.5f), 60.0f}, down, true));
    EXPECT_TRUE (map->dragging);
    EXPECT_FLOAT_EQ (map->partStart, 3.0f);
    EXPECT_FLOAT_EQ (map->partEnd, 4.5f);
    map->mouseUp (mouseEvent (*map, {xAt (4.5f), 60.0f}, down, true));

    EXPECT_EQ (chosen, 0);
    EXPECT_FALSE (map->dragging);
    EXPECT_FALSE (map->partChecking);
    EXPECT_EQ (map->partStart, 10.0f);
    EXPECT_EQ (map->partEnd, 20.0f);
}

TEST_F (ChapterMapTest, TwoSecondsDraggedRightToLeftChooseThePartOnce)
{
    const ClipboardTurn turn;
    auto map = filesMap();
    juce::SystemClipboard::copyTextToClipboard ("before");
    std::vector<std::pair<float, float>> chosen;
    map->onPartChosen = [&] (float start, float end) { chosen.emplace_back (start, end); };

    // Exactly 2 s is long enough. Three moves give one callback, at the release, with the ends in
    // time order although the drag ran backwards.
    drag (*map, xAt (5.0f), {xAt (4.0f), xAt (3.5f), xAt (3.0f)});

    ASSERT_EQ (chosen.size(), 1u);
    EXPECT_FLOAT_EQ (chosen[0].first, 3.0f);
    EXPECT_FLOAT_EQ (chosen[0].second, 5.0f);
    EXPECT_TRUE (map->partChecking);
    EXPECT_FALSE (map->dragging);
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "before"); // a drag copies nothing
}

TEST_F (ChapterMapTest, DragOnlyPicksAPartOfACheckedFile)
{
    const ClipboardTurn turn; // a click here copies too
    struct Case
    {
        const char* what;
        std::function<void (Map&)> change;
    };

    // Each case changes one thing about a map on which this 6 s drag would otherwise choose a
    // part.
    const Case cases[] = {
        {"processor view", [] (Map& m) { m.filesMode = false; }},
        {"drop invitation", [] (Map& m) { m.dropPrompt = true; }},
        {"take running", [] (Map& m) { m.setResult (chapter35(), 3.0f, true); }},
    };

    for (const auto& c : cases)
    {
        auto map = filesMap();
        c.change (*map);
        int chosen = 0;
        map->onPartChosen = [&] (float, float) { ++chosen; };
        drag (*map, xAt (3.0f), {xAt (9.0f)});
        EXPECT_EQ (chosen, 0) << c.what;
        EXPECT_EQ (map->partEnd, 0.0f) << c.what;
    }
}

TEST_F (ChapterMapTest, WholeFileButtonCallsBackAndCopiesNothing)
{
    const ClipboardTurn turn; // a click here copies too
    auto map = filesMap();
    map->partStart = 10.0f;
    map->partEnd = 20.0f;
    // The paint lays out the button; until then its area is empty although a part is set.
    paintDirect (*map);
    ASSERT_FALSE (map->wholeFileButton.isEmpty());
    EXPECT_EQ (map->wholeFileButton.getRight(), (float) filesWidth - 14.0f);

    int whole = 0, chosen = 0;
    map->onWholeFile = [&] { ++whole; };
    map->onPartChosen = [&] (float, float) { ++chosen; };
    click (*map, map->wholeFileButton.getCentre());

    EXPECT_EQ (whole, 1);
    EXPECT_EQ (chosen, 0);
    EXPECT_EQ (map->copiedAt, 0u);

    // Without a part there is no button, and the same place copies the time.
    map->partStart = map->partEnd = 0.0f;
    // Read before the paint, which empties the rectangle once there is no part.
    const auto where = map->wholeFileButton.getCentre();
    paintDirect (*map);
    EXPECT_TRUE (map->wholeFileButton.isEmpty());
    click (*map, where);
    EXPECT_EQ (whole, 1);
    EXPECT_NE (map->copiedAt, 0u);
}

TEST_F (ChapterMapTest, HoverSnapsToTheLaterOfTwoNearPeaks)
{
    auto snapshot = chapter35();
    auto history = Lectomat::makeHistory();
    *history = *snapshot.history;
    history->eventsKept = 2;
    // The marks are 4 px apart and the first is the louder, so choosing the second cannot come
    // from its level.
    history->eventSeconds[0] = 10.0f; // x 214
    history->eventPeak[0] = std::pow (10.0f, -1.0f / 20.0f);
    history->eventSeconds[1] = 10.2f; // x 218
    history->eventPeak[1] = std::pow (10.0f, -2.0f / 20.0f);
    snapshot.history = history;

    Map map;
    map.setBounds (0, 0, filesWidth, 120);
    map.setResult (snapshot, -1.0f, true);
    const auto before = paintDirect (map);

    // 216 is 2 px from both marks, and the later one is returned. The reach includes 5.5 px but
    // not 6.5, so 208.5 finds only the first mark and 223.5 only the second; -1 means none.
    EXPECT_EQ (map.eventNear (216.0f), 1);
    EXPECT_EQ (map.eventNear (208.5f), 0);  // 5.5 px from the first, 9.5 from the second
    EXPECT_EQ (map.eventNear (223.5f), 1);  // 5.5 px from the second
    EXPECT_EQ (map.eventNear (224.5f), -1); // 6.5 px: too far
    EXPECT_EQ (map.eventNear (100.0f), -1);

    // The cursor line stands on the later mark, not on the pointer or the earlier mark.
    map.mouseMove (mouseEvent (map, {216.0f, 60.0f}, {}, false));
    const auto after = paintDirect (map);
    // Row 90 is compared with and without the hover: a line at the pointer would change column
    // 216, one at the earlier mark column 214.
    const auto changed = [&] (int x) { return before.getPixelAt (x, 90) != after.getPixelAt (x, 90); };
    EXPECT_TRUE (changed (218));
    EXPECT_FALSE (changed (216));
    EXPECT_FALSE (changed (214));
}

TEST_F (ChapterMapTest, CopiedTimeIsTheHostTimeOnlyWithAProjectStart)
{
    const ClipboardTurn turn;
    struct Case
    {
        float startSeconds;
        bool filesMode;
        const char* copied;
    };

    // The click is at 3 s. A start of -1 adds nothing, or the text would be 0:02. 125 + 3 is 128
    // s, or 2:08, and 3598.5 + 3 is 3601.5 s, cut to 1:00:01.
    const Case cases[] = {
        {-1.0f, true, "0:03"},   {0.05f, false, "0:03"},      {0.06f, false, "0:03"},
        {125.0f, false, "2:08"}, {3598.5f, false, "1:00:01"},
    };

    for (const auto& c : cases)
    {
        auto snapshot = chapter35();
        snapshot.record.startSeconds = c.startSeconds;
        Map map;
        map.setBounds (0, 0, filesWidth, 120);
        map.filesMode = c.filesMode;
        map.setResult (snapshot, -1.0f, true);
        paintDirect (map);
        juce::SystemClipboard::copyTextToClipboard ("before");

        click (map, {xAt (3.0f), 60.0f});
        EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), c.copied) << c.startSeconds;
    }
}

TEST_F (ChapterMapTest, NothingToCopyWithoutAMap)
{
    const ClipboardTurn turn;
    Map map;
    map.setBounds (0, 0, filesWidth, 120);
    paintDirect (map);
    juce::SystemClipboard::copyTextToClipboard ("before");
    click (map, {xAt (3.0f), 60.0f});
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "before");
    EXPECT_EQ (map.copiedAt, 0u);
}

// A map restored from a damaged saved state may hold anything; the map still paints, in
// bounded time, and reads no column it does not have.
TEST_F (ChapterMapTest, DamagedMapsStillPaint)
{
    const ClipboardTurn turn; // a click here copies too
    struct Case
    {
        const char* what;
        std::function<void (Lectomat::History&, MeasurementRecord&)> damage;
    };

    const auto nan = std::nanf ("");
    // The last case breaks several values at once: NaN as an event's time, an event's level and a
    // column's power, and a negative peak, which has no logarithm.
    const Case cases[] = {
        {"too many columns", [] (Lectomat::History& h, MeasurementRecord&) { h.columns = 5000; }},
        {"no bin length", [] (Lectomat::History& h, MeasurementRecord&) { h.binSeconds = 0.0; }},
        {"negative bin length", [] (Lectomat::History& h, MeasurementRecord&) { h.binSeconds = -3.0; }},
        {"length not a number", [=] (Lectomat::History&, MeasurementRecord& r) { r.seconds = nan; }},
        {"endless length", [] (Lectomat::History&, MeasurementRecord& r) { r.seconds = 1.0e30f; }},
        {"infinite length", [] (Lectomat::History&, MeasurementRecord& r) { r.seconds = INFINITY; }},
        {"events out of range",
         [=] (Lectomat::History& h, MeasurementRecord&)
         {
             h.eventsKept = 1000;
             h.eventSeconds[0] = nan;
             h.eventPeak[1] = nan;
             h.power[3] = nan;
             h.peak[4] = -1.0f;
         }},
    };

    for (const auto& c : cases)
    {
        auto snapshot = chapter35();
        auto history = Lectomat::makeHistory();
        *history = *snapshot.history;
        c.damage (*history, snapshot.record);
        snapshot.history = history;

        Map map;
        map.setBounds (0, 0, filesWidth, 120);
        map.filesMode = true;
        map.setResult (snapshot, -1.0f, true);
        paintDirect (map);

        // 14 and 714 are the edges of the plot, where a column worked out from x could fall before
        // the first or after the last.
        for (const auto x : {14.0f, 20.0f, 300.0f, 714.0f})
        {
            map.mouseMove (mouseEvent (map, {x, 60.0f}, {}, false));
            paintDirect (map);
        }

        // With the length intact this chooses 4.3 s to 14.3 s. No onPartChosen is set, so the
        // release also runs without a listener.
        drag (map, 100.0f, {200.0f, 300.0f});
        paintDirect (map);
        EXPECT_TRUE (std::isfinite (map.shownLength())) << c.what;
    }
}

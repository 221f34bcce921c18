/*
 * Checks the three measurement cards and the room tone cells, first as data and then as pixels.
 * The data tests build a ViewState, usually from a made-up record, derive the advice from it and
 * compare the texts, scales, chips and status numbers that come out. The paint tests draw such
 * states off screen, then sample single pixels at positions worked out from the constants below or
 * compare whole images with stored ones. Expected colours are read from the shared palette, so it
 * must not change between painting and checking.
 */
#include "editor/MeasureCards.h"
#include "tests/editor/VerdictTestSupport.h"

using namespace verdicttest;

namespace
{
std::string bytes (const juce::String& s) { return s.toStdString(); }

// Changes both the view's flag and the record's kind, but keeps the measured figures, so that a
// difference from the export view comes from the kind of view alone.
ViewState playbackView (const ResultSnapshot& shown)
{
    auto v = exportView (shown);
    v.exportView = false;
    v.shown.record.kind = 1;
    return v;
}

// Where the cards lie at 950 x 800 in the plug-ins: cardsArea (24, 260, 794, 148).
constexpr float cardPitch = (794.0f - 24.0f) / 3.0f + 12.0f;
constexpr float innerWidth = (794.0f - 24.0f) / 3.0f - 32.0f;
// Two gaps of 12 px leave 256.67 px for each card, and 16 px of padding on either side leave
// 224.67 px for its bar. The 31 gaps of 2 px take 62 px of that, so a segment is 5.08 px wide.
constexpr float segmentWidth = (innerWidth - 62.0f) / 32.0f;
// Adds up to y = 368. The sum repeats the painter's layout by hand, so a change there must be
// followed here or the pixel tests sample the wrong rows.
constexpr float barTop = 260.0f + 10.0f + 32.0f + 1.0f + 38.0f + 3.0f + 15.0f + 9.0f;

// Segments count from 0 at the left. Card 0, segment 0 has its centre at x = 42.54; the next
// segment is 7.08 px further on, the next card 268.67 px.
float segmentCentreX (int card, int s)
{
    return 24.0f + (float) card * cardPitch + 16.0f + (float) s * (segmentWidth + 2.0f) + segmentWidth / 2.0f;
}
} // namespace

TEST (MeasureCards, formatSecondsShortRoundsToOneDecimal)
{
    // 2.44 and 2.45 lie on either side of a rounding step; 2.45f is stored slightly above 2.45, so
    // it goes up to 2.5.
    const std::pair<float, const char*> cases[] = {{2.44f, "2.4 s"}, {2.45f, "2.5 s"}, {0.0f, "0.0 s"},
                                                   {6.2f, "6.2 s"},  {1.26f, "1.3 s"}, {12.0f, "12.0 s"}};

    for (const auto& [seconds, text] : cases)
        EXPECT_EQ (bytes (formatSecondsShort (seconds)), text);
}

TEST (MeasureCards, TitlesCaptionsAndScales)
{
    const auto view = exportView (snapshotOf (exportRecord (-20.0f, -4.0f, -65.0f)));
    const auto specs = makeCardSpecs (view, adviceOf (view));

    EXPECT_STREQ (specs[0].title, "AVERAGE LEVEL");
    EXPECT_STREQ (specs[1].title, "PEAKS");
    EXPECT_STREQ (specs[2].title, "NOISE FLOOR");
    EXPECT_EQ (bytes (specs[0].caption), "RMS  \u00b7  ACX: \u221223 to \u221218 dB");
    EXPECT_EQ (bytes (specs[1].caption), "Loudest sample  \u00b7  ACX: \u22123 dB or lower");
    EXPECT_EQ (bytes (specs[2].caption), "Room tone  \u00b7  ACX: \u221260 dB or lower");
    EXPECT_EQ (specs[0].value, -20.0f);
    EXPECT_EQ (specs[1].value, -4.0f);
    EXPECT_EQ (specs[2].value, -65.0f);

    const std::vector<int> ticks[] = {{-30, -23, -18, -12}, {-12, -6, -3, 0}, {-80, -70, -60, -50, -40}};
    // Each row holds low, high, bandLow and bandHigh. PEAKS and NOISE FLOOR have only an upper
    // limit, so their band starts at the low end of the scale itself.
    const float ranges[][4] = {{-30, -12, -23, -18}, {-12, 0, -12, -3}, {-80, -40, -80, -60}};

    for (int i = 0; i < 3; ++i)
    {
        const auto& s = *specs[(size_t) i].scale;
        EXPECT_EQ (s.ticks, ticks[i]);
        EXPECT_EQ (s.low, ranges[i][0]);
        EXPECT_EQ (s.high, ranges[i][1]);
        EXPECT_EQ (s.bandLow, ranges[i][2]);
        EXPECT_EQ (s.bandHigh, ranges[i][3]);
    }

    // Marked: the band's ends inside the bar, so -23, -18, -3 and -60, not -12 on PEAKS or -80.
    std::vector<int> marked;
    for (const auto& spec : specs)
        for (const auto t : spec.scale->ticks)
            if (isMarkedTick (*spec.scale, t))
                marked.push_back (t);
    EXPECT_EQ (marked, (std::vector<int> {-23, -18, -3, -60}));

    EXPECT_EQ (bytes (tickLabel (-23)), "\u221223");
    EXPECT_EQ (bytes (tickLabel (0)), "0");
}

TEST (MeasureCards, ValuesChipsAndNotes)
{
    // The fill and ink colours checked further down come from the light palette. The palette is
    // global, so the last line puts the dark one back for later tests.
    setPalette (false);
    // -2.83 misses the -3 dB limit by 0.17 dB and is JUST OVER, while the failing record's -1.0
    // misses it by 2 dB and is a FAIL.
    auto justOver = exportRecord (-20.0f, -2.83f, -65.0f);
    auto gated = exportRecord (-20.0f, -4.0f, -100.0f);
    gated.noiseGated = true;
    auto failing = exportRecord (-27.0f, -1.0f, -52.0f);
    auto live = exportView (snapshotOf (exportRecord (-20.0f, -4.0f, -65.0f)));
    live.hasLive = true;

    struct Case
    {
        const char* name;
        ViewState view;
        std::string values[3];
        std::string chips[3];
        std::string peakNote;
    };

    // Figures are rounded to one decimal, so -19.64 reads -19.6. The true peak in each expected
    // note lies 0.4 dB above the sample peak: -2.83 gives -2.43, shown as -2.4. An empty string
    // means that there is no chip or no note.
    const Case cases[] = {
        {"nothing", ViewState(), {"--.-", "--.-", "--.-"}, {"", "", ""}, ""},
        {"passing",
         exportView (snapshotOf (exportRecord (-19.64f, -4.0f, -65.0f))),
         {"\u221219.6", "\u22124.0", "\u221265.0"},
         {"PASS", "PASS", "PASS"},
         "True peak \u22123.6 dB"},
        {"just over",
         exportView (snapshotOf (justOver)),
         {"\u221220.0", "\u22122.8", "\u221265.0"},
         {"PASS", "JUST OVER", "PASS"},
         "True peak \u22122.4 dB"},
        {"gated",
         exportView (snapshotOf (gated)),
         {"\u221220.0", "\u22124.0", "SILENT"},
         {"PASS", "PASS", "SEE BELOW"},
         "True peak \u22123.6 dB"},
        {"failing",
         exportView (snapshotOf (failing)),
         {"\u221227.0", "\u22121.0", "\u221252.0"},
         {"FAIL", "FAIL", "FAIL"},
         "True peak \u22120.6 dB"},
        {"live", live, {"\u221220.0", "\u22124.0", "\u221265.0"}, {"PASS", "PASS", "PASS"}, "True peak \u22123.6 dB"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto advice = adviceOf (c.view);
        const auto specs = makeCardSpecs (c.view, advice);

        for (int i = 0; i < 3; ++i)
        {
            const auto& spec = specs[(size_t) i];
            EXPECT_EQ (bytes (cardValueText (i, c.view, spec)), c.values[i]);
            const auto chip = cardChip (i, c.view, advice, spec);
            EXPECT_EQ (chip ? bytes (chip->text) : std::string(), c.chips[i]);
        }

        const auto note = cardSideNote (1, c.view, advice);
        EXPECT_EQ (note ? bytes (note->text) : std::string(), c.peakNote);
    }

    const auto gatedView = exportView (snapshotOf (gated));
    const auto gatedNote = cardSideNote (2, gatedView, adviceOf (gatedView));
    ASSERT_TRUE (gatedNote.has_value());
    EXPECT_EQ (gatedNote->text, "Pauses are silent");
    EXPECT_EQ (gatedNote->fill, palette.warnText);

    const auto justOverView = exportView (snapshotOf (justOver));
    const auto chip = cardChip (1, justOverView, adviceOf (justOverView), makeCardSpecs (justOverView, {})[1]);
    EXPECT_EQ (chip->fill, palette.warnAmber);
    EXPECT_EQ (chip->ink, palette.warnInk);
    setPalette (true);
}

TEST (MeasureCards, LitSegmentsFollowTheRoundedValue)
{
    const auto specs = makeCardSpecs (ViewState(), {});
    const auto& level = *specs[0].scale;
    const auto& peaks = *specs[1].scale;

    // -25 dB lights the segments whose centres are at most -25 dB, none of the band.
    EXPECT_EQ (litSegmentCount (level, -25.0f), 9);
    // The level scale spans 18 dB in 32 steps of 0.5625 dB. Segment 8 has its centre at -25.22 dB
    // and segment 9 at -24.66 dB, so -25 dB lights segments 0 to 8, nine in all.
    EXPECT_LE (segmentValue (level, 8), -25.0f);
    EXPECT_GT (segmentValue (level, 9), -25.0f);
    EXPECT_EQ (litSegmentCount (level, -100.0f), 0);
    EXPECT_EQ (litSegmentCount (level, 0.0f), 32);
    // A peak of -2.83 dB is shown as -2.8, which reaches the centre at -2.8125.
    EXPECT_EQ (litSegmentCount (peaks, -2.83f), 25);
    // -2.86 is rounded to -2.9 and stops short of the centre at -2.8125. Without the rounding
    // -2.83 would stop short too, and the bar would disagree with the printed -2.8.
    EXPECT_EQ (litSegmentCount (peaks, -2.86f), 24);
}

TEST (MeasureCards, RoomToneCells)
{
    auto shortHead = exportRecord (-20.0f, -4.0f, -65.0f);
    shortHead.head = 0.6f;
    shortHead.tail = 6.2f;
    shortHead.tailSilent = true;
    auto edited = exportRecord (-20.0f, -4.0f, -65.0f);
    edited.gapSilence = 1.26f;
    auto editedBriefly = edited;
    // 0.03 s would be printed as 0.0 s, so the cell is expected to say "silent" without a length,
    // unlike the 1.26 s gap, which reads "1.3 s silent".
    editedBriefly.gapSilence = 0.03f;
    editedBriefly.noiseGated = true;
    // The "edited briefly" case means something only if so short a gap still counts as an edit, so
    // the test stops here when that premise fails.
    ASSERT_TRUE (adviceOf (exportView (snapshotOf (editedBriefly))).soundsEdited);
    auto live = exportView (snapshotOf (shortHead));
    live.hasLive = true;
    auto part = filesView (snapshotOf (exportRecord (-20.0f, -4.0f, -65.0f)), FileType::wav, "a.wav");
    part.partActive = true;
    part.header.partStart = 10.0f;
    part.header.partEnd = 20.0f;

    struct Cell
    {
        // As used in these cases and in the paint test below, 0 is a pass (green), 1 a fail (red),
        // 2 a warning (amber) and 3 a cell with nothing to judge, whose value is empty.
        int status;
        std::string value, caption;
    };

    struct Case
    {
        const char* name;
        ViewState view;
        Cell cells[3];
    };

    // The live case uses the same record as the one before it, but its end stays open: the 6.2 s
    // of silence so far may not be the end of the take. The start is already known and is judged.
    const Case cases[] = {
        {"nothing", ViewState(), {{3, "", "5 s at most"}, {3, "", "5 s at most"}, {3, "", "room tone, not silence"}}},
        {"short start, long silent end",
         exportView (snapshotOf (shortHead)),
         {{2, "0.6 s", "5 s at most"},
          {1, "6.2 s silence", "5 s at most"},
          {0, "room tone", "room tone, not silence"}}},
        {"live",
         live,
         {{2, "0.6 s", "5 s at most"}, {3, "", "at the end"}, {0, "room tone", "room tone, not silence"}}},
        {"playback",
         playbackView (snapshotOf (shortHead)),
         {{3, "", "export to check"}, {3, "", "export to check"}, {0, "room tone", "room tone, not silence"}}},
        {"part",
         part,
         {{3, "", "whole file only"}, {3, "", "whole file only"}, {0, "room tone", "room tone, not silence"}}},
        {"edited",
         exportView (snapshotOf (edited)),
         {{0, "2.0 s", "5 s at most"}, {0, "2.0 s", "5 s at most"}, {2, "1.3 s silent", "room tone, not silence"}}},
        {"edited briefly",
         exportView (snapshotOf (editedBriefly)),
         {{0, "2.0 s", "5 s at most"}, {0, "2.0 s", "5 s at most"}, {2, "silent", "room tone, not silence"}}},
    };

    const char* labels[] = {"Start", "End", "Gaps"};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto cells = roomToneCells (c.view, adviceOf (c.view));

        for (size_t i = 0; i < 3; ++i)
        {
            SCOPED_TRACE (labels[i]);
            EXPECT_EQ (cells[i].label, labels[i]);
            EXPECT_EQ (cells[i].status, c.cells[i].status);
            EXPECT_EQ (bytes (cells[i].value), c.cells[i].value);
            EXPECT_EQ (bytes (cells[i].caption), c.cells[i].caption);
        }
    }
}

//==============================================================================
namespace
{
// The card background goes down first because the painters draw over it, partly in translucent
// colours. The image covers both areas and 2 px around them; pixelAt needs that same rectangle to
// find an editor coordinate in the image.
juce::Image paintCards (LectomatEditor& e, const ViewState& view)
{
    const auto advice = adviceOf (view);
    const auto area = e.cardsArea.getUnion (e.roomToneArea).expanded (2);
    return paintArea (area,
                      [&] (juce::Graphics& g)
                      {
                          drawCard (g, e.cardsArea.getUnion (e.roomToneArea).toFloat(), palette.cardFill);
                          paintMeasureCards (e, g, view, advice);
                          paintRoomToneCard (e, g, view, advice);
                      });
}

// Takes one sample per segment, 6 px below the top of the bar. A colour other than the two unlit
// ones counts as lit, so a sample that missed the bar would raise the count.
int countLit (const juce::Image& image, juce::Rectangle<int> area, int card)
{
    int lit = 0;
    for (int s = 0; s < 32; ++s)
    {
        const auto c = pixelAt (image, area, segmentCentreX (card, s), barTop + 6.0f);
        if (c != palette.meterOff && c != palette.meterOffTarget)
            ++lit;
    }
    return lit;
}
} // namespace

TEST (MeasureCardsPaint, SegmentsTicksAndMarks)
{
    EditorRig rig;
    auto& e = *rig.editor;
    const auto area = e.cardsArea.getUnion (e.roomToneArea).expanded (2);
    auto shortHead = exportRecord (-25.0f, -2.83f, -52.0f);
    shortHead.head = 0.6f;
    shortHead.tail = 6.2f;

    inBothPalettes (
        [&] (const juce::String&)
        {
            const auto view = exportView (snapshotOf (shortHead));
            const auto image = paintCards (e, view);
            const auto specs = makeCardSpecs (view, {});

            for (int card = 0; card < 3; ++card)
                EXPECT_EQ (countLit (image, area, card),
                           litSegmentCount (*specs[(size_t) card].scale, specs[(size_t) card].value));

            // Level: below the band in meterLow, the band unlit in meterOffTarget.
            EXPECT_EQ (pixelAt (image, area, segmentCentreX (0, 0), barTop + 6.0f), palette.meterLow);
            // Segment 12 has its centre at -22.97 dB and is the first one inside the band, which
            // starts at -23. At -25 dB it is still unlit.
            EXPECT_EQ (pixelAt (image, area, segmentCentreX (0, 12), barTop + 6.0f), palette.meterOffTarget);
            // Peaks above -3 dB lit red.
            EXPECT_EQ (pixelAt (image, area, segmentCentreX (1, 24), barTop + 6.0f), palette.failRed);

            // The band marker over the level band, 5 px above the bar.
            const auto bandX = 24.0f + 16.0f + innerWidth * (7.0f / 18.0f) + 4.0f;
            // -23 dB is 7 of the scale's 18 dB from the left, at x = 127.4, and the sample lies 4
            // px inside the marker. Alpha 0xb2 is about 70 percent, so the expected colour is a
            // blend with the card, and near allows for its rounding.
            EXPECT_TRUE (near (pixelAt (image, area, bandX, barTop - 4.0f),
                               palette.cardFill.overlaidWith (palette.passGreen.withAlpha ((juce::uint8) 0xb2))));

            // The tick mark at -23 (marked, green) and at -30 (plain) under the level bar.
            const auto tickY = barTop + 12.0f + 2.0f;
            const auto markX = 24.0f + 16.0f + innerWidth * (7.0f / 18.0f);
            const auto marked = pixelAt (image, area, markX, tickY);
            EXPECT_GT (marked.getGreen(), marked.getRed());

            // Room tone: "!" at the start (amber disc), a cross at the end (red disc).
            const auto cellWidth = (794.0f - 32.0f - 132.0f) / 3.0f;
            // A cell is (794 - 32 - 132) / 3 = 210 px wide, which puts the disc centres at x =
            // 185, 395 and 605. A sample 10 px to the left of a centre meets the disc and misses
            // the sign in its middle.
            const auto discCentreX = [&] (int i) { return 24.0f + 16.0f + 132.0f + (float) i * cellWidth + 13.0f; };
            EXPECT_EQ (pixelAt (image, area, discCentreX (0) - 10.0f, 446.0f), palette.warnAmber);
            EXPECT_EQ (pixelAt (image, area, discCentreX (1) - 10.0f, 446.0f), palette.failRed);
            EXPECT_EQ (pixelAt (image, area, discCentreX (2) - 10.0f, 446.0f), palette.passGreen);
            // The cross's centre is its ink; the check's disc centre is plain disc.
            EXPECT_EQ (pixelAt (image, area, discCentreX (1), 446.0f), palette.failInk);
        },
        &e);
}

TEST (MeasureCardsPaint, GoldenImages)
{
    EditorRig rig;
    auto& e = *rig.editor;
    auto gated = exportRecord (-20.0f, -2.83f, -100.0f);
    gated.noiseGated = true;
    gated.gapSilence = 1.26f;
    auto failing = exportRecord (-27.0f, -1.0f, -52.0f);
    failing.head = 7.0f;
    failing.tail = 0.6f;
    auto live = exportView (snapshotOf (exportRecord (-21.0f, -5.0f, -62.0f, 60.0f)));
    live.hasLive = true;

    const std::pair<const char*, ViewState> cases[] = {
        {"nothing", ViewState()},
        {"passing", exportView (snapshotOf (exportRecord (-20.0f, -4.0f, -65.0f)))},
        {"failing", exportView (snapshotOf (failing))},
        {"gated", exportView (snapshotOf (gated))},
        {"live", live},
    };

    inBothPalettes (
        [&] (const juce::String& suffix)
        {
            // A state has one stored image per palette, so a deliberate change to the cards' look
            // needs new images for both.
            for (const auto& [name, view] : cases)
                EXPECT_TRUE (
                    editortest::matchesGolden (paintCards (e, view), juce::String ("cards_") + name + "_" + suffix));
        },
        &e);
}

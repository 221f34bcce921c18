/*
 * Runs the editor's painters, its advice list and its buttons against recorders and asks which
 * texts came out as glyphs. The painters get views built from a fixed record through snapshotOf(),
 * exportView() and adviceOf(); the editor itself gets its result through the processor and a tick.
 * Each call of record() makes a new recorder, so a text found there comes from that paint alone.
 */
#include "editor/MeasureCards.h"
#include "tests/editor/DrawnTextRecorder.h"
#include "tests/editor/VerdictTestSupport.h"

// The painters' texts read back from what they drew, glyph for glyph (white space aside,
// which the builders' own tests check).
using namespace verdicttest;

namespace
{
juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

// The recorder lives on the heap, so the reference held by the Graphics object stays good while
// the pointer is handed to the caller.
template <typename Paint>
std::unique_ptr<DrawnTextRecorder> record (Paint&& paint)
{
    auto recorder = std::make_unique<DrawnTextRecorder>();
    juce::Graphics g (*recorder);
    paint (g);
    return recorder;
}
} // namespace

TEST (DrawnText, StatusLineAndVerdict)
{
    EditorRig rig;
    auto& e = *rig.editor;
    const auto view = exportView (snapshotOf (fiveFixRecord(), todayAt (14, 5)));
    const auto advice = adviceOf (view);

    const auto status = record ([&] (juce::Graphics& g) { paintStatusLine (e, g, view, advice); });
    EXPECT_TRUE (status->drewText ("5 TO FIX"));
    EXPECT_TRUE (status->drewText (utf8 ("12:34 long  \u00b7  finished 14:05")));
    EXPECT_FALSE (status->drew ("PASSES ACX"));

    const auto verdict = record ([&] (juce::Graphics& g) { paintVerdict (e, g, view, advice, {}); });
    EXPECT_TRUE (verdict->drewText ("WHAT TO FIX, IN ORDER"));

    // The note is made from a view with a live measurement whose previous take is the finished
    // one; the view painted beneath it is that finished take itself.
    auto live = view;
    live.hasLive = true;
    live.previous = view.shown;
    auto earlier = view;
    const auto note = record ([&] (juce::Graphics& g)
                              { paintVerdict (e, g, earlier, advice, previousTakeNote (live)); });
    EXPECT_TRUE (note->drewText ("FROM THE LAST EXPORT"));
    EXPECT_TRUE (note->drewText (utf8 ("12:34 export  \u00b7  14:05  \u00b7  measuring a new one")));
}

TEST (DrawnText, MeasureCardsAndRoomTone)
{
    EditorRig rig;
    auto& e = *rig.editor;
    auto r = fiveFixRecord();
    // The strip below is expected to print this as "0.6 s".
    r.tail = 0.6f;
    const auto view = exportView (snapshotOf (r));
    const auto advice = adviceOf (view);

    const auto cards = record ([&] (juce::Graphics& g) { paintMeasureCards (e, g, view, advice); });
    for (const auto* text : {"AVERAGE LEVEL",
                             "PEAKS",
                             "NOISE FLOOR",
                             "FAIL",
                             "dB",
                             "\u221227.0",
                             "\u22121.0",
                             "\u221252.0",
                             "RMS  \u00b7  ACX: \u221223 to \u221218 dB",
                             "Loudest sample  \u00b7  ACX: \u22123 dB or lower",
                             "Room tone  \u00b7  ACX: \u221260 dB or lower",
                             "True peak +0.3 dB",
                             "\u221230",
                             "\u221223",
                             "\u221218",
                             "\u221212",
                             "\u22126",
                             "\u22123",
                             "0",
                             "\u221280",
                             "\u221270",
                             "\u221260",
                             "\u221250",
                             "\u221240"})
        EXPECT_TRUE (cards->drewText (utf8 (text)));
    // A run inside a longer text counts as well, so this also rules out a word that merely begins
    // with PASS.
    EXPECT_FALSE (cards->drew ("PASS"));
    EXPECT_FALSE (cards->drew ("-27.0")); // an ASCII hyphen is another glyph than U+2212

    const auto strip = record ([&] (juce::Graphics& g) { paintRoomToneCard (e, g, view, advice); });
    for (const auto* text :
         {"ROOM TONE", "Start", "End", "Gaps", "5 s at most", "room tone, not silence", "7.0 s", "0.6 s", "room tone"})
        EXPECT_TRUE (strip->drewText (text));

    // Both painters draw a default ViewState into one recorder, so the checks below cover the
    // cards and the strip together: dashes stand in for figures, and no verdict appears.
    const auto empty = record (
        [&] (juce::Graphics& g)
        {
            paintMeasureCards (e, g, ViewState(), {});
            paintRoomToneCard (e, g, ViewState(), {});
        });
    EXPECT_TRUE (empty->drewText ("--.-"));
    EXPECT_TRUE (empty->drewText ("--"));
    EXPECT_FALSE (empty->drew ("True peak"));
    EXPECT_FALSE (empty->drew ("PASS"));
}

TEST (DrawnText, TheEditorsHeaderAndTheAdviceList)
{
    EditorRig rig;
    auto& e = *rig.editor;
    rig.processor->lastExport = snapshotOf (fiveFixRecord(), todayAt (14, 5));
    rig.processor->lastSource = 2;
    ++rig.processor->resultsChanged;
    // The tick is called directly, after the export and the raised change count are in place, so
    // the test needs no running message loop.
    e.timerCallback();

    const auto editor = record ([&] (juce::Graphics& g) { e.paint (g); });
    EXPECT_TRUE (editor->drewText ("LECTOMAT"));
    EXPECT_TRUE (editor->drewText ("ACX CHECK FOR NARRATORS"));

    e.showQ7 = true;
    // showQ7 is set behind the switch's back, so the signature is emptied to make the next paint
    // build the advice rows again.
    e.adviceSignature.clear();
    // Run for its side effect: painting the editor fills the advice list, which the next line
    // paints on its own. The recorder returned here is dropped.
    record ([&] (juce::Graphics& g) { e.paint (g); });
    const auto list = record ([&] (juce::Graphics& g) { e.adviceList->paintEntireComponent (g, false); });
    EXPECT_TRUE (list->drewText ("1"));
    EXPECT_TRUE (list->drewText ("5"));
    EXPECT_TRUE (list->drewText ("Q-7"));
    // Title and footnote are read from the list, so this holds for any wording; it checks that
    // what was built is also what was drawn.
    EXPECT_TRUE (list->drewText (e.adviceList->rows[0].title));
    EXPECT_TRUE (list->drewText (e.adviceList->footnote));
}

TEST (DrawnText, Buttons)
{
    EditorRig rig;
    auto& e = *rig.editor;
    e.q7Switch.setSize (140, 26);
    e.aboutButton.setSize (24, 24);

    const auto q7 = record ([&] (juce::Graphics& g) { e.q7Switch.paintButton (g, false, false); });
    EXPECT_TRUE (q7->drewText ("Q-7 settings"));
    const auto info = record ([&] (juce::Graphics& g) { e.aboutButton.paintButton (g, false, false); });
    EXPECT_TRUE (info->drewText ("i"));
    // The counterpart to the check above: the other round button must not show the letter.
    const auto view = record ([&] (juce::Graphics& g) { e.viewButton.paintButton (g, false, false); });
    EXPECT_FALSE (view->drew ("i"));
}

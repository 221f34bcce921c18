/*
 * Checks that PaintSignature gives one 64-bit value for each area handed to it, and that this
 * value tells whether the area's picture has changed. The first tests sign small hand-made
 * drawings and images and compare them with a reference signature. The later ones put a running
 * take into a real editor, compare the signatures of its parts with the pixels painted there, and
 * then record which rectangles the editor repaints. The parts are always listed in the same order,
 * which the expected indices depend on. A difference too many costs a needless repaint, while a
 * missed one would leave an old figure on screen.
 */
#include "editor/PaintSignature.h"
#include "tests/editor/EditorTestSupport.h"
#include "tests/editor/VerdictTestSupport.h"

#include <functional>

using namespace verdicttest;

namespace
{
using Rect = juce::Rectangle<int>;

// The signature object stands in for the drawing target behind juce::Graphics, so the painter runs
// unchanged and its calls are signed instead of rendered. Results come back in the order of the
// areas.
std::vector<uint64_t> signaturesOf (std::vector<Rect> areas, const std::function<void (juce::Graphics&)>& paint)
{
    PaintSignature signature (std::move (areas));
    juce::Graphics g (signature);
    paint (g);
    return signature.getSignatures();
}

// Right and bottom edges are exclusive, and an empty area counts as equal. The area's coordinates
// are used directly as pixel positions, so both images must be painted at one pixel per unit.
bool samePixels (const juce::Image& a, const juce::Image& b, Rect area)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}

// A take being measured, 95 s in.
MeasurementRecord runningTake()
{
    // An export record is turned back into one still in progress: level -24, peak -6, noise floor
    // -63, 95 seconds. The tests below change one of these figures at a time.
    auto take = exportRecord (-24.0f, -6.0f, -63.0f, 95.0f);
    take.finished = false;
    take.pass = 4;
    return take;
}

// The take's figures as the processor publishes them, read by the editor's next tick.
void showTake (LectomatProcessor& p, LectomatEditor& e, const MeasurementRecord& take)
{
    // The figures are in place before the change counter is raised, and the tick comes last
    // because it is what reads them. Setting lastRebuildMs back to zero makes the previous rebuild
    // look long ago, so calls in quick succession do not depend on real time passing.
    p.live = snapshotOf (take, 0);
    p.liveRunning = true;
    ++p.resultsChanged;
    e.lastRebuildMs = 0.0;
    e.timerCallback();
}

std::vector<Rect> livePartsOf (const LectomatEditor& e)
{
    // The order is a contract with the tests below: 0 is the status line, 1 to 3 are the cards and
    // 4 is the room tone.
    std::vector<Rect> parts {e.topBarArea};
    const auto cards = measureCardAreas (e.cardsArea);
    parts.insert (parts.end(), cards.begin(), cards.end());
    parts.push_back (e.roomToneArea);
    return parts;
}
} // namespace

TEST (PaintSignature, ADrawingCallSignsTheAreasItTouchesWithItsState)
{
    // A gap of 20 pixels separates the areas, from x = 100 to 120. The reference square spans x =
    // 10 to 30 and so touches the first area alone.
    const std::vector<Rect> areas {{0, 0, 100, 50}, {120, 0, 100, 50}};
    const auto base = [] (juce::Graphics& g)
    {
        g.setColour (juce::Colours::red);
        g.fillRect (juce::Rectangle<float> (10.0f, 10.0f, 20.0f, 20.0f));
    };
    const auto reference = signaturesOf (areas, base);
    EXPECT_NE (reference[0], reference[1]);

    struct Case
    {
        const char* name;
        std::function<void (juce::Graphics&)> paint;
        bool first, second; // whether each area's signature changes
    };

    const Case cases[] = {
        {"the same again", base, false, false},
        {"another colour",
         [] (juce::Graphics& g)
         {
             g.setColour (juce::Colours::blue);
             g.fillRect (juce::Rectangle<float> (10.0f, 10.0f, 20.0f, 20.0f));
         },
         true, false},
        {"moved a quarter pixel",
         [] (juce::Graphics& g)
         {
             g.setColour (juce::Colours::red);
             // Positions are signed as fractions: 10.25 and 10.0 would round to the same pixel,
             // yet the antialiased edges differ.
             g.fillRect (juce::Rectangle<float> (10.25f, 10.0f, 20.0f, 20.0f));
         },
         true, false},
        {"a clip first",
         [] (juce::Graphics& g)
         {
             // The clip ends at x = 15 and cuts the square, which runs to 30. The fill call is the
             // same as in the reference, so the clip in force has to be part of what is signed.
             g.reduceClipRegion (0, 0, 15, 50);
             g.setColour (juce::Colours::red);
             g.fillRect (juce::Rectangle<float> (10.0f, 10.0f, 20.0f, 20.0f));
         },
         true, false},
        {"a clip saved and restored before",
         [] (juce::Graphics& g)
         {
             {
                 // Restoring brings the old clip back before anything is drawn, so the result
                 // equals the reference. State changes count through the drawing calls made under
                 // them, not by themselves.
                 juce::Graphics::ScopedSaveState state (g);
                 g.reduceClipRegion (0, 0, 15, 50);
             }
             g.setColour (juce::Colours::red);
             g.fillRect (juce::Rectangle<float> (10.0f, 10.0f, 20.0f, 20.0f));
         },
         false, false},
        {"a text in the second area",
         [&base] (juce::Graphics& g)
         {
             base (g);
             g.setFont (14.0f);
             g.drawText ("-20.1", juce::Rectangle<float> (130.0f, 10.0f, 80.0f, 20.0f),
                         juce::Justification::centredLeft);
         },
         false, true},
        {"a shape across both",
         [&base] (juce::Graphics& g)
         {
             base (g);
             // The ellipse runs from x = 90 to 130, so it overlaps the first area up to 100 and
             // the second from 120.
             g.fillEllipse (90.0f, 10.0f, 40.0f, 20.0f);
         },
         true, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto s = signaturesOf (areas, c.paint);
        // Comparing the inequality with the flag tests both directions: a change that must show
        // and a change that must not.
        EXPECT_EQ (s[0] != reference[0], c.first);
        EXPECT_EQ (s[1] != reference[1], c.second);
    }

    // The same text in another size or weight is another drawing.
    const auto text = [] (juce::Font font)
    {
        // The font is captured by value because the returned painter outlives the parameter it
        // came from.
        return [font] (juce::Graphics& g)
        {
            g.setFont (font);
            g.drawText ("-20.1", juce::Rectangle<float> (130.0f, 10.0f, 80.0f, 20.0f),
                        juce::Justification::centredLeft);
        };
    };
    const auto plain = signaturesOf (areas, text (juce::Font (14.0f)));
    EXPECT_NE (plain[1], signaturesOf (areas, text (juce::Font (15.0f)))[1]);
    EXPECT_NE (plain[1], signaturesOf (areas, text (juce::Font (14.0f, juce::Font::bold)))[1]);
}

// An image is signed by its pixels: one drawn again in place is another drawing, and a
// copy with the same pixels is the same drawing, however the painter uses the image.
TEST (PaintSignature, AnImageRedrawnInPlaceChangesTheSignature)
{
    const std::vector<Rect> areas {{0, 0, 100, 50}};
    // The software type keeps the pixels in ordinary memory. A juce::Image is a handle to shared
    // pixels, so drawing into this one changes what each copy of the handle shows, while the
    // handle itself stays the same.
    juce::Image image (juce::Image::ARGB, 20, 20, true, juce::SoftwareImageType());
    const auto redraw = [&image] (juce::Colour colour)
    {
        juce::Graphics g (image);
        g.fillAll (colour);
    };

    struct Use
    {
        const char* name;
        std::function<void (juce::Graphics&, const juce::Image&)> paint;
    };

    const Use uses[] = {
        {"drawn", [] (juce::Graphics& g, const juce::Image& i) { g.drawImageAt (i, 10, 10); }},
        {"as a fill",
         [] (juce::Graphics& g, const juce::Image& i)
         {
             g.setTiledImageFill (i, 0, 0, 1.0f);
             g.fillRect (10, 10, 40, 20);
         }},
        {"as a clip",
         [] (juce::Graphics& g, const juce::Image& i)
         {
             g.reduceClipRegion (i, juce::AffineTransform::translation (10.0f, 10.0f));
             g.fillRect (10, 10, 40, 20);
         }},
    };

    for (const auto& use : uses)
    {
        SCOPED_TRACE (use.name);
        const auto signWith = [&] (const juce::Image& i)
        { return signaturesOf (areas, [&] (juce::Graphics& g) { use.paint (g, i); })[0]; };

        redraw (juce::Colours::red);
        const auto red = signWith (image);
        redraw (juce::Colours::blue);
        // Used as a clip, an image counts only by its alpha, and red and blue are both opaque, so
        // that case would paint alike. The signature must still differ, because it covers the
        // image's pixels and not their effect.
        EXPECT_NE (signWith (image), red);
        redraw (juce::Colours::red);
        EXPECT_EQ (signWith (image), red);
        // createCopy has pixel memory of its own, so a signature built on the identity of the
        // image would fail here.
        EXPECT_EQ (signWith (image.createCopy()), red);
    }
}

// What the editor relies on: during a take, a part whose signature holds paints the same
// pixels, and a figure that changes on screen changes its own part's signature only.
TEST (PaintSignature, APartOfATakeKeepsItsSignatureExactlyWhenItsPixelsStay)
{
    EditorRig rig;
    auto& p = *rig.processor;
    auto& e = *rig.editor;

    const auto take = runningTake();
    const auto show = [&] (const MeasurementRecord& r) { showTake (p, e, r); };
    show (take);
    ASSERT_TRUE (e.makeViewState().hasLive);

    const auto parts = livePartsOf (e);
    // Signature and picture are taken from the same editor state, so each later pair can be
    // compared with this one.
    const auto before = e.signParts (parts);
    const auto beforeImage = editortest::paintComponent (e);

    struct Case
    {
        const char* name;
        std::function<void (MeasurementRecord&)> change;
        std::vector<size_t> changedParts; // 0 status line, 1 to 3 the cards, 4 room tone
    };

    const Case cases[] = {
        {"level changed below what is shown", [] (MeasurementRecord& r) { r.rms -= 0.01f; }, {}},
        {"level a tenth of a decibel up", [] (MeasurementRecord& r) { r.rms += 0.1f; }, {1}},
        {"peak up", [] (MeasurementRecord& r) { r.peak = -2.0f; }, {2}},
        {"noise floor up", [] (MeasurementRecord& r) { r.noise = -55.0f; }, {3}},
        {"start's room tone longer", [] (MeasurementRecord& r) { r.head = 4.5f; }, {4}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Starting from the unchanged take keeps the cases apart, so a difference can come from
        // this one figure only.
        auto changed = take;
        c.change (changed);
        show (changed);

        const auto after = e.signParts (parts);
        const auto afterImage = editortest::paintComponent (e);

        for (size_t i = 0; i < parts.size(); ++i)
        {
            SCOPED_TRACE ("part " + juce::String ((int) i));
            const auto expected = std::find (c.changedParts.begin(), c.changedParts.end(), i) != c.changedParts.end();
            const auto same = samePixels (beforeImage, afterImage, parts[i]);

            EXPECT_EQ (after[i] != before[i], expected);
            EXPECT_EQ (! same, expected);

            if (after[i] == before[i])
            {
                EXPECT_TRUE (same) << "a part whose signature held was painted differently";
            }
        }

        // The editor goes back to the state that the stored signatures and image were taken from.
        show (take);
    }
}

TEST (PaintSignature, DuringATakeOnlyTheChangedPartIsRepainted)
{
    std::vector<Rect> repainted; // outlives the editor, whose counter writes into it
    EditorRig rig;
    auto& p = *rig.processor;
    auto& e = *rig.editor;
    auto take = runningTake();
    showTake (p, e, take);

    struct Counter : juce::CachedComponentImage
    {
        explicit Counter (std::vector<Rect>& a)
            : areas (a)
        {
        }
        void paint (juce::Graphics&) override {}
        bool invalidateAll() override { return false; }
        // JUCE reports a repaint of part of a component to its cached image first. Returning false
        // ends the repaint there, so the rectangle is noted and no window is involved.
        bool invalidate (const Rect& area) override
        {
            areas.push_back (area);
            return false;
        }
        void releaseResources() override {}
        std::vector<Rect>& areas;
    };
    // A hidden component drops its repaints before they reach the cached image. The component
    // takes ownership of the Counter passed below, so it is not deleted here.
    e.setVisible (true);
    e.setCachedComponentImage (new Counter (repainted));

    const auto tick = [&] (float rms)
    {
        repainted.clear();
        take.rms = rms;
        showTake (p, e, take);
    };

    const auto parts = livePartsOf (e);
    // The live dot has repaints of its own that say nothing about the figures. The filter removes
    // exact matches only, so this rectangle must be computed just as the editor computes it: 6
    // pixels wider on each side, then rounded outwards.
    const auto dot = e.liveDotArea().expanded (6.0f).getSmallestIntegerContainer();
    const auto without = [&dot] (std::vector<Rect> areas)
    {
        areas.erase (std::remove (areas.begin(), areas.end(), dot), areas.end());
        return areas;
    };

    tick (-24.01f); // the first change after the take began: every part
    // Comparing whole vectors also checks the order and that no part is repainted twice.
    EXPECT_EQ (without (repainted), parts);

    tick (-24.02f); // nothing that shows
    EXPECT_TRUE (without (repainted).empty());

    tick (-23.5f); // the level card
    EXPECT_EQ (without (repainted), std::vector<Rect> {parts[1]});
}

#include "editor/LectomatEditor.h"

#include "editor/ChapterMap.h"
#include "editor/DrawingHelpers.h"
#include "editor/OutputMeter.h"
#include "editor/PaintSignature.h"
#include "editor/Palette.h"
#include "editor/Verdict.h"
#include "kit/HouseFonts.h"
#include "kit/Wordmark.h"

#include <cmath>

namespace
{
void paintHeader (juce::Graphics& g, juce::Rectangle<float> header)
{
    const auto hx = header.getX(), hy = header.getY(), hw = header.getWidth(), hh = header.getHeight();
    const auto mark = orv::drawWordmark (g, {hx, hy + (hh - 22.0f) / 2.0f, 140.0f, 22.0f}, palette.textPrimary);

    const auto f = mark.getRight() + 14.0f;
    const auto room = std::max (0.0f, hx + hw - f);
    const auto dw = std::min (room, 1.0f);
    g.setColour (palette.border.brighter (0.3f));
    g.fillRect (f + (dw - 1.0f) / 2.0f, hy + (hh - 26.0f) / 2.0f, dw, 26.0f);

    const auto tx = f + dw + std::min (room - dw, 15.0f);
    const auto ty = hy + (hh - 32.0f) / 2.0f;
    g.setColour (palette.textPrimary);
    g.setFont (tal::displayFont (17.0f).withExtraKerningFactor (0.18f));
    g.drawText ("LECTOMAT", juce::Rectangle<float> (tx, ty, 420.0f, 20.0f), juce::Justification::centredLeft, false);

    g.setColour (palette.accent);
    g.setFont (tal::houseFont (9.52f, tal::SemiBold).withExtraKerningFactor (0.22f));
    g.drawText ("ACX CHECK FOR NARRATORS", juce::Rectangle<float> (tx, ty + 20.0f, 420.0f, 12.0f),
                juce::Justification::centredLeft, true);
}

void paintContentPanel (juce::Graphics& g, juce::Rectangle<float> content)
{
    g.setColour (palette.panelFill);
    fillLargeRoundedRectangle (g, content, 4.8f);
    g.setColour (palette.borderSoft);
    strokeLargeRoundedRectangle (g, content, 4.8f);
}

// The part of a card or panel that its rounded rectangle fills opaque in full: nothing
// painted there before it shows, so earlier fills leave it out.
juce::Rectangle<int> coveredInside (juce::Rectangle<int> area, float corner)
{
    return area.reduced ((int) std::ceil (corner) + 1);
}

AdviceResult adviceOf (const ResultSnapshot& shown, const FileResult* file)
{
    if (! isMeasured (shown))
        return {};

    return buildAdvice (shown.record, shown.history.get(), file);
}
} // namespace

void LectomatEditor::paint (juce::Graphics& g)
{
    const auto surface = cardsArea.isEmpty()      ? roomToneArea
                         : roomToneArea.isEmpty() ? cardsArea
                                                  : cardsArea.getUnion (roomToneArea);

    // Each layer leaves out what the next one covers (the panel, then the status line, the
    // card surface and the verdict box): at a zoom of 2 that is millions of pixels a paint.
    // JUCE's edge tables cover the last column of the clip's bounds at 255/256 only, so
    // what lies under a fill still shows there a little: that column is never left out.
    const auto keep = g.getClipBounds().withTrimmedRight (1);

    {
        juce::Graphics::ScopedSaveState state (g);
        g.excludeClipRegion (coveredInside (contentArea, 4.8f).getIntersection (keep));

        if (! g.isClipEmpty())
            g.fillAll (palette.windowBackground);
    }

    if (g.clipRegionIntersects (headerArea))
        paintHeader (g, headerArea.toFloat());

    {
        juce::Graphics::ScopedSaveState state (g);

        for (const auto& card : {topBarArea, surface, adviceArea})
            g.excludeClipRegion (coveredInside (card, 4.0f).getIntersection (keep));

        // The level map and the meter are opaque inside their rounded corners too.
        if (chapterMap != nullptr && chapterMap->isVisible())
            g.excludeClipRegion (coveredInside (chapterMap->getBounds(), 2.8f).getIntersection (keep));

        if (outputMeter != nullptr && outputMeter->isVisible())
            g.excludeClipRegion (coveredInside (outputMeter->getBounds(), 4.0f).getIntersection (keep));

        if (! g.isClipEmpty())
            paintContentPanel (g, contentArea.toFloat());
    }

    const auto view = makeViewState();
    const auto advice = adviceOf (view.shown, view.filesView ? &view.header : nullptr);

    if (g.clipRegionIntersects (topBarArea))
        paintStatusLine (*this, g, view, advice);

    if (g.clipRegionIntersects (surface))
        drawCard (g, surface.toFloat(), palette.cardFill);

    if (g.clipRegionIntersects (cardsArea))
        paintMeasureCards (*this, g, view, advice);

    if (g.clipRegionIntersects (roomToneArea))
        paintRoomToneCard (*this, g, view, advice);

    if (! g.clipRegionIntersects (adviceArea))
        return;

    if (view.hasLive && isMeasured (view.previous))
    {
        // The finished take stays judged below while the new one is measured above.
        auto earlier = view;
        earlier.shown = view.previous;
        earlier.hasLive = false;
        paintVerdict (*this, g, earlier, adviceOf (view.previous, nullptr), previousTakeNote (view));
        return;
    }

    paintVerdict (*this, g, view, advice, {});
}

// The same painters as paint, with the same advice, so a signature follows what is drawn.
std::vector<uint64_t> LectomatEditor::signParts (const std::vector<juce::Rectangle<int>>& parts)
{
    PaintSignature signature (parts);
    juce::Graphics g (signature);
    const auto view = makeViewState();
    const auto advice = adviceOf (view.shown, view.filesView ? &view.header : nullptr);
    paintStatusLine (*this, g, view, advice);
    paintMeasureCards (*this, g, view, advice);
    paintRoomToneCard (*this, g, view, advice);
    return signature.getSignatures();
}

#include "editor/LectomatEditor.h"

#include "editor/DrawingHelpers.h"
#include "editor/Palette.h"
#include "editor/Verdict.h"
#include "kit/HouseFonts.h"
#include "kit/Wordmark.h"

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
    g.fillRoundedRectangle (content, 4.8f);
    g.setColour (palette.borderSoft);
    g.drawRoundedRectangle (content.getX() + 0.5f, content.getY() + 0.5f, std::max (0.0f, content.getWidth() - 1.0f),
                            std::max (0.0f, content.getHeight() - 1.0f), 4.8f, 1.0f);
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
    g.fillAll (palette.windowBackground);

    if (g.clipRegionIntersects (headerArea))
        paintHeader (g, headerArea.toFloat());

    paintContentPanel (g, contentArea.toFloat());

    const auto view = makeViewState();
    const auto advice = adviceOf (view.shown, view.filesView ? &view.header : nullptr);

    if (g.clipRegionIntersects (topBarArea))
        paintStatusLine (*this, g, view, advice);

    const auto surface = cardsArea.isEmpty()      ? roomToneArea
                         : roomToneArea.isEmpty() ? cardsArea
                                                  : cardsArea.getUnion (roomToneArea);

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

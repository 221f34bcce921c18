/*
 * Draws a level-over-time map of a checked file and lets the user read, copy or select times on
 * it. Two cached images do the heavy work: the background, and a curve drawn on a copy of it,
 * either ahead of time through the CurveBuilder or within paint. A new result, a new size or a
 * rebuilt background drops the curve and raises its generation number. Texts, the selected part
 * and the hover box are painted live on top. paint also sets plotArea, on which the conversions
 * between time and x, and so the mouse handlers, rely.
 */
#include "editor/ChapterMap.h"

#include <cmath>

#include "editor/CurveBuilder.h"
#include "editor/DrawingHelpers.h"
#include "editor/Palette.h"
#include "engine/TextHelpers.h"
#include "kit/HouseFonts.h"

namespace
{
constexpr float plotLeft = 14.0f;
constexpr float plotTop = 24.0f;
// Measured on screen, not in time: on a plot 400 wide showing 600 s, 6 is a reach of 9 s.
constexpr float snapDistance = 6.0f;
constexpr float dragThreshold = 5.0f;
constexpr float minimumPart = 2.0f;
constexpr juce::uint32 copiedShowsMs = 1500;
constexpr int maxTimeLabels = 1024;

float columnLevel (float power) { return power > 0.0f ? 10.0f * std::log10 (power) : -100.0f; }

float linearToDb (float value) { return value > 0.0f ? 20.0f * std::log10 (value) : -100.0f; }

juce::Path roundedPath (juce::Rectangle<float> area, float corner)
{
    juce::Path path;
    const auto c = std::min ({corner, area.getWidth() / 2.0f, area.getHeight() / 2.0f});
    path.addRoundedRectangle (area, std::max (0.0f, c));
    return path;
}

juce::Rectangle<float> outlineOf (juce::Rectangle<float> area)
{
    return {area.getX() + 0.5f, area.getY() + 0.5f, std::max (0.0f, area.getWidth() - 1.0f),
            std::max (0.0f, area.getHeight() - 1.0f)};
}

// The sunken look of the dark panel: shade along the top and the left, a faint light
// along the bottom and the right, and a dark rim.
void paintInsetBevel (juce::Graphics& g, juce::Rectangle<float> area, float corner)
{
    // Restores the caller's clip at the end of the function; the shades are plain rectangles and
    // need the rounded clip to stay inside the corners.
    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (roundedPath (area, corner));

    const auto black = juce::Colours::black;
    const auto k = std::min (area.getHeight() / 2.0f, 11.0f);
    g.setGradientFill (juce::ColourGradient (black.withAlpha (0.62f), 0.0f, area.getY(), black.withAlpha (0.0f), 0.0f,
                                             area.getY() + k, false));
    g.fillRect (area.withHeight (k));

    const auto n = std::min (area.getWidth() * 0.4f, 7.0f);
    g.setGradientFill (juce::ColourGradient (black.withAlpha (0.3f), area.getX(), 0.0f, black.withAlpha (0.0f),
                                             area.getX() + n, 0.0f, false));
    g.fillRect (area.withWidth (n));

    g.setColour (juce::Colours::white.withAlpha (0.075f));
    g.fillRect (juce::Rectangle<float> (area.getX(), area.getBottom() - 1.0f, area.getWidth(), 1.0f));
    g.setColour (juce::Colours::white.withAlpha (0.035f));
    g.fillRect (juce::Rectangle<float> (area.getRight() - 1.0f, area.getY(), 1.0f, area.getHeight()));

    g.setColour (black.withAlpha (0.55f));
    g.drawRoundedRectangle (outlineOf (area), corner, 1.0f);
}

void paintPanel (juce::Graphics& g, juce::Rectangle<float> area, float corner)
{
    if (paletteIsDark)
    {
        const auto base = juce::Colour (0xff1a1b1f);
        const auto darker = [] (juce::uint8 c) { return (juce::uint8) (c * 0.6451613f); };
        const auto top = juce::Colour (darker (base.getRed()), darker (base.getGreen()), darker (base.getBlue()),
                                       base.getAlpha());
        g.setGradientFill (
            juce::ColourGradient (top, 0.0f, area.getY(), base, 0.0f, area.getY() + 0.55f * area.getHeight(), false));
        g.fillRoundedRectangle (area, corner);
        paintInsetBevel (g, area, corner);
        return;
    }

    g.setColour (palette.neutralFill);
    g.fillRoundedRectangle (area, corner);

    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (roundedPath (area, corner));
    const auto black = juce::Colours::black;
    g.setGradientFill (juce::ColourGradient (black.withAlpha (0.08f), 0.0f, area.getY(), black.withAlpha (0.0f), 0.0f,
                                             area.getY() + 8.0f, false));
    g.fillRect (area.withHeight (8.0f));
    g.setColour (palette.border);
    g.drawRoundedRectangle (outlineOf (area), corner, 1.0f);
}

juce::Image makeLayerImage (int pixelWidth, int pixelHeight)
{
    // Cleared to transparent, because the panel's rounded corners leave some pixels unpainted.
    return juce::Image (juce::Image::ARGB, pixelWidth, pixelHeight, true, juce::NativeImageType());
}

// The layer blended onto the colour once, as a paint would blend it onto that colour.
juce::Image flattenOnto (const juce::Image& layer, juce::Colour under)
{
    juce::Image flat (juce::Image::RGB, layer.getWidth(), layer.getHeight(), false, juce::NativeImageType());
    juce::Graphics g (flat);
    g.fillAll (under);
    g.drawImageAt (layer, 0, 0);
    return flat;
}

// The size of a component's cached images at a pixel scale.
juce::Point<int> pixelSize (const juce::Component& c, float scale)
{
    // At least 1 each way, so a component without a size still gets a valid image; 335 wide at
    // scale 1.25 gives 418.75, rounded to 419.
    return {std::max (1, juce::roundToInt ((float) c.getWidth() * scale)),
            std::max (1, juce::roundToInt ((float) c.getHeight() * scale))};
}

bool needsBuilding (const juce::Image& image, juce::Point<int> size)
{
    return ! image.isValid() || image.getWidth() != size.x || image.getHeight() != size.y;
}

void drawText (juce::Graphics& g, const juce::String& s, juce::Rectangle<float> box, juce::Justification j)
{
    g.drawText (s, box, j, false);
}

float xForTime (juce::Rectangle<float> plot, double length, double seconds)
{
    // With a plot starting at 14 and 400 wide, 30 s of 120 s lies at 114. The floor on the length
    // avoids dividing by zero.
    const auto f = seconds / std::max (0.001, length);
    // A restored map may hold anything; a time that is not a number lands on the left edge.
    const auto clamped = f > 0.0 ? std::min (f, 1.0) : 0.0;
    return (float) clamped * plot.getWidth() + plot.getX();
}

float yForLevel (juce::Rectangle<float> plot, float db)
{
    // The scale runs from 0 dB at the top to -72 at the bottom, and levels beyond are held at the
    // edge: -18 dB lies a quarter of the way down.
    return (1.0f - (juce::jlimit (-72.0f, 0.0f, db) + 72.0f) / 72.0f) * plot.getHeight() + plot.getY();
}

// A map painted within this time is taken to be on screen, and draws its next curve ahead.
constexpr juce::uint32 recentPaintMs = 1000;
} // namespace

LectomatEditor::ChapterMap::ChapterMap()
    : curveBuilder (std::make_unique<CurveBuilder>())
{
}

LectomatEditor::ChapterMap::~ChapterMap()
{
    curveBuilder.reset();
    backgroundImage = {};
    curveImage = {};
    history.reset();
    onPartChosen = nullptr;
    onWholeFile = nullptr;
}

//==============================================================================
bool LectomatEditor::ChapterMap::hasCurve() const
{
    // A history whose record has an rms of -99 dB or less counts as having no curve; paint then
    // shows the placeholder. curveDrawing reads the history unchecked and relies on this test.
    return history != nullptr && history->columns > 0 && record.rms > -99.0f;
}

double LectomatEditor::ChapterMap::shownLength() const
{
    // Lengths that are not finite (a damaged saved state) count as none.
    const auto finiteOrZero = [] (double v) { return std::isfinite (v) ? v : 0.0; };
    const auto mapped = history != nullptr ? finiteOrZero (history->columns * history->binSeconds) : 0.0;
    // The longer of the two wins, so the last columns stay inside the plot: 600 columns of 0.5 s
    // show 300 s though the record says 299.8. The 0.001 keeps the result above zero for callers
    // that divide by it.
    return std::max ({finiteOrZero (record.seconds), mapped, 0.001});
}

float LectomatEditor::ChapterMap::timeToX (double seconds) const { return xForTime (plotArea, shownLength(), seconds); }

double LectomatEditor::ChapterMap::xToTime (float x) const
{
    // Before the first paint there is no plot to measure against.
    if (plotArea.getWidth() <= 0.0f)
        return 0.0;

    // Positions left or right of the plot give the first or last moment, so a drag may run past
    // the edge.
    return shownLength() * juce::jlimit (0.0f, 1.0f, (x - plotArea.getX()) / plotArea.getWidth());
}

float LectomatEditor::ChapterMap::levelToY (float db) const { return yForLevel (plotArea, db); }

double LectomatEditor::ChapterMap::labelStep (double length)
{
    // Takes the smallest step that fits at most seven intervals: 1200 s is 10 steps of 120 but 4
    // of 300, so 300. Past seven hours the step stays at an hour.
    for (const auto step : {5.0, 10.0, 15.0, 30.0, 60.0, 120.0, 300.0, 600.0, 900.0, 1800.0, 3600.0})
        if (length / step <= 7.0)
            return step;

    return 3600.0;
}

int LectomatEditor::ChapterMap::eventNear (float x) const
{
    if (history == nullptr)
        return -1;

    int found = -1;

    // eventsKept is clamped to the history's maximum, so a damaged count cannot lead past the end.
    for (int i = 0; i < juce::jlimit (0, Lectomat::History::maxEvents, history->eventsKept); ++i)
        if (std::abs (timeToX (history->eventSeconds[i]) - x) <= snapDistance)
            found = i; // the latest one wins

    return found;
}

//==============================================================================
void LectomatEditor::ChapterMap::setResult (const ResultSnapshot& shown, float liveSecondsIn, bool exportViewIn)
{
    // Cut to whole seconds, so 12.2 and 12.9 are equal and the header repaints once a second. -1
    // means no measurement is running.
    const auto live = liveSecondsIn < 0.0f ? -1 : (int) liveSecondsIn;

    // The timer pushes the same snapshot on every rebuild; only a change may cost a repaint.
    if (shown.history == history && toValues (shown.record) == toValues (record))
    {
        if (live == liveSeconds && exportViewIn == exportView)
            return;

        liveSeconds = live;
        exportView = exportViewIn;
        repaint();
        return;
    }

    // The order matters: the new data first, then dropCurve for a new generation, then startCurve,
    // which copies the data and passes that number on.
    record = shown.record;
    history = shown.history;
    dropCurve();
    liveSeconds = live;
    exportView = exportViewIn;
    startCurve();
    repaint();
}

void LectomatEditor::ChapterMap::dropCurve()
{
    curveImage = {};
    // paint asks the builder for this number, which tells a drawing of the old state from one of
    // the new.
    ++curveGeneration;
}

void LectomatEditor::ChapterMap::startCurve()
{
    // A map not painted lately is hidden or not yet laid out: its next paint draws the
    // curve itself, so nothing is drawn for a window nobody sees.
    if (! hasCurve() || paintedScale <= 0.0f || juce::Time::getMillisecondCounter() - paintedAt > recentPaintMs)
        return;

    // The drawing copies the background, so one of the wrong size would give a useless curve;
    // paint rebuilds both instead.
    if (needsBuilding (backgroundImage, pixelSize (*this, paintedScale)))
        return;

    curveBuilder->start (curveGeneration, curveDrawing (paintedScale));
}

//==============================================================================
void LectomatEditor::ChapterMap::mouseMove (const juce::MouseEvent& event)
{
    hoverX = (float) event.x;
    // Moving the pointer ends the "Copied" notice at once; 0 stands for no notice.
    copiedAt = 0;
    repaint();
}

void LectomatEditor::ChapterMap::mouseExit (const juce::MouseEvent&)
{
    hoverX = -1.0f;
    repaint();
}

void LectomatEditor::ChapterMap::mouseDown (const juce::MouseEvent& event)
{
    dragging = false;
    dragStartX = (float) event.x;
}

bool LectomatEditor::ChapterMap::canDrag() const
{
    return filesMode && ! dropPrompt && history != nullptr && history->columns > 0 && record.rms > -99.0f
           && liveSeconds < 0;
}

void LectomatEditor::ChapterMap::mouseDrag (const juce::MouseEvent& event)
{
    if (! canDrag())
        return;

    const auto x = (float) event.x;

    if (! dragging)
    {
        // Until the pointer has moved 5 from where it went down this is still a click, and mouseUp
        // treats it as one.
        if (std::abs (x - dragStartX) < dragThreshold)
            return;

        // Saved once per drag, so a drag that ends up too short can put the previous part back.
        savedPartStart = partStart;
        savedPartEnd = partEnd;
        dragging = true;
    }

    // Both ends are worked out afresh from the start point, so dragging leftwards, or back across
    // it, still gives start before end.
    const auto t1 = (float) xToTime (dragStartX);
    const auto t2 = (float) xToTime (x);
    partStart = std::min (t1, t2);
    partEnd = std::max (t1, t2);
    hoverX = x;
    repaint();
}

void LectomatEditor::ChapterMap::mouseUp (const juce::MouseEvent& event)
{
    if (dragging)
    {
        dragging = false;

        // A drag from 10.0 to 11.5 s is too short and brings the old part back; 10.0 to 12.0 is
        // accepted.
        if (partEnd - partStart >= minimumPart)
        {
            partChecking = true;

            if (onPartChosen)
                onPartChosen (partStart, partEnd);
        }
        else
        {
            partStart = savedPartStart;
            partEnd = savedPartEnd;
        }

        repaint();
        return;
    }

    // Tested before the copying below, as a click there would otherwise copy a time.
    if (wholeFileButton.contains (event.position))
    {
        if (onWholeFile)
            onWholeFile();

        return;
    }

    if (history == nullptr || history->columns == 0)
        return;

    const auto t = (float) xToTime ((float) event.x);
    // With an offset above 0.05 s the project time is copied: a click at 12 s in a take that
    // starts at 60 s copies the text for 72 s.
    const auto copied = record.startSeconds > 0.05f ? formatTime (t + record.startSeconds) : formatTime (t);
    juce::SystemClipboard::copyTextToClipboard (copied);
    copiedAt = juce::Time::getMillisecondCounter();
    repaint();
}

//==============================================================================
void LectomatEditor::ChapterMap::resized()
{
    backgroundImage = {};
    dropCurve();
}

void LectomatEditor::ChapterMap::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    // 14 is left free at each side; of the 46 in height, 24 is the header strip above and 22 the
    // time labels below. Set first, because the background and the curve are placed by it.
    plotArea = {plotLeft, plotTop, std::max (0.0f, w - 28.0f), std::max (0.0f, h - 46.0f)};

    // The images are built in physical pixels, so the curve stays sharp on a scaled display; a
    // move to a display with another scale changes the size and rebuilds them.
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto size = pixelSize (*this, scale);
    const auto toComponent = [this] (const juce::Image& image)
    {
        return juce::RectanglePlacement (juce::RectanglePlacement::stretchToFit)
            .getTransformToFit (image.getBounds().toFloat(), getLocalBounds().toFloat());
    };

    // Before the curve: the curve starts as a copy of the background, and building the background
    // drops the curve.
    if (needsBuilding (backgroundImage, size))
        buildBackground (scale, size);

    paintedScale = scale;
    paintedAt = juce::Time::getMillisecondCounter();
    const auto curve = hasCurve();

    if (curve && needsBuilding (curveImage, size))
    {
        // The curve drawn ahead when the result came, else drawn here.
        curveImage = curveBuilder->take (curveGeneration);

        // An invalid image or one of another size is not used. The drawing then runs right here,
        // so this paint shows the curve even if it has to wait for it.
        if (needsBuilding (curveImage, size))
            curveImage = curveDrawing (scale)();
        else
            ++curvesDrawnAhead;

        ++curveBuilds;
    }

    // The curve is drawn over a copy of the background, so a paint blends one image.
    const auto& layer = curve ? curveImage : backgroundImage;
    g.drawImageTransformed (layer, toComponent (layer));

    paintTexts (g, curve);
}

void LectomatEditor::ChapterMap::buildBackground (float scale, juce::Point<int> size)
{
    ++backgroundBuilds;
    backgroundImage = makeLayerImage (size.x, size.y);
    // The old curve was painted on the old background.
    dropCurve();

    {
        // The inner block ends the drawing before the image is read below.
        juce::Graphics g (backgroundImage);
        g.addTransform (juce::AffineTransform::scale (scale));
        paintBackground (g);
    }

    // Over an opaque backdrop the corners can take its colour for good; over any other the alpha
    // has to stay.
    if (backdrop.isOpaque())
        backgroundImage = flattenOnto (backgroundImage, backdrop);
}

void LectomatEditor::ChapterMap::paintBackground (juce::Graphics& g)
{
    paintPanel (g, getLocalBounds().toFloat(), 2.8f);

    if (dropPrompt)
        return;

    // On a plot 144 high the band runs from 36 to 46 below the top.
    const auto bandTop = levelToY (-18.0f);
    g.setColour (palette.passGreen.withAlpha (0.06f));
    g.fillRect (juce::Rectangle<float> (plotArea.getX(), bandTop, plotArea.getWidth(), levelToY (-23.0f) - bandTop));

    const auto dottedLine = [&] (float db, juce::Colour colour)
    {
        g.setColour (colour);
        const auto y = levelToY (db);

        for (auto x = plotArea.getX(); x < plotArea.getRight(); x += 7.0f)
            g.fillRect (juce::Rectangle<float> (x, y, 3.0f, 1.0f));
    };

    dottedLine (-3.0f, palette.failRed.withAlpha (0.4f));
    dottedLine (-18.0f, palette.passGreen.withAlpha (0.4f));
    dottedLine (-23.0f, palette.passGreen.withAlpha (0.4f));
    dottedLine (-60.0f, paletteIsDark ? palette.warnText.withAlpha (0.4f) : palette.warnAmber.withAlpha (0.85f));
}

// Everything the drawing reads is copied into it, because it may run on the builder's thread.
std::function<juce::Image()> LectomatEditor::ChapterMap::curveDrawing (float scale) const
{
    struct Colours
    {
        juce::Colour shade, peakLine, areaTop, areaBottom, levelLine, fail, failHalo;
    };

    // Taken from the palette now, on the calling thread, so a theme change during the drawing
    // cannot mix colours.
    const Colours colours {palette.textSecondary.withAlpha (0.14f),
                           palette.accentBright.withAlpha (0.28f),
                           palette.accent.withAlpha (0.5f),
                           palette.accent.withAlpha (0.03f),
                           palette.accentBright,
                           palette.failRed,
                           palette.failRed.withAlpha (0.3f)};

    // The copied history handle keeps the data alive if setResult replaces it while the drawing
    // runs.
    return [background = backgroundImage, scale, plot = plotArea, d = shownLength(), record = record, history = history,
            colours]
    {
        const auto timeToX = [&] (double seconds) { return xForTime (plot, d, seconds); };
        const auto levelToY = [&] (float db) { return yForLevel (plot, db); };

        // A juce::Image is a handle to shared pixels; without a real copy the curve would be drawn
        // into the cached background.
        auto image = background.createCopy();
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));

        const auto& map = *history;

        // Only this kind shades its opening head seconds and closing tail seconds: a tail of 4 s
        // in 300 s is shaded from 296 s on.
        if (record.kind == 2)
        {
            g.setColour (colours.shade);

            if (record.head > 0.0f)
                g.fillRect (plot.withWidth (std::max (0.0f, timeToX (record.head) - plot.getX())));

            if (record.tail > 0.0f)
            {
                const auto from = timeToX (d - record.tail);
                g.fillRect (plot.withLeft (from).withWidth (std::max (0.0f, plot.getRight() - from)));
            }
        }

        juce::Path area, levelLine, peakLine;
        const auto bottom = plot.getBottom();

        const auto columns = juce::jlimit (0, Lectomat::History::maxColumns, map.columns);

        for (int i = 0; i < columns; ++i)
        {
            // A column is drawn at the middle of its time span: with 0.5 s columns the first lies
            // at 0.25 s.
            const auto x = timeToX ((i + 0.5) * map.binSeconds);
            const auto levelY = levelToY (columnLevel (map.power[i]));
            const auto peakY = levelToY (linearToDb (map.peak[i]));

            if (i == 0)
            {
                area.startNewSubPath (x, bottom);
                levelLine.startNewSubPath (x, levelY);
                peakLine.startNewSubPath (x, peakY);
            }
            else
            {
                levelLine.lineTo (x, levelY);
                peakLine.lineTo (x, peakY);
            }

            // Also for the first column, where it forms the upright edge from the bottom to the
            // curve.
            area.lineTo (x, levelY);
        }

        // The last column's middle again, so the right edge is upright too: four columns end at
        // 3.5.
        area.lineTo (timeToX ((columns - 0.5) * map.binSeconds), bottom);
        area.closeSubPath();

        g.setColour (colours.peakLine);
        g.strokePath (peakLine, juce::PathStrokeType (1.0f));

        // Spans the plot rather than the curve, so a given height has the same tint whatever the
        // file's level. Painted after the peak line and before the level line, which stays on top.
        g.setGradientFill (
            juce::ColourGradient (colours.areaTop, 0.0f, plot.getY(), colours.areaBottom, 0.0f, bottom, false));
        g.fillPath (area);

        g.setColour (colours.levelLine);
        g.strokePath (levelLine, juce::PathStrokeType (1.2f));

        const auto limitY = levelToY (-3.0f);

        for (int i = 0; i < juce::jlimit (0, Lectomat::History::maxEvents, map.eventsKept); ++i)
        {
            const auto x = timeToX (map.eventSeconds[i]);
            const auto y = levelToY (linearToDb (map.eventPeak[i]));
            g.setColour (colours.fail);
            // From the peak down to the -3 dB line. A peak above 0 dB is held at the plot's top
            // edge by levelToY.
            g.fillRect (juce::Rectangle<float> (x - 1.0f, y, 2.0f, limitY - y));
            g.setColour (colours.failHalo);
            g.fillEllipse (x - 6.0f, y - 6.0f, 12.0f, 12.0f);
            g.setColour (colours.fail);
            g.fillEllipse (x - 2.5f, y - 2.5f, 5.0f, 5.0f);
        }

        return image;
    };
}

//==============================================================================
void LectomatEditor::ChapterMap::paintTexts (juce::Graphics& g, bool curveDrawn)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const juce::Rectangle<float> strip (14.0f, 4.0f, std::max (0.0f, w - 28.0f),
                                        std::max (0.0f, std::min (h, 22.0f) - 4.0f));

    g.setFont (tal::houseFont (12.88f, tal::Medium));

    if (! dropPrompt)
    {
        g.setColour (palette.textSecondary);
        const auto title = curveDrawn && record.kind == 1
                               ? "Level across what you played"
                               : (filesMode ? "Level across the file" : "Level across the chapter");
        drawText (g, title, strip, juce::Justification::centredLeft);
    }

    const auto note = headerNote (curveDrawn);

    if (note.text.isNotEmpty())
    {
        g.setColour (note.colour);
        drawText (g, note.text, strip, juce::Justification::centredRight);
    }

    if (curveDrawn)
    {
        // -20.5 is the middle of the band from -18 to -23, which centres the tag in it.
        paintLevelTag (g, "ACX level", -20.5f, palette.passGreen, false);
        paintLevelTag (g, "Noise limit " + minusSign() + "60", -60.0f, palette.warnText, ! paletteIsDark);
        paintTimeLabels (g);
        paintPartHeader (g);

        // Drawn last, to lie over the part's shading and chip. During a drag the chip already
        // shows the times.
        if (hoverX >= plotArea.getX() && hoverX <= plotArea.getRight() && ! dragging)
            paintHoverReadout (g);

        return;
    }

    // No button is drawn, so none may be hit.
    wholeFileButton = {};

    if (dropPrompt)
    {
        g.setColour (palette.textPrimary);
        g.setFont (tal::houseFont (22.0f, tal::SemiBold).withExtraKerningFactor (0.1f));
        drawText (g, "DROP YOUR CHAPTERS HERE", {0.0f, 0.0f, w, std::max (0.0f, h - 30.0f)},
                  juce::Justification::centred);
        g.setColour (palette.textSecondary);
        g.setFont (tal::houseFont (15.12f, tal::Regular));
        drawText (g, "WAV, MP3 or M4B: one chapter, several, a folder, or a whole book",
                  {0.0f, 34.0f, w, std::max (0.0f, h - 34.0f)}, juce::Justification::centred);
        return;
    }

    g.setColour (palette.textMuted);
    g.setFont (tal::houseFont (13.44f, tal::Regular));
    const auto placeholder = liveSeconds >= 0 ? "The map draws when it finishes."
                                              : (filesMode ? "The file's level draws here once it's checked."
                                                           : "The chapter's level draws here when an export (or "
                                                             "playback) finishes.");
    drawText (g, placeholder, plotArea, juce::Justification::centred);
}

LectomatEditor::ChapterMap::HeaderNote LectomatEditor::ChapterMap::headerNote (bool curveDrawn) const
{
    if (liveSeconds >= 0)
    {
        auto s = juce::String (exportView ? "Measuring an export  " : "Measuring playback  ")
                 + formatTime ((float) liveSeconds);

        if (curveDrawn)
            s << LectomatEditor::separator << "this map is the last one";

        return {s, palette.warnText};
    }

    // A chosen part puts the Whole file button in this corner, so the note gives way; during the
    // drag there is no button yet and it stays.
    const auto partShown = partEnd > partStart && ! dragging;

    if (! curveDrawn || partShown || history == nullptr)
        return {};

    const auto n = history->eventsTotal;
    const auto rounded = std::round (record.peak * 10.0f) / 10.0f;
    // The peak is judged as rounded to a tenth: -2.74 becomes -2.7 and is just over, -2.64 becomes
    // -2.6 and is not. The limit is -2.699 so that float rounding of -2.7 does not matter.
    const auto justOver = rounded <= -2.699f;
    const auto limit = minusSign() + "3 dB";

    if (n == 0)
        return {"No peaks over " + limit, palette.passGreen.withAlpha ((juce::uint8) 0xcc)};

    const auto s = juce::String (n) + (n == 1 ? " peak" : " peaks") + (justOver ? " just over " : " over ") + limit;
    return {s, justOver ? palette.warnText : palette.failRed};
}

void LectomatEditor::ChapterMap::paintLevelTag (juce::Graphics& g, const juce::String& s, float db, juce::Colour colour,
                                                bool highlighted)
{
    const auto font = tal::houseFont (11.2f, tal::SemiBold);
    const auto width = textWidth (font, s) + 12.0f;
    const juce::Rectangle<float> box (plotArea.getRight() - width, levelToY (db) - 7.0f, width, 14.0f);

    g.setColour (highlighted ? palette.warnAmber : palette.overlayFill);
    g.fillRoundedRectangle (box, 2.0f);
    g.setColour (highlighted ? palette.warnInk : colour.withAlpha ((juce::uint8) 0xd9));
    g.setFont (font);
    drawText (g, s, box, juce::Justification::centred);
}

void LectomatEditor::ChapterMap::paintTimeLabels (juce::Graphics& g)
{
    const auto d = shownLength();
    const auto step = labelStep (d);

    g.setColour (palette.textMuted);
    g.setFont (tal::houseFont (11.2f, tal::Regular));
    const auto y = plotArea.getBottom() + 5.0f;

    // However long the shown length, the labels stay a bounded number.
    for (int k = 0; k <= maxTimeLabels; ++k)
    {
        // Multiplied rather than summed, so rounding errors do not build up. 300 s has a step of
        // 60 and gets labels 0:00 to 5:00.
        const auto t = k * step;

        // The small allowance keeps the label at the very end when the length falls a hair short.
        if (t > d + 0.001)
            break;

        const auto x = timeToX (t);
        const auto s = (int) t;
        const auto label = s >= 3600 ? juce::String::formatted ("%d:%02d:%02d", s / 3600, (s / 60) % 60, s % 60)
                                     : juce::String::formatted ("%d:%02d", s / 60, s % 60);

        // Centred like the others, the first label would start at 14 - 30 = -16 and lose its left
        // part.
        if (k == 0)
            drawText (g, label, {x, y, 60.0f, 14.0f}, juce::Justification::centredLeft);
        else
            drawText (g, label, {x - 30.0f, y, 60.0f, 14.0f}, juce::Justification::centred);
    }
}

void LectomatEditor::ChapterMap::paintPartHeader (juce::Graphics& g)
{
    // Cleared before the early returns, so a button that is not drawn cannot be clicked.
    wholeFileButton = {};

    // Written as a negation so that a time that is not a number also returns.
    if (! (partEnd > partStart))
        return;

    const auto xs = timeToX (partStart);
    const auto xe = timeToX (partEnd);

    g.setColour (palette.neutralFill.withAlpha ((juce::uint8) 0x8c));
    g.fillRect (plotArea.withWidth (std::max (0.0f, xs - plotArea.getX())));
    g.fillRect (plotArea.withLeft (xe).withWidth (std::max (0.0f, plotArea.getRight() - xe)));

    g.setColour (palette.accentBright.withAlpha ((juce::uint8) 0x14));
    g.fillRect (juce::Rectangle<float> (xs, plotArea.getY(), xe - xs, plotArea.getHeight()));
    g.setColour (palette.accentBright);
    g.fillRect (juce::Rectangle<float> (xs - 0.75f, plotArea.getY(), 1.5f, plotArea.getHeight()));
    g.fillRect (juce::Rectangle<float> (xe - 0.75f, plotArea.getY(), 1.5f, plotArea.getHeight()));

    const auto chipText = juce::String (partChecking && ! dragging ? "Checking " : "") + formatTime (partStart) + " "
                          + juce::String::charToString (0x2013) + " " + formatTime (partEnd);
    const auto chipFont = tal::houseFont (12.32f, tal::SemiBold);
    const auto chipWidth = textWidth (chipFont, chipText) + 14.0f;
    auto chipX = (xs + xe) / 2.0f - chipWidth / 2.0f;
    // Keeps the chip inside the plot: between 14 and 414 a chip 100 wide centred at 400 would
    // start at 350 and is moved to 314.
    chipX = chipX < plotArea.getX() ? plotArea.getX() : std::min (chipX, plotArea.getRight() - chipWidth);
    const juce::Rectangle<float> chip (chipX, plotArea.getY() + 4.0f, chipWidth, 18.0f);

    g.setColour (palette.accentBright);
    g.fillRoundedRectangle (chip, 3.0f);
    g.setColour (palette.passInk);
    g.setFont (chipFont);
    drawText (g, chipText, chip, juce::Justification::centred);

    if (dragging)
        return;

    const auto buttonText = juce::String::charToString (0x2190) + "  Whole file";
    const auto buttonFont = tal::houseFont (12.88f, tal::SemiBold);
    const auto buttonWidth = textWidth (buttonFont, buttonText) + 18.0f;
    wholeFileButton = {(float) getWidth() - 14.0f - buttonWidth, 3.0f, buttonWidth, 18.0f};

    g.setColour (palette.overlayFill);
    g.fillRoundedRectangle (wholeFileButton, 3.0f);
    g.setColour (palette.border);
    g.drawRoundedRectangle (outlineOf (wholeFileButton), 3.0f, 1.0f);
    g.setColour (palette.textPrimary);
    g.setFont (buttonFont);
    drawText (g, buttonText, wholeFileButton, juce::Justification::centred);
}

void LectomatEditor::ChapterMap::paintHoverReadout (juce::Graphics& g)
{
    const auto& map = *history;
    auto t = xToTime (hoverX);
    const auto snapped = eventNear (hoverX);

    if (snapped >= 0)
        t = map.eventSeconds[snapped];

    const auto columns = juce::jlimit (1, Lectomat::History::maxColumns, map.columns);
    const auto c = map.binSeconds > 0.0 ? t / map.binSeconds : 0.0;
    // Limited while still a double, as converting a value too large for int is undefined. At 12.3
    // s with 0.5 s columns, 24.6 gives column 24; a value that is not a number gives 0.
    const auto column = c > 0.0 ? (int) std::min (c, (double) columns - 1.0) : 0;
    const auto x = snapped >= 0 ? timeToX (map.eventSeconds[snapped]) : hoverX;

    g.setColour (palette.hoverLine);
    g.fillRect (juce::Rectangle<float> (x, plotArea.getY(), 1.0f, plotArea.getHeight()));

    auto timeText = formatTime ((float) t);

    if (record.startSeconds > 0.05f)
        timeText << "   project " << formatTime ((float) t + record.startSeconds);

    const auto valueText = snapped >= 0 ? "Peak " + formatSignedDb (linearToDb (map.eventPeak[snapped]))
                                        : "Level " + formatSignedDb (columnLevel (map.power[column]));

    // Unsigned subtraction stays right when the millisecond counter wraps round. The notice goes
    // with the first repaint after 1.5 s.
    const auto copied = copiedAt != 0 && juce::Time::getMillisecondCounter() - copiedAt < copiedShowsMs;
    juce::String hint = "Click to copy the time";

    if (copied)
        hint = "Copied";
    else if (canDrag())
        hint << LectomatEditor::separator << "drag to check a part";

    const auto timeFont = tal::houseFont (13.44f, tal::SemiBold);
    const auto valueFont = tal::houseFont (12.88f, tal::Regular);
    const auto hintFont = tal::houseFont (11.76f, tal::Regular);
    const auto bw = std::max ({textWidth (timeFont, timeText), textWidth (hintFont, hint), 150.0f}) + 18.0f;
    const auto top = plotArea.getY() + 4.0f;
    // Flips to the pointer's left when the right side lacks room: at x = 300 a box 168 wide would
    // end at 478, past 414, so it starts at 122.
    const auto left = x + 10.0f + bw > plotArea.getRight() ? x - 10.0f - bw : x + 10.0f;
    const juce::Rectangle<float> box (left, top, bw, 50.0f);

    g.setColour (palette.tooltipFill);
    g.fillRoundedRectangle (box, 4.0f);
    g.setColour (palette.tooltipBorder);
    g.drawRoundedRectangle (left + 0.5f, top + 0.5f, std::max (0.0f, bw - 1.0f), 49.0f, 4.0f, 1.0f);

    auto inner = juce::Rectangle<float> (left + 9.0f, top + 6.0f, std::max (0.0f, bw - 18.0f), 38.0f);
    g.setColour (palette.textPrimary);
    g.setFont (timeFont);
    drawText (g, timeText, inner.removeFromTop (13.0f), juce::Justification::centredLeft);
    g.setColour (snapped >= 0 ? palette.failRed : palette.textSecondary);
    g.setFont (valueFont);
    drawText (g, valueText, inner.removeFromTop (13.0f), juce::Justification::centredLeft);
    g.setColour (copied ? palette.passGreen : palette.textMuted);
    g.setFont (hintFont);
    drawText (g, hint, inner.removeFromTop (12.0f), juce::Justification::centredLeft);
}

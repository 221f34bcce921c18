// A hover repaint of the level map on its cached path: a 1024-column map with 64 peak marks
// in the plug-in's map area, drawn at a zoom of 2.0 by the software renderer, the pointer
// moving on each repaint. Its share of the editor's 33 ms timer interval is reported too.
#include "editor/ChapterMap.h"
#include "editor/Palette.h"
#include "kit/HouseFonts.h"
#include "kit/platform/SoftwareRenderer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

namespace
{
ResultSnapshot fullMap()
{
    auto history = Lectomat::makeHistory();
    history->columns = Lectomat::History::maxColumns;
    history->binSeconds = 3.2;
    juce::Random random (1024);

    for (int i = 0; i < history->columns; ++i)
    {
        const auto db = -21.0f + 4.0f * std::sin ((float) i * 0.3f) + 3.0f * random.nextFloat();
        history->power[i] = std::pow (10.0f, db / 10.0f);
        history->peak[i] = std::pow (10.0f, (db + 14.0f) / 20.0f);
    }

    for (int e = 0; e < Lectomat::History::maxEvents; ++e)
    {
        history->eventSeconds[e] = 50.0f + 51.0f * (float) e;
        history->eventPeak[e] = 0.8f;
    }

    history->eventsKept = history->eventsTotal = Lectomat::History::maxEvents;

    ResultSnapshot s;
    s.record.kind = 2;
    s.record.finished = true;
    s.record.seconds = (float) (history->columns * history->binSeconds);
    s.record.rms = -20.0f;
    s.record.peak = -1.9f;
    s.record.head = 1.5f;
    s.record.tail = 2.5f;
    s.history = std::move (history);
    return s;
}

juce::MouseEvent moveTo (juce::Component& c, float x)
{
    const auto now = juce::Time::getCurrentTime();
    const juce::Point<float> at (x, 60.0f);
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, {},
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, at, now, 0,
                             false);
}
} // namespace

static void ChapterMapHoverRepaint (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    tal::houseFontsEnabled = true;
    setPalette (true);
    constexpr float zoom = 2.0f;

    LectomatEditor::ChapterMap map;
    map.backdrop = palette.panelFill; // as the editor sets it
    map.setBounds (0, 0, 794, 120);
    map.setResult (fullMap(), -1.0f, true);

    juce::Image image (juce::Image::ARGB, juce::roundToInt (794 * zoom), juce::roundToInt (120 * zoom), true,
                       juce::SoftwareImageType());
    tal::WindowLook windowLook; // makes the context that the window paints through
    const auto repaint = [&]
    {
        const auto context = windowLook.createGraphicsContext (image, {}, image.getBounds());
        juce::Graphics g (*context);
        g.addTransform (juce::AffineTransform::scale (zoom));
        map.paintEntireComponent (g, true);
    };

    repaint(); // the first paint builds both cached images
    const auto builds = map.backgroundBuilds + map.curveBuilds;
    int x = 14;
    const auto started = std::chrono::steady_clock::now();

    for (auto _ : state)
    {
        x = 14 + (x + 37) % 766;
        map.mouseMove (moveTo (map, (float) x));
        repaint();
    }

    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;

    if (map.backgroundBuilds + map.curveBuilds != builds)
        state.SkipWithError ("a hover repaint rebuilt a cached image");

    const auto perRepaint = elapsed.count() / (double) std::max<benchmark::IterationCount> (1, state.iterations());
    state.counters["share_of_33ms"] = perRepaint / 0.033;
}
BENCHMARK (ChapterMapHoverRepaint)->Unit (benchmark::kMicrosecond);

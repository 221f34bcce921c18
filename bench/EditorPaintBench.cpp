// The editor's full paint with a failing export (five fixes) and a full 1024-column level
// map, into a software image at zoom 1.0 and 2.0, as the window draws it under X11: through
// the context that the window's look makes.
// EditorPaint/full: the repaint after a new result, whose level map's curve is drawn
// afresh, on the map's own thread from the moment the result is handed over, as on screen:
// the time is the message thread's. EditorPaint/cold: both of the map's cached images are
// redrawn too, as after a change of zoom or theme.
#include "editor/ChapterMap.h"
#include "kit/platform/SoftwareRenderer.h"
#include "plugin/LectomatProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
// Speech-like levels: phrases near -20 dB with pauses in room tone, a few peaks just under
// full scale, so the map draws its curve, its band and its peak marks.
std::shared_ptr<Lectomat::History> speechHistory (float seconds)
{
    auto h = Lectomat::makeHistory();
    h->columns = Lectomat::History::maxColumns;
    h->binSeconds = seconds / (double) h->columns;
    juce::Random random (17);

    for (int i = 0; i < h->columns; ++i)
    {
        const auto pause = (i % 37) < 5;
        const auto db = pause ? -62.0f + random.nextFloat() * 3.0f : -24.0f + random.nextFloat() * 8.0f;
        h->power[i] = std::pow (10.0f, db / 10.0f);
        h->peak[i] = std::pow (10.0f, (db + (pause ? 6.0f : 14.0f)) / 20.0f);
    }

    for (int i = 0; i < 24; ++i)
    {
        h->eventSeconds[i] = seconds * (float) (i + 1) / 26.0f;
        h->eventPeak[i] = std::pow (10.0f, (-2.5f + 1.5f * random.nextFloat()) / 20.0f);
    }

    h->eventsKept = 24;
    h->eventsTotal = 31;
    return h;
}

// Level, peaks, true peak, noise and both room tones fail: five fixes.
MeasurementRecord failingExport()
{
    MeasurementRecord r;
    r.kind = 2;
    r.finished = true;
    r.pass = 3;
    r.seconds = 754.0f;
    r.rms = -27.0f;
    r.peak = -1.0f;
    r.truePeak = 0.3f;
    r.noise = -52.0f;
    r.head = 7.0f;
    r.tail = 6.2f;
    r.channels = 1;
    r.sameChannels = true;
    r.sampleRate = 44100.0f;
    r.startSeconds = 0.0f;
    return r;
}

struct PaintRig
{
    PaintRig()
    {
        processor.lastExport = {failingExport(), juce::Time::currentTimeMillis(), speechHistory (754.0f)};
        // The same result under another level map: to the map, a new result.
        other = processor.lastExport;
        other.history = std::make_shared<Lectomat::History> (*processor.lastExport.history);
        processor.lastSource = 2;
        ++processor.resultsChanged;
        editor = std::make_unique<LectomatEditor> (processor);
        editor->stopTimer();
        editor->timerCallback(); // takes the export in, as the first tick does
    }

    juce::ScopedJuceInitialiser_GUI juce;
    LectomatProcessor processor;
    ResultSnapshot other;
    std::unique_ptr<LectomatEditor> editor;
};

PaintRig& rig()
{
    static PaintRig r;
    return r;
}

void paintAt (juce::Component& component, juce::Image& image, float scale)
{
    static tal::WindowLook windowLook;
    const auto context = windowLook.createGraphicsContext (image, {}, image.getBounds());
    juce::Graphics g (*context);
    g.addTransform (juce::AffineTransform::scale (scale));
    component.paintEntireComponent (g, false);
}

/** Paints until JUCE's glyph cache has grown to the editor's texts at this zoom, as it does
    in a program that has been showing them for a while; the first paint also lays out the
    advice list. */
void warmUp (LectomatEditor& editor, juce::Image& image, float scale)
{
    for (int i = 0; i < 150; ++i)
        paintAt (editor, image, scale);
}

/** A full paint after a new result: the map is handed the other level map first. */
void EditorFullPaint (benchmark::State& state)
{
    const auto scale = (float) state.range (0) / 100.0f;
    auto& r = rig();
    juce::Image image (juce::Image::ARGB, juce::roundToInt (950 * scale), juce::roundToInt (800 * scale), true,
                       juce::SoftwareImageType());

    warmUp (*r.editor, image, scale);

    for (auto _ : state)
    {
        std::swap (r.processor.lastExport, r.other);
        r.editor->pushViewToMap();
        paintAt (*r.editor, image, scale);
    }
}

/** A full paint with both of the map's cached images dropped. */
void EditorColdPaint (benchmark::State& state)
{
    const auto scale = (float) state.range (0) / 100.0f;
    auto& editor = *rig().editor;
    juce::Image image (juce::Image::ARGB, juce::roundToInt (950 * scale), juce::roundToInt (800 * scale), true,
                       juce::SoftwareImageType());

    warmUp (editor, image, scale);

    for (auto _ : state)
    {
        editor.chapterMap->resized(); // drops both cached images
        paintAt (editor, image, scale);
    }
}
} // namespace

BENCHMARK (EditorFullPaint)->Name ("EditorPaint/full")->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond);
BENCHMARK (EditorColdPaint)->Name ("EditorPaint/cold")->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond);

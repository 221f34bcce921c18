/*
 * Runs a worker thread that draws one queued image at a time and holds the result until the
 * message thread collects it by generation. One mutex guards the queue slot, the generation
 * numbers and the image, and one condition variable wakes both sides.
 */
#include "editor/CurveBuilder.h"

LectomatEditor::ChapterMap::CurveBuilder::CurveBuilder()
    : thread ([this] { run(); })
{
}

LectomatEditor::ChapterMap::CurveBuilder::~CurveBuilder()
{
    {
        const std::lock_guard<std::mutex> hold (lock);
        quit = true;
        queued = nullptr;
    }

    changed.notify_all();
    // A drawing already under way is finished before this returns.
    thread.join();
}

void LectomatEditor::ChapterMap::CurveBuilder::start (int generation, std::function<juce::Image()> draw)
{
    {
        const std::lock_guard<std::mutex> hold (lock);
        queued = std::move (draw);
        queuedGeneration = generation;
    }

    changed.notify_all();
}

juce::Image LectomatEditor::ChapterMap::CurveBuilder::take (int generation)
{
    std::unique_lock<std::mutex> hold (lock);
    // Both functions run on the message thread, so no newer job can replace the awaited one during
    // this wait.
    changed.wait (
        hold,
        [&] { return ! ((queued != nullptr && queuedGeneration == generation) || runningGeneration == generation); });

    if (doneGeneration != generation)
        return {};

    doneGeneration = -1;
    return std::exchange (done, {});
}

void LectomatEditor::ChapterMap::CurveBuilder::run()
{
    juce::Thread::setCurrentThreadName ("Lectomat map");
    std::unique_lock<std::mutex> hold (lock);

    for (;;)
    {
        changed.wait (hold, [this] { return quit || queued != nullptr; });

        if (quit)
            return;

        auto draw = std::exchange (queued, nullptr);
        runningGeneration = queuedGeneration;
        // The lock is released while drawing, so that start() can queue the next job without
        // waiting.
        hold.unlock();

        auto image = draw();
        draw = nullptr; // what it captured goes here, off the message thread

        hold.lock();
        done = std::move (image);
        doneGeneration = std::exchange (runningGeneration, -1);
        changed.notify_all();
    }
}

#pragma once

#include "editor/ChapterMap.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

/** Draws the level map's curve image on a thread of its own, so that a new result's curve
    is drawn while the message thread paints the rest of the window. One job at a time:
    a job not yet begun is replaced by a newer one. The drawing function must use only
    what it captured; it runs on the builder's thread. */
class LectomatEditor::ChapterMap::CurveBuilder
{
public:
    CurveBuilder();
    ~CurveBuilder();

    /** Queues a drawing for a generation of the map's images. [message thread] */
    void start (int generation, std::function<juce::Image()> draw);

    /** The image drawn for this generation, waiting while it is queued or being drawn;
        an invalid image when no drawing of it was started or it was replaced. [message thread] */
    juce::Image take (int generation);

private:
    void run();

    std::mutex lock;
    std::condition_variable changed;
    std::function<juce::Image()> queued;
    int queuedGeneration = -1;
    int runningGeneration = -1;
    int doneGeneration = -1;
    juce::Image done;
    bool quit = false;
    std::thread thread; // last, so that it starts after the state it reads

    JUCE_DECLARE_NON_COPYABLE (CurveBuilder)
};

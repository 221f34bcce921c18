#pragma once

#include "engine/FileResult.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

/** Measures one audio file, or the part of it from partStart to partEnd seconds, into result:
    type, name, format, MP3 bit rates, the record and the level map, or an error text
    ("Couldn't read this file.", "Too short to measure: pick at least a second.").
    The whole file is measured unless partEnd > partStart and partStart >= 0 (pass 0 and -1
    for a whole file). progress gets the fraction done after each block and returns false to
    cancel, which leaves result as a default FileResult. The true peak runs on a private
    "Lectomat peaks" thread pool; everything else on the calling thread. [any thread]
*/
void measureFile (FileResult& result,
                  const juce::File& file,
                  const std::function<bool (float)>& progress,
                  double partStart,
                  double partEnd);

/** The same with a given number of peak threads (at least 1); the figures never depend on it.
    For tests and the measuring tool. [any thread]
*/
void measureFile (FileResult& result,
                  const juce::File& file,
                  const std::function<bool (float)>& progress,
                  double partStart,
                  double partEnd,
                  int peakThreads);

/** The peak pool's size: max (1, min (8, logical processors div 2)). [any thread] */
int defaultPeakThreads();

/** Samples are read as they are, except that NaN reads as 0 and anything beyond
    +/- maxSampleMagnitude (+100 dBFS), infinities included, as that limit, so no figure can
    become NaN or infinite.
*/
constexpr float maxSampleMagnitude = 100000.0f;

/** Signals a block's end: the last slice to finish sets done under the mutex. */
struct BlockSignal
{
    std::mutex mutex;
    std::condition_variable condition;
    bool done = false;
};

/** The true peak of one slice of the block buffer, run on the peaks pool: a fresh oversampler
    warms up on the warmUp frames before the slice (outputs dropped), so slicing gives the same
    maximum as one oversampler over the whole file.
*/
struct TruePeakSliceJob
{
    int index;
    int first;                    // buffer frames [first, end)
    int end;
    int warmUp;
    const float* left;
    const float* right;
    int channels;
    float* maxima;                // one element per slice
    std::atomic<int>* running;    // slices of the block still running
    BlockSignal* signal;

    /** [any thread] */
    void operator()() const;
};

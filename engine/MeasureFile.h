#pragma once

#include "engine/FileResult.h"

#include <juce_audio_formats/juce_audio_formats.h>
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
    cancel, which leaves result as a default FileResult. The file is read on the calling
    thread; the true peak (in slices) and the other measurements run on a private
    "Lectomat peaks" thread pool while the next block is read. [any thread]
*/
void measureFile (FileResult& result, const juce::File& file, const std::function<bool (float)>& progress,
                  double partStart, double partEnd);

/** The same with a given number of peak threads (at least 1); the figures never depend on it.
    For tests and the measuring tool. [any thread]
*/
void measureFile (FileResult& result, const juce::File& file, const std::function<bool (float)>& progress,
                  double partStart, double partEnd, int peakThreads);

/** The same for a reader already open, as measureFile measures a file once it has opened
    it: type and name from fileName, no MP3 facts. For tests. [any thread]
*/
void measureReader (FileResult& result, juce::AudioFormatReader& reader, const juce::String& fileName,
                    const std::function<bool (float)>& progress, double partStart, double partEnd, int peakThreads);

/** The peak pool's size: max (1, min (8, logical processors div 2)). [any thread] */
int defaultPeakThreads();

/** Float samples are read as they are, except that NaN and denormals (below about
    -758 dBFS) read as 0 and anything beyond +/- maxSampleMagnitude (+100 dBFS), infinities
    included, as that limit, so no figure can become NaN or infinite.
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

    Only the maximum counts, so stretches whose outputs provably cannot exceed the largest
    output already found (known, shared by all jobs of the file) are not filtered: the
    filter's gain bounds every output by the stretch's largest sample. Within the stretches
    that remain, the oversampler's block step skips, where it can (AVX-512), runs of frames
    whose outputs are bounded below that maximum by the samples themselves. The maximum, and
    so the record, is exactly the same; speech, mostly far below its loudest peak, is
    measured several times faster, and dense mastered speech still skips most of its frames.

    The slice that ends the measured audio also takes the outputs that its last samples
    still owe (as if silence followed), so a peak in the final frames counts in full.
*/
struct TruePeakSliceJob
{
    int index;
    int first; // buffer frames [first, end)
    int end;
    int warmUp;
    const float* left;
    const float* right;
    int channels;
    bool ending;               // the slice ends the measured audio: the outputs still owed for its last samples count
    float* maxima;             // one element per slice
    std::atomic<int>* running; // slices of the block still running
    BlockSignal* signal;
    std::atomic<float>* known; // the largest output found so far in the file, raised by each job

    /** [any thread] */
    void operator()() const;
};

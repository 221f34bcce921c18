#include "engine/MeasureFile.h"

#include "engine/AudioReaders.h"
#include "engine/LevelAnalyzer.h"
#include "engine/Mp3Scan.h"
#include "engine/TruePeakOversampler.h"
#include "engine/platform/RegularFile.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

namespace
{
constexpr int blockFrames = 262144;
constexpr int warmUpFrames = 48;
constexpr int readFrames = 16384;

const char* const unreadable = "Couldn't read this file.";
const char* const tooShort = "Too short to measure: pick at least a second.";

/** What the MP3 frame scan adds to a file's measurement. */
struct Mp3Facts
{
    Mp3Scan scan;
    double seconds = 0.0; // the audio length; 0 = none known
    bool fallbackAllowed = true;
};

Mp3Facts scanMp3File (const juce::File& file)
{
    Mp3Facts facts;
    juce::MemoryMappedFile mapped (file, juce::MemoryMappedFile::readOnly);

    if (mapped.getData() != nullptr)
        facts.scan = scanMp3Frames (static_cast<const uint8_t*> (mapped.getData()), mapped.getSize());

    const auto& s = facts.scan;

    if (s.frames > 0 && s.sampleRate > 0)
        facts.seconds = s.frames * (s.mpeg1 ? 1152.0 : 576.0) / s.sampleRate;

    // JUCE's own decoder may take over only where it decodes correctly: MPEG-1, or when
    // the scan found nothing at all.
    facts.fallbackAllowed = s.frames == 0 || s.mpeg1;
    return facts;
}

void copyMp3Fields (FileResult& result, const Mp3Scan& scan)
{
    if (scan.frames <= 0)
        return;

    result.minKbps = scan.minKbps;
    result.maxKbps = scan.maxKbps;
    result.cbr = scan.minKbps == scan.maxKbps;
}

juce::int64 roundFrames (double value)
{
    return (juce::int64) std::nearbyint (value); // halves to even
}

/** NaN and denormals read as silence; infinities and absurd values are held at the limit.
    Branch-free, so it vectorises.
*/
void sanitise (float* samples, int count) noexcept
{
    constexpr float smallest = std::numeric_limits<float>::min();

    for (int i = 0; i < count; ++i)
    {
        float v = samples[i];
        const float magnitude = std::abs (v);
        v = (v != v || magnitude < smallest) ? 0.0f : v;
        v = v > maxSampleMagnitude ? maxSampleMagnitude : v;
        v = v < -maxSampleMagnitude ? -maxSampleMagnitude : v;
        samples[i] = v;
    }
}

/** A run of buffer frames [first, end) and the largest sample magnitude its outputs are
    made of (the frames and the 47 before them, as far as the buffer goes).
*/
struct Stretch
{
    int first;
    int end;
    float loudest;
};

constexpr int stretchFrames = 4096;

float loudestIn (const float* samples, int first, int end) noexcept
{
    float loudest = 0.0f;

    for (int i = first; i < end; ++i)
        loudest = juce::jmax (loudest, std::abs (samples[i]));

    return loudest;
}

std::vector<Stretch> stretchesOf (const float* left, const float* right, int channels, int first, int end, int warmUp)
{
    std::vector<Stretch> stretches;

    for (int a = first; a < end; a += stretchFrames)
    {
        const int b = juce::jmin (end, a + stretchFrames);
        const int from = juce::jmax (0, a - warmUp);
        float loudest = loudestIn (left, from, b);

        if (channels > 1)
            loudest = juce::jmax (loudest, loudestIn (right, from, b));

        stretches.push_back ({a, b, loudest});
    }

    return stretches;
}

/** The same for every oversampler: the filter's design is fixed. */
double filterGainBound()
{
    static const double bound = TruePeakOversampler().getGainBound();
    return bound;
}

void raise (std::atomic<float>& value, float candidate) noexcept
{
    auto current = value.load (std::memory_order_relaxed);

    while (candidate > current && ! value.compare_exchange_weak (current, candidate, std::memory_order_relaxed))
    {
    }
}

/** The last job of a block to finish wakes the reading thread. */
void jobFinished (std::atomic<int>* running, BlockSignal* signal)
{
    if (running->fetch_sub (1) == 1)
    {
        std::lock_guard<std::mutex> lock (signal->mutex);
        signal->done = true;
        signal->condition.notify_all();
    }
}

/** The frames [first, end) of the file that are measured, or an empty range for a part
    shorter than a second.
*/
struct Range
{
    juce::int64 first = 0;
    juce::int64 end = 0;
    bool part = false;
};

Range chooseRange (juce::int64 frames, double rate, double partStart, double partEnd)
{
    Range range {0, frames, false};

    if (! (partEnd > partStart && partStart >= 0.0))
        return range;

    range.part = true;
    const auto limit = (double) frames;
    range.first = roundFrames (juce::jlimit (0.0, limit, partStart * rate));
    const auto end = std::nearbyint (juce::jmin (limit, partEnd * rate));
    range.end = end < (double) range.first ? range.first : (juce::int64) end;
    return range;
}

/** A default result that keeps only what identifies the file and why it failed. */
FileResult failed (const FileResult& header, const char* error, bool keepFormat)
{
    FileResult result;
    result.type = header.type;
    result.fileName = header.fileName;
    result.minKbps = header.minKbps;
    result.maxKbps = header.maxKbps;
    result.cbr = header.cbr;

    if (keepFormat)
    {
        result.sampleRate = header.sampleRate;
        result.channels = header.channels;
    }

    result.error = error;
    return result;
}

/** Reads the blocks on the calling thread and measures each while the next one is read:
    the true peak in slices on the pool, the per-sample measurements in one more job, so
    decoding never waits for the analysis. Each block buffer starts with the 48 frames
    before its block, so every slice warms up on real audio.
*/
class BlockMeasurer
{
public:
    BlockMeasurer (juce::AudioFormatReader& r, LevelAnalyzer& a, int channelCount, int peakThreads)
        : reader (r)
        , analyzer (a)
        , channels (channelCount)
        , threads (juce::jmax (1, peakThreads))
        , maxima ((size_t) threads, 0.0f)
        , pool (threads + 1)
    {
        for (auto& b : buffers)
        {
            b.setSize (2, blockFrames + warmUpFrames);
            b.clear();
        }
    }

    /** A reader that throws while a block's jobs run must not free what they read. */
    ~BlockMeasurer()
    {
        if (jobsRunning)
            waitForJobs();
    }

    /** Measures file frames [first, end); false when progress cancelled. */
    bool run (juce::int64 first, juce::int64 end, const std::function<bool (float)>& progress)
    {
        const auto total = end - first;
        int offsets[2] = {0, 0};

        if (total > 0)
            readBlock (0, 0, (int) juce::jmin (total, (juce::int64) blockFrames), first);

        for (juce::int64 done = 0, k = 0; done < total; done += blockFrames, ++k)
        {
            const int current = (int) (k & 1), next = current ^ 1;
            const int n = (int) juce::jmin (total - done, (juce::int64) blockFrames);
            startJobs (current, offsets[current], n, done + n == total);

            if (done + blockFrames < total)
            {
                // The other buffer's jobs ended with the previous block.
                for (int c = 0; c < 2; ++c)
                    buffers[next].copyFrom (c, 0, buffers[current], c, offsets[current] + n - warmUpFrames,
                                            warmUpFrames);

                offsets[next] = warmUpFrames;
                const auto following = (int) juce::jmin (total - done - blockFrames, (juce::int64) blockFrames);
                readBlock (next, warmUpFrames, following, first + done + blockFrames);
            }

            waitForJobs();

            if (! progress ((float) ((double) (done + n) / (double) total)))
                return false;
        }

        return true;
    }

    float getTruePeak() const noexcept { return truePeak; }

private:
    void readBlock (int index, int offset, int n, juce::int64 fileFrame)
    {
        auto& buffer = buffers[index];

        for (int k = 0; k < n; k += readFrames)
        {
            const int count = juce::jmin (readFrames, n - k);
            reader.read (&buffer, offset + k, count, fileFrame + k, true, channels == 2);
        }

        // Integer formats always give finite samples within full scale.
        if (reader.usesFloatingPointData)
            for (int c = 0; c < channels; ++c)
                sanitise (buffer.getWritePointer (c, offset), n);
    }

    /** Last: the block ends the measured audio. */
    void startJobs (int index, int offset, int n, bool last)
    {
        const int length = (n + threads - 1) / threads;
        int slices = 0;

        while (slices < threads && slices * length < n)
            ++slices;

        running.store (slices + 1);
        jobsRunning = true;
        const auto* left = buffers[index].getReadPointer (0);
        const auto* right = buffers[index].getReadPointer (1);

        pool.addJob ([this, left, right, offset, n] { analyse (left + offset, right + offset, n); });

        for (int k = 0; k < slices; ++k)
        {
            const TruePeakSliceJob job {k,
                                        offset + k * length,
                                        offset + juce::jmin ((k + 1) * length, n),
                                        warmUpFrames,
                                        left,
                                        right,
                                        channels,
                                        last && k == slices - 1,
                                        maxima.data(),
                                        &running,
                                        &signal,
                                        &known};
            pool.addJob ([job] { job(); });
        }
    }

    /** The per-sample measurements of one block, in order after the previous block's. */
    void analyse (const float* left, const float* right, int n)
    {
        juce::Thread::setCurrentThreadName ("Lectomat peaks");
        const juce::ScopedNoDenormals noDenormals;
        analyzer.processBlock (left, right, n, channels);
        jobFinished (&running, &signal);
    }

    void waitForJobs()
    {
        {
            std::unique_lock<std::mutex> lock (signal.mutex);
            signal.condition.wait (lock, [this] { return signal.done; });
            signal.done = false;
        }

        jobsRunning = false;

        for (auto& m : maxima)
        {
            truePeak = juce::jmax (truePeak, m);
            m = 0.0f;
        }
    }

    juce::AudioFormatReader& reader;
    LevelAnalyzer& analyzer;
    const int channels;
    const int threads;
    juce::AudioBuffer<float> buffers[2];
    std::vector<float> maxima;
    std::atomic<int> running {0};
    BlockSignal signal;
    bool jobsRunning = false; // a block's jobs were started and not yet waited for
    float truePeak = 0.0f;
    std::atomic<float> known {0.0f}; // the largest output found so far, for skipping

    // Last, so that it goes first: its jobs use everything above.
    juce::ThreadPool pool;
};

std::shared_ptr<const Lectomat::History> historyOf (const LevelAnalyzer& analyzer, float partStart, bool part)
{
    auto history = Lectomat::makeHistory();
    *history = analyzer.getMap();

    // Event times are file times; the columns stay relative to the part's start.
    if (part)
        for (int i = 0; i < history->eventsKept; ++i)
            history->eventSeconds[i] += partStart;

    return history;
}

/** Measures an open reader into result: the file's header as given, at most maxSeconds
    when that is above 0.
*/
void measureOpened (FileResult& result, FileResult header, juce::AudioFormatReader& reader, double maxSeconds,
                    const std::function<bool (float)>& progress, double partStart, double partEnd, int peakThreads)
{
    // Room tone near the denormal range must not slow the reading and conversion down.
    const juce::ScopedNoDenormals noDenormals;

    if (! (reader.sampleRate > 0.0) || reader.lengthInSamples < 1 || reader.numChannels < 1)
    {
        result = failed (header, unreadable, false);
        return;
    }

    const double rate = reader.sampleRate;
    header.sampleRate = (float) rate;
    header.channels = juce::jmin ((int) reader.numChannels, 2);

    auto analyzer = std::make_unique<LevelAnalyzer>();
    analyzer->prepare (rate);
    analyzer->reset();
    analyzer->useGivenTruePeak = true;

    BlockMeasurer measurer (reader, *analyzer, header.channels, peakThreads);

    auto frames = reader.lengthInSamples;

    if (maxSeconds > 0.0)
        frames = juce::jmin (frames, roundFrames (maxSeconds * rate));

    const auto range = chooseRange (frames, rate, partStart, partEnd);

    if (range.part)
    {
        if (range.end - range.first < (juce::int64) std::trunc (rate))
        {
            result = failed (header, tooShort, true);
            return;
        }

        header.partStart = (float) ((double) range.first / rate);
        header.partEnd = (float) ((double) range.end / rate);
    }

    if (! measurer.run (range.first, range.end, progress))
    {
        result = FileResult();
        return;
    }

    analyzer->givenTruePeak = measurer.getTruePeak();

    FileResult measured;
    measured.copyHeader (header);
    measured.record = analyzer->finish();
    measured.record.kind = 2;
    measured.record.finished = true;
    measured.record.startSeconds = -1.0f;
    measured.history = historyOf (*analyzer, measured.partStart, range.part);
    result = std::move (measured);
}
} // namespace

void TruePeakSliceJob::operator()() const
{
    // JUCE 7.0.5 cannot name a pool's threads; the platform name is set from the job instead.
    juce::Thread::setCurrentThreadName ("Lectomat peaks");

    // Room tone near the denormal range must not slow the filter down.
    const juce::ScopedNoDenormals noDenormals;

    // Loudest stretches first: they raise the known maximum soonest, so that the quieter
    // ones need no filtering at all.
    auto stretches = stretchesOf (left, right, channels, first, end, warmUp);
    std::sort (stretches.begin(), stretches.end(),
               [] (const Stretch& a, const Stretch& b) { return a.loudest > b.loudest; });

    std::optional<TruePeakOversampler> oversampler;
    float m = 0.0f;

    for (const auto& stretch : stretches)
    {
        // Digital silence gives outputs of exactly 0, and never gets past this test.
        if (filterGainBound() * stretch.loudest <= (double) known->load (std::memory_order_relaxed))
            break;

        if (! oversampler)
            oversampler.emplace();

        // The block step gives exactly what stepping frame by frame gives, only faster.
        const int warmUpStart = juce::jmax (0, stretch.first - warmUp);
        oversampler->reset();
        oversampler->stepBlock (left + warmUpStart, right + warmUpStart, stretch.first - warmUpStart, channels);
        m = juce::jmax (m, oversampler->stepBlock (left + stretch.first, right + stretch.first,
                                                   stretch.end - stretch.first, channels));

        // The outputs still owed for the last samples (the stretch bound covers them too).
        if (ending && stretch.end == end)
            m = juce::jmax (m, oversampler->getTrailingPeak (channels));

        raise (*known, m);
    }

    maxima[index] = m;
    jobFinished (running, signal);
}

int defaultPeakThreads() { return juce::jmax (1, juce::jmin (8, juce::SystemStats::getNumCpus() / 2)); }

void measureFile (FileResult& result, const juce::File& file, const std::function<bool (float)>& progress,
                  double partStart, double partEnd)
{
    measureFile (result, file, progress, partStart, partEnd, defaultPeakThreads());
}

void measureFile (FileResult& result, const juce::File& file, const std::function<bool (float)>& progress,
                  double partStart, double partEnd, int peakThreads)
{
    // Room tone near the denormal range must not slow the reading and conversion down.
    const juce::ScopedNoDenormals noDenormals;

    FileResult header;
    header.fileName = file.getFileName();
    header.type = fileTypeFor (header.fileName);

    // A named pipe would block the MP3 scan's opening, a device never end.
    if (! Lectomat::Platform::isRegularFile (file))
    {
        result = failed (header, unreadable, false);
        return;
    }

    Mp3Facts mp3;

    if (header.type == FileType::mp3)
    {
        mp3 = scanMp3File (file);
        copyMp3Fields (header, mp3.scan);
    }

    const auto reader = openReader (file, mp3.fallbackAllowed);

    if (reader == nullptr)
    {
        result = failed (header, unreadable, false);
        return;
    }

    measureOpened (result, header, *reader, mp3.seconds, progress, partStart, partEnd, peakThreads);
}

void measureReader (FileResult& result, juce::AudioFormatReader& reader, const juce::String& fileName,
                    const std::function<bool (float)>& progress, double partStart, double partEnd, int peakThreads)
{
    FileResult header;
    header.fileName = fileName;
    header.type = fileTypeFor (fileName);
    measureOpened (result, header, reader, 0.0, progress, partStart, partEnd, peakThreads);
}

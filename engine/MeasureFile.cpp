#include "engine/MeasureFile.h"

#include "engine/AudioReaders.h"
#include "engine/LevelAnalyzer.h"
#include "engine/Mp3Scan.h"
#include "engine/TruePeakOversampler.h"
#include "engine/platform/RegularFile.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <cstring>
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
    bool mpegAudio = true; // false for an .mp3 without a frame
};

Mp3Facts scanMp3File (const juce::File& file)
{
    Mp3Facts facts;
    facts.scan = scanMp3Frames (file);
    const auto& s = facts.scan;

    // Chapters joined end to end may differ in rate: each frame counts at its own.
    facts.seconds = s.seconds;

    // Both decoders find "frames" in any bytes (a WAV named .mp3 read as minutes of noise):
    // a file in which the scan counts no frame is not MP3 audio. JUCE's own decoder may take
    // over only where it decodes correctly: MPEG-1.
    facts.mpegAudio = s.frames > 0;
    facts.fallbackAllowed = s.mpeg1;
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
    // Magnitudes compare as their bit patterns do as (non-negative) integers, and an integer
    // maximum vectorises where a float one does not. (A NaN would come out largest, which
    // only weakens the skip; the samples hold none.)
    int32_t loudest = 0;

    for (int i = first; i < end; ++i)
    {
        int32_t bits;
        std::memcpy (&bits, samples + i, sizeof (bits));
        bits &= 0x7fffffff;
        loudest = bits > loudest ? bits : loudest;
    }

    float magnitude;
    std::memcpy (&magnitude, &loudest, sizeof (magnitude));
    return magnitude;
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

/** Reads the blocks on the calling thread into a ring of buffers and measures each on the
    pool while the following ones are read. The pool runs one long-lived worker per thread
    for the whole file: one feeds every block in turn to the analyzer, each of the others
    takes its slice of every block's true peak. Reading only waits when the ring is full,
    and the workers only when reading falls behind, so each stage runs at its own pace;
    one wake-up per block starts them all. Each buffer starts with the 48 frames before
    its block, so every slice warms up on real audio.
*/
class BlockMeasurer
{
public:
    BlockMeasurer (juce::AudioFormatReader& r, LevelAnalyzer& a, int channelCount, int peakThreads)
        : reader (r)
        , analyzer (a)
        , channels (channelCount)
        , threads (juce::jmax (1, peakThreads))
        , pool (threads + 1)
    {
        for (auto& slot : ring)
        {
            slot.buffer.setSize (2, blockFrames + warmUpFrames);
            slot.buffer.clear();
            slot.maxima.assign ((size_t) threads, 0.0f);
        }
    }

    ~BlockMeasurer() { stopWorkers(); }

    /** Measures file frames [first, end); false when progress cancelled or a read failed. */
    bool run (juce::int64 first, juce::int64 end, const std::function<bool (float)>& progress)
    {
        total = end - first;
        const auto blocks = (total + blockFrames - 1) / blockFrames;
        startWorkers();

        for (juce::int64 k = 0; k < blocks; ++k)
        {
            // The slot's previous block must be measured before its buffer is read into.
            if (k >= ringSize && ! finishBlock (k - ringSize, progress))
                return false;

            auto& slot = slotOf (k);
            const int n = framesIn (k);
            int offset = 0;

            if (k > 0)
            {
                // The block before was full; its buffer stays untouched until it is measured.
                const auto& previous = slotOf (k - 1);

                for (int c = 0; c < 2; ++c)
                    slot.buffer.copyFrom (c, 0, previous.buffer, c, previous.offset + blockFrames - warmUpFrames,
                                          warmUpFrames);

                offset = warmUpFrames;
            }

            if (! readBlock (slot.buffer, offset, n, first + k * blockFrames))
            {
                readFailed = true;
                return false;
            }

            publish (k, offset);
        }

        for (auto k = juce::jmax ((juce::int64) 0, blocks - ringSize); k < blocks; ++k)
            if (! finishBlock (k, progress))
                return false;

        return true;
    }

    float getTruePeak() const noexcept { return truePeak; }

    /** True when run ended because the reader could not give the audio (a file cut short
        while it was read): what was read so far is not the file.
    */
    bool hasFailedToRead() const noexcept { return readFailed; }

private:
    static constexpr int ringSize = 4;

    struct Slot
    {
        juce::AudioBuffer<float> buffer;
        int offset = 0;               // where the block starts in the buffer
        std::vector<float> maxima;    // one per slice
        std::atomic<int> running {0}; // workers still on this block
        BlockSignal signal;
    };

    Slot& slotOf (juce::int64 block) noexcept { return ring[(size_t) (block % ringSize)]; }

    int framesIn (juce::int64 block) const noexcept
    {
        return (int) juce::jmin (total - block * blockFrames, (juce::int64) blockFrames);
    }

    bool readBlock (juce::AudioBuffer<float>& buffer, int offset, int n, juce::int64 fileFrame)
    {
        for (int k = 0; k < n; k += readFrames)
        {
            const int count = juce::jmin (readFrames, n - k);

            if (! reader.read (&buffer, offset + k, count, fileFrame + k, true, channels == 2))
                return false;
        }

        // Integer formats always give finite samples within full scale.
        if (reader.usesFloatingPointData)
            for (int c = 0; c < channels; ++c)
                sanitise (buffer.getWritePointer (c, offset), n);

        return true;
    }

    /** Hands block k, now in its buffer, to every worker. */
    void publish (juce::int64 k, int offset)
    {
        auto& slot = slotOf (k);
        slot.offset = offset;
        slot.signal.done = false;
        slot.running.store (threads + 1);

        {
            const std::lock_guard<std::mutex> lock (workMutex);
            published = k + 1;
        }

        workCondition.notify_all();
    }

    /** Waits until block k is measured, takes its slices' maxima and reports its progress. */
    bool finishBlock (juce::int64 k, const std::function<bool (float)>& progress)
    {
        auto& slot = slotOf (k);

        {
            std::unique_lock<std::mutex> lock (slot.signal.mutex);
            slot.signal.condition.wait (lock, [&slot] { return slot.signal.done; });
        }

        for (auto& m : slot.maxima)
        {
            truePeak = juce::jmax (truePeak, m);
            m = 0.0f;
        }

        const auto done = k * blockFrames + framesIn (k);
        return progress ((float) ((double) done / (double) total));
    }

    void startWorkers()
    {
        for (int w = 0; w <= threads; ++w)
        {
            {
                const std::lock_guard<std::mutex> lock (workMutex);
                ++workersLive;
            }

            pool.addJob ([this, w] { work (w); });
        }
    }

    /** Ends the workers once their current block is done and waits for them: the buffers
        they read die with this object.
    */
    void stopWorkers()
    {
        std::unique_lock<std::mutex> lock (workMutex);
        stopping = true;
        workCondition.notify_all();
        workCondition.wait (lock, [this] { return workersLive == 0; });
    }

    /** Worker w's share of every block: its slice of the true peak, or with w = threads the
        per-sample measurements, block after block in file order.
    */
    void work (int w)
    {
        // JUCE 7.0.5 cannot name a pool's threads; the platform name is set from the job instead.
        juce::Thread::setCurrentThreadName ("Lectomat peaks");
        const juce::ScopedNoDenormals noDenormals;

        for (juce::int64 k = 0;; ++k)
        {
            {
                std::unique_lock<std::mutex> lock (workMutex);
                workCondition.wait (lock, [this, k] { return published > k || stopping; });

                if (stopping)
                {
                    --workersLive;
                    workCondition.notify_all();
                    return;
                }
            }

            measure (k, w);
        }
    }

    void measure (juce::int64 k, int w)
    {
        auto& slot = slotOf (k);
        const int n = framesIn (k);
        const auto* left = slot.buffer.getReadPointer (0);
        const auto* right = slot.buffer.getReadPointer (1);

        if (w == threads)
        {
            analyzer.processBlock (left + slot.offset, right + slot.offset, n, channels);
            jobFinished (&slot.running, &slot.signal);
            return;
        }

        // Slices of ceil (n / threads) frames; the last block may need fewer slices than
        // there are workers, and a worker without one only signs off.
        const int length = (n + threads - 1) / threads;

        if (w * length >= n)
        {
            jobFinished (&slot.running, &slot.signal);
            return;
        }

        // The slice that ends the measured audio takes the outputs its last samples still
        // owe, whichever worker has it, so the result is the same for any thread count.
        const bool ending = k * blockFrames + n == total && (w + 1) * length >= n;
        const TruePeakSliceJob job {w,
                                    slot.offset + w * length,
                                    slot.offset + juce::jmin ((w + 1) * length, n),
                                    warmUpFrames,
                                    left,
                                    right,
                                    channels,
                                    ending,
                                    slot.maxima.data(),
                                    &slot.running,
                                    &slot.signal,
                                    &known};
        job();
    }

    juce::AudioFormatReader& reader;
    LevelAnalyzer& analyzer;
    const int channels;
    const int threads;
    juce::int64 total = 0;
    Slot ring[ringSize];
    float truePeak = 0.0f;
    bool readFailed = false;
    std::atomic<float> known {0.0f}; // the largest output found so far, for skipping

    std::mutex workMutex;
    std::condition_variable workCondition;
    juce::int64 published = 0; // blocks handed to the workers
    int workersLive = 0;
    bool stopping = false;

    // Last, so that it is destroyed first: its threads must end before what they use.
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
        result = measurer.hasFailedToRead() ? failed (header, unreadable, false) : FileResult();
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

        // The block step gives exactly what stepping frame by frame gives, only faster. The
        // warm-up's outputs are dropped, so none needs computing; of the stretch's, only
        // those that might exceed the largest output known so far.
        const int warmUpStart = juce::jmax (0, stretch.first - warmUp);
        oversampler->reset();
        oversampler->stepBlockAbove (left + warmUpStart, right + warmUpStart, stretch.first - warmUpStart, channels,
                                     std::numeric_limits<float>::infinity());
        m = juce::jmax (m, oversampler->stepBlockAbove (left + stretch.first, right + stretch.first,
                                                        stretch.end - stretch.first, channels,
                                                        known->load (std::memory_order_relaxed)));

        // The outputs still owed for the last samples, all computed: the skip above left the
        // history as stepping leaves it, and the stretch bound covers these outputs too.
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

    const auto reader = mp3.mpegAudio ? openReader (file, mp3.fallbackAllowed) : nullptr;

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

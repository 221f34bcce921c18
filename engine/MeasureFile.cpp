#include "engine/MeasureFile.h"

#include "engine/AudioReaders.h"
#include "engine/LevelAnalyzer.h"
#include "engine/Mp3Scan.h"
#include "engine/TruePeakOversampler.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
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
        double seconds = 0.0;        // the audio length; 0 = none known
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
        return (juce::int64) std::nearbyint (value);   // halves to even
    }

    /** NaN reads as silence; infinities and absurd values are held at the limit. */
    void sanitise (float* samples, int count) noexcept
    {
        for (int i = 0; i < count; ++i)
        {
            const float v = samples[i];

            if (! (std::abs (v) <= maxSampleMagnitude))
                samples[i] = std::isnan (v) ? 0.0f : std::copysign (maxSampleMagnitude, v);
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
        Range range { 0, frames, false };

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

    /** Reads the blocks, spreads the true peak over the pool and feeds the analyzer. */
    class BlockMeasurer
    {
    public:
        BlockMeasurer (juce::AudioFormatReader& r, int channelCount, int peakThreads)
            : reader (r), channels (channelCount), threads (juce::jmax (1, peakThreads)),
              pool (threads), buffer (2, blockFrames + warmUpFrames), maxima ((size_t) threads, 0.0f)
        {
            buffer.clear();
        }

        /** Measures [first, end); false when progress cancelled. */
        bool run (LevelAnalyzer& analyzer, juce::int64 first, juce::int64 end,
                  const std::function<bool (float)>& progress)
        {
            const auto total = end - first;
            int offset = 0;

            for (juce::int64 done = 0; done < total; done += blockFrames)
            {
                const int n = (int) juce::jmin (total - done, (juce::int64) blockFrames);
                readBlock (offset, n, first + done);
                startSlices (offset, n);
                feed (analyzer, offset, n);
                waitForSlices();

                if (n == blockFrames)
                {
                    for (int c = 0; c < 2; ++c)
                        buffer.copyFrom (c, 0, buffer, c, offset + n - warmUpFrames, warmUpFrames);

                    offset = warmUpFrames;
                }

                if (! progress ((float) (done + n) / (float) total))
                    return false;
            }

            return true;
        }

        float getTruePeak() const noexcept { return truePeak; }

    private:
        void readBlock (int offset, int n, juce::int64 fileFrame)
        {
            for (int k = 0; k < n; k += readFrames)
            {
                const int count = juce::jmin (readFrames, n - k);
                reader.read (&buffer, offset + k, count, fileFrame + k, true, channels == 2);
            }

            for (int c = 0; c < channels; ++c)
                sanitise (buffer.getWritePointer (c, offset), n);
        }

        void startSlices (int offset, int n)
        {
            const int length = (n + threads - 1) / threads;
            int slices = 0;

            while (slices < threads && slices * length < n)
                ++slices;

            running.store (slices);

            for (int k = 0; k < slices; ++k)
            {
                const TruePeakSliceJob job { k, offset + k * length, offset + juce::jmin ((k + 1) * length, n),
                                             warmUpFrames, buffer.getReadPointer (0), buffer.getReadPointer (1),
                                             channels, maxima.data(), &running, &signal };
                pool.addJob ([job] { job(); });
            }
        }

        void feed (LevelAnalyzer& analyzer, int offset, int n) const noexcept
        {
            const auto* left = buffer.getReadPointer (0);
            const auto* right = buffer.getReadPointer (1);

            for (int i = offset; i < offset + n; ++i)
                analyzer.process (left[i], right[i], channels);
        }

        void waitForSlices()
        {
            {
                std::unique_lock<std::mutex> lock (signal.mutex);
                signal.condition.wait (lock, [this] { return signal.done; });
                signal.done = false;
            }

            for (auto& m : maxima)
            {
                truePeak = juce::jmax (truePeak, m);
                m = 0.0f;
            }
        }

        juce::AudioFormatReader& reader;
        const int channels;
        const int threads;
        juce::ThreadPool pool;
        juce::AudioBuffer<float> buffer;
        std::vector<float> maxima;
        std::atomic<int> running { 0 };
        BlockSignal signal;
        float truePeak = 0.0f;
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
}

void TruePeakSliceJob::operator()() const
{
    // JUCE 7.0.5 cannot name a pool's threads; the platform name is set from the job instead.
    juce::Thread::setCurrentThreadName ("Lectomat peaks");

    // Room tone near the denormal range must not slow the filter down.
    const juce::ScopedNoDenormals noDenormals;

    TruePeakOversampler oversampler;

    for (int i = juce::jmax (0, first - warmUp); i < first; ++i)
        oversampler.step (left[i], right[i], channels);

    float m = 0.0f;

    for (int i = first; i < end; ++i)
        m = juce::jmax (m, oversampler.step (left[i], right[i], channels));

    maxima[index] = m;

    if (running->fetch_sub (1) == 1)
    {
        std::lock_guard<std::mutex> lock (signal->mutex);
        signal->done = true;
        signal->condition.notify_all();
    }
}

int defaultPeakThreads()
{
    return juce::jmax (1, juce::jmin (8, juce::SystemStats::getNumCpus() / 2));
}

void measureFile (FileResult& result, const juce::File& file, const std::function<bool (float)>& progress,
                  double partStart, double partEnd)
{
    measureFile (result, file, progress, partStart, partEnd, defaultPeakThreads());
}

void measureFile (FileResult& result, const juce::File& file, const std::function<bool (float)>& progress,
                  double partStart, double partEnd, int peakThreads)
{
    FileResult header;
    header.fileName = file.getFileName();
    header.type = fileTypeFor (header.fileName);

    Mp3Facts mp3;

    if (header.type == FileType::mp3)
    {
        mp3 = scanMp3File (file);
        copyMp3Fields (header, mp3.scan);
    }

    const auto reader = openReader (file, mp3.fallbackAllowed);

    if (reader == nullptr || ! (reader->sampleRate > 0.0) || reader->lengthInSamples < 1 || reader->numChannels < 1)
    {
        result = failed (header, unreadable, false);
        return;
    }

    const double rate = reader->sampleRate;
    header.sampleRate = (float) rate;
    header.channels = juce::jmin ((int) reader->numChannels, 2);

    auto analyzer = std::make_unique<LevelAnalyzer>();
    analyzer->prepare (rate);
    analyzer->reset();
    analyzer->useGivenTruePeak = true;

    BlockMeasurer measurer (*reader, header.channels, peakThreads);

    auto frames = reader->lengthInSamples;

    if (mp3.seconds > 0.0)
        frames = juce::jmin (frames, roundFrames (mp3.seconds * rate));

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

    if (! measurer.run (*analyzer, range.first, range.end, progress))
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

#include "engine/platform/Mp4SampleTables.h"

#include <limits>

namespace Lectomat::Platform::Mp4
{
namespace
{
    // A header claiming more than this many samples, chunks or table runs is not a book
    // this demuxer takes on; the other demuxer decides what to make of it.
    constexpr juce::uint32 maxEntries = 1u << 28;
    // The other demuxer drops everything from a sample this large on.
    constexpr juce::uint32 maxSampleSize = 0x3FFFFFFF;
} // namespace

SampleTables::SampleTables (juce::FileInputStream& stream, juce::int64 size)
    : fileSize (size)
    , probe (stream, size, 4096)
    , timeRuns (stream, size, 8192)
    , chunkRuns (stream, size, 12288)
    , chunkOffsets (stream, size, 32768)
    , sampleSizes (stream, size, 65536)
{
}

bool SampleTables::open (const TrackInfo& track)
{
    return locateTables (track) && sampleCount > 0 && chunkCount > 0 && checkTables();
}

bool SampleTables::locateTables (const TrackInfo& t)
{
    const auto& sizes = t.stsz.found == 1 ? t.stsz : t.stz2;
    const auto& offsets = t.stco.found == 1 ? t.stco : t.co64;

    if (t.stts.found != 1 || t.stsc.found != 1 || t.stsz.found + t.stz2.found != 1 || t.stco.found + t.co64.found != 1)
        return false;

    auto counted = [this] (const TableBox& table, juce::int64 headerBytes, const uint8_t*& header)
    {
        header = table.size >= headerBytes ? probe.get (table.payload, (size_t) headerBytes) : nullptr;
        return header != nullptr;
    };

    const uint8_t* h = nullptr;

    // Every table must hold all the entries it claims.
    if (! counted (t.stts, 8, h) || be32 (h + 4) > maxEntries || t.stts.size < 8 + 8 * (juce::int64) be32 (h + 4))
        return false;
    timeRuns.setTable (t.stts.payload + 8, be32 (h + 4), 8);

    if (! counted (t.stsc, 8, h) || be32 (h + 4) > maxEntries || t.stsc.size < 8 + 12 * (juce::int64) be32 (h + 4))
        return false;
    chunkRuns.setTable (t.stsc.payload + 8, be32 (h + 4), 12);

    offsetBytes = t.co64.found == 1 ? 8 : 4;

    if (! counted (offsets, 8, h) || be32 (h + 4) > maxEntries
        || offsets.size < 8 + offsetBytes * (juce::int64) be32 (h + 4))
        return false;
    chunkCount = be32 (h + 4);
    chunkOffsets.setTable (offsets.payload + 8, chunkCount, offsetBytes);

    if (! counted (sizes, 12, h) || be32 (h + 8) > maxEntries)
        return false;

    sampleCount = be32 (h + 8);

    if (t.stsz.found == 1)
    {
        constantSize = be32 (h + 4);
        sizeBits = 32;
    }
    else
    {
        constantSize = 0;
        sizeBits = h[7];

        if (sizeBits != 4 && sizeBits != 8 && sizeBits != 16)
            return false;
    }

    const auto sizeTableBytes = constantSize != 0 ? 0 : ((juce::int64) sampleCount * sizeBits + 7) / 8;

    if (sizes.size < 12 + sizeTableBytes)
        return false;

    sampleSizes.setTable (sizes.payload + 12, sizeBits == 4 ? (sampleCount + 1) / 2 : sampleCount,
                          juce::jmax (1, sizeBits / 8));
    return true;
}

bool SampleTables::chunkRun (juce::uint32 run, juce::uint32& firstChunk, juce::uint32& samplesPerChunk)
{
    const auto* r = chunkRuns.record (run);

    if (r == nullptr)
        return false;

    firstChunk = be32 (r);
    samplesPerChunk = be32 (r + 4);
    return true;
}

juce::uint32 SampleTables::runEndChunk (juce::uint32 run)
{
    juce::uint32 next = 0, unused = 0;
    return run + 1 < chunkRuns.size() && chunkRun (run + 1, next, unused) ? next - 1 : chunkCount;
}

bool SampleTables::timeRun (juce::uint32 run, juce::uint32& count, juce::uint32& delta)
{
    const auto* r = timeRuns.record (run);

    if (r == nullptr)
        return false;

    count = be32 (r);
    delta = be32 (r + 4);
    return true;
}

bool SampleTables::chunkOffset (juce::uint32 chunk, juce::int64& offset)
{
    const auto* r = chunkOffsets.record (chunk);

    if (r == nullptr)
        return false;

    const auto value = offsetBytes == 8 ? be64 (r) : (juce::uint64) be32 (r);

    if (value >= (juce::uint64) fileSize)
        return false;

    offset = (juce::int64) value;
    return true;
}

bool SampleTables::sampleSize (juce::uint32 sample, juce::uint32& size)
{
    if (constantSize != 0)
    {
        size = constantSize;
        return sample < sampleCount;
    }

    const auto* r = sampleSizes.record (sizeBits == 4 ? sample / 2 : sample);

    if (r == nullptr || sample >= sampleCount)
        return false;

    switch (sizeBits)
    {
        case 4:
            size = (sample % 2 == 0) ? (juce::uint32) (r[0] >> 4) : (juce::uint32) (r[0] & 15);
            break;
        case 8:
            size = r[0];
            break;
        case 16:
            size = be16 (r);
            break;
        default:
            size = be32 (r);
            break;
    }

    return true;
}

bool SampleTables::checkTables() { return checkChunkRuns() && checkTimeRuns() && checkSampleExtents(); }

bool SampleTables::checkChunkRuns()
{
    // Runs start at chunk 1, in strictly rising order, each with samples and the one
    // description; together they hold exactly the samples the size table lists. The other
    // demuxer repairs or skips anything else its own way.
    juce::uint64 total = 0;
    juce::uint32 previous = 0;

    for (juce::uint32 run = 0; run < chunkRuns.size(); ++run)
    {
        const auto* r = chunkRuns.record (run);

        if (r == nullptr)
            return false;

        const auto firstChunk = be32 (r);
        const auto perChunk = be32 (r + 4);

        if ((run == 0 ? firstChunk != 1 : firstChunk <= previous) || firstChunk > chunkCount || perChunk == 0
            || perChunk > maxEntries || be32 (r + 8) != 1)
            return false;

        previous = firstChunk;
        total += (juce::uint64) (runEndChunk (run) - (firstChunk - 1)) * perChunk;

        if (total > sampleCount)
            return false;
    }

    return chunkRuns.size() > 0 && total == sampleCount;
}

bool SampleTables::checkTimeRuns()
{
    juce::uint64 samples = 0;
    juce::int64 time = 0;
    const auto runs = timeRuns.size();

    for (juce::uint32 run = 0; run < runs; ++run)
    {
        juce::uint32 count = 0, delta = 0;

        if (! timeRun (run, count, delta) || count == 0 || delta == 0
            || delta > (juce::uint32) std::numeric_limits<juce::int32>::max())
            return false;

        // The other demuxer shortens a last, lone, overlong sample; not reproduced here.
        if (run + 1 == runs && run > 0 && count == 1 && samples > 100
            && (juce::int64) (delta / 10) > time / (juce::int64) samples)
            return false;

        samples += count;
        time += (juce::int64) count * delta;

        if (samples > sampleCount || time >= ((juce::int64) 1 << 60))
            return false;
    }

    juce::uint32 count = 0, delta = 0;

    // One run of one tick per sample is read chunk by chunk there, as raw audio.
    if (runs == 1 && timeRun (0, count, delta) && delta == 1)
        return false;

    return samples == sampleCount;
}

bool SampleTables::checkSampleExtents()
{
    // One pass over all chunks: every sample of a sane size, and inside the file up to the
    // first one that is not all there (a file cut short), where the other demuxer stops as
    // well. Reading never needs to check again.
    juce::uint32 sample = 0;
    present = sampleCount;

    for (juce::uint32 run = 0; run < chunkRuns.size(); ++run)
    {
        juce::uint32 firstChunk = 0, perChunk = 0;

        if (! chunkRun (run, firstChunk, perChunk))
            return false;

        for (auto chunk = firstChunk - 1; chunk < runEndChunk (run); ++chunk)
        {
            juce::int64 offset = 0;
            const auto* record = chunkOffsets.record (chunk);

            if (record == nullptr)
                return false;

            if (! chunkOffset (chunk, offset))
                offset = fileSize; // past the end

            for (juce::uint32 i = 0; i < perChunk; ++i, ++sample)
            {
                juce::uint32 size = 0;

                // An empty sample would read as the decoder's end-of-stream signal.
                if (! sampleSize (sample, size) || size == 0 || size > maxSampleSize)
                    return false;

                if (present == sampleCount && (juce::int64) size > fileSize - offset)
                    present = sample;

                offset += size;
            }
        }
    }

    return sample == sampleCount;
}

juce::uint32 SampleTables::lastSampleAtOrBefore (juce::int64 time)
{
    // time >= 0; the tables were checked, so the runs are all there.
    juce::int64 runStart = 0;
    juce::uint32 base = 0;

    for (juce::uint32 run = 0; run < timeRuns.size(); ++run)
    {
        juce::uint32 count = 0, delta = 0;

        if (! timeRun (run, count, delta))
            break;

        const auto runEnd = runStart + (juce::int64) count * delta;

        if (time < runEnd)
            return base + (juce::uint32) ((time - runStart) / delta);

        runStart = runEnd;
        base += count;
    }

    return sampleCount - 1;
}

juce::int64 SampleTables::timeOfSample (juce::uint32 sample)
{
    juce::int64 runStart = 0;
    juce::uint32 base = 0;

    for (juce::uint32 run = 0; run < timeRuns.size(); ++run)
    {
        juce::uint32 count = 0, delta = 0;

        if (! timeRun (run, count, delta))
            break;

        if (sample < base + count)
            return runStart + (juce::int64) (sample - base) * delta;

        runStart += (juce::int64) count * delta;
        base += count;
    }

    return runStart;
}
} // namespace Lectomat::Platform::Mp4

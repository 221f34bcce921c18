#include "engine/platform/Mp4ReadCursor.h"

extern "C"
{
#include <libavutil/mathematics.h>
}

#include <limits>

namespace Lectomat::Platform::Mp4
{
ReadCursor::ReadCursor (SampleTables& t, juce::FileInputStream& stream, juce::int64 fileSize)
    : tables (t)
    , media (stream, fileSize, 1 << 18)
{
}

bool ReadCursor::placeEdit (const TrackInfo& track, juce::int64 movieTimescale)
{
    sampleRate = track.sampleRate;
    timescale = (int) track.timescale;
    const auto lastSample = tables.getSampleCount() - 1;
    const auto lastTime = tables.timeOfSample (lastSample);
    juce::uint32 count = 0, delta = 0;
    tables.timeRun (tables.getTimeRunCount() - 1, count, delta);
    const auto totalTime = lastTime + delta;

    duration = juce::jmin (track.mediaDuration, totalTime);

    if (track.elstCount == 0)
    {
        mediaTime = 0;
        first = startSample = 0;
        last = lastSample;
        startPad = seekShift = 0;
    }
    else
    {
        // One edit at normal rate that starts inside the media. The other demuxer keeps up to
        // a second of packets before its start for the decoder to settle, drops their output,
        // trims the start inside the packet that holds it, and ends with the first packet
        // that reaches the edit's end.
        const auto edit = (juce::int64) av_rescale (track.editDuration, track.timescale, movieTimescale);
        const auto m = track.editMediaTime;

        if (track.editRate != 0x10000 || m < 0 || m >= totalTime || edit <= 0 || edit >= ((juce::int64) 1 << 60)
            || (track.codec == Mp4Demuxer::Codec::alac && m != 0))
            return false;

        mediaTime = m;
        first = tables.lastSampleAtOrBefore (juce::jmax ((juce::int64) 0, m - track.timescale));
        startSample = tables.lastSampleAtOrBefore (m);

        // The last sample counts as lasting the edit's duration there.
        if (startSample == lastSample && lastTime + edit <= m)
            return false;

        const auto end = m + edit;
        last = end - 1 >= lastTime ? lastSample : tables.lastSampleAtOrBefore (end - 1);
        startPad = m - tables.timeOfSample (first);

        const auto startTime = tables.timeOfSample (startSample);

        // A seek's target is moved by the first time at or after 0 among the kept packets.
        seekShift = startTime >= m ? 0
                                   : (startSample < last ? tables.timeOfSample (startSample + 1) - m : startTime - m);
        duration = juce::jmin (duration, edit);

        if (startPad > std::numeric_limits<juce::int32>::max())
            return false;
    }

    // A file cut short ends with the last packet that is all there; the index (for seeking)
    // goes on as the tables say, as the other demuxer's does.
    const auto present = tables.getPresentSamples();

    if (present < tables.getSampleCount())
    {
        if (present <= startSample)
            return false;

        duration = juce::jmin (duration, tables.timeOfSample (present) - mediaTime);
    }

    // The last packet lasts to the stream's end; it must have some length there.
    if (! (duration > 0 && tables.timeOfSample (juce::jmin (last, present - 1)) - mediaTime < duration
           && moveTo (first)))
        return false;

    pendingSkip = (int) startPad;
    return true;
}

bool ReadCursor::moveTo (juce::uint32 sample)
{
    cursor = {};

    if (sample >= tables.getSampleCount())
        return false;

    juce::uint32 base = 0;

    for (juce::uint32 run = 0; run < tables.getChunkRunCount(); ++run)
    {
        juce::uint32 firstChunk = 0, perChunk = 0;

        if (! tables.chunkRun (run, firstChunk, perChunk))
            return false;

        const auto inRun = (juce::uint64) (tables.runEndChunk (run) - (firstChunk - 1)) * perChunk;

        if (sample < base + inRun)
        {
            cursor.chunkRun = run;
            cursor.chunk = firstChunk - 1 + (sample - base) / perChunk;
            cursor.inChunk = (sample - base) % perChunk;
            cursor.chunkSamples = perChunk;
            break;
        }

        base += (juce::uint32) inRun;
    }

    if (! tables.chunkOffset (cursor.chunk, cursor.offset))
        return false;

    for (auto s = sample - cursor.inChunk; s < sample; ++s)
    {
        juce::uint32 size = 0;

        if (! tables.sampleSize (s, size))
            return false;

        cursor.offset += size;
    }

    juce::int64 runStart = 0;
    base = 0;

    for (juce::uint32 run = 0; run < tables.getTimeRunCount(); ++run)
    {
        if (! tables.timeRun (run, cursor.runCount, cursor.runDelta))
            return false;

        if (sample < base + cursor.runCount)
        {
            cursor.timeRun = run;
            cursor.inTimeRun = sample - base;
            cursor.time = runStart + (juce::int64) cursor.inTimeRun * cursor.runDelta;
            break;
        }

        runStart += (juce::int64) cursor.runCount * cursor.runDelta;
        base += cursor.runCount;
    }

    cursor.sample = sample;
    cursor.valid = true;
    return true;
}

bool ReadCursor::advance()
{
    juce::uint32 size = 0;

    if (! tables.sampleSize (cursor.sample, size))
        return false;

    ++cursor.sample;
    cursor.offset += size;
    cursor.time += cursor.runDelta;

    if (cursor.sample >= tables.getSampleCount())
        return true; // the end: nothing further to place

    if (++cursor.inTimeRun == cursor.runCount)
    {
        cursor.inTimeRun = 0;

        if (! tables.timeRun (++cursor.timeRun, cursor.runCount, cursor.runDelta))
            return false;
    }

    if (++cursor.inChunk == cursor.chunkSamples)
    {
        cursor.inChunk = 0;
        ++cursor.chunk;
        juce::uint32 firstChunk = 0, perChunk = 0;

        if (cursor.chunk >= tables.runEndChunk (cursor.chunkRun))
            ++cursor.chunkRun;

        if (! tables.chunkRun (cursor.chunkRun, firstChunk, perChunk)
            || ! tables.chunkOffset (cursor.chunk, cursor.offset))
            return false;

        cursor.chunkSamples = perChunk;
    }

    return true;
}

bool ReadCursor::nextPacket (Mp4Demuxer::Packet& packet)
{
    if (! cursor.valid || cursor.sample > last || cursor.sample >= tables.getPresentSamples())
        return false;

    juce::uint32 size = 0;

    if (! tables.sampleSize (cursor.sample, size))
        return false;

    packet.position = cursor.offset;
    packet.size = (int) size;
    packet.pts = cursor.time - mediaTime;
    packet.duration = cursor.sample < last ? (juce::int64) cursor.runDelta : duration - packet.pts;
    packet.discard = cursor.sample < startSample;
    packet.skipSamples = pendingSkip;
    pendingSkip = 0;

    if (! advance())
        cursor.valid = false; // a table vanished under us: end here, after this packet

    return true;
}

bool ReadCursor::readPacketData (const Mp4Demuxer::Packet& packet, uint8_t* destination)
{
    return packet.size == 0 || media.copy (packet.position, destination, (size_t) packet.size);
}

void ReadCursor::rewind()
{
    moveTo (first);
    pendingSkip = (int) startPad;
}

void ReadCursor::seek (juce::int64 time)
{
    // The other demuxer's backward search over its index: the last packet whose time is
    // at or before the target (less its shift), else the first; then the start trim still
    // due from there.
    const auto target = time > std::numeric_limits<juce::int64>::max() / 4
                            ? std::numeric_limits<juce::int64>::max() / 4
                            : juce::jmax (time, std::numeric_limits<juce::int64>::min() / 4);
    const auto mediaTarget = target - seekShift + mediaTime;
    const auto firstTime = tables.timeOfSample (first);
    const auto sample = mediaTarget < firstTime ? first : juce::jmin (last, tables.lastSampleAtOrBefore (mediaTarget));

    moveTo (sample);
    const auto offset = (juce::int64) av_rescale (tables.timeOfSample (sample) - firstTime, sampleRate, timescale);
    pendingSkip = (int) juce::jmax ((juce::int64) 0, startPad - offset);
}
} // namespace Lectomat::Platform::Mp4

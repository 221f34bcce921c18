#pragma once

#include "engine/platform/Mp4BoxParser.h"

namespace Lectomat::Platform::Mp4
{
/** The sample tables of the described track, left in the file and read through small
    windows of their own: time runs (stts), chunk runs (stsc), chunk offsets (stco, co64)
    and sample sizes (stsz, stz2). open checks them whole, so that every later look-up
    finds its entries; a file cut short keeps the samples before the first one not all in it.
    [any thread, one at a time]
*/
class SampleTables
{
public:
    SampleTables (juce::FileInputStream& stream, juce::int64 fileSize);

    /** Finds the track's tables and checks them: counts that agree, runs in order, every
        sample of a sane size. False when this demuxer cannot take them. [any thread]
    */
    bool open (const TrackInfo& track);

    /** The samples the size table lists. [any thread] */
    juce::uint32 getSampleCount() const noexcept { return sampleCount; }

    /** The samples before the first one that is not all in the file. [any thread] */
    juce::uint32 getPresentSamples() const noexcept { return present; }

    /** The runs of the chunk and time tables. [any thread] */
    juce::uint32 getChunkRunCount() const noexcept { return chunkRuns.size(); }
    juce::uint32 getTimeRunCount() const noexcept { return timeRuns.size(); }

    /** One chunk run: its first chunk (counted from 1) and its samples per chunk. [any thread] */
    bool chunkRun (juce::uint32 run, juce::uint32& firstChunk, juce::uint32& samplesPerChunk);

    /** The chunk after the run's last (counted from 1). [any thread] */
    juce::uint32 runEndChunk (juce::uint32 run);

    /** One time run: its sample count and each sample's duration. [any thread] */
    bool timeRun (juce::uint32 run, juce::uint32& count, juce::uint32& delta);

    /** The chunk's place in the file; false when it lies past the end. [any thread] */
    bool chunkOffset (juce::uint32 chunk, juce::int64& offset);

    /** The sample's size in bytes. [any thread] */
    bool sampleSize (juce::uint32 sample, juce::uint32& size);

    /** The last sample that starts at or before the time (time >= 0). [any thread] */
    juce::uint32 lastSampleAtOrBefore (juce::int64 time);

    /** The sample's media time; the end of the track for a sample past its end. [any thread] */
    juce::int64 timeOfSample (juce::uint32 sample);

private:
    /** A table of fixed-size records in the file, read through its own window. */
    class Table
    {
    public:
        Table (juce::FileInputStream& s, juce::int64 fileSize, size_t windowBytes)
            : window (s, fileSize, windowBytes)
        {
        }

        void setTable (juce::int64 firstRecord, juce::uint32 records, int bytesPerRecord)
        {
            start = firstRecord;
            count = records;
            recordBytes = bytesPerRecord;
        }

        juce::uint32 size() const noexcept { return count; }

        /** The record's bytes, or nullptr when it is not there (a file changed under us). */
        const uint8_t* record (juce::uint32 index)
        {
            return index < count ? window.get (start + (juce::int64) index * recordBytes, (size_t) recordBytes)
                                 : nullptr;
        }

    private:
        FileWindow window;
        juce::int64 start = 0;
        juce::uint32 count = 0;
        int recordBytes = 1;
    };

    bool locateTables (const TrackInfo& track);
    bool checkTables();
    bool checkChunkRuns();
    bool checkTimeRuns();
    bool checkSampleExtents();

    juce::int64 fileSize;
    FileWindow probe;   // table headers
    Table timeRuns;     // stts: count, delta
    Table chunkRuns;    // stsc: first chunk, samples per chunk, description
    Table chunkOffsets; // stco or co64
    Table sampleSizes;  // stsz or stz2 entries
    int offsetBytes = 4;
    juce::uint32 constantSize = 0; // stsz's one size for all samples, or 0
    int sizeBits = 32;
    juce::uint32 sampleCount = 0;
    juce::uint32 chunkCount = 0;
    juce::uint32 present = 0; // the samples before the first one not all in the file
};
} // namespace Lectomat::Platform::Mp4

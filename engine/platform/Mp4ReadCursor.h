#pragma once

#include "engine/platform/Mp4SampleTables.h"

namespace Lectomat::Platform::Mp4
{
/** Where reading the track is: the packets its edit keeps (as the other demuxer lists them),
    the next packet's place and time, and the start trim still due. Packets are handed out
    in order; a seek moves to the packet the other demuxer's index search would find.
    [any thread, one at a time]
*/
class ReadCursor
{
public:
    ReadCursor (SampleTables& tables, juce::FileInputStream& stream, juce::int64 fileSize);

    /** Works out the packets the track's edit keeps, its start trim and duration, and moves to
        the first packet; false for an edit this demuxer cannot reproduce. [any thread]
    */
    bool placeEdit (const TrackInfo& track, juce::int64 movieTimescale);

    /** The track's duration in its time scale, as the other demuxer gives it. [any thread] */
    juce::int64 getDuration() const noexcept { return duration; }

    /** The next packet's header, or false at the end of the track. [any thread] */
    bool nextPacket (Mp4Demuxer::Packet& packet);

    /** Reads the bytes of the packet nextPacket just gave; false on a read error. [any thread] */
    bool readPacketData (const Mp4Demuxer::Packet& packet, uint8_t* destination);

    /** Back to the first packet, with the start trim due. [any thread] */
    void rewind();

    /** Moves to the last packet at or before the time (in the time scale), or the first. [any thread] */
    void seek (juce::int64 time);

private:
    bool moveTo (juce::uint32 sample);
    bool advance();

    SampleTables& tables;
    FileWindow media; // packet bytes
    int sampleRate = 0;
    int timescale = 0;
    juce::int64 duration = 0;

    // The packets as the other demuxer lists them: samples [first, last], placed at their
    // media time less the edit's media time; those before startSample are decoded and
    // dropped, and startPad output samples are trimmed from the start.
    juce::int64 mediaTime = 0;
    juce::uint32 first = 0;
    juce::uint32 startSample = 0;
    juce::uint32 last = 0;
    juce::int64 startPad = 0;
    juce::int64 seekShift = 0; // what the other demuxer takes off a seek's target time

    // Where reading is: the sample, its chunk and time.
    struct Position
    {
        juce::uint32 sample = 0;
        juce::uint32 chunk = 0;
        juce::uint32 inChunk = 0;
        juce::uint32 chunkSamples = 0;
        juce::uint32 chunkRun = 0;
        juce::int64 offset = 0;
        juce::uint32 timeRun = 0;
        juce::uint32 inTimeRun = 0;
        juce::uint32 runCount = 0;
        juce::uint32 runDelta = 0;
        juce::int64 time = 0;
        bool valid = false;
    };
    Position cursor;
    int pendingSkip = 0;
};
} // namespace Lectomat::Platform::Mp4

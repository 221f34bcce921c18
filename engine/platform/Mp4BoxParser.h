#pragma once

#include "engine/platform/Mp4Demuxer.h"
#include "engine/platform/Mp4FileWindow.h"

#include <vector>

namespace Lectomat::Platform::Mp4
{
struct Box
{
    juce::uint32 type = 0;
    juce::int64 start = 0;   // the header's first byte
    juce::int64 payload = 0; // the first byte after the header
    juce::int64 end = 0;
    juce::int64 payloadSize() const noexcept { return end - payload; }
};

/** Where the chosen track's tables are, as found in the file. */
struct TableBox
{
    juce::int64 payload = 0;
    juce::int64 size = 0;
    int found = 0;
};

/** What the boxes say about a track: its handler, the first sample description (for the
    sound track: codec, set-up, rate, channels), time scale and duration, its one edit and
    where its sample tables are. What this demuxer cannot reproduce marks it unsupported.
*/
struct TrackInfo
{
    juce::uint32 handler = 0;
    juce::uint32 format = 0; // the first sample description's type
    bool handlerOverridden = false;
    bool unsupported = false;
    juce::int64 timescale = 0;
    juce::int64 mediaDuration = 0;
    int elstCount = 0;
    juce::int64 editDuration = 0; // in the movie's time scale
    juce::int64 editMediaTime = 0;
    juce::uint32 editRate = 0;
    Mp4Demuxer::Codec codec = Mp4Demuxer::Codec::aac;
    std::vector<uint8_t> extradata;
    int sampleRate = 0;
    int channels = 0;
    int bits = 0;
    TableBox stsd, stts, stsc, stsz, stz2, stco, co64;
};

/** Walks an MP4 file's boxes and describes its first sound track (the track description
    the sample tables and the read cursor work from). Only files whose every box this
    demuxer knows, and whose sound track it can reproduce exactly, pass: fragments, several
    descriptions, tagged encoder padding, handlers that retype a stream and the like are
    left to the other demuxer. Used once, while opening. [any thread, one at a time]
*/
class BoxParser
{
public:
    BoxParser (juce::FileInputStream& stream, juce::int64 fileSize);

    /** Walks the whole file; true when its first sound track is described and supported. [any thread] */
    bool parse();

    /** The first sound track, as parse found it. [any thread] */
    const TrackInfo& getTrack() const noexcept { return sound; }

    /** The movie's time scale (for the edit's duration). [any thread] */
    juce::int64 getMovieTimescale() const noexcept { return movieTimescale; }

private:
    bool readBox (juce::int64 at, juce::int64 parentEnd, Box& box);
    template <typename Visit>
    bool forEachChild (juce::int64 from, juce::int64 to, Visit&& visit);
    bool readSmall (const Box& box, std::vector<uint8_t>& bytes);
    bool readTopBox (juce::int64 at, Box& box);
    bool parseMoov (const Box& moov);
    bool parseMvhd (const Box& mvhd);
    bool parseTrak (const Box& trak, TrackInfo& track);
    bool parseMdhd (const Box& mdhd, TrackInfo& track);
    bool parseMdia (const Box& mdia, TrackInfo& track);
    bool parseMinf (const Box& minf, TrackInfo& track);
    bool parseStbl (const Box& stbl, TrackInfo& track);
    bool parseSampleEntry (TrackInfo& track);
    bool parseAudioEntry (const std::vector<uint8_t>& entry, TrackInfo& track);
    bool parseEsds (const uint8_t* p, size_t n, TrackInfo& track);
    bool parseElst (const Box& elst, TrackInfo& track);
    bool mentionsStartPadding (const Box& box);
    bool acceptTrack (const Box& trak);

    using Codec = Mp4Demuxer::Codec;

    juce::int64 fileSize;
    FileWindow probe; // box headers
    FileWindow boxes; // boxes read whole
    juce::int64 movieTimescale = 0;
    bool soundTrackFound = false;
    int moovCount = 0;
    TrackInfo sound;
};
} // namespace Lectomat::Platform::Mp4

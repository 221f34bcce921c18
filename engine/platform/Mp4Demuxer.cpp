#include "engine/platform/Mp4Demuxer.h"

extern "C"
{
#include <libavutil/mathematics.h>
}

#include <limits>

namespace Lectomat::Platform
{
namespace
{
    constexpr juce::uint32 fourCC (const char (&s)[5])
    {
        return ((juce::uint32) (uint8_t) s[0] << 24) | ((juce::uint32) (uint8_t) s[1] << 16)
               | ((juce::uint32) (uint8_t) s[2] << 8) | (juce::uint32) (uint8_t) s[3];
    }

    juce::uint32 be32 (const uint8_t* p) { return juce::ByteOrder::bigEndianInt (p); }
    juce::uint64 be64 (const uint8_t* p) { return juce::ByteOrder::bigEndianInt64 (p); }
    juce::uint32 be16 (const uint8_t* p) { return juce::ByteOrder::bigEndianShort (p); }

    // A header claiming more than this many samples, chunks or table runs is not a book
    // this demuxer takes on; the other demuxer decides what to make of it.
    constexpr juce::uint32 maxEntries = 1u << 28;
    // The other demuxer drops everything from a sample this large on.
    constexpr juce::uint32 maxSampleSize = 0x3FFFFFFF;
    // Boxes that are read whole (headers, sample descriptions) are small in any real file.
    constexpr juce::int64 maxSmallBox = 1 << 16;

    //==============================================================================
    /** A buffered window onto the file: reads in large blocks, so walking a table or the
        media data costs one system call per block, and never reads outside the file.
    */
    class FileWindow
    {
    public:
        FileWindow (juce::FileInputStream& s, juce::int64 fileSize, size_t capacity)
            : stream (s)
            , size (fileSize)
            , buffer (capacity)
        {
        }

        /** n bytes at the position (n at most the capacity), or nullptr past the file's end
            or on a read error.
        */
        const uint8_t* get (juce::int64 position, size_t n)
        {
            if (position < 0 || n > buffer.size() || position > size || (juce::int64) n > size - position)
                return nullptr;

            if (position < start || position + (juce::int64) n > start + (juce::int64) length)
                if (! fill (position, n))
                    return nullptr;

            return buffer.data() + (position - start);
        }

        /** Copies n bytes (any number) at the position; false outside the file or on an error. */
        bool copy (juce::int64 position, uint8_t* destination, size_t n)
        {
            if (n <= buffer.size() / 2)
            {
                const auto* p = get (position, n);

                if (p != nullptr)
                    memcpy (destination, p, n);

                return p != nullptr;
            }

            // Large packets go straight from the file.
            return position >= 0 && (juce::int64) n <= size - position && stream.setPosition (position)
                   && stream.read (destination, (int) n) == (int) n;
        }

    private:
        bool fill (juce::int64 position, size_t n)
        {
            const auto wanted = (size_t) juce::jmin ((juce::int64) buffer.size(), size - position);
            length = 0;

            if (! stream.setPosition (position) || stream.read (buffer.data(), (int) wanted) != (int) wanted)
                return false;

            start = position;
            length = wanted;
            return length >= n;
        }

        juce::FileInputStream& stream;
        juce::int64 size;
        std::vector<uint8_t> buffer;
        juce::int64 start = 0;
        size_t length = 0;
    };

    /** A table of fixed-size records in the file, read through its own window. */
    class TableCursor
    {
    public:
        TableCursor (juce::FileInputStream& s, juce::int64 fileSize, size_t windowBytes)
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

    //==============================================================================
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
} // namespace

//==============================================================================
struct Mp4Demuxer::Impl
{
    explicit Impl (const juce::File& file)
        : stream (file)
        , fileSize (stream.openedOk() ? stream.getTotalLength() : 0)
        , probe (stream, fileSize, 4096)
        , media (stream, fileSize, 1 << 18)
        , timeRuns (stream, fileSize, 8192)
        , chunkRuns (stream, fileSize, 12288)
        , chunkOffsets (stream, fileSize, 32768)
        , sampleSizes (stream, fileSize, 65536)
    {
    }

    // -- the file's structure
    bool readBox (juce::int64 at, juce::int64 parentEnd, Box& box);
    template <typename Visit>
    bool forEachChild (juce::int64 from, juce::int64 to, Visit&& visit);
    bool readSmall (const Box& box, std::vector<uint8_t>& bytes);
    bool readTopBox (juce::int64 at, Box& box);
    bool parseFile();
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
    bool setUpTrack (const TrackInfo& track);
    bool locateTables (const TrackInfo& track);

    // -- the sample tables
    bool checkTables();
    bool checkChunkRuns();
    bool checkTimeRuns();
    bool checkSampleExtents();
    bool chunkRun (juce::uint32 run, juce::uint32& firstChunk, juce::uint32& samplesPerChunk);
    bool timeRun (juce::uint32 run, juce::uint32& count, juce::uint32& delta);
    juce::uint32 runEndChunk (juce::uint32 run);
    bool chunkOffset (juce::uint32 chunk, juce::int64& offset);
    bool sampleSize (juce::uint32 sample, juce::uint32& size);
    juce::uint32 lastSampleAtOrBefore (juce::int64 time);
    juce::int64 timeOfSample (juce::uint32 sample);
    bool placeEdit (const TrackInfo& track); // the packets kept, the start trim and the duration

    // -- reading
    bool moveTo (juce::uint32 sample);
    bool advance();

    juce::FileInputStream stream;
    juce::int64 fileSize;
    FileWindow probe;         // box headers
    FileWindow media;         // packet bytes
    TableCursor timeRuns;     // stts: count, delta
    TableCursor chunkRuns;    // stsc: first chunk, samples per chunk, description
    TableCursor chunkOffsets; // stco or co64
    TableCursor sampleSizes;  // stsz or stz2 entries
    int offsetBytes = 4;
    juce::uint32 constantSize = 0; // stsz's one size for all samples, or 0
    int sizeBits = 32;
    juce::uint32 sampleCount = 0;
    juce::uint32 chunkCount = 0;
    juce::uint32 present = 0; // the samples before the first one not all in the file

    juce::int64 movieTimescale = 0;
    bool soundTrackFound = false;
    int moovCount = 0;

    Codec codec = Codec::aac;
    std::vector<uint8_t> extradata;
    int sampleRate = 0;
    int channels = 0;
    int bits = 0;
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

//==============================================================================
bool Mp4Demuxer::Impl::readBox (juce::int64 position, juce::int64 parentEnd, Box& box)
{
    const auto* h = probe.get (position, 8);

    if (h == nullptr || parentEnd - position < 8)
        return false;

    juce::uint64 size = be32 (h);
    box.type = be32 (h + 4);
    box.start = position;
    box.payload = position + 8;

    if (size == 1)
    {
        const auto* large = probe.get (position + 8, 8);

        if (large == nullptr)
            return false;

        size = be64 (large);
        box.payload += 8;
    }
    else if (size == 0)
    {
        size = (juce::uint64) (parentEnd - position); // to the end of the parent
    }

    // Every box lies inside its parent (and so inside the file).
    if (size < (juce::uint64) (box.payload - position) || size > (juce::uint64) (parentEnd - position))
        return false;

    box.end = position + (juce::int64) size;
    return true;
}

template <typename Visit>
bool Mp4Demuxer::Impl::forEachChild (juce::int64 from, juce::int64 to, Visit&& visit)
{
    for (auto position = from; position < to;)
    {
        Box box;

        if (! readBox (position, to, box) || ! visit (box))
            return false;

        position = box.end;
    }

    return true;
}

bool Mp4Demuxer::Impl::readSmall (const Box& box, std::vector<uint8_t>& bytes)
{
    if (box.payloadSize() > maxSmallBox)
        return false;

    bytes.resize ((size_t) box.payloadSize());
    return bytes.empty() || media.copy (box.payload, bytes.data(), bytes.size());
}

bool Mp4Demuxer::Impl::readTopBox (juce::int64 position, Box& box)
{
    if (readBox (position, fileSize, box))
        return true;

    // A file cut short ends inside its media data, whose box then runs past the end.
    if (! readBox (position, std::numeric_limits<juce::int64>::max(), box) || box.type != fourCC ("mdat"))
        return false;

    box.end = fileSize;
    return true;
}

bool Mp4Demuxer::Impl::parseFile()
{
    for (juce::int64 position = 0; position < fileSize;)
    {
        Box box;

        if (! readTopBox (position, box))
            return false;

        switch (box.type)
        {
            case fourCC ("moov"):
                // The other demuxer skips every moov after the first.
                if (++moovCount == 1 && ! parseMoov (box))
                    return false;
                break;
            case fourCC ("ftyp"):
            case fourCC ("mdat"):
            case fourCC ("free"):
            case fourCC ("skip"):
            case fourCC ("wide"):
                break;
            default:
                return false; // moof, sidx, uuid and the rest: not ours to judge
        }

        position = box.end;
    }

    return soundTrackFound;
}

bool Mp4Demuxer::Impl::parseMoov (const Box& moov)
{
    return forEachChild (moov.payload, moov.end,
                         [&] (const Box& box)
                         {
                             switch (box.type)
                             {
                                 case fourCC ("mvhd"):
                                     return parseMvhd (box);
                                 case fourCC ("trak"):
                                     return acceptTrack (box);
                                 case fourCC ("udta"):
                                 case fourCC ("meta"):
                                     // Tagged encoder padding would set the start trim another way.
                                     return ! mentionsStartPadding (box);
                                 case fourCC ("iods"):
                                 case fourCC ("free"):
                                 case fourCC ("skip"):
                                 case fourCC ("wide"):
                                     return true;
                                 default:
                                     return false; // mvex (fragments), cmov and anything unknown
                             }
                         });
}

bool Mp4Demuxer::Impl::parseMvhd (const Box& mvhd)
{
    std::vector<uint8_t> b;

    if (movieTimescale != 0 || ! readSmall (mvhd, b) || b.size() < 4 || b[0] > 1)
        return false;

    const size_t at = b[0] == 1 ? 20 : 12;

    if (b.size() < at + 4)
        return false;

    movieTimescale = be32 (b.data() + at);
    return movieTimescale > 0 && movieTimescale <= std::numeric_limits<int>::max();
}

bool Mp4Demuxer::Impl::acceptTrack (const Box& trak)
{
    // Later tracks do not change the first sound track, but a broken one breaks the file
    // for the other demuxer too.
    TrackInfo track;

    if (! parseTrak (trak, track))
        return false;

    if (soundTrackFound)
        return true;

    if (track.handler == fourCC ("soun"))
    {
        soundTrackFound = true;
        return ! track.unsupported && ! track.handlerOverridden && movieTimescale > 0 && setUpTrack (track);
    }

    // A track that is not sound must not turn into an audio stream by its sample description
    // either: pictures, or chapter text.
    if (track.handlerOverridden)
        return false;

    return track.handler == fourCC ("vide")
           || ((track.handler == fourCC ("text") || track.handler == fourCC ("sbtl"))
               && (track.format == fourCC ("text") || track.format == fourCC ("tx3g")));
}

bool Mp4Demuxer::Impl::mentionsStartPadding (const Box& box)
{
    static constexpr char key[] = "iTunSMPB";
    constexpr size_t keyLength = sizeof (key) - 1;
    constexpr size_t block = 2048;

    for (auto position = box.payload; position < box.end; position += (juce::int64) (block - keyLength))
    {
        const auto n = (size_t) juce::jmin ((juce::int64) block, box.end - position);
        const auto* p = probe.get (position, n);

        if (p == nullptr)
            return true; // unreadable: as good as there

        for (size_t i = 0; i + keyLength <= n; ++i)
            if (memcmp (p + i, key, keyLength) == 0)
                return true;

        if (n < block)
            break;
    }

    return false;
}

bool Mp4Demuxer::Impl::parseTrak (const Box& trak, TrackInfo& track)
{
    return forEachChild (trak.payload, trak.end,
                         [&] (const Box& box)
                         {
                             switch (box.type)
                             {
                                 case fourCC ("mdia"):
                                     return parseMdia (box, track);
                                 case fourCC ("edts"):
                                     return forEachChild (box.payload, box.end,
                                                          [&] (const Box& child) {
                                                              return child.type != fourCC ("elst")
                                                                     || parseElst (child, track);
                                                          });
                                 case fourCC ("udta"):
                                 case fourCC ("meta"):
                                     // A handler box in here would retype the stream.
                                     track.handlerOverridden = true;
                                     track.unsupported = true;
                                     return true;
                                 case fourCC ("tkhd"):
                                 case fourCC ("tref"):
                                 case fourCC ("free"):
                                 case fourCC ("skip"):
                                     return true;
                                 default:
                                     track.unsupported = true;
                                     return true;
                             }
                         });
}

bool Mp4Demuxer::Impl::parseElst (const Box& elst, TrackInfo& track)
{
    if (++track.elstCount > 1)
    {
        track.unsupported = true; // the other demuxer keeps the last one
        return true;
    }

    const auto* h = probe.get (elst.payload, 8);

    if (h == nullptr || elst.payloadSize() < 8)
        return false;

    const auto version = h[0];
    const auto entries = be32 (h + 4);
    const juce::int64 entryBytes = version == 1 ? 20 : 12;

    // FFmpeg's demuxer counts the entries by the box's size where the two disagree; only
    // lists whose count and size agree are taken here.
    if (version > 1 || elst.payloadSize() != 8 + entryBytes * (juce::int64) entries || entries > 1)
    {
        track.unsupported = true;
        return true;
    }

    if (entries == 0)
    {
        track.elstCount = 0; // an empty list is no list
        return true;
    }

    const auto* e = probe.get (elst.payload + 8, (size_t) entryBytes);

    if (e == nullptr)
        return false;

    if (version == 1)
    {
        track.editDuration = (juce::int64) be64 (e);
        track.editMediaTime = (juce::int64) be64 (e + 8);
        track.editRate = be32 (e + 16);
    }
    else
    {
        track.editDuration = be32 (e);
        track.editMediaTime = (juce::int32) be32 (e + 4);
        track.editRate = be32 (e + 8);
    }

    return true;
}

bool Mp4Demuxer::Impl::parseMdia (const Box& mdia, TrackInfo& track)
{
    int handlers = 0;
    const auto walked = forEachChild (mdia.payload, mdia.end,
                                      [&] (const Box& box)
                                      {
                                          switch (box.type)
                                          {
                                              case fourCC ("mdhd"):
                                                  return parseMdhd (box, track);
                                              case fourCC ("hdlr"):
                                              {
                                                  const auto* h = probe.get (box.payload, 12);

                                                  if (h == nullptr || box.payloadSize() < 12)
                                                      return false;

                                                  track.handler = be32 (h + 8);
                                                  ++handlers;
                                                  return true;
                                              }
                                              case fourCC ("minf"):
                                                  return parseMinf (box, track);
                                              default:
                                                  track.unsupported = true;
                                                  return true;
                                          }
                                      });

    if (handlers != 1)
        track.handlerOverridden = true;

    return walked;
}

bool Mp4Demuxer::Impl::parseMdhd (const Box& mdhd, TrackInfo& track)
{
    std::vector<uint8_t> b;

    if (track.timescale != 0 || ! readSmall (mdhd, b) || b.size() < 24 || b[0] > 1)
        return false;

    const bool wide = b[0] == 1;

    if (wide && b.size() < 36)
        return false;

    track.timescale = be32 (b.data() + (wide ? 20 : 12));
    track.mediaDuration = wide ? (juce::int64) be64 (b.data() + 24) : (juce::int64) be32 (b.data() + 16);

    // FFmpeg's demuxer makes do with a time scale of 1 or an unknown duration; not we.
    if (track.timescale <= 0 || track.timescale > std::numeric_limits<int>::max() || track.mediaDuration <= 0
        || track.mediaDuration >= ((juce::int64) 1 << 60) || (! wide && track.mediaDuration == 0xffffffff))
        track.unsupported = true;

    return true;
}

bool Mp4Demuxer::Impl::parseMinf (const Box& minf, TrackInfo& track)
{
    return forEachChild (minf.payload, minf.end,
                         [&] (const Box& box)
                         {
                             switch (box.type)
                             {
                                 case fourCC ("stbl"):
                                     return parseStbl (box, track);
                                 case fourCC ("hdlr"):
                                 {
                                     // A data handler is fine; a second media handler would retype the stream.
                                     const auto* h = probe.get (box.payload, 12);

                                     if (h == nullptr || box.payloadSize() < 12)
                                         return false;

                                     const auto type = be32 (h + 8);

                                     if (type == fourCC ("vide") || type == fourCC ("soun") || type == fourCC ("m1a ")
                                         || type == fourCC ("subp") || type == fourCC ("clcp"))
                                         track.handlerOverridden = true;

                                     return true;
                                 }
                                 case fourCC ("dinf"):
                                     return forEachChild (box.payload, box.end,
                                                          [&] (const Box& dref)
                                                          {
                                                              if (dref.type != fourCC ("dref"))
                                                                  return true;

                                                              // Only references to this same file; anything naming
                                                              // another file is the other demuxer's to refuse.
                                                              return forEachChild (dref.payload + 8, dref.end,
                                                                                   [&] (const Box& entry)
                                                                                   {
                                                                                       if (entry.type != fourCC ("url ")
                                                                                           && entry.type
                                                                                                  != fourCC ("urn "))
                                                                                           track.unsupported = true;
                                                                                       return true;
                                                                                   });
                                                          });
                                 case fourCC ("smhd"):
                                 case fourCC ("vmhd"):
                                 case fourCC ("nmhd"):
                                 case fourCC ("gmhd"):
                                 case fourCC ("hmhd"):
                                 case fourCC ("sthd"):
                                     return true;
                                 default:
                                     track.unsupported = true;
                                     return true;
                             }
                         });
}

bool Mp4Demuxer::Impl::parseStbl (const Box& stbl, TrackInfo& track)
{
    return forEachChild (stbl.payload, stbl.end,
                         [&] (const Box& box)
                         {
                             auto note = [&] (TableBox& table)
                             {
                                 table.payload = box.payload;
                                 table.size = box.payloadSize();
                                 ++table.found;
                                 return true;
                             };

                             switch (box.type)
                             {
                                 case fourCC ("stsd"):
                                 {
                                     // The first description's type says what the stream is, for every track.
                                     Box entry;

                                     if (box.payloadSize() >= 16 && readBox (box.payload + 8, box.end, entry))
                                         track.format = entry.type;

                                     return note (track.stsd);
                                 }
                                 case fourCC ("stts"):
                                     return note (track.stts);
                                 case fourCC ("stsc"):
                                     return note (track.stsc);
                                 case fourCC ("stsz"):
                                     return note (track.stsz);
                                 case fourCC ("stz2"):
                                     return note (track.stz2);
                                 case fourCC ("stco"):
                                     return note (track.stco);
                                 case fourCC ("co64"):
                                     return note (track.co64);
                                 case fourCC ("sgpd"):
                                     return true;
                                 case fourCC ("sbgp"):
                                 {
                                     // Random-access groups would change which packets are key frames.
                                     const auto* h = probe.get (box.payload, 8);

                                     if (h == nullptr || box.payloadSize() < 8 || be32 (h + 4) == fourCC ("rap "))
                                         track.unsupported = true;

                                     return true;
                                 }
                                 default:
                                     track.unsupported = true; // stss, ctts, stps and the like
                                     return true;
                             }
                         });
}

bool Mp4Demuxer::Impl::parseSampleEntry (TrackInfo& track)
{
    const auto* h = probe.get (track.stsd.payload, 8);

    if (track.stsd.found != 1 || h == nullptr || track.stsd.size < 16 || be32 (h + 4) != 1)
        return false; // several descriptions switch codecs between chunks

    Box entry;
    std::vector<uint8_t> bytes;

    if (! readBox (track.stsd.payload + 8, track.stsd.payload + track.stsd.size, entry) || ! readSmall (entry, bytes))
        return false;

    if (entry.type == fourCC ("mp4a"))
        track.codec = Codec::aac;
    else if (entry.type == fourCC ("alac"))
        track.codec = Codec::alac;
    else
        return false;

    return parseAudioEntry (bytes, track);
}

bool Mp4Demuxer::Impl::parseAudioEntry (const std::vector<uint8_t>& entry, TrackInfo& track)
{
    // The sound description of version 0: 28 bytes, then boxes.
    constexpr size_t fixedPart = 28;

    if (entry.size() < fixedPart || be16 (entry.data() + 8) != 0)
        return false;

    track.channels = (int) be16 (entry.data() + 16);
    track.bits = (int) be16 (entry.data() + 18);
    track.sampleRate = (int) (be32 (entry.data() + 24) >> 16);
    bool described = false;

    for (size_t at = fixedPart; at < entry.size();)
    {
        if (entry.size() - at < 8)
            return false;

        const auto size = (size_t) be32 (entry.data() + at);
        const auto type = be32 (entry.data() + at + 4);

        if (size < 8 || size > entry.size() - at)
            return false;

        const auto* payload = entry.data() + at + 8;

        if (type == fourCC ("esds") && track.codec == Codec::aac && ! described)
        {
            if (! parseEsds (payload, size - 8, track))
                return false;

            described = true;
        }
        else if (type == fourCC ("alac") && track.codec == Codec::alac && ! described)
        {
            // The decoder takes the whole box, header included, and nothing else.
            if (size != 36)
                return false;

            track.extradata.assign (entry.data() + at, entry.data() + at + size);
            track.channels = track.extradata[21];
            track.sampleRate = (int) be32 (track.extradata.data() + 32);
            described = true;
        }
        else if (type != fourCC ("btrt"))
        {
            return false; // chan, wave and the like change the set-up
        }

        at += size;
    }

    return described && track.sampleRate > 0 && (track.channels == 1 || track.channels == 2);
}

bool Mp4Demuxer::Impl::parseEsds (const uint8_t* p, size_t n, TrackInfo& track)
{
    size_t at = 4; // version and flags

    auto descriptor = [&] (int wantedTag, size_t& length)
    {
        if (at >= n || p[at++] != wantedTag)
            return false;

        length = 0;

        for (int i = 0; i < 4; ++i)
        {
            if (at >= n)
                return false;

            const auto c = p[at++];
            length = (length << 7) | (c & 0x7f);

            if ((c & 0x80) == 0)
                return true;
        }

        return true;
    };

    size_t length = 0;

    // The elementary stream descriptor, then the decoder configuration inside it.
    if (! descriptor (0x03, length) || n - at < 3)
        return false;

    const auto flags = p[at + 2];
    at += 3;

    if ((flags & 0x80) != 0)
        at += 2;

    if ((flags & 0x40) != 0)
        at += 1 + (at < n ? p[at] : 0);

    if ((flags & 0x20) != 0)
        at += 2;

    if (! descriptor (0x04, length) || n < at || n - at < 13)
        return false;

    const auto objectType = p[at];
    at += 13;

    if (objectType != 0x40 && objectType != 0x66 && objectType != 0x67 && objectType != 0x68)
        return false; // MP3 in MP4 goes through a parser there; other codecs are not books

    if (! descriptor (0x05, length) || (length != 2 && length != 5) || n - at < length)
        return false;

    // AAC-LC with 1024-sample frames, a table rate and mono or stereo, either alone or with
    // the extension that says outright there is no SBR (as FFmpeg's encoder writes it): the
    // decoder's set-up then follows from these bytes alone.
    static constexpr uint8_t noSbr[] = {0x56, 0xe5, 0x00};

    if (length == 5 && memcmp (p + at + 2, noSbr, 3) != 0)
        return false;

    const auto config = (juce::uint32) be16 (p + at);
    const auto objectTypeInConfig = config >> 11;
    const auto rateIndex = (config >> 7) & 15;
    const auto channelConfig = (config >> 3) & 15;
    static constexpr int rates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                    22050, 16000, 12000, 11025, 8000,  7350};

    if (objectTypeInConfig != 2 || rateIndex >= 13 || (channelConfig != 1 && channelConfig != 2) || (config & 7) != 0)
        return false;

    track.extradata.assign (p + at, p + at + length);
    track.sampleRate = rates[rateIndex];
    track.channels = (int) channelConfig;
    return true;
}

//==============================================================================
bool Mp4Demuxer::Impl::setUpTrack (const TrackInfo& track)
{
    TrackInfo t = track;

    if (! parseSampleEntry (t) || ! locateTables (t))
        return false;

    codec = t.codec;
    extradata = t.extradata;
    sampleRate = t.sampleRate;
    channels = t.channels;
    bits = t.bits;
    timescale = (int) t.timescale;

    return sampleCount > 0 && chunkCount > 0 && checkTables() && placeEdit (t);
}

bool Mp4Demuxer::Impl::locateTables (const TrackInfo& t)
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

bool Mp4Demuxer::Impl::chunkRun (juce::uint32 run, juce::uint32& firstChunk, juce::uint32& samplesPerChunk)
{
    const auto* r = chunkRuns.record (run);

    if (r == nullptr)
        return false;

    firstChunk = be32 (r);
    samplesPerChunk = be32 (r + 4);
    return true;
}

juce::uint32 Mp4Demuxer::Impl::runEndChunk (juce::uint32 run)
{
    juce::uint32 next = 0, unused = 0;
    return run + 1 < chunkRuns.size() && chunkRun (run + 1, next, unused) ? next - 1 : chunkCount;
}

bool Mp4Demuxer::Impl::timeRun (juce::uint32 run, juce::uint32& count, juce::uint32& delta)
{
    const auto* r = timeRuns.record (run);

    if (r == nullptr)
        return false;

    count = be32 (r);
    delta = be32 (r + 4);
    return true;
}

bool Mp4Demuxer::Impl::chunkOffset (juce::uint32 chunk, juce::int64& offset)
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

bool Mp4Demuxer::Impl::sampleSize (juce::uint32 sample, juce::uint32& size)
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

bool Mp4Demuxer::Impl::checkTables() { return checkChunkRuns() && checkTimeRuns() && checkSampleExtents(); }

bool Mp4Demuxer::Impl::checkChunkRuns()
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

bool Mp4Demuxer::Impl::checkTimeRuns()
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

bool Mp4Demuxer::Impl::checkSampleExtents()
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

juce::uint32 Mp4Demuxer::Impl::lastSampleAtOrBefore (juce::int64 time)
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

juce::int64 Mp4Demuxer::Impl::timeOfSample (juce::uint32 sample)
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

bool Mp4Demuxer::Impl::placeEdit (const TrackInfo& track)
{
    const auto lastSample = sampleCount - 1;
    const auto lastTime = timeOfSample (lastSample);
    juce::uint32 count = 0, delta = 0;
    timeRun (timeRuns.size() - 1, count, delta);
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
            || (codec == Codec::alac && m != 0))
            return false;

        mediaTime = m;
        first = lastSampleAtOrBefore (juce::jmax ((juce::int64) 0, m - track.timescale));
        startSample = lastSampleAtOrBefore (m);

        // The last sample counts as lasting the edit's duration there.
        if (startSample == lastSample && lastTime + edit <= m)
            return false;

        const auto end = m + edit;
        last = end - 1 >= lastTime ? lastSample : lastSampleAtOrBefore (end - 1);
        startPad = m - timeOfSample (first);

        const auto startTime = timeOfSample (startSample);

        // A seek's target is moved by the first time at or after 0 among the kept packets.
        seekShift = startTime >= m ? 0 : (startSample < last ? timeOfSample (startSample + 1) - m : startTime - m);
        duration = juce::jmin (duration, edit);

        if (startPad > std::numeric_limits<juce::int32>::max())
            return false;
    }

    // A file cut short ends with the last packet that is all there; the index (for seeking)
    // goes on as the tables say, as the other demuxer's does.
    if (present < sampleCount)
    {
        if (present <= startSample)
            return false;

        duration = juce::jmin (duration, timeOfSample (present) - mediaTime);
    }

    // The last packet lasts to the stream's end; it must have some length there.
    return duration > 0 && timeOfSample (juce::jmin (last, present - 1)) - mediaTime < duration && moveTo (first);
}

//==============================================================================
bool Mp4Demuxer::Impl::moveTo (juce::uint32 sample)
{
    cursor = {};

    if (sample >= sampleCount)
        return false;

    juce::uint32 base = 0;

    for (juce::uint32 run = 0; run < chunkRuns.size(); ++run)
    {
        juce::uint32 firstChunk = 0, perChunk = 0;

        if (! chunkRun (run, firstChunk, perChunk))
            return false;

        const auto inRun = (juce::uint64) (runEndChunk (run) - (firstChunk - 1)) * perChunk;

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

    if (! chunkOffset (cursor.chunk, cursor.offset))
        return false;

    for (auto s = sample - cursor.inChunk; s < sample; ++s)
    {
        juce::uint32 size = 0;

        if (! sampleSize (s, size))
            return false;

        cursor.offset += size;
    }

    juce::int64 runStart = 0;
    base = 0;

    for (juce::uint32 run = 0; run < timeRuns.size(); ++run)
    {
        if (! timeRun (run, cursor.runCount, cursor.runDelta))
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

bool Mp4Demuxer::Impl::advance()
{
    juce::uint32 size = 0;

    if (! sampleSize (cursor.sample, size))
        return false;

    ++cursor.sample;
    cursor.offset += size;
    cursor.time += cursor.runDelta;

    if (cursor.sample >= sampleCount)
        return true; // the end: nothing further to place

    if (++cursor.inTimeRun == cursor.runCount)
    {
        cursor.inTimeRun = 0;

        if (! timeRun (++cursor.timeRun, cursor.runCount, cursor.runDelta))
            return false;
    }

    if (++cursor.inChunk == cursor.chunkSamples)
    {
        cursor.inChunk = 0;
        ++cursor.chunk;
        juce::uint32 firstChunk = 0, perChunk = 0;

        if (cursor.chunk >= runEndChunk (cursor.chunkRun))
            ++cursor.chunkRun;

        if (! chunkRun (cursor.chunkRun, firstChunk, perChunk) || ! chunkOffset (cursor.chunk, cursor.offset))
            return false;

        cursor.chunkSamples = perChunk;
    }

    return true;
}

//==============================================================================
Mp4Demuxer::Mp4Demuxer (std::unique_ptr<Impl> i)
    : impl (std::move (i))
{
}

Mp4Demuxer::~Mp4Demuxer() = default;

std::unique_ptr<Mp4Demuxer> Mp4Demuxer::open (const juce::File& file)
{
    auto impl = std::make_unique<Impl> (file);

    if (! impl->stream.openedOk() || impl->fileSize < 16 || ! impl->parseFile())
        return {};

    impl->pendingSkip = (int) impl->startPad;

    return std::unique_ptr<Mp4Demuxer> (new Mp4Demuxer (std::move (impl)));
}

Mp4Demuxer::Codec Mp4Demuxer::getCodec() const noexcept { return impl->codec; }
const std::vector<uint8_t>& Mp4Demuxer::getExtradata() const noexcept { return impl->extradata; }
int Mp4Demuxer::getSampleRate() const noexcept { return impl->sampleRate; }
int Mp4Demuxer::getNumChannels() const noexcept { return impl->channels; }
int Mp4Demuxer::getBitsPerSample() const noexcept { return impl->bits; }
int Mp4Demuxer::getTimescale() const noexcept { return impl->timescale; }
juce::int64 Mp4Demuxer::getDuration() const noexcept { return impl->duration; }
juce::int64 Mp4Demuxer::getFileSize() const noexcept { return impl->fileSize; }

bool Mp4Demuxer::nextPacket (Packet& packet)
{
    auto& cursor = impl->cursor;

    if (! cursor.valid || cursor.sample > impl->last || cursor.sample >= impl->present)
        return false;

    juce::uint32 size = 0;

    if (! impl->sampleSize (cursor.sample, size))
        return false;

    packet.position = cursor.offset;
    packet.size = (int) size;
    packet.pts = cursor.time - impl->mediaTime;
    packet.duration = cursor.sample < impl->last ? (juce::int64) cursor.runDelta : impl->duration - packet.pts;
    packet.discard = cursor.sample < impl->startSample;
    packet.skipSamples = impl->pendingSkip;
    impl->pendingSkip = 0;

    if (! impl->advance())
        cursor.valid = false; // a table vanished under us: end here, after this packet

    return true;
}

bool Mp4Demuxer::readPacketData (const Packet& packet, uint8_t* destination)
{
    return packet.size == 0 || impl->media.copy (packet.position, destination, (size_t) packet.size);
}

void Mp4Demuxer::rewind()
{
    impl->moveTo (impl->first);
    impl->pendingSkip = (int) impl->startPad;
}

void Mp4Demuxer::seek (juce::int64 time)
{
    // The other demuxer's backward search over its index: the last packet whose time is
    // at or before the target (less its shift), else the first; then the start trim still
    // due from there.
    const auto target = time > std::numeric_limits<juce::int64>::max() / 4
                            ? std::numeric_limits<juce::int64>::max() / 4
                            : juce::jmax (time, std::numeric_limits<juce::int64>::min() / 4);
    const auto mediaTarget = target - impl->seekShift + impl->mediaTime;
    const auto firstTime = impl->timeOfSample (impl->first);
    const auto sample = mediaTarget < firstTime ? impl->first
                                                : juce::jmin (impl->last, impl->lastSampleAtOrBefore (mediaTarget));

    impl->moveTo (sample);
    const auto offset = (juce::int64) av_rescale (impl->timeOfSample (sample) - firstTime, impl->sampleRate,
                                                  impl->timescale);
    impl->pendingSkip = (int) juce::jmax ((juce::int64) 0, impl->startPad - offset);
}
} // namespace Lectomat::Platform

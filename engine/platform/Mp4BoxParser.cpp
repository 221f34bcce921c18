/*
 * Walks the boxes of an MPEG-4 file and decides whether its first sound track can be read here,
 * keeping that track's timing, edit, table positions and decoder set-up. parse goes through the
 * top level, parseMoov through the movie, and acceptTrack has parseTrak fill a TrackInfo from the
 * boxes below before judging it. A parse step that returns false ends the walk and refuses the
 * file, while the marks unsupported and handlerOverridden count only once acceptTrack looks at
 * them. The sample tables are noted by place and size, not read. The movie header has to come
 * before the first sound track.
 */
#include "engine/platform/Mp4BoxParser.h"

#include <limits>

namespace Lectomat::Platform::Mp4
{
namespace
{
    // Boxes that are read whole (headers, sample descriptions) are small in any real file.
    constexpr juce::int64 maxSmallBox = 1 << 16;
} // namespace

// Two readers share the one stream: headers and short fields are looked at through probe, whole
// payloads are copied out through boxes.
BoxParser::BoxParser (juce::FileInputStream& stream, juce::int64 size)
    : fileSize (size)
    , probe (stream, size, 4096)
    , boxes (stream, size, 1 << 18)
{
}

// Fills box from the header at position. A size of 24 at position 100 gives payload 108 and end
// 124. The size counts the header too; 1 means that a 64-bit size follows, which makes the header
// 16 bytes long, and 0 means the rest of the parent.
bool BoxParser::readBox (juce::int64 position, juce::int64 parentEnd, Box& box)
{
    const auto* h = probe.get (position, 8);

    if (h == nullptr || parentEnd - position < 8)
        return false;

    // Size and type are taken out of h before probe is asked for the large size, so nothing
    // depends on h after the second get.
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

    // The size is now at least the header's and at most what the parent has left, so the cast
    // cannot overflow and end lies past position. The loops over boxes rely on this to move
    // forward.
    box.end = position + (juce::int64) size;
    return true;
}

// Visits the boxes from one position to the other in order and stops with false when a header does
// not fit or the visitor returns false. Children have to fill the range exactly: one to seven
// bytes left over fail in readBox. An empty range gives true without a visit.
template <typename Visit>
bool BoxParser::forEachChild (juce::int64 from, juce::int64 to, Visit&& visit)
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

// The limit is tested before the resize, so a huge size in a header cannot cause a huge
// allocation. An empty payload succeeds with an empty vector, which is why callers check the
// length before they index.
bool BoxParser::readSmall (const Box& box, std::vector<uint8_t>& bytes)
{
    if (box.payloadSize() > maxSmallBox)
        return false;

    bytes.resize ((size_t) box.payloadSize());
    return bytes.empty() || boxes.copy (box.payload, bytes.data(), bytes.size());
}

bool BoxParser::readTopBox (juce::int64 position, Box& box)
{
    if (readBox (position, fileSize, box))
        return true;

    // A file cut short ends inside its media data, whose box then runs past the end.
    if (! readBox (position, std::numeric_limits<juce::int64>::max(), box) || box.type != fourCC ("mdat"))
        return false;

    // In a file of 1000 bytes, an mdat at 200 that claims 5000 fails the first try, as only 800
    // are left. The second try gives it an end of 5200, which is pulled back to 1000 so that the
    // loop in parse finishes there.
    box.end = fileSize;
    return true;
}

// The media data may stand before or after the movie box, so the loop runs to the end of the file
// even when the sound track is already found. A box of an unlisted type after a good moov still
// refuses the file.
bool BoxParser::parse()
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

// An unknown box at this level refuses the file outright, unlike one inside a track, which only
// marks that track.
bool BoxParser::parseMoov (const Box& moov)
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

bool BoxParser::parseMvhd (const Box& mvhd)
{
    std::vector<uint8_t> b;

    // A time scale that is already set means a second movie header, which is refused.
    if (movieTimescale != 0 || ! readSmall (mvhd, b) || b.size() < 4 || b[0] > 1)
        return false;

    // Version and flags take 4 bytes, then come two times of 4 bytes each in version 0 or 8 bytes
    // each in version 1: 4 + 8 = 12 or 4 + 16 = 20.
    const size_t at = b[0] == 1 ? 20 : 12;

    if (b.size() < at + 4)
        return false;

    movieTimescale = be32 (b.data() + at);
    return movieTimescale > 0 && movieTimescale <= std::numeric_limits<int>::max();
}

bool BoxParser::acceptTrack (const Box& trak)
{
    // Later tracks do not change the first sound track, but a broken one breaks the file
    // for the other demuxer too.
    TrackInfo track;

    if (! parseTrak (trak, track))
        return false;

    // From here on a track only had to parse; its handler and its marks no longer matter.
    if (soundTrackFound)
        return true;

    if (track.handler == fourCC ("soun"))
    {
        soundTrackFound = true;
        sound = track;
        // The marks are tested before the sample entry is read. parseSampleEntry works on the
        // member sound, not on the local track, because it adds the codec, channels, rate and
        // extradata that have to outlast this call. The time scale is still 0 here if no movie
        // header came first.
        return ! track.unsupported && ! track.handlerOverridden && movieTimescale > 0 && parseSampleEntry (sound);
    }

    // A track that is not sound must not turn into an audio stream by its sample description
    // either: pictures, or chapter text.
    if (track.handlerOverridden)
        return false;

    // A text track whose first description is mp4a, for example, gives false and so refuses the
    // file. For pictures the format is not looked at.
    return track.handler == fourCC ("vide")
           || ((track.handler == fourCC ("text") || track.handler == fourCC ("sbtl"))
               && (track.format == fourCC ("text") || track.format == fourCC ("tx3g")));
}

bool BoxParser::mentionsStartPadding (const Box& box)
{
    static constexpr char key[] = "iTunSMPB";
    constexpr size_t keyLength = sizeof (key) - 1;
    constexpr size_t block = 2048;

    // Blocks overlap by the key's length, so a key across a block's edge is still found whole: one
    // that starts at offset 2041 does not fit in the first 2048 bytes, but stands at offset 1 of
    // the next block, which starts at 2040. The search ignores the structure of the box, so the
    // key counts wherever it appears.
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

// Broken structure returns false and refuses the file. A box that is merely unknown sets
// unsupported and returns true, since it matters only if this turns out to be the first sound
// track. handlerOverridden is the stronger mark: until a sound track is found, it refuses the file
// for tracks of other kinds too.
bool BoxParser::parseTrak (const Box& trak, TrackInfo& track)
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

bool BoxParser::parseElst (const Box& elst, TrackInfo& track)
{
    if (++track.elstCount > 1)
    {
        track.unsupported = true; // the other demuxer keeps the last one
        return true;
    }

    const auto* h = probe.get (elst.payload, 8);

    // probe reads from the file without regard to the box, so the payload size is checked as well;
    // otherwise a short box would be read on into its neighbour.
    if (h == nullptr || elst.payloadSize() < 8)
        return false;

    const auto version = h[0];
    const auto entries = be32 (h + 4);
    // An entry holds a duration, a media time and a 4-byte rate, the first two of 4 bytes each or,
    // in version 1, of 8. With the 8 bytes before the list, a single entry makes a payload of 20
    // or 28 bytes.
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
        // Taking the count back lets a later list with an entry pass as the first.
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
        // The media time is signed: 0xffffffff has to become -1, the mark of an empty edit, and
        // not 4294967295. The duration next to it stays unsigned.
        track.editMediaTime = (juce::int32) be32 (e + 4);
        track.editRate = be32 (e + 8);
    }

    return true;
}

bool BoxParser::parseMdia (const Box& mdia, TrackInfo& track)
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

                                                  // The handler type follows 4 bytes of version and
                                                  // flags and 4 more that are not used here.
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

    // With no handler the track's kind is unknown, and with two the last one would win in
    // track.handler. Either way the mark makes acceptTrack refuse the file, unless the first sound
    // track was found before.
    if (handlers != 1)
        track.handlerOverridden = true;

    return walked;
}

bool BoxParser::parseMdhd (const Box& mdhd, TrackInfo& track)
{
    std::vector<uint8_t> b;

    // 24 bytes are the whole of a version 0 header; version 1 needs 36, because its two times and
    // its duration are 8 bytes wide.
    if (track.timescale != 0 || ! readSmall (mdhd, b) || b.size() < 24 || b[0] > 1)
        return false;

    const bool wide = b[0] == 1;

    if (wide && b.size() < 36)
        return false;

    track.timescale = be32 (b.data() + (wide ? 20 : 12));
    // An unknown duration is stored as all ones. In the wide form the cast makes that -1, which
    // the test for zero or less catches; in the narrow form it stays 4294967295 and needs the test
    // of its own below.
    track.mediaDuration = wide ? (juce::int64) be64 (b.data() + 24) : (juce::int64) be32 (b.data() + 16);

    // FFmpeg's demuxer makes do with a time scale of 1 or an unknown duration; not we.
    if (track.timescale <= 0 || track.timescale > std::numeric_limits<int>::max() || track.mediaDuration <= 0
        || track.mediaDuration >= ((juce::int64) 1 << 60) || (! wide && track.mediaDuration == 0xffffffff))
        track.unsupported = true;

    return true;
}

bool BoxParser::parseMinf (const Box& minf, TrackInfo& track)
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
                                                              // The 8 bytes skipped below hold version, flags and
                                                              // the entry count. The entries after them are laid
                                                              // out as boxes, so the same walk serves for them.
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

bool BoxParser::parseStbl (const Box& stbl, TrackInfo& track)
{
    return forEachChild (stbl.payload, stbl.end,
                         [&] (const Box& box)
                         {
                             // Keeps where the table lies and how long it is. A second table of
                             // the same type replaces the first, but found then reads 2, so a
                             // repeat can still be told from a single one.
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

                                     // 16 bytes are the 8 before the first entry plus that entry's
                                     // own header. If it cannot be read, format stays as it was
                                     // and the walk goes on; acceptTrack uses format only for text
                                     // tracks.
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

                                     // The grouping type follows version and flags. A box too
                                     // short to show it is treated like one with random-access
                                     // groups.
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

// Called for the first sound track only, after its whole trak has been walked, so that the place
// of stsd is known whatever the order of the boxes.
bool BoxParser::parseSampleEntry (TrackInfo& track)
{
    const auto* h = probe.get (track.stsd.payload, 8);

    if (track.stsd.found != 1 || h == nullptr || track.stsd.size < 16 || be32 (h + 4) != 1)
        return false; // several descriptions switch codecs between chunks

    Box entry;
    std::vector<uint8_t> bytes;

    // readSmall leaves out the entry's 8-byte header, so the offsets in parseAudioEntry count from
    // the payload.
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

bool BoxParser::parseAudioEntry (const std::vector<uint8_t>& entry, TrackInfo& track)
{
    // The sound description of version 0: 28 bytes, then boxes.
    constexpr size_t fixedPart = 28;

    if (entry.size() < fixedPart || be16 (entry.data() + 8) != 0)
        return false;

    track.channels = (int) be16 (entry.data() + 16);
    track.bits = (int) be16 (entry.data() + 18);
    // The rate is a 16.16 fixed-point number: 0xac440000 shifted down by 16 gives 44100. This and
    // the channel count are provisional, as the codec's own box replaces both below.
    track.sampleRate = (int) (be32 (entry.data() + 24) >> 16);
    bool described = false;

    for (size_t at = fixedPart; at < entry.size();)
    {
        if (entry.size() - at < 8)
            return false;

        const auto size = (size_t) be32 (entry.data() + at);
        const auto type = be32 (entry.data() + at + 4);

        // The special sizes 0 and 1 of readBox are refused here as too small. Comparing with what
        // is left, instead of adding size to at, cannot overflow.
        if (size < 8 || size > entry.size() - at)
            return false;

        const auto* payload = entry.data() + at + 8;

        // Once described is set, a second esds or alac box matches neither branch and ends in the
        // refusal below.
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

            // Offsets into extradata count from the start of the box, as its header is kept. Byte
            // 21 is the channel count and bytes 32 to 35, the last of the 36, are the rate.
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

    // For ALAC this is the only test of the channel count and rate, since they were copied without
    // one. An entry with no codec box, or with btrt alone, fails on described.
    return described && track.sampleRate > 0 && (track.channels == 1 || track.channels == 2);
}

bool BoxParser::parseEsds (const uint8_t* p, size_t n, TrackInfo& track)
{
    size_t at = 4; // version and flags

    // Steps at over a tag and its length and leaves it on the content. The length comes in one to
    // four bytes of seven bits, a set high bit meaning that another follows: 0x80 0x80 0x80 0x22
    // and a plain 0x22 both give 34.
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

    // The flags announce optional fields: two bytes, then a string with its length in front, then
    // two more bytes. They are skipped without a bounds check of their own because descriptor
    // refuses when at has reached or passed n. Only the string's length is read here, so that read
    // is guarded.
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

    // Besides the two lengths taken, this makes sure that the bytes are there before the
    // comparison and be16 below read them.
    if (! descriptor (0x05, length) || (length != 2 && length != 5) || n - at < length)
        return false;

    // AAC-LC with 1024-sample frames, a table rate and mono or stereo, either alone or with
    // the extension that says outright there is no SBR (as FFmpeg's encoder writes it): the
    // decoder's set-up then follows from these bytes alone.
    static constexpr uint8_t noSbr[] = {0x56, 0xe5, 0x00};

    if (length == 5 && memcmp (p + at + 2, noSbr, 3) != 0)
        return false;

    // From the top, the 16 bits are five for the object type, four for the rate index, four for
    // the channels and three flags. 0x12 0x10 gives type 2, index 4 for 44100 Hz, two channels and
    // no flags.
    const auto config = (juce::uint32) be16 (p + at);
    const auto objectTypeInConfig = config >> 11;
    const auto rateIndex = (config >> 7) & 15;
    const auto channelConfig = (config >> 3) & 15;
    static constexpr int rates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                    22050, 16000, 12000, 11025, 8000,  7350};

    // The table has 13 entries, so the test of rateIndex has to come before the lookup below.
    if (objectTypeInConfig != 2 || rateIndex >= 13 || (channelConfig != 1 && channelConfig != 2) || (config & 7) != 0)
        return false;

    // Only the 2 or 5 configuration bytes are kept, without the descriptor around them, whereas
    // ALAC keeps its whole box.
    track.extradata.assign (p + at, p + at + length);
    track.sampleRate = rates[rateIndex];
    track.channels = (int) channelConfig;
    return true;
}
} // namespace Lectomat::Platform::Mp4

/*
 * Holds Mp4Demuxer to the behaviour of libavformat's demuxer, using FfmpegSource to open the same
 * file through either one. Fixtures come from sox and ffmpeg, and some are then edited byte by
 * byte to get box contents ffmpeg doesn't write by itself. Supported files must give bit-identical
 * blocks, seek results and measurements on both paths. Files our demuxer declines must still open
 * through the automatic choice, and damaged tables must be declined and then end quickly in an
 * error or a plausible result.
 */
#include "Fixtures.h"

#include "engine/MeasureFile.h"
#include "engine/platform/FfmpegSource.h"
#include "engine/platform/Mp4Demuxer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>

using Lectomat::Platform::FfmpegSource;
using Lectomat::Platform::Mp4Demuxer;

namespace
{
// Seven seconds long, which is also where the last chapter in chapterList ends.
juce::File monoSource44() { return Fixtures::sox ("mp4-mono44.wav", 7.0, 44100, 1); }
juce::File stereoSource48() { return Fixtures::sox ("mp4-stereo48.wav", 5.0, 48000, 2); }

/** An MP4 made by ffmpeg from the source with these options before the output. */
juce::File ffmpegMp4 (const juce::String& name, const juce::File& source, const juce::StringArray& options)
{
    // The options follow the first input, so a caller can add another "-i" and refer to it as
    // input 1, as withChapters and withCover do. One thread and the bitexact flags keep the output
    // reproducible.
    juce::StringArray command {"ffmpeg", "-nostdin", "-v", "error", "-y", "-threads", "1", "-i", "{in}"};
    command.addArray (options);
    command.addArray ({"-fflags", "+bitexact", "-flags:a", "+bitexact", "-f", "mp4", "{out}"});
    return Fixtures::encode (name, source, command);
}

juce::File aacMp4 (const juce::String& name, const juce::File& source, const juce::StringArray& options = {})
{
    // The caller's options come last because ffmpeg uses the last value given for an option:
    // passing "-b:a", "128k" replaces the 64k here.
    juce::StringArray all {"-map", "0:a", "-c:a", "aac", "-b:a", "64k"};
    all.addArray (options);
    return ffmpegMp4 (name, source, all);
}

/** Longer than a 1 MiB chunk: read across chunk boundaries. */
juce::File alacTwoChunks()
{
    // Noise hardly compresses without loss: even at 16 bits a sample, 9 s x 48000 x 2 channels x 2
    // bytes = 1,728,000 bytes, well over the 1,048,576 of one chunk. A tone could shrink below
    // that.
    return ffmpegMp4 ("mp4-alac-long.m4a",
                      Fixtures::sox ("mp4-stereo48-long.wav", 9.0, 48000, 2, "whitenoise", "gain -1"),
                      {"-map", "0:a", "-c:a", "alac"});
}

juce::File cover()
{
    return Fixtures::make ("mp4-cover.png", {"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                             "color=c=0x996633:s=32x32", "-frames:v", "1", "{out}"});
}

juce::File chapterList()
{
    // Times are in milliseconds, so the chapters run from 0 to 3 s and from 3 to 7 s.
    const juce::String text (";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=3000\ntitle=One\n"
                             "[CHAPTER]\nTIMEBASE=1/1000\nSTART=3000\nEND=7000\ntitle=Two\n");
    return Fixtures::bytes ("mp4-chapters.txt", juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()));
}

juce::File withChapters()
{
    return ffmpegMp4 (
        "mp4-chapters.m4b", monoSource44(),
        {"-i", chapterList().getFullPathName(), "-map", "0:a", "-map_chapters", "1", "-c:a", "aac", "-b:a", "64k"});
}

juce::File withCover()
{
    return ffmpegMp4 ("mp4-cover.m4b", stereoSource48(),
                      {"-i", cover().getFullPathName(), "-map", "0:a", "-map", "1:v", "-c:v", "png", "-disposition:v",
                       "attached_pic", "-c:a", "aac", "-b:a", "96k"});
}

/** The fixture with its single edit's media time replaced: edits that start inside a packet,
    or more than a second into the media, as other encoders write them.
*/
juce::File withEditStart (const juce::String& name, const juce::File& source, juce::int32 mediaTime)
{
    auto bytes = Fixtures::read (source);
    auto* data = static_cast<uint8_t*> (bytes.getData());

    // Counting from the type at i, the version is at 4, the entry count at 8, the first edit's
    // duration at 12 and its media time at 16. Starting at 4 leaves room for the size before the
    // type, and i + 20 keeps the write inside the data.
    for (size_t i = 4; i + 20 <= bytes.getSize(); ++i)
    {
        // Only version 0 has 32-bit fields at these distances; version 1 uses 64-bit times and
        // would be corrupted by this write.
        if (memcmp (data + i, "elst", 4) == 0 && data[i + 4] == 0)
        {
            const auto value = (juce::uint32) mediaTime;

            // Big-endian, highest byte first: 2112 is 0x840 and becomes 00 00 08 40.
            for (int k = 0; k < 4; ++k)
                data[i + 16 + (size_t) k] = (uint8_t) (value >> (24 - 8 * k));

            return Fixtures::bytes (name, bytes);
        }
    }

    ADD_FAILURE() << "no edit list in " << source.getFileName();
    return {};
}

// Declared early because supportedFiles needs it. The definition stands in the later unnamed
// namespace, which is the same one within this source file.
juce::MemoryBlock patched (const juce::MemoryBlock& original, const char* type, int distance, juce::uint32 value);

/** The fixture (moov at the end) with its AAC set-up cut to the two bytes most encoders
    write, without FFmpeg's explicit word that there is no SBR.
*/
juce::File withPlainDecoderConfig (const juce::String& name, const juce::File& source)
{
    const auto in = Fixtures::read (source);
    const auto* d = static_cast<const uint8_t*> (in.getData());
    const auto be = [d] (size_t at) { return (size_t) juce::ByteOrder::bigEndianInt (d + at); };
    // Works as a stack: find pushes a box before looking inside and pops it when the search there
    // fails. On success it holds the whole path, with esds last, and these are the boxes whose
    // sizes must change.
    std::vector<size_t> boxes; // the headers from moov down to esds
    std::function<bool (size_t, size_t)> find = [&] (size_t from, size_t to)
    {
        // A size below 8 can't cover its own header, and a size of 0 would keep the loop in place
        // for ever, so either ends the walk.
        for (auto at = from; at + 8 <= to && be (at) >= 8; at += be (at))
        {
            const juce::String type (reinterpret_cast<const char*> (d + at + 4), 4);
            // Children don't always start right after the 8-byte header: stsd has 8 more bytes of
            // version, flags and count, and mp4a has 28 bytes of fixed fields.
            const size_t skip = type == "stsd" ? 8 : (type == "mp4a" ? 28 : 0);
            boxes.push_back (at);

            if (type == "esds"
                || (juce::StringArray {"moov", "trak", "mdia", "minf", "stbl", "stsd", "mp4a"}.contains (type)
                    && find (at + 8 + skip, at + be (at))))
                return true;

            boxes.pop_back();
        }

        return false;
    };

    static const uint8_t explicitNoSbr[] = {0x05, 0x80, 0x80, 0x80, 0x05};

    if (! find (0, in.getSize()))
        return {};

    const auto esds = boxes.back();
    // All reads go to the untouched input and all writes to the copy, so a size that has already
    // been reduced is never read back and reduced again.
    auto out = in;
    auto* o = static_cast<uint8_t*> (out.getData());

    // The match covers 5 bytes and 5 more follow it, hence at + 10 as the bound.
    for (auto at = esds; at + 10 <= esds + be (esds); ++at)
    {
        if (memcmp (d + at, explicitNoSbr, sizeof (explicitNoSbr)) != 0)
            continue;

        // The length byte ends the matched pattern. It goes from 5 to 2, in step with the three
        // bytes removed below.
        o[at + 4] = 2;

        // The two enclosing descriptors' lengths (4-byte form) and every enclosing box shrink by 3.
        for (auto tag = esds + 12; tag < at; ++tag)
            if ((d[tag] == 0x03 || d[tag] == 0x04) && d[tag + 1] == 0x80 && d[tag + 2] == 0x80 && d[tag + 3] == 0x80)
                o[tag + 4] = (uint8_t) (d[tag + 4] - 3);

        for (auto box : boxes)
            for (int k = 0; k < 4; ++k)
                o[box + (size_t) k] = (uint8_t) ((be (box) - 3) >> (24 - 8 * k));

        // Comes last because it shifts everything behind it and would invalidate the offsets used
        // above. Bytes at + 5 and at + 6 stay. With moov at the end the audio lies in front of the
        // cut, so the chunk offsets remain right; with moov in front they would be 3 too high.
        out.removeSection (at + 7, 3);
        return Fixtures::bytes (name, out);
    }

    return {};
}

struct Case
{
    const char* name;
    juce::File file;
};

/** The file's first bytes, as a copy that was cut short keeps them. */
juce::File cutShort (const juce::String& name, const juce::File& file, double fraction)
{
    // Only useful for files with moov in front: cutting the end off the others would take the
    // tables away instead of audio.
    const auto bytes = Fixtures::read (file);
    return Fixtures::bytes (name, juce::MemoryBlock (bytes.getData(), (size_t) ((double) bytes.getSize() * fraction)));
}

std::vector<Case> supportedFiles()
{
    // Also the base for the patched variants below, which change one field each.
    const auto mono = aacMp4 ("mp4-mono44.m4a", monoSource44());
    const auto front = aacMp4 ("mp4-faststart.m4a", monoSource44(), {"-movflags", "+faststart"});
    // Patch distances count from the box type. In elst, 12 is the edit's duration. In stsz the
    // sizes start at 16, so 16 + 4 x 150 = 616 is the packet with index 150, about the middle of
    // the roughly 300 that 7 s at 44.1 kHz make with 1024 samples each. The 0.01 s source has only
    // 441 samples, less than one such packet. An edit start of 2112 = 2 x 1024 + 64 falls inside
    // the third.
    return {
        {"moov in front, cut in half", cutShort ("mp4-cut-half.m4a", front, 0.5)},
        {"moov in front, cut in a packet", cutShort ("mp4-cut-packet.m4a", front, 0.7)},
        {"ALAC cut short", cutShort ("mp4-alac-cut.m4a",
                                     ffmpegMp4 ("mp4-alac-front.m4a", stereoSource48(),
                                                {"-map", "0:a", "-c:a", "alac", "-movflags", "+faststart"}),
                                     0.6)},
        {"mono 44.1 kHz", mono},
        {"stereo 48 kHz", aacMp4 ("mp4-stereo48.m4a", stereoSource48(), {"-b:a", "128k"})},
        {"chapter track", withChapters()},
        {"cover art", withCover()},
        {"moov in front", front},
        {"no edit list", aacMp4 ("mp4-noedit.m4a", monoSource44(), {"-use_editlist", "0"})},
        {"ALAC", ffmpegMp4 ("mp4-alac.m4a", stereoSource48(), {"-map", "0:a", "-c:a", "alac"})},
        {"ALAC in two chunks", alacTwoChunks()},
        {"AAC in three chunks",
         aacMp4 ("mp4-long.m4a", Fixtures::sox ("mp4-long.wav", 150.0, 48000, 2), {"-b:a", "128k"})},
        {"shorter than a frame", aacMp4 ("mp4-short.m4a", Fixtures::sox ("mp4-short.wav", 0.01, 44100, 1))},
        {"edit inside a packet", withEditStart ("mp4-edit2112.m4a", mono, 2112)},
        {"edit after two seconds", withEditStart ("mp4-edit2s.m4a", mono, 96000)},
        {"two-byte AAC set-up", withPlainDecoderConfig ("mp4-plain-config.m4a", mono)},
        {"edit ending early",
         Fixtures::bytes ("mp4-edit-short.m4a", patched (Fixtures::read (mono), "elst", 12, 3210))},
        // FFmpeg's index keeps a size in 30 bits, so this one is negative there; the audio
        // ends before that packet either way.
        {"a packet of 2^29 bytes",
         Fixtures::bytes ("mp4-huge-packet.m4a", patched (Fixtures::read (mono), "stsz", 16 + 4 * 150, 0x20000000))},
    };
}

// Owns a copy of one block's samples, so that blocks from two sources can be kept and compared
// after reading has moved on.
struct Decoded
{
    int frames = 0;
    juce::int64 timestamp = 0;
    std::vector<float> samples;

    bool operator== (const Decoded& other) const
    {
        // memcmp demands equal bits: 0 and -0 count as different, while a NaN equals an identical
        // NaN. The empty case is settled first because data() may then be null, which memcmp must
        // not be given.
        return frames == other.frames && timestamp == other.timestamp && samples.size() == other.samples.size()
               && (samples.empty()
                   || memcmp (samples.data(), other.samples.data(), samples.size() * sizeof (float)) == 0);
    }
};

/** Up to the given number of blocks from where the source is. */
std::vector<Decoded> readBlocks (FfmpegSource& source, int most)
{
    std::vector<Decoded> blocks;
    FfmpegSource::Block block;

    // Stops at the first status other than block, so an error and the end of the file look the
    // same here. What tells them apart for the tests is that the other source must stop after the
    // same number of blocks. The samples are copied because the same Block is handed to the next
    // read.
    while ((int) blocks.size() < most && source.read (block) == FfmpegSource::Status::block)
        blocks.push_back (
            {block.frames, block.timestamp,
             std::vector<float> (block.interleaved,
                                 block.interleaved + (size_t) block.frames * (size_t) source.getNumChannels())});

    return blocks;
}

void expectSameBlocks (const std::vector<Decoded>& ours, const std::vector<Decoded>& theirs, const juce::String& where)
{
    // Leaves only this helper, not the calling test, and keeps the loop below from running past
    // the shorter list.
    ASSERT_EQ (ours.size(), theirs.size()) << where;

    for (size_t i = 0; i < ours.size(); ++i)
    {
        EXPECT_EQ (ours[i].frames, theirs[i].frames) << where << " block " << i;
        EXPECT_EQ (ours[i].timestamp, theirs[i].timestamp) << where << " block " << i;
        EXPECT_TRUE (ours[i] == theirs[i]) << where << " block " << i << " differs";

        // One shifted block usually makes all later ones differ too, so the first difference is
        // reported and the rest are left out.
        if (! (ours[i] == theirs[i]))
            return;
    }
}

void expectSameRecords (const FileResult& a, const FileResult& b, const juce::String& name)
{
    EXPECT_EQ (a.error, b.error) << name;
    EXPECT_EQ (a.sampleRate, b.sampleRate) << name;
    EXPECT_EQ (a.channels, b.channels) << name;
    const auto va = toValues (a.record), vb = toValues (b.record);
    // Compares the bits of all values, so even a rounding difference in the last place fails.
    EXPECT_EQ (memcmp (va.data(), vb.data(), sizeof (va)), 0) << name;
    // Both histories must be present or both absent; past this line, checking one pointer covers
    // the other.
    ASSERT_EQ (a.history != nullptr, b.history != nullptr) << name;

    if (a.history != nullptr)
    {
        EXPECT_EQ (a.history->columns, b.history->columns) << name;
        EXPECT_EQ (memcmp (a.history->power, b.history->power, sizeof (a.history->power)), 0) << name;
        EXPECT_EQ (memcmp (a.history->peak, b.history->peak, sizeof (a.history->peak)), 0) << name;
        EXPECT_EQ (a.history->eventsTotal, b.history->eventsTotal) << name;
    }
}

FileResult measured (const juce::File& file, FfmpegSource::Demuxer demuxer)
{
    // measureFile takes no demuxer argument, so the choice goes through the shared default. It
    // must be set back to automatic afterwards, or tests that run later would measure with the
    // demuxer forced here.
    FfmpegSource::setDefaultDemuxer (demuxer);
    FileResult result;
    measureFile (
        result, file, [] (float) { return true; }, 0.0, -1.0, 2);
    FfmpegSource::setDefaultDemuxer (FfmpegSource::Demuxer::automatic);
    return result;
}
} // namespace

TEST (Mp4Demuxer, GivesTheSameBlocksAsFfmpegsDemuxer)
{
    for (const auto& [name, file] : supportedFiles())
    {
        SCOPED_TRACE (name);
        // Forcing a demuxer rules out a silent fallback: a file ours declines gives null here,
        // where the automatic choice would compare libavformat with itself.
        auto ours = FfmpegSource::open (file, FfmpegSource::Container::mpeg4, FfmpegSource::Demuxer::own);
        auto theirs = FfmpegSource::open (file, FfmpegSource::Container::mpeg4, FfmpegSource::Demuxer::libavformat);
        ASSERT_NE (ours, nullptr) << "our demuxer did not take it";
        ASSERT_NE (theirs, nullptr);
        EXPECT_TRUE (ours->usesOwnDemuxer());
        EXPECT_FALSE (theirs->usesOwnDemuxer());
        EXPECT_EQ (ours->getSampleRate(), theirs->getSampleRate());
        EXPECT_EQ (ours->getNumChannels(), theirs->getNumChannels());
        EXPECT_EQ (ours->getDuration(), theirs->getDuration());

        // 1 << 20 is far more blocks than any fixture has, so this reads to the end. The list must
        // not be empty, or two sources that both deliver nothing would pass as equal.
        const auto all = readBlocks (*theirs, 1 << 20);
        ASSERT_FALSE (all.empty());
        expectSameBlocks (readBlocks (*ours, 1 << 20), all, "straight through");

        // Seeks (in 100 ns) to the start, into the middle, near the end and past it, and to
        // both sides of block boundaries, where the two demuxers' index searches must agree.
        const auto length = ours->getDuration();
        // 10,000,000 units make a second, so these go to 0.2 s and 10 ms before the end and 5 s
        // past it. For the 0.01 s file the first of those is negative, and the two must agree on
        // that as well.
        std::vector<juce::int64> times {0, 1, length / 2, length - 2000000, length - 100000, length, length + 50000000};

        // Takes about five blocks spread over the file: 302 blocks give a step of 60 and the
        // indices 1, 61, 121 and so on. With fewer than five blocks the division gives 0, and jmax
        // keeps the loop moving.
        for (size_t i = 1; i < all.size(); i += juce::jmax ((size_t) 1, all.size() / 5))
            for (juce::int64 nudge : {-1, 0, 1})
                times.push_back (all[i].timestamp + 2000000 + nudge);

        // The same two sources serve all seeks, so each one starts from the state the last left
        // behind, including having been sent past the end.
        for (auto time : times)
        {
            EXPECT_EQ (ours->setPosition (time), theirs->setPosition (time));
            expectSameBlocks (readBlocks (*ours, 12), readBlocks (*theirs, 12),
                              "after a seek to " + juce::String (time));
        }
    }
}

TEST (Mp4Demuxer, MeasurementsAreTheSameWithEitherDemuxer)
{
    // The two measured calls may be evaluated in either order. That does no harm, since each sets
    // its own demuxer first and restores the default before it returns.
    for (const auto& [name, file] : supportedFiles())
        expectSameRecords (measured (file, FfmpegSource::Demuxer::own),
                           measured (file, FfmpegSource::Demuxer::libavformat), name);
}

TEST (Mp4Demuxer, OtherFilesGoToFfmpegsDemuxer)
{
    const auto mono = monoSource44();
    // Each case has a layout our demuxer declines: samples described in fragments instead of the
    // moov, a codec other than AAC or ALAC, an extra edit for the delayed start, and an edit count
    // of 0 in a box that still contains an entry.
    const Case cases[] = {
        {"fragmented", aacMp4 ("mp4-fragmented.m4a", mono, {"-movflags", "frag_keyframe+empty_moov"})},
        {"MP3 in MP4", ffmpegMp4 ("mp4-mp3.m4a", mono, {"-map", "0:a", "-c:a", "libmp3lame", "-b:a", "64k"})},
        {"two edits", aacMp4 ("mp4-delayed.m4a", mono, {"-output_ts_offset", "0.5"})},
        // FFmpeg's demuxer then counts the edits by the box's size.
        {"edit count at odds with its box",
         Fixtures::bytes ("mp4-edit-count.m4a",
                          patched (Fixtures::read (aacMp4 ("mp4-mono44.m4a", mono)), "elst", 8, 0))},
    };

    for (const auto& [name, file] : cases)
    {
        SCOPED_TRACE (name);
        EXPECT_EQ (Mp4Demuxer::open (file), nullptr);
        EXPECT_EQ (FfmpegSource::open (file, FfmpegSource::Container::mpeg4, FfmpegSource::Demuxer::own), nullptr);

        // Without a third argument the choice is automatic, which must fall back to libavformat
        // instead of failing.
        auto source = FfmpegSource::open (file, FfmpegSource::Container::mpeg4);
        ASSERT_NE (source, nullptr);
        EXPECT_FALSE (source->usesOwnDemuxer());
        // Seven seconds at 44.1 kHz are about 300 AAC frames or 268 MP3 frames, so more than 100
        // blocks shows that the audio really was decoded.
        EXPECT_GT (readBlocks (*source, 1 << 20).size(), 100u);
    }
}

namespace
{
/** The bytes with a big-endian 32-bit value written at the given distance from the first
    occurrence of the box type; empty when the type is not there.
*/
juce::MemoryBlock patched (const juce::MemoryBlock& original, const char* type, int distance, juce::uint32 value)
{
    auto bytes = original;
    auto* data = static_cast<uint8_t*> (bytes.getData());

    // A plain byte search, not a walk through the boxes, so the first place with these four
    // characters is taken. Starting at 4 keeps a distance of -4, the box's size field, inside the
    // data; a lower distance must not be passed. The sums are signed because a negative distance
    // would wrap in size_t.
    for (size_t i = 4; i + 4 <= bytes.getSize(); ++i)
    {
        if (memcmp (data + i, type, 4) == 0 && (juce::int64) i + distance + 4 <= (juce::int64) bytes.getSize())
        {
            for (int k = 0; k < 4; ++k)
                data[(size_t) ((juce::int64) i + distance + k)] = (uint8_t) (value >> (24 - 8 * k));

            return bytes;
        }
    }

    ADD_FAILURE() << "no " << type << " box";
    return {};
}

// Reads what patched would overwrite. A missing type gives 0, which the assertions at the callers
// turn into a failure.
juce::uint32 valueAt (const juce::MemoryBlock& bytes, const char* type, int distance)
{
    const auto* data = static_cast<const uint8_t*> (bytes.getData());

    for (juce::int64 i = 4; i + distance + 4 <= (juce::int64) bytes.getSize(); ++i)
        if (i + distance >= 0 && memcmp (data + i, type, 4) == 0)
            return juce::ByteOrder::bigEndianInt (data + i + distance);

    return 0;
}
} // namespace

TEST (Mp4Demuxer, HostileTablesEndInAnErrorOrAShortMeasurement)
{
    const auto aac = Fixtures::read (aacMp4 ("mp4-mono44.m4a", monoSource44()));
    // Long enough for two chunks, so two runs in its chunk table.
    const auto alac = Fixtures::read (alacTwoChunks());
    // The out-of-order case rewrites the second run, so the table must have at least two. Each run
    // takes 12 bytes from distance 12 on, which puts the second one's first chunk at 24.
    ASSERT_GE (valueAt (alac, "stsc", 8), 2u);

    // The moov is the last box here, so dropping half its size from the file's end truncates the
    // tables and leaves the audio whole.
    const auto moovSize = valueAt (aac, "moov", -4);
    ASSERT_GT (moovSize, 100u);

    // Each patch breaks one rule: -4 is a box's own size, 8 an entry count, 12 in stsz the sample
    // count, and 16 in mdhd and mvhd the time scale. Chunk numbers start at 1, so 0 is invalid,
    // and a second run that also starts at 1 doesn't ascend. 0x10000000 time runs of 8 bytes would
    // need 2 GiB.
    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        {"cut in the moov", juce::MemoryBlock (aac.getData(), aac.getSize() - moovSize / 2)},
        {"track past the end", patched (aac, "trak", -4, 0x7ffffff0)},
        {"sizes past their box", patched (aac, "stsz", -4, 0x00fffff0)},
        {"2^31 samples", patched (aac, "stsz", 12, 0x80000000)},
        {"chunk past the end", patched (aac, "stco", 12, 0x7ffffff0)},
        {"first chunk 0", patched (aac, "stsc", 12, 0)},
        {"chunk runs out of order", patched (alac, "stsc", 24, 1)},
        {"zero time scale", patched (aac, "mdhd", 16, 0)},
        {"zero movie time scale", patched (aac, "mvhd", 16, 0)},
        {"more time runs than there are", patched (aac, "stts", 8, 0x10000000)},
    };

    for (const auto& [name, bytes] : cases)
    {
        SCOPED_TRACE (name);
        const auto file = Fixtures::bytes (
            juce::String ("mp4-hostile-") + juce::String (name).replace (" ", "-") + ".m4a", bytes);
        // Our demuxer has to refuse the file outright. The measurement below then uses the
        // automatic choice, so it covers what the user gets after that refusal.
        EXPECT_EQ (Mp4Demuxer::open (file), nullptr);

        const auto start = std::chrono::steady_clock::now();
        FileResult result;
        measureFile (
            result, file, [] (float) { return true; }, 0.0, -1.0, 2);
        // A claimed count such as 2^31 samples must not turn into a loop of that length.
        EXPECT_LT (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count(), 2.0);

        if (result.error.isNotEmpty())
        {
            EXPECT_EQ (result.error, juce::String ("Couldn't read this file."));
            continue;
        }

        // A zero time scale used as a divisor would show up here as infinity or NaN.
        for (auto v : toValues (result.record))
            EXPECT_TRUE (std::isfinite (v));

        // The sources last 7 and 9 s, so 10 leaves room for encoder padding but not for a length
        // taken from a false count.
        EXPECT_LE (result.record.seconds, 10.0f);
    }
}

/*
 * Checks openReader and audioFormatList against audio that is generated, encoded or assembled byte
 * by byte while the tests run. Small helpers at the top make the shared sources, and the builders
 * further down write AIFF and WAV bytes whose headers may disagree with their data. A typical test
 * stores such a file through Fixtures, opens it, then compares length, format name or samples with
 * a second reader or with the bytes it wrote. Fixture files are found by name, so one name has to
 * stand for one content. The second argument of openReader decides whether an MP3 may fall back to
 * JUCE's own decoder.
 */
#include "Fixtures.h"

#include "engine/AudioReaders.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// The length matters to the tests below: one expects exactly 12 * 44100 frames from the book made
// of it, another reads its first ten seconds.
juce::File stereoSource() { return Fixtures::sox ("readers-stereo.wav", 12.0, 44100, 2); }
juce::File monoSource48() { return Fixtures::sox ("readers-mono48.wav", 6.0, 48000, 1); }
juce::File book() { return Fixtures::aac ("book.m4b", stereoSource(), 128, 40.0); }
juce::File monoM4a() { return Fixtures::aac ("mono48.m4a", monoSource48(), 64); }
juce::File cbrMp3() { return Fixtures::lame ("readers-cbr.mp3", stereoSource(), {"-b", "192"}); }

// The result of the read is dropped and the buffer starts cleared, so a caller that needs proof of
// real audio has to check the magnitude as well. Integer formats arrive as floats. With two
// channels asked of a mono file, JUCE copies the one channel into both.
juce::AudioBuffer<float> readAll (juce::AudioFormatReader& reader, juce::int64 start, int frames, int channels = 2)
{
    juce::AudioBuffer<float> buffer (channels, frames);
    buffer.clear();
    reader.read (&buffer, 0, frames, start, true, true);
    return buffer;
}

// Compares just the channels both buffers have, each from its own start, which lets a short
// excerpt be held against its place in a long read. Both ranges must lie inside their buffers. Two
// silent buffers give 0, hence the separate loudness checks in several tests.
float largestDifference (const juce::AudioBuffer<float>& a, int aStart, const juce::AudioBuffer<float>& b, int bStart,
                         int frames)
{
    float worst = 0.0f;

    for (int c = 0; c < juce::jmin (a.getNumChannels(), b.getNumChannels()); ++c)
        for (int i = 0; i < frames; ++i)
            worst = juce::jmax (worst, std::abs (a.getSample (c, aStart + i) - b.getSample (c, bStart + i)));

    return worst;
}

/** A copy of a fixture under another name in its own folder. */
juce::File copyNamed (const juce::File& source, const juce::String& name)
{
    const auto dir = Fixtures::folder().getChildFile ("named");
    dir.createDirectory();
    const auto target = dir.getChildFile (name);

    // An existing copy is kept as it is, so asking for the same name with another source would
    // return the earlier file.
    if (! target.existsAsFile())
        source.copyFileTo (target);

    return target;
}
} // namespace

TEST (AudioReaders, FormatListOrder)
{
    const auto& formats = audioFormatList();
    // A fatal check, since the indexing below counts on four entries.
    ASSERT_EQ (formats.size(), 4);
    EXPECT_NE (dynamic_cast<juce::WavAudioFormat*> (formats[0]), nullptr);
    EXPECT_NE (dynamic_cast<juce::AiffAudioFormat*> (formats[1]), nullptr);
    EXPECT_NE (dynamic_cast<juce::FlacAudioFormat*> (formats[2]), nullptr);
    EXPECT_NE (dynamic_cast<juce::MP3AudioFormat*> (formats[3]), nullptr);
}

// The format name tells which decoder took the file. "Windows Media" for an MP3 matters here,
// because the fallback decoder reports "MP3 file" instead. The capital-letter copy shows that the
// extension is matched without regard to case, and the cover MP3 puts a picture in the tag ahead
// of the audio.
TEST (AudioReaders, ReaderByExtension)
{
    const auto wav = stereoSource();
    const std::pair<juce::File, const char*> cases[] = {
        {wav, "WAV file"},
        {Fixtures::encode ("readers.aiff", wav, {"sox", "{in}", "{out}"}), "AIFF file"},
        {Fixtures::encode ("readers.flac", wav, {"sox", "{in}", "{out}"}), "FLAC file"},
        {copyNamed (book(), "CAPITALS.M4B"), "MPEG-4 audio"},
        {monoM4a(), "MPEG-4 audio"},
        {cbrMp3(), "Windows Media"},
        {Fixtures::lame ("readers-cover.mp3", wav,
                         {"-b", "128", "--ti",
                          Fixtures::make ("cover.png", {"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                                        "color=c=0x336699:s=64x64", "-frames:v", "1", "{out}"})
                              .getFullPathName()}),
         "Windows Media"},
    };

    for (const auto& [file, format] : cases)
    {
        // No fallback, so an MP3 that the main path refuses fails here instead of being opened by
        // JUCE's decoder.
        auto reader = openReader (file, false);
        ASSERT_NE (reader, nullptr) << file.getFileName();
        EXPECT_EQ (reader->getFormatName(), juce::String (format));
    }
}

TEST (AudioReaders, BookLengthIsTheAudioStreamsAndSamplesMatchFfmpeg)
{
    // The chapter list and the cover run to 40 s; the audio is 12 s.
    auto reader = openReader (book(), false);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->sampleRate, 44100.0);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_TRUE (reader->usesFloatingPointData);
    // 529,200 frames; a length taken from the 40 s tracks would be 1,764,000.
    EXPECT_EQ (reader->lengthInSamples, 12 * 44100);

    auto reference = openReader (Fixtures::ffmpegDecoded ("book-decoded.wav", book()), false);
    ASSERT_NE (reference, nullptr);
    const int frames = (int) reader->lengthInSamples;
    const auto ours = readAll (*reader, 0, frames);
    const auto theirs = readAll (*reference, 0, frames);
    EXPECT_LT (largestDifference (ours, 0, theirs, 0, frames), 1.0e-6f);
    // Two silent reads would also differ by nothing, so the audio must be audible too.
    EXPECT_GT (ours.getMagnitude (0, frames), 0.01f);

    // Past the end of the stream: zeros, and still success.
    juce::AudioBuffer<float> past (2, 1000);
    // A new AudioBuffer holds undefined values. Zero gain clears them, and the single 1.0 is then
    // the sample that the read has to overwrite with silence.
    past.applyGain (0.0f);
    past.setSample (0, 0, 1.0f);
    EXPECT_TRUE (reader->read (&past, 0, 1000, reader->lengthInSamples + 5000, true, true));
    EXPECT_EQ (past.getMagnitude (0, 1000), 0.0f);
}

// A mono stream must report one channel and still fill a second destination when the caller passes
// one.
TEST (AudioReaders, MonoM4aFillsBothChannelsAlike)
{
    auto reader = openReader (monoM4a(), false);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 1u);
    EXPECT_EQ (reader->sampleRate, 48000.0);
    EXPECT_EQ (reader->lengthInSamples, 6 * 48000);

    // Straight through the reader interface: two destinations for one channel.
    const int frames = 20000;
    // The two vectors start with different values, so they can be equal at the end only if the
    // reader wrote to both.
    std::vector<float> left (frames, 5.0f), right (frames, -5.0f);
    // JUCE passes sample destinations as int pointers even when the reader delivers floats, hence
    // the casts.
    int* destinations[] = {reinterpret_cast<int*> (left.data()), reinterpret_cast<int*> (right.data())};
    // Calling readSamples directly skips the channel copying that AudioFormatReader::read does
    // afterwards, so the reader itself must fill both. The range starts one second in and ends at
    // frame 68,000 of 288,000.
    ASSERT_TRUE (reader->readSamples (destinations, 2, 0, 48000, frames));
    EXPECT_EQ (left, right);
    EXPECT_GT (*std::max_element (left.begin(), left.end()), 0.001f);
}

TEST (AudioReaders, SeekingGivesTheSameSamplesAsReadingOn)
{
    // Without noise substitution: its bands come from the decoder's random generator, so after
    // any jump they differ from a straight read by nature.
    const auto noPns = Fixtures::aac ("seek.m4b", stereoSource(), 128, 0.0, {"-aac_pns", "0"});

    const auto flac = Fixtures::encode ("seek.flac", stereoSource(), {"flac", "--silent", "-f", "-o", "{out}", "{in}"});

    for (const auto& file : {noPns, cbrMp3(), flac})
    {
        SCOPED_TRACE (file.getFileName());
        auto sequential = openReader (file, false);
        ASSERT_NE (sequential, nullptr);
        // The straight read covers 441,000 frames, and the furthest excerpt below ends at frame
        // 356,817, so each comparison stays inside it.
        const auto all = readAll (*sequential, 0, 10 * 44100);

        // Forward by more than a second, backwards, then on without a jump.
        auto jumping = openReader (file, false);
        // The second read covers frames 88,203 to 92,202 and the third starts at 92,203, exactly
        // where it stopped. That last read therefore tests that the decoder carries on correctly
        // after a jump.
        const std::pair<juce::int64, int> reads[] = {
            {8 * 44100 + 17, 4000}, {2 * 44100 + 3, 4000}, {2 * 44100 + 4003, 3000}};

        for (const auto& [start, count] : reads)
        {
            // One reader serves the three reads in turn, so whatever position and decoder state a
            // read leaves behind is what the next one starts from.
            const auto part = readAll (*jumping, start, count);
            EXPECT_LT (largestDifference (part, 0, all, (int) start, count), 1.0e-6f) << start;
        }
    }
}

TEST (AudioReaders, FlacGivesJucesSamples)
{
    // Our FLAC reader decodes with the same library, and so gives exactly JUCE's integers.
    const juce::File files[] = {
        Fixtures::encode ("juce-same-16.flac", stereoSource(), {"flac", "--silent", "-f", "-o", "{out}", "{in}"}),
        Fixtures::encode ("juce-same-24.flac",
                          Fixtures::sox ("juce-same-24.wav", 3.0, 48000, 1, "pinknoise", "gain -3", "-b 24"),
                          {"flac", "--silent", "-f", "-o", "{out}", "{in}"}),
    };

    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName());
        juce::FlacAudioFormat format;
        // JUCE's format takes ownership of the stream; the true makes it delete the stream even
        // when no reader can be made.
        std::unique_ptr<juce::AudioFormatReader> juces (
            format.createReaderFor (new juce::FileInputStream (file), true));
        auto ours = openReader (file, false);
        ASSERT_NE (juces, nullptr);
        ASSERT_NE (ours, nullptr);
        // Lengths must agree before the reads, because one frame count sizes both buffers.
        ASSERT_EQ (ours->lengthInSamples, juces->lengthInSamples);
        EXPECT_EQ (ours->numChannels, juces->numChannels);
        EXPECT_EQ (ours->bitsPerSample, juces->bitsPerSample);
        EXPECT_EQ (ours->sampleRate, juces->sampleRate);

        const auto frames = (int) ours->lengthInSamples;
        // Room for two channels, one after the other and zeroed. The 24-bit file is mono, and the
        // false in the reads below asks that its spare channel not be filled with a copy.
        std::vector<int> a ((size_t) frames * 2), b ((size_t) frames * 2);
        int* aChannels[] {a.data(), a.data() + frames};
        int* bChannels[] {b.data(), b.data() + frames};
        // The integer form of read is used so that the samples are compared bit for bit, without a
        // conversion to float that could hide a small difference.
        ASSERT_TRUE (ours->read (aChannels, 2, 0, frames, false));
        ASSERT_TRUE (juces->read (bChannels, 2, 0, frames, false));
        EXPECT_TRUE (a == b);
    }
}

TEST (AudioReaders, WavHeaderClaimingMoreDataThanTheFileHolds)
{
    auto bytes = Fixtures::read (Fixtures::sox ("claims-source.wav", 2.0, 44100, 2));
    const auto* data = static_cast<const char*> (bytes.getData());
    const char chunkId[] = "data";
    // Searches for the four letters without the terminating zero of the array. If they are not
    // found, the offset equals the file size and the next check stops the test.
    const auto dataAt = (size_t) (std::search (data, data + bytes.getSize(), chunkId, chunkId + 4) - data);
    ASSERT_LT (dataAt, bytes.getSize());

    // Keep half the frames, and let the header claim a gigabyte.
    const size_t frames = 44100;
    // The 8 bytes are the chunk's name and length, and a frame takes 4 bytes: two channels of 16
    // bits.
    juce::MemoryBlock cut (data, dataAt + 8 + frames * 4);
    const juce::uint32 claimed = 1u << 30;
    // The length field follows the four-letter name. At 4 bytes a frame the claim would mean
    // 268,435,456 frames, while the reader must report the 44,100 that are there.
    cut.copyFrom (&claimed, (int) dataAt + 4, 4);
    const auto file = Fixtures::bytes ("claims-more.wav", cut);

    auto reader = openReader (file, false);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, (juce::int64) frames);
}

TEST (AudioReaders, Mp3FallbackOnlyWhenAllowed)
{
    // One MPEG-2 frame after the Info frame: FFmpeg refuses it, JUCE's decoder would take it.
    auto mpeg2 = Fixtures::read (
        Fixtures::lame ("fallback-mpeg2.mp3", stereoSource(), {"--resample", "22.05", "-b", "64"}));
    // Integer division gives 4,608,000 / 22,050 = 208 bytes, so the shortened file keeps 218
    // bytes.
    const int frameBytes = 72000 * 64 / 22050;
    const auto truncated = Fixtures::bytes ("truncated-mpeg2.mp3",
                                            juce::MemoryBlock (mpeg2.getData(), (size_t) frameBytes + 10));

    // Random bytes take the same route: refused without the fallback, yet given a reader with it.
    // This is why the test of unreadable files below has an empty MP3 but no random one.
    for (const auto& file : {truncated, Fixtures::randomBytes ("random-fallback.mp3", 50000, 11)})
    {
        SCOPED_TRACE (file.getFileName());
        EXPECT_EQ (openReader (file, false), nullptr);
        auto fallback = openReader (file, true);
        ASSERT_NE (fallback, nullptr);
        EXPECT_EQ (fallback->getFormatName(), juce::String ("MP3 file"));
    }
}

TEST (AudioReaders, HostileFilesGiveNoReader)
{
    const juce::File files[] = {
        Fixtures::bytes ("empty.wav", {}),
        Fixtures::bytes ("empty.m4b", {}),
        Fixtures::bytes ("empty.flac", {}),
        Fixtures::bytes ("empty.mp3", {}),
        Fixtures::randomBytes ("random.wav", 40000, 1),
        Fixtures::randomBytes ("random.flac", 40000, 2),
        Fixtures::randomBytes ("random.m4b", 40000, 3),
        Fixtures::randomBytes ("random.m4a", 40000, 4),
        Fixtures::folder().getChildFile ("does-not-exist.m4b"),
    };

    // Both settings are tried, as allowing the MP3 fallback must not make any of these files open.
    for (const auto& file : files)
        for (bool fallback : {false, true})
            EXPECT_EQ (openReader (file, fallback), nullptr) << file.getFileName();
}

// These names begin like FFmpeg protocols or contain URL punctuation such as %20, ? and #. Each is
// an ordinary file holding the book, so getting the book's length back shows that the name was
// taken literally.
TEST (AudioReaders, NamesThatLookLikeUrlsAreReadAsThoseFiles)
{
    const auto reference = openReader (book(), false);
    ASSERT_NE (reference, nullptr);

    for (const auto* name :
         {"http:example.com.m4b", "concat:a.m4b|b.m4b", "pipe:0.m4b", "file:other.m4b", "a%20b?x=1#y.m4b"})
    {
        auto reader = openReader (copyNamed (book(), name), false);
        ASSERT_NE (reader, nullptr) << name;
        EXPECT_EQ (reader->lengthInSamples, reference->lengthInSamples) << name;
    }

    // The same for MP3, where the format name also shows that the main decoder opened it.
    auto mp3 = openReader (copyNamed (cbrMp3(), "https:host.mp3"), false);
    ASSERT_NE (mp3, nullptr);
    EXPECT_EQ (mp3->getFormatName(), juce::String ("Windows Media"));

    // A name that is only a URL, with no such file: nothing is opened.
    EXPECT_EQ (openReader (Fixtures::folder().getChildFile ("named").getChildFile ("http:missing.m4b"), false),
               nullptr);
}

TEST (AudioReaders, FlacHeaderClaimingMoreFramesThanTheStreamHoldsOrNone)
{
    const auto flac = Fixtures::encode ("claims-source.flac", Fixtures::sox ("claims-source.wav", 2.0, 44100, 2),
                                        {"flac", "--silent", "-f", "-o", "{out}", "{in}"});
    auto bytes = Fixtures::read (flac);
    // The edits below reach byte 25, so the file has to be longer than that.
    ASSERT_GT (bytes.getSize(), 26u);

    // STREAMINFO's total sample count: the low 36 bits of bytes 18 to 25, all set, then
    // none (an encoder that could not seek back to write it): the frames are counted.
    auto* d = static_cast<uint8_t*> (bytes.getData());
    // Only the low half of byte 21 belongs to the count; the high half holds part of the sample
    // width and must survive both edits. With all 36 bits set the header claims 68,719,476,735
    // frames.
    d[21] |= 0x0f;
    d[22] = d[23] = d[24] = d[25] = 0xff;
    const auto claims = Fixtures::bytes ("claims-more.flac", bytes);
    // FLAC defines a total of zero as unknown, so the length cannot come from the header here.
    d[21] &= 0xf0;
    d[22] = d[23] = d[24] = d[25] = 0;
    const auto unknown = Fixtures::bytes ("claims-none.flac", bytes);

    // The untouched file is included to show that the ordinary case gives the same 88,200 frames
    // as the two altered headers.
    for (const auto& file : {flac, claims, unknown})
    {
        auto reader = openReader (file, false);
        ASSERT_NE (reader, nullptr) << file.getFileName();
        EXPECT_EQ (reader->lengthInSamples, 2 * 44100) << file.getFileName();
    }
}

namespace
{
// Writes one IFF chunk: a four-letter name, a big-endian length, then the data. Chunks start at
// even offsets, so odd data gets a padding byte that the length leaves out: 3 bytes of data are
// stored with length 3 and take up 12 bytes in all.
void appendChunk (juce::MemoryOutputStream& out, const char* type, const juce::MemoryBlock& data)
{
    out.write (type, 4);
    out.writeIntBigEndian ((int) data.getSize());
    out << data;

    if ((data.getSize() & 1) != 0)
        out.writeByte (0);
}

/** An AIFF of the given shape holding the data as it is, with the given chunks before its sound data. */
juce::MemoryBlock aiffOf (int channels, int bits, int frames, const juce::MemoryBlock& data,
                          const juce::MemoryBlock& chunksBefore = {})
{
    // The frame count is written as given and never compared with the data, which lets a test
    // declare more frames than it supplies.
    juce::MemoryOutputStream comm;
    comm.writeShortBigEndian ((short) channels);
    comm.writeIntBigEndian (frames);
    comm.writeShortBigEndian ((short) bits);
    // AIFF stores the sample rate as a ten-byte extended float, which is written here as raw
    // bytes.
    const uint8_t rate44100[10] {0x40, 0x0e, 0xac, 0x44, 0, 0, 0, 0, 0, 0};
    comm.write (rate44100, sizeof (rate44100));

    juce::MemoryOutputStream sound;
    sound.writeIntBigEndian (0); // offset
    sound.writeIntBigEndian (0); // block size
    sound << data;

    juce::MemoryOutputStream body;
    body.write ("AIFF", 4);
    appendChunk (body, "COMM", comm.getMemoryBlock());
    // Inserted as they are, so these must already be complete, padded chunks, such as appendChunk
    // writes.
    body << chunksBefore;
    appendChunk (body, "SSND", sound.getMemoryBlock());

    juce::MemoryOutputStream file;
    file.write ("FORM", 4);
    // The FORM length covers the "AIFF" mark and the chunks, but not the eight bytes of FORM's own
    // name and length.
    file.writeIntBigEndian ((int) body.getDataSize());
    file << body.getMemoryBlock();
    return file.getMemoryBlock();
}

/** A mono 16-bit AIFF of a ramp, with the given chunks before its sound data. */
juce::MemoryBlock aiffWith (const juce::MemoryBlock& chunksBefore, int frames)
{
    // A ramp makes a shift by even one frame visible. With 3,000 frames it runs from -12,000 to
    // 8,993; beyond 6,396 frames it would leave the 16-bit range.
    juce::MemoryOutputStream ramp;

    for (int i = 0; i < frames; ++i)
        ramp.writeShortBigEndian ((short) (i * 7 - 12000));

    return aiffOf (1, 16, frames, ramp.getMemoryBlock(), chunksBefore);
}

// One well-formed COMT chunk and one MARK chunk, as an editor might leave them in a file. The note
// has a zero time stamp, no linked marker and a text length of 4; the marker has id 1 and sits at
// frame 100.
juce::MemoryBlock commentAndMarker()
{
    juce::MemoryOutputStream comment, marker, chunks;
    comment.writeShortBigEndian (1); // one note
    comment.writeIntBigEndian (0);
    comment.writeShortBigEndian (0);
    comment.writeShortBigEndian (4);
    comment.write ("note", 4);
    marker.writeShortBigEndian (1); // one marker
    marker.writeShortBigEndian (1);
    marker.writeIntBigEndian (100);
    // A marker name is a length byte followed by its letters. These four bytes are an even number,
    // so the name needs no padding.
    marker.writeByte (3);
    marker.write ("cue", 3);
    appendChunk (chunks, "COMT", comment.getMemoryBlock());
    appendChunk (chunks, "MARK", marker.getMemoryBlock());
    return chunks.getMemoryBlock();
}

/** Thousands of two-byte comment chunks, each claiming 65,535 notes. */
juce::MemoryBlock boastfulComments()
{
    juce::MemoryOutputStream chunks;

    // The chunks alternate between COMT and MARK and hold nothing but the count. Together they
    // claim 196,605,000 entries in 30,000 bytes, so a reader that trusts the counts has a great
    // deal of work to do.
    for (int i = 0; i < 3000; ++i)
        appendChunk (chunks, i % 2 == 0 ? "COMT" : "MARK", juce::MemoryBlock ("\xff\xff", 2));

    return chunks.getMemoryBlock();
}
} // namespace

TEST (AudioReaders, AiffCommentsAndMarkersDoNotChangeTheAudio)
{
    constexpr int frames = 3000;
    const auto plain = openReader (Fixtures::bytes ("plain.aiff", aiffWith ({}, frames)), false);
    ASSERT_NE (plain, nullptr);
    // The same ramp without extra chunks is the reference for both cases.
    const auto expected = readAll (*plain, 0, frames, 1);

    struct Case
    {
        const char* name;
        juce::MemoryBlock chunks;
    };

    const Case cases[] {
        {"annotated.aiff", commentAndMarker()}, {"boastful.aiff", boastfulComments()}, // took JUCE minutes to open
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The measured time includes building and storing the file, which the generous limit of
        // ten seconds allows for.
        const auto started = juce::Time::getMillisecondCounterHiRes();
        auto reader = openReader (Fixtures::bytes (c.name, aiffWith (c.chunks, frames)), false);
        ASSERT_NE (reader, nullptr);
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 10000.0);
        EXPECT_EQ (reader->lengthInSamples, frames);
        EXPECT_EQ (largestDifference (readAll (*reader, 0, frames, 1), 0, expected, 0, frames), 0.0f);
        // Notes and markers are not passed on as metadata either.
        EXPECT_EQ (reader->metadataValues.size(), 0);
    }

    // Guards the exact comparisons above against passing on silence.
    EXPECT_NE (expected.getMagnitude (0, frames), 0.0f);
}

// The sound data claims four frames more than its chunk holds; they are the first bytes of
// the marker chunk after it, which the reader was shown patched while it opened the file.
TEST (AudioReaders, AudioThatRunsIntoAHiddenChunkIsTheFilesOwnBytes)
{
    constexpr int held = 3000;
    juce::MemoryOutputStream ramp, marker;

    for (int i = 0; i < held; ++i)
        ramp.writeShortBigEndian ((short) (i * 7 - 12000));

    marker.writeShortBigEndian (0); // no markers

    juce::MemoryOutputStream file;
    // Declares 3,004 frames but supplies 3,000, so the last four have to come from the 8 bytes
    // after the sound chunk.
    file << aiffOf (1, 16, held + 4, ramp.getMemoryBlock());
    // The offset at which the marker chunk will begin, and so where the four extra frames are
    // found.
    const auto tail = (int) file.getDataSize();
    appendChunk (file, "MARK", marker.getMemoryBlock());
    auto bytes = file.getMemoryBlock();
    // The FORM length was written before the marker chunk was added, so it is computed again. It
    // leaves out the first 8 bytes and is stored big-endian whatever the host.
    const auto formLength = juce::ByteOrder::swapIfLittleEndian ((juce::uint32) bytes.getSize() - 8);
    std::memcpy (bytes.begin() + 4, &formLength, 4);

    auto reader = openReader (Fixtures::bytes ("marker-after-sound.aiff", bytes), false);
    ASSERT_NE (reader, nullptr);
    ASSERT_EQ (reader->lengthInSamples, held + 4);
    const auto read = readAll (*reader, held, 4, 1);

    for (int i = 0; i < 4; ++i)
    {
        const auto* at = static_cast<const juce::uint8*> (bytes.getData()) + tail + 2 * i;
        // The expected frames are the chunk's name and length read as samples: "MA" is 19,777,
        // "RK" is 21,067, and the length of 2 gives 0 and 2. Any patched bytes left in the audio
        // would show up here.
        const auto expected = (float) (juce::int16) juce::ByteOrder::bigEndianShort (at) / 32768.0f;
        EXPECT_EQ (read.getSample (0, i), expected) << "frame " << held + i;
    }
}

namespace
{
/** A WAV header and data of the given shape, written by hand so that any shape can be had. */
juce::MemoryBlock wavWith (int formatTag, int channels, int rate, int bits, int blockAlign, int dataBytes)
{
    // The header is 44 bytes long, and the RIFF length counts 36 of them plus the data. The fields
    // are not checked against each other, so a block align that does not match the channels and
    // bits is written as asked.
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    out.writeInt (36 + dataBytes);
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort ((short) formatTag);
    out.writeShort ((short) channels);
    out.writeInt (rate);
    out.writeInt (rate * blockAlign);
    out.writeShort ((short) blockAlign);
    out.writeShort ((short) bits);
    out.write ("data", 4);
    out.writeInt (dataBytes);
    out.writeRepeatedByte (0x11, (size_t) dataBytes);
    return out.getMemoryBlock();
}
} // namespace

// The limit is on the bytes in one frame. At 32 bits, 1,440 channels make 5,760 bytes and open,
// while 1,441 make 5,764 and are refused. The first case declares a block align of 4 although its
// channels need 9,220 bytes, so the declared value alone cannot decide.
TEST (AudioReaders, FramesTooLargeForJucesReadersAreRefused)
{
    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        bool opens;
    };

    const Case cases[] {
        {"2305-channels.wav", wavWith (3, 2305, 8000, 32, 4, 16000), false}, // found by the fuzzer
        {"1441-channels.wav", wavWith (1, 1441, 8000, 32, 1441 * 4, 1441 * 4 * 3), false},
        {"1440-channels.wav", wavWith (1, 1440, 8000, 32, 1440 * 4, 1440 * 4 * 3), true}, // just fits
        {"wide-samples.wav", wavWith (1, 2, 8000, 200, 10000, 30000), false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto reader = openReader (Fixtures::bytes (c.name, c.bytes), false);
        ASSERT_EQ (reader != nullptr, c.opens);

        if (reader != nullptr)
        {
            // The one case that opens was given three blocks of data.
            EXPECT_EQ (reader->lengthInSamples, 3);
            juce::AudioBuffer<float> buffer (2, 3);
            EXPECT_TRUE (reader->read (&buffer, 0, 3, 0, true, true)); // returns: the loop ends
        }
    }

    // The same limit for AIFF: 3,000 channels of 16 bits.
    juce::MemoryBlock aiff = aiffWith ({}, 4);
    // The count sits at byte 20: 12 bytes of FORM name, length and "AIFF", then 8 bytes of COMM
    // name and length.
    auto* channels = static_cast<uint8_t*> (aiff.getData()) + 20; // COMM's channel count
    // Big-endian, so 3,000 becomes the bytes 11 and 184. Its frame would take 6,000 bytes.
    channels[0] = 3000 >> 8;
    channels[1] = 3000 & 0xff;
    EXPECT_EQ (openReader (Fixtures::bytes ("3000-channels.aiff", aiff), false), nullptr);
}

namespace
{
/** Pseudo-random samples of the given width, left-justified in containers of the given
    size (the low bits zero), big-endian for AIFF, little-endian and with 8-bit containers
    unsigned for WAV: the data of such a file. Every 997th sample is at full scale.
*/
juce::MemoryBlock justifiedSamples (int bits, int containerBytes, int samples, bool aiff)
{
    juce::MemoryOutputStream out;
    // Seeded from the shape, so a given width and container produce the same data on each run.
    juce::Random random (bits * 100 + containerBytes);
    // For 20 bits in 3 bytes, full scale is 524,288 and the shift is 4.
    const auto full = (juce::int64) 1 << (bits - 1);
    const auto shift = containerBytes * 8 - bits;

    for (int i = 0; i < samples; ++i)
    {
        // Ordinary samples stay within a quarter of full scale.
        const auto quiet = (juce::int64) std::floor ((random.nextDouble() - 0.5) * 0.5 * (double) full);
        // Even multiples of 997 get the highest value and odd ones the lowest, 524,287 and
        // -524,288 at 20 bits, so both ends of the range are tested.
        const auto value = i % 997 == 0 ? (i % 2 == 0 ? full - 1 : -full) : quiet;
        // Multiplying moves negative values up without left-shifting them. The cast keeps their
        // two's complement bits: 524,287 * 16 is stored as 7ffff0 in hexadecimal.
        auto stored = (juce::uint32) (value * ((juce::int64) 1 << shift));

        // WAV keeps samples of up to 8 bits unsigned, with silence at 0x80. Flipping the top bit
        // converts them: a 4-bit 7 is 0x70 after the shift and 0xf0 in the file.
        if (containerBytes == 1 && ! aiff)
            stored ^= 0x80;

        for (int b = 0; b < containerBytes; ++b)
            out.writeByte ((char) (stored >> (8 * (aiff ? containerBytes - 1 - b : b))));
    }

    return out.getMemoryBlock();
}

/** A plain PCM WAV (format 1) whose header gives the bits and block align as asked. */
juce::MemoryBlock pcmWav (int channels, int bits, int blockAlign, const juce::MemoryBlock& data)
{
    auto file = wavWith (1, channels, 44100, bits, blockAlign, (int) data.getSize());
    // wavWith has already made the file the right size with filler, which the real samples replace
    // from the end of the 44-byte header.
    file.copyFrom (data.getData(), 44, data.getSize());
    return file;
}
} // namespace

TEST (AudioReaders, SampleWidthsBetweenBytesAreReadAtTheirContainersWidth)
{
    // Each file against the same bytes declared at the container's full width.
    struct Case
    {
        const char* name;
        int channels;
        int bits;
        int containerBytes;
    };

    const Case cases[] {
        {"width-20.wav", 2, 20, 3},      {"width-18.wav", 1, 18, 3}, {"width-12.wav", 2, 12, 2},
        {"width-12-in-4.wav", 2, 12, 4}, {"width-4.wav", 1, 4, 1},   {"width-12.aiff", 2, 12, 2},
        {"width-20.aiff", 1, 20, 3},
    };

    constexpr int frames = 30000;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const bool aiff = juce::String (c.name).endsWith (".aiff");
        const auto data = justifiedSamples (c.bits, c.containerBytes, frames * c.channels, aiff);
        const auto container = c.containerBytes * 8;
        const auto blockAlign = c.channels * c.containerBytes;
        const auto file = Fixtures::bytes (c.name, aiff ? aiffOf (c.channels, c.bits, frames, data)
                                                        : pcmWav (c.channels, c.bits, blockAlign, data));
        // The bytes are identical and only the declared width differs. As the unused low bits are
        // zero, both files must give exactly the same floats.
        const auto full = Fixtures::bytes (juce::String ("full-") + c.name,
                                           aiff ? aiffOf (c.channels, container, frames, data)
                                                : pcmWav (c.channels, container, blockAlign, data));

        auto reader = openReader (file, false);
        auto reference = openReader (full, false);
        ASSERT_NE (reader, nullptr);
        ASSERT_NE (reference, nullptr);
        EXPECT_EQ (reader->lengthInSamples, frames);
        EXPECT_EQ (reference->lengthInSamples, frames);

        const auto samples = readAll (*reader, 0, frames);
        const auto expected = readAll (*reference, 0, frames);
        // Shows that the full-scale samples came through, so the comparison covers loud values as
        // well as quiet ones.
        EXPECT_GT (expected.getMagnitude (0, frames), 0.99f);
        EXPECT_EQ (largestDifference (samples, 0, expected, 0, frames), 0.0f);
    }

    // Widths that fit no container the block align gives are refused, never read as noise.
    const Case refused[] {
        {"width-20-in-2.wav", 2, 20, 2}, // the container is narrower than the samples
        {"width-12-odd.wav", 2, 12, -5}, // a block align of 5 for two channels
        {"width-12-in-5.wav", 2, 12, 5}, // wider than JUCE reads
    };

    for (const auto& c : refused)
    {
        SCOPED_TRACE (c.name);
        // A negative container size is the block align itself, here 5 bytes shared by two
        // channels. The other cases multiply as usual, giving 4 and 10.
        const auto blockAlign = c.containerBytes < 0 ? -c.containerBytes : c.channels * c.containerBytes;
        // The content does not matter for a refusal; this only fills 3,000 frames' worth of bytes.
        const auto data = justifiedSamples (8, 1, 3000 * blockAlign, false);
        EXPECT_EQ (openReader (Fixtures::bytes (c.name, pcmWav (c.channels, c.bits, blockAlign, data)), false),
                   nullptr);
    }
}

TEST (AudioReaders, Mp3LengthIsBoundedByTheFileSize)
{
    // 782 bytes whose Xing header counts 2^32 - 1 frames, found by the fuzzer: it was measured
    // as a week of audio.
    const auto file = juce::File (LECTOMAT_TEST_SOURCE_DIR).getChildFile ("engine/hostile/xing-claims-a-week.mp3");
    ASSERT_TRUE (file.existsAsFile());

    for (bool fallback : {false, true})
    {
        auto reader = openReader (file, fallback);

        // Refusing the file is also accepted. If a reader is made, it may report at most 782 * 64
        // = 50,048 frames.
        if (reader != nullptr)
        {
            EXPECT_LE (reader->lengthInSamples, file.getSize() * 64) << fallback;
        }
    }

    // Real MP3s are far inside the bound: the densest kind, 8 kbit/s at 24 kHz, keeps its length.
    const auto dense = Fixtures::lame ("dense.mp3", monoSource48(), {"--resample", "24", "-b", "8"});
    auto reader = openReader (dense, false);
    ASSERT_NE (reader, nullptr);
    // The tolerance leaves room for the silence that MP3 encoding adds at the ends.
    EXPECT_NEAR ((double) reader->lengthInSamples / reader->sampleRate, 6.0, 0.1);
}

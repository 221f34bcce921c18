#include "Fixtures.h"

#include "engine/AudioReaders.h"
#include "engine/MeasureFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace
{
const juce::String unreadable = "Couldn't read this file.";

FileResult measure (
    const juce::File& file, const std::function<bool (float)>& progress = [] (float) { return true; })
{
    FileResult result;
    measureFile (result, file, progress, 0.0, -1.0);
    return result;
}

/** A private copy of a fixture, for a test that changes it. */
juce::File copyOf (const juce::File& fixture, const juce::String& name)
{
    const auto copy = Fixtures::folder().getChildFile ("hostile-" + juce::String (getpid()) + "-" + name);
    copy.deleteFile();
    EXPECT_TRUE (fixture.copyFileTo (copy));
    return copy;
}
} // namespace

TEST (HostileFiles, AiffWithoutSoundDataIsUnreadable)
{
    // sox's AIFF of a second starts with its comment and common chunks (72 bytes); the
    // sound data chunk follows. Cut before it, in it and at a format version JUCE does not
    // know in front of it.
    const auto whole = Fixtures::read (Fixtures::sox ("hostile-whole.aiff", 1.0, 44100, 1));
    ASSERT_GT (whole.getSize(), 100u);
    ASSERT_EQ (std::memcmp (static_cast<const char*> (whole.getData()) + 72, "SSND", 4), 0);

    juce::MemoryOutputStream unknownVersion;
    unknownVersion.write (whole.getData(), 72);
    unknownVersion.write ("FVER\0\0\0\4\1\2\3\4", 12);
    unknownVersion.write (static_cast<const char*> (whole.getData()) + 72, whole.getSize() - 72);
    auto versioned = unknownVersion.getMemoryBlock();
    const auto formLength = juce::ByteOrder::swapIfLittleEndian ((juce::uint32) versioned.getSize() - 8);
    versioned.copyFrom (&formLength, 4, 4);

    const juce::File files[] = {
        Fixtures::bytes ("hostile-header-only.aiff", juce::MemoryBlock (whole.getData(), 72)),
        Fixtures::bytes ("hostile-sound-header-cut.aiff", juce::MemoryBlock (whole.getData(), 80)),
        Fixtures::bytes ("hostile-unknown-version.aiff", versioned),
    };

    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName());
        const auto reader = openReader (file, false);
        EXPECT_TRUE (reader == nullptr || reader->lengthInSamples == 0);
        const auto r = measure (file);
        EXPECT_EQ (r.error, unreadable);
        EXPECT_FALSE (r.record.finished);
    }

    // The whole file still reads, every frame of it.
    const auto good = Fixtures::bytes ("hostile-good.aiff", whole);
    auto reader = openReader (good, false);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, 44100);
    EXPECT_TRUE (measure (good).record.finished);
}

TEST (HostileFiles, FileCutShortWhileMeasuredIsUnreadable)
{
    // Long enough for many blocks: the first progress report comes after several of them,
    // and another thread then cuts the file to 1,000 bytes.
    const auto wav = Fixtures::sox ("hostile-long.wav", 120.0, 44100, 1);
    const juce::File sources[] = {
        wav,
        Fixtures::sox ("hostile-long.aiff", 120.0, 44100, 1),
        Fixtures::encode ("hostile-long.flac", wav, {"flac", "--silent", "-f", "-o", "{out}", "{in}"}),
        Fixtures::aac ("hostile-long.m4b", wav, 64),
        Fixtures::lame ("hostile-long.mp3", wav, {"-b", "64"}),
    };

    for (const auto& source : sources)
    {
        SCOPED_TRACE (source.getFileName());
        const auto file = copyOf (source, source.getFileName());
        EXPECT_NEAR (measure (file).record.seconds, 120.0f, 0.1f);

        bool cut = false;
        const auto r = measure (
            file,
            [&] (float)
            {
                if (! std::exchange (cut, true))
                    std::thread ([&] { std::filesystem::resize_file (file.getFullPathName().toStdString(), 1000); })
                        .join();

                return true;
            });

        ASSERT_TRUE (cut);
        EXPECT_EQ (r.error, unreadable);
        EXPECT_FALSE (r.record.finished);
        EXPECT_EQ (r.history, nullptr);
        file.deleteFile();
    }
}

namespace
{
/** Where the box on this path (e.g. moov, trak, ..., stsc) starts in an MPEG-4 file; -1 when absent. */
juce::int64 findBox (const juce::MemoryBlock& file, std::initializer_list<const char*> path)
{
    const auto* d = static_cast<const uint8_t*> (file.getData());
    juce::int64 start = 0, end = (juce::int64) file.getSize();

    for (const auto* name : path)
    {
        auto p = start;

        while (p + 8 <= end && std::memcmp (d + p + 4, name, 4) != 0)
            p += juce::jmax ((juce::uint32) 8, juce::ByteOrder::bigEndianInt (d + p));

        if (p + 8 > end)
            return -1;

        start = p;
        end = p + juce::ByteOrder::bigEndianInt (d + p);

        if (name != *std::prev (path.end()))
            start += 8;
    }

    return start;
}

void putBigEndian (juce::MemoryBlock& file, juce::int64 position, juce::uint32 value)
{
    const auto bytes = juce::ByteOrder::swapIfLittleEndian (value);
    file.copyFrom (&bytes, (size_t) position, 4);
}
} // namespace

TEST (HostileFiles, M4bThatDecodesToNothingIsUnreadable)
{
    const auto book = Fixtures::read (
        Fixtures::aac ("hostile-book.m4b", Fixtures::sox ("hostile-book.wav", 26.0, 44100, 2), 64));
    const auto stsc = findBox (book, {"moov", "trak", "mdia", "minf", "stbl", "stsc"});
    const auto stsz = findBox (book, {"moov", "trak", "mdia", "minf", "stbl", "stsz"});
    ASSERT_GT (stsc, 0);
    ASSERT_GT (stsz, 0);

    // Every chunk of no samples or of 2^32 - 1 of them, or every sample 2 GB long.
    const auto everyChunk = [&] (juce::uint32 samples)
    {
        auto patched = book;
        const auto entries = juce::ByteOrder::bigEndianInt (static_cast<const uint8_t*> (book.getData()) + stsc + 12);

        for (juce::uint32 i = 0; i < entries; ++i)
            putBigEndian (patched, stsc + 16 + 12 * i + 4, samples);

        return patched;
    };

    auto hugeSamples = book;
    putBigEndian (hugeSamples, stsz + 12, 0x7fffffff);

    const juce::File files[] = {
        Fixtures::bytes ("hostile-empty-chunks.m4b", everyChunk (0)),
        Fixtures::bytes ("hostile-endless-chunks.m4b", everyChunk (0xffffffff)),
        Fixtures::bytes ("hostile-huge-samples.m4b", hugeSamples),
    };

    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName());
        EXPECT_EQ (openReader (file, false), nullptr);
        const auto r = measure (file);
        EXPECT_EQ (r.error, unreadable);
        EXPECT_FALSE (r.record.finished);
    }

    const auto good = measure (Fixtures::bytes ("hostile-good.m4b", book));
    EXPECT_TRUE (good.record.finished);
    EXPECT_NEAR (good.record.seconds, 26.0f, 0.05f);
    EXPECT_GT (good.record.rms, -60.0f);
}

namespace
{
/** The process's peak resident memory in bytes since the last reset. */
juce::int64 peakResidentBytes()
{
    const auto status = juce::File ("/proc/self/status").loadFileAsString();
    return status.fromFirstOccurrenceOf ("VmHWM:", false, false).trim().getLargeIntValue() * 1024;
}

/** Starts a new peak at what the process holds now (Linux 4.0 on). */
bool resetPeakResident()
{
    const auto fd = open ("/proc/self/clear_refs", O_WRONLY);
    const bool reset = fd >= 0 && write (fd, "5", 1) == 1;

    if (fd >= 0)
        close (fd);

    return reset;
}
} // namespace

TEST (HostileFiles, HugeId3TagIsSkippedNotRead)
{
    // The largest tag ID3v2 can declare (256 MB) in front of the audio, all of it one
    // picture, in a sparse file so that it costs no disk (the picture's bytes read as zeros).
    const auto mp3 = Fixtures::lame ("hostile-tagged.mp3", Fixtures::sox ("hostile-tagged.wav", 20.0, 44100, 2),
                                     {"-b", "128"});
    const auto file = Fixtures::folder().getChildFile ("hostile-" + juce::String (getpid()) + "-huge-tag.mp3");
    const juce::int64 tagBytes = 10 + 0x0fffffff;
    const uint8_t header[] {'I', 'D', '3', 4,   0,    0,    0x7f, 0x7f, 0x7f, 0x7f,                // tag
                            'A', 'P', 'I', 'C', 0x7f, 0x7f, 0x7f, 0x75, 0,    0,                   // frame
                            0,   'i', 'm', 'a', 'g',  'e',  '/',  'j',  'p',  'e',  'g', 0, 3, 0}; // picture
    file.deleteFile();
    ASSERT_TRUE (file.replaceWithData (header, sizeof (header)));
    std::filesystem::resize_file (file.getFullPathName().toStdString(), (std::uintmax_t) tagBytes);
    ASSERT_TRUE (file.appendData (Fixtures::read (mp3).getData(), Fixtures::read (mp3).getSize()));

    const auto plain = measure (mp3);
    ASSERT_TRUE (plain.record.finished);

    ASSERT_TRUE (resetPeakResident());
    const auto before = peakResidentBytes();
    const auto started = juce::Time::getMillisecondCounterHiRes();
    const auto tagged = measure (file);
    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    const auto grown = peakResidentBytes() - before;
    file.deleteFile();

    EXPECT_TRUE (tagged.record.finished);
    EXPECT_EQ (tagged.record.seconds, plain.record.seconds);
    EXPECT_EQ (tagged.record.rms, plain.record.rms);
    EXPECT_EQ (tagged.record.truePeak, plain.record.truePeak);
    EXPECT_EQ (tagged.minKbps, 128);
    EXPECT_LT (grown, (juce::int64) 64 << 20) << "peak resident memory grew by " << grown / (1 << 20) << " MiB";
    EXPECT_LT (seconds, 2.0);
}

namespace
{
/** A FLAC file's STREAMINFO with another bit depth (4 to 32). */
juce::MemoryBlock withStreamBits (juce::MemoryBlock flac, int bits)
{
    auto* d = static_cast<uint8_t*> (flac.getData());
    const auto code = (uint8_t) (bits - 1);
    d[20] = (uint8_t) ((d[20] & 0xfe) | (code >> 4));
    d[21] = (uint8_t) ((d[21] & 0x0f) | ((code & 15) << 4));
    return flac;
}

juce::File flacOf (const juce::String& name, double seconds, const juce::String& encoding)
{
    return Fixtures::encode (name, Fixtures::sox (name + ".wav", seconds, 44100, 1, "sine 440", "gain -6", encoding),
                             {"flac", "--silent", "-f", "-o", "{out}", "{in}"});
}
} // namespace

TEST (HostileFiles, FlacWhoseHeaderMisdescribesItsFramesIsUnreadable)
{
    const auto flac16 = Fixtures::read (flacOf ("hostile-16", 2.0, "-b 16"));
    ASSERT_EQ (std::memcmp (flac16.getData(), "fLaC", 4), 0);

    // Frames of 24 bits after two seconds of 16, in a stream that says 16 and six seconds
    // (frame numbers restart with the appended frames; the last frame ends at four seconds).
    const auto flac24 = Fixtures::read (flacOf ("hostile-24", 4.0, "-b 24"));
    const auto audioStart = [] (const juce::MemoryBlock& f)
    {
        const auto* d = static_cast<const uint8_t*> (f.getData());
        size_t p = 4;

        for (bool last = false; ! last; p += 4 + ((size_t) d[p + 1] << 16 | (size_t) d[p + 2] << 8 | d[p + 3]))
            last = (d[p] & 0x80) != 0;

        return p;
    };
    juce::MemoryOutputStream joined;
    joined.write (flac16.getData(), flac16.getSize());
    joined.write (static_cast<const char*> (flac24.getData()) + audioStart (flac24),
                  flac24.getSize() - audioStart (flac24));
    auto deeperLater = joined.getMemoryBlock();
    auto* info = static_cast<uint8_t*> (deeperLater.getData()) + 8;
    const juce::uint32 total = 6 * 44100;
    info[13] = (uint8_t) (info[13] & 0xf0);
    info[14] = (uint8_t) (total >> 24);
    info[15] = (uint8_t) (total >> 16);
    info[16] = (uint8_t) (total >> 8);
    info[17] = (uint8_t) total;
    std::fill (info + 18, info + 34, (uint8_t) 0); // no MD5

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        bool opens;
    };
    const Case cases[] = {
        {"hostile-says-4.flac", withStreamBits (flac16, 4), false},
        {"hostile-says-32.flac", withStreamBits (flac16, 32), false},
        {"hostile-says-24.flac", withStreamBits (flac16, 24), false},
        {"hostile-deeper-later.flac", deeperLater, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = Fixtures::bytes (c.name, c.bytes);
        EXPECT_EQ (openReader (file, false) != nullptr, c.opens);
        const auto r = measure (file);
        EXPECT_EQ (r.error, unreadable);
        EXPECT_FALSE (r.record.finished);
    }

    // The stream as made reads at its own depth: a sine at -6 dBFS.
    const auto good = measure (Fixtures::bytes ("hostile-16.flac", flac16));
    EXPECT_NEAR (good.record.peak, -6.0f, 0.05f);
    EXPECT_NEAR (good.record.seconds, 2.0f, 0.001f);
}

TEST (HostileFiles, HostileFuzzSeedsAreUnreadable)
{
    // The fuzz targets start from these; each is one of the files above, made small.
    const auto seeds = juce::File (LECTOMAT_TEST_SOURCE_DIR).getChildFile ("fuzz-seeds");
    const char* const unreadableSeeds[] = {
        "reader_aiff/no-sound-data.aiff", "reader_aiff/unknown-version.aiff", "reader_flac/says-4.flac",
        "reader_flac/says-32.flac",       "reader_flac/deeper-later.flac",    "reader_m4a/empty-chunks.m4a",
        "reader_m4a/endless-chunks.m4a",  "reader_m4a/huge-samples.m4a",      "reader_mp3/huge-tag.mp3",
    };

    for (const auto* name : unreadableSeeds)
    {
        SCOPED_TRACE (name);
        const auto seed = seeds.getChildFile (name);
        ASSERT_TRUE (seed.existsAsFile());
        EXPECT_EQ (measure (seed).error, unreadable);
    }

    // A picture tag in front of the audio is skipped: the audio measures as without it.
    const auto tagged = measure (seeds.getChildFile ("reader_mp3/picture-tag.mp3"));
    const auto plain = measure (seeds.getChildFile ("reader_mp3/cbr32.mp3"));
    EXPECT_TRUE (tagged.record.finished);
    EXPECT_EQ (tagged.record.seconds, plain.record.seconds);
    EXPECT_EQ (tagged.record.rms, plain.record.rms);
}

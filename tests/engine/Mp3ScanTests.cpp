#include "Fixtures.h"

#include "engine/Mp3Scan.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

/** One MPEG-1 Layer III frame at 48 kHz (bit-rate index 1..14), stereo unless mono. */
Bytes frame (int bitRateIndex, bool mono = false, const char* tag = nullptr)
{
    static constexpr int kbps[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    Bytes f ((size_t) (144000 * kbps[bitRateIndex] / 48000), 0);
    f[0] = 0xff;
    f[1] = 0xfb;
    f[2] = (uint8_t) ((bitRateIndex << 4) | (1 << 2));
    f[3] = mono ? 0xc0 : 0x00;

    if (tag != nullptr)
        std::copy (tag, tag + 4, f.begin() + 4 + (mono ? 17 : 32));

    return f;
}

Bytes join (std::initializer_list<Bytes> parts)
{
    Bytes all;

    for (const auto& p : parts)
        all.insert (all.end(), p.begin(), p.end());

    return all;
}

Bytes text (const char* t) { return Bytes (t, t + std::strlen (t)); }

Mp3Scan scan (const Bytes& b) { return scanMp3Frames (b.data(), b.size()); }

Bytes bytesOf (const juce::File& file)
{
    const auto data = Fixtures::read (file);
    const auto* d = static_cast<const uint8_t*> (data.getData());
    return Bytes (d, d + data.getSize());
}

Mp3Scan scan (const juce::File& file)
{
    const auto data = Fixtures::read (file);
    return scanMp3Frames (static_cast<const uint8_t*> (data.getData()), data.getSize());
}

/** What ffprobe counts as audio packets (it skips a Xing or Info frame as well). */
int ffprobePackets (const juce::File& file)
{
    return Fixtures::runTool ({"ffprobe", "-v", "error", "-select_streams", "a:0", "-count_packets", "-show_entries",
                               "stream=nb_read_packets", "-of", "csv=p=0", file.getFullPathName()})
        .trim()
        .getIntValue();
}

juce::File source() { return Fixtures::sox ("scan-source.wav", 10.0, 44100, 2); }

juce::File lame (const juce::String& name, const juce::StringArray& options)
{
    juce::StringArray command {"lame", "--quiet"};
    command.addArray (options);
    command.addArray ({"{in}", "{out}"});
    return Fixtures::encode (name, source(), command);
}

void expectEmpty (const Mp3Scan& s)
{
    EXPECT_EQ (s.frames, 0);
    EXPECT_EQ (s.minKbps, 0);
    EXPECT_EQ (s.maxKbps, 0);
    EXPECT_TRUE (s.mpeg1);
}
} // namespace

TEST (Mp3Scan, TinyDataAndOverlongId3TagGiveAnEmptyScan)
{
    expectEmpty (scan (Bytes {0xff, 0xfb, 0x90}));
    expectEmpty (scan (Bytes {}));
    expectEmpty (scanMp3Frames (nullptr, 100));

    // The tag claims 2 MB in a file of a few frames.
    auto tagged = join ({Bytes {'I', 'D', '3', 4, 0, 0, 0x01, 0x00, 0x00, 0x00}, frame (9), frame (9)});
    expectEmpty (scan (tagged));
}

TEST (Mp3Scan, CountsFramesAndBitRates)
{
    const auto s = scan (join ({frame (9), frame (11), frame (5), frame (9)}));
    EXPECT_EQ (s.frames, 4);
    EXPECT_EQ (s.minKbps, 64);
    EXPECT_EQ (s.maxKbps, 192);
    EXPECT_EQ (s.sampleRate, 48000);
    EXPECT_TRUE (s.mpeg1);
    EXPECT_EQ (s.seconds, 4 * 1152.0 / 48000);
}

TEST (Mp3Scan, SkipsTheFirstTagFrameOnlyAndTakesItsRate)
{
    for (const char* tag : {"Xing", "Info"})
    {
        const auto s = scan (join ({frame (5, false, tag), frame (11), frame (11), frame (11, false, tag)}));
        EXPECT_EQ (s.frames, 3) << tag; // a later tag-looking frame is audio
        EXPECT_EQ (s.minKbps, 192);
        EXPECT_EQ (s.maxKbps, 192);
    }

    EXPECT_EQ (scan (join ({frame (5, true, "Xing"), frame (11, true)})).frames, 1);

    auto vbri = frame (5);
    std::memcpy (vbri.data() + 36, "VBRI", 4);
    EXPECT_EQ (scan (join ({vbri, frame (11)})).frames, 1);

    const auto onlyTag = scan (frame (5, false, "Info"));
    EXPECT_EQ (onlyTag.frames, 0);
    EXPECT_EQ (onlyTag.sampleRate, 48000);
}

TEST (Mp3Scan, DamagedStretchesAndTags)
{
    const Bytes junk = {0xff, 0xfb, 0x90, 0x00, 0x12, 0xff, 0xe0, 0x33};

    // A header not followed by another header, TAG or the end is skipped byte by byte.
    EXPECT_EQ (scan (join ({frame (9), junk, frame (9), frame (9)})).frames, 3);

    // TAG before any frame is skipped like other bytes; after a frame it ends the scan.
    EXPECT_EQ (scan (join ({text ("TAG"), frame (9), frame (9)})).frames, 2);
    EXPECT_EQ (scan (join ({frame (9), text ("TAG"), frame (9), frame (9)})).frames, 1);

    // A frame reaching past the end of the data counts.
    auto cut = join ({frame (9), frame (9)});
    cut.resize (cut.size() - 100);
    EXPECT_EQ (scan (cut).frames, 2);
}

TEST (Mp3Scan, Id3v2TagWithAndWithoutFooter)
{
    const Bytes body (300, 'x');
    const Bytes header {'I', 'D', '3', 4, 0, 0x00, 0, 0, 0x02, 0x2c}; // 300 bytes, syncsafe
    auto footerHeader = header;
    footerHeader[5] = 0x10;
    // Body bytes that look like frames must not be counted: the start is after the tag.
    Bytes fake = join ({frame (1), frame (1)});
    fake.resize (300, 0);

    EXPECT_EQ (scan (join ({header, fake, frame (9), frame (9)})).frames, 2);

    // With the footer flag the audio starts 10 bytes later. Here those 10 bytes begin a
    // 32 kbps frame whose successor would be found if they were read.
    auto start = frame (1);
    const Bytes notAFooter (start.begin(), start.begin() + 10);
    const Bytes rest (start.size() - 10, 0);
    const auto withFooter = scan (join ({footerHeader, body, notAFooter, rest, frame (9), frame (9)}));
    EXPECT_EQ (withFooter.frames, 2);
    EXPECT_EQ (withFooter.minKbps, 128);
}

TEST (Mp3Scan, LameFilesMatchWhatTheEncoderWasAskedFor)
{
    struct Case
    {
        const char* name;
        juce::StringArray options;
        int minKbps, maxKbps;
        int rate;
        bool mpeg1;
    };
    const Case cases[] = {
        {"cbr192.mp3", {"-b", "192"}, 192, 192, 44100, true},
        {"cbr128.mp3", {"-b", "128"}, 128, 128, 44100, true},
        {"mpeg2.mp3", {"--resample", "22.05", "-b", "64"}, 64, 64, 22050, false},
        {"vbr.mp3", {"-V", "2"}, 0, 0, 44100, true},
    };

    for (const auto& c : cases)
    {
        const auto file = lame (c.name, c.options);
        const auto s = scan (file);
        SCOPED_TRACE (c.name);

        EXPECT_EQ (s.frames, ffprobePackets (file)); // the Info/Xing frame is not counted
        EXPECT_EQ (s.sampleRate, c.rate);
        EXPECT_EQ (s.mpeg1, c.mpeg1);

        if (c.minKbps > 0)
        {
            EXPECT_EQ (s.minKbps, c.minKbps);
            EXPECT_EQ (s.maxKbps, c.maxKbps);
        }
        else
        {
            EXPECT_LT (s.minKbps, s.maxKbps);
        }

        // The audio length: 10 s plus at most the encoder's delay and last-frame padding.
        const double seconds = s.frames * (s.mpeg1 ? 1152.0 : 576.0) / s.sampleRate;
        EXPECT_GE (seconds, 10.0);
        EXPECT_LT (seconds, 10.1);
    }
}

TEST (Mp3Scan, TagsAndDamageInRealFiles)
{
    const auto plain = scan (lame ("plain.mp3", {"-b", "192"}));
    ASSERT_GT (plain.frames, 300);

    const auto v2 = scan (lame ("id3v2.mp3", {"-b", "192", "--id3v2-only", "--tt", "Chapter One", "--ta", "Narrator"}));
    const auto v1 = scan (lame ("id3v1.mp3", {"-b", "192", "--id3v1-only", "--tt", "Chapter One"}));
    EXPECT_EQ (v2.frames, plain.frames);
    EXPECT_EQ (v1.frames, plain.frames);
    EXPECT_EQ (v1.minKbps, 192);

    // The same tag with the footer flag and a footer after it.
    const auto tagged = Fixtures::read (
        lame ("id3v2.mp3", {"-b", "192", "--id3v2-only", "--tt", "Chapter One", "--ta", "Narrator"}));
    const auto* t = static_cast<const uint8_t*> (tagged.getData());
    const size_t tagSize = ((size_t) t[6] << 21) | ((size_t) t[7] << 14) | ((size_t) t[8] << 7) | t[9];
    Bytes withFooter (t, t + 10 + tagSize);
    withFooter[5] |= 0x10;
    withFooter.insert (withFooter.end(), {'3', 'D', 'I'});
    withFooter.insert (withFooter.end(), t + 3, t + 10);
    withFooter[10 + tagSize + 5] |= 0x10;
    withFooter.insert (withFooter.end(), t + 10 + tagSize, t + tagged.getSize());
    EXPECT_EQ (scan (withFooter).frames, plain.frames);

    // Overwrite a stretch in the middle: the frames it destroyed are lost, the rest is found.
    auto data = Fixtures::read (lame ("damage-source.mp3", {"-b", "192"}));
    auto* bytes = static_cast<uint8_t*> (data.getData());
    juce::Random random (7);

    for (size_t i = 20000; i < 22000; ++i)
        bytes[i] = (uint8_t) random.nextInt (256);

    const auto damaged = scanMp3Frames (bytes, data.getSize());
    const int frameBytes = 144000 * 192 / 44100;
    EXPECT_LE (damaged.frames, plain.frames - 2000 / (frameBytes + 1));
    EXPECT_GE (damaged.frames, plain.frames - 2000 / frameBytes - 2);
    EXPECT_EQ (damaged.minKbps, 192);
    EXPECT_EQ (damaged.maxKbps, 192);
}

TEST (Mp3Scan, AFileReadThroughASmallWindowScansAsTheWholeFile)
{
    // Frames, damage, tags and a "TAG" at every distance from a window's end: the window
    // moves along the file, and each step must see what it sees in the whole buffer.
    Bytes frames;
    juce::Random random (3);

    for (int i = 0; i < 60; ++i)
    {
        const auto f = frame (1 + random.nextInt (14), random.nextBool());
        frames.insert (frames.end(), f.begin(), f.end());

        // Now and then a header that no frame follows, and junk.
        if (i % 3 == 1)
            frames.insert (frames.end(), {0xff, 0xfb, 0x90, 0x00});

        for (int k = random.nextInt (6); k > 0; --k)
            frames.push_back ((uint8_t) (random.nextBool() ? 0xff : random.nextInt (256)));
    }

    Bytes noise (30000);
    for (auto& b : noise)
        b = (uint8_t) random.nextInt (256);

    const Bytes bigTag {'I', 'D', '3', 4, 0, 0x00, 0, 1, 0, 0}; // 16 kB, longer than a window
    const std::pair<const char*, Bytes> cases[] = {
        {"frames and damage", frames},
        {"tag frame first", join ({frame (5, false, "Info"), frames})},
        {"id3v2 longer than a window", join ({bigTag, Bytes (16384, 0xff), frames})},
        {"id3v2 past the end", join ({bigTag, Bytes (1000, 0xff)})},
        {"id3v1 at the end", join ({frames, text ("TAG"), Bytes (125, 'x'), frames})},
        {"noise", noise},
        {"zeros", Bytes (50000, 0)},
        {"tiny", Bytes {0xff, 0xfb, 0x90}},
        {"lame VBR", bytesOf (lame ("vbr.mp3", {"-V", "2"}))},
        {"lame MPEG-2 with ID3v2",
         bytesOf (lame ("window-mpeg2.mp3", {"--resample", "22.05", "-b", "32", "--tt", "A"}))},
    };

    for (const auto& [name, bytes] : cases)
    {
        SCOPED_TRACE (name);
        const auto file = Fixtures::bytes (juce::String ("window-") + juce::String (name).replace (" ", "-") + ".mp3",
                                           juce::MemoryBlock (bytes.data(), bytes.size()));
        const auto whole = scan (bytes);

        // Each size puts frame starts, false headers and the tag at other places near a
        // window's end (0 is taken as the smallest window).
        std::vector<size_t> windows {0, 1 << 20};

        for (size_t w = 8192; w < 8192 + 4000; w += 97)
            windows.push_back (w);

        for (auto window : windows)
        {
            const auto s = scanMp3Frames (file, window);
            EXPECT_EQ (s.frames, whole.frames) << window;
            EXPECT_EQ (s.minKbps, whole.minKbps) << window;
            EXPECT_EQ (s.maxKbps, whole.maxKbps) << window;
            EXPECT_EQ (s.sampleRate, whole.sampleRate) << window;
            EXPECT_EQ (s.mpeg1, whole.mpeg1) << window;
        }
    }

    expectEmpty (scanMp3Frames (Fixtures::folder().getChildFile ("no-such.mp3")));
    EXPECT_GT (scan (frames).frames, 15);
}

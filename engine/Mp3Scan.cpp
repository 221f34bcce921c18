#include "engine/Mp3Scan.h"

#include <cstring>
#include <utility>
#include <vector>

namespace
{
struct FrameHeader
{
    bool valid = false;
    bool mpeg1 = false;
    bool mono = false;
    int rate = 0;
    int kbps = 0;
    size_t size = 0;
};

constexpr int baseRates[3] = {44100, 48000, 32000};
constexpr int mpeg1Kbps[15] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
constexpr int mpeg2Kbps[15] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};

/** The header at p; the caller guarantees p + 4 <= length. */
FrameHeader readHeader (const uint8_t* d) noexcept
{
    FrameHeader h;
    const uint8_t b1 = d[1], b2 = d[2];
    const int version = b1 & 0x18;
    const int bitRateIndex = b2 >> 4;
    const int rateIndex = (b2 >> 2) & 3;

    if (d[0] != 0xff || (b1 & 0xe0) != 0xe0 || version == 0x08 || (b1 & 0x06) != 0x02 || b2 < 0x10 || bitRateIndex == 15
        || rateIndex == 3)
        return h;

    h.valid = true;
    h.mpeg1 = version == 0x18;
    h.mono = (d[3] >> 6) == 3;
    h.rate = baseRates[rateIndex] / (h.mpeg1 ? 1 : (version == 0x10 ? 2 : 4));
    h.kbps = (h.mpeg1 ? mpeg1Kbps : mpeg2Kbps)[bitRateIndex];
    const int padding = (b2 >> 1) & 1;
    h.size = (size_t) (padding + (h.mpeg1 ? 144000 : 72000) * h.kbps / h.rate);
    return h;
}

bool bytesAre (const uint8_t* data, size_t length, size_t p, const char* text) noexcept
{
    const auto n = std::strlen (text);
    return p <= length && length - p >= n && std::memcmp (data + p, text, n) == 0;
}

/** True when the frame at p is a Xing, Info or VBRI tag frame rather than audio. */
bool isTagFrame (const uint8_t* data, size_t length, size_t p, const FrameHeader& h) noexcept
{
    const size_t sideInfo = h.mpeg1 ? (h.mono ? 17 : 32) : (h.mono ? 9 : 17);

    if (p + sideInfo + 8 <= length
        && (bytesAre (data, length, p + 4 + sideInfo, "Xing") || bytesAre (data, length, p + 4 + sideInfo, "Info")))
        return true;

    return p + 40 <= length && bytesAre (data, length, p + 36, "VBRI");
}
/** Where a scan is: the next position to look at and whether the first frame is still due. */
struct Walk
{
    Mp3Scan scan;
    size_t p = 0;
    bool firstTaken = true;
    bool ended = false; // an ID3v1 tag after the audio

    // The audio length, run by run of frames of one rate and kind (files joined end to end
    // may change both), so that a file of one run gets frames x samples / rate exactly.
    double earlierRuns = 0.0;
    int32_t runFrames = 0;
    int runRate = 0;
    bool runMpeg1 = true;

    double runSeconds() const noexcept { return runFrames * (runMpeg1 ? 1152.0 : 576.0) / runRate; }

    void count (const FrameHeader& h) noexcept
    {
        if (runFrames > 0 && (h.rate != runRate || h.mpeg1 != runMpeg1))
        {
            earlierRuns += runSeconds();
            runFrames = 0;
        }

        ++runFrames;
        runRate = h.rate;
        runMpeg1 = h.mpeg1;
    }

    Mp3Scan finish() const noexcept
    {
        auto result = scan;
        result.seconds = runFrames > 0 ? earlierRuns + runSeconds() : 0.0;
        return result;
    }
};

/** The next position from which a frame or a closing "TAG" can begin, in [from, to): only a
    0xff byte starts a header, and "TAG" ends the scan only once a frame was counted.
*/
size_t nextCandidate (const uint8_t* data, size_t from, size_t to, bool tagEnds) noexcept
{
    if (from >= to)
        return to;

    const auto* ff = static_cast<const uint8_t*> (std::memchr (data + from, 0xff, to - from));
    const size_t header = ff != nullptr ? (size_t) (ff - data) : to;

    if (! tagEnds)
        return header;

    const auto* t = static_cast<const uint8_t*> (std::memchr (data + from, 'T', header - from));
    return t != nullptr ? (size_t) (t - data) : header;
}

/** Walks the frames that start before stopAt (at most length - 4); every byte a step looks at
    lies inside [0, length).
*/
void walkFrames (const uint8_t* data, size_t length, size_t stopAt, Walk& w) noexcept
{
    auto& scan = w.scan;
    const size_t lastStart = length >= 4 ? length - 3 : 0; // positions p with p + 4 <= length
    stopAt = stopAt < lastStart ? stopAt : lastStart;

    while (w.p < stopAt)
    {
        const auto p = w.p;
        const auto h = readHeader (data + p);
        bool taken = false;

        if (h.valid)
        {
            const size_t next = p + h.size;
            taken = next + 4 > length || readHeader (data + next).valid || bytesAre (data, length, next, "TAG");
        }

        if (! taken)
        {
            if (scan.frames > 0 && bytesAre (data, length, p, "TAG"))
            {
                w.ended = true;
                return;
            }

            // Byte by byte in effect: the positions skipped can start neither a header nor a tag.
            w.p = nextCandidate (data, p + 1, stopAt, scan.frames > 0);
            continue;
        }

        if (std::exchange (w.firstTaken, false) && isTagFrame (data, length, p, h))
        {
            scan.sampleRate = h.rate;
            w.p += h.size;
            continue;
        }

        if (scan.frames == 0)
        {
            scan.minKbps = h.kbps;
            scan.maxKbps = h.kbps;
        }
        else
        {
            scan.minKbps = h.kbps < scan.minKbps ? h.kbps : scan.minKbps;
            scan.maxKbps = h.kbps > scan.maxKbps ? h.kbps : scan.maxKbps;
        }

        ++scan.frames;
        w.count (h);
        scan.sampleRate = h.rate;
        scan.mpeg1 = h.mpeg1;
        w.p += h.size;
    }
}

// A step at p reads at most a frame (1,441 bytes) and the next header after it, or the
// 40 bytes of a VBRI tag; a window's last stretch of this size is walked with the next window.
constexpr size_t stepReach = 4096;
} // namespace

size_t mp3AudioStart (const uint8_t* data, size_t length) noexcept
{
    if (length < 10 || ! bytesAre (data, length, 0, "ID3"))
        return 0;

    const size_t tagSize = ((size_t) (data[6] & 0x7f) << 21) | ((size_t) (data[7] & 0x7f) << 14)
                           | ((size_t) (data[8] & 0x7f) << 7) | (size_t) (data[9] & 0x7f);
    return tagSize + ((data[5] & 0x10) != 0 ? 20 : 10);
}

Mp3Scan scanMp3Frames (const uint8_t* data, size_t length) noexcept
{
    if (data == nullptr)
        return {};

    Walk w;
    w.p = mp3AudioStart (data, length);

    if (w.p >= length || length - w.p < 4)
        return {};

    walkFrames (data, length, length, w);
    return w.finish();
}

Mp3Scan scanMp3Frames (const juce::File& file, size_t windowBytes)
{
    juce::FileInputStream in (file);

    if (! in.openedOk() || in.getTotalLength() <= 0)
        return {};

    windowBytes = juce::jmax (windowBytes, 2 * stepReach);
    std::vector<uint8_t> window (windowBytes);
    auto total = (juce::uint64) in.getTotalLength();
    juce::uint64 windowStart = 0;
    Walk w;

    for (bool first = true;; first = false)
    {
        const auto wanted = (size_t) juce::jmin ((juce::uint64) windowBytes, total - windowStart);
        const auto got = in.setPosition ((juce::int64) windowStart) ? in.read (window.data(), (int) wanted) : -1;

        if (got < 0)
            return {};

        // A file that shrank under us ends where its data ends.
        if ((size_t) got < wanted)
            total = windowStart + (juce::uint64) got;

        const auto n = (size_t) got;
        const bool last = windowStart + n >= total;

        if (first)
        {
            const auto start = mp3AudioStart (window.data(), (size_t) juce::jmin ((juce::uint64) n, total));

            if (start >= total || total - start < 4)
                return {};

            if (start >= n)
            {
                windowStart = start; // the audio begins after this window
                continue;
            }

            w.p = start;
        }

        walkFrames (window.data(), n, last ? n : n - stepReach, w);

        if (last || w.ended)
            return w.finish();

        windowStart += w.p;
        w.p = 0;
    }
}

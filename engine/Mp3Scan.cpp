#include "engine/Mp3Scan.h"

#include <cstring>
#include <utility>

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

size_t audioStart (const uint8_t* data, size_t length) noexcept
{
    if (length < 10 || ! bytesAre (data, length, 0, "ID3"))
        return 0;

    const size_t tagSize = ((size_t) (data[6] & 0x7f) << 21) | ((size_t) (data[7] & 0x7f) << 14)
                           | ((size_t) (data[8] & 0x7f) << 7) | (size_t) (data[9] & 0x7f);
    return tagSize + ((data[5] & 0x10) != 0 ? 20 : 10);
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
} // namespace

Mp3Scan scanMp3Frames (const uint8_t* data, size_t length) noexcept
{
    Mp3Scan scan;

    if (data == nullptr)
        return scan;

    size_t p = audioStart (data, length);

    if (p >= length || length - p < 4)
        return scan;

    bool firstTaken = true;

    while (p + 4 <= length)
    {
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
                break;

            ++p;
            continue;
        }

        if (std::exchange (firstTaken, false) && isTagFrame (data, length, p, h))
        {
            scan.sampleRate = h.rate;
            p += h.size;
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
        scan.sampleRate = h.rate;
        scan.mpeg1 = h.mpeg1;
        p += h.size;
    }

    return scan;
}

/*
 * Finds where the audio of a FLAC file ends by searching up to its last 4 MiB for frame headers.
 * flacFramesPresent takes the nominal block size from the start of the file and tries each 0xff
 * byte of the tail; frameEnd checks for a header there, with crc8 as the last test, and turns the
 * header's number into an end position.
 */
#include "engine/platform/FlacLength.h"

namespace Lectomat::Platform
{
namespace
{
    constexpr int tailBytes = 1 << 22; // more than the largest frame

    // CRC-8 with polynomial 0x07 and start value 0, highest bit first, as FLAC uses for its frame
    // headers.
    uint8_t crc8 (const uint8_t* data, size_t length) noexcept
    {
        uint8_t crc = 0;

        for (size_t i = 0; i < length; ++i)
        {
            crc ^= data[i];

            for (int bit = 0; bit < 8; ++bit)
                crc = (uint8_t) ((crc & 0x80) != 0 ? (crc << 1) ^ 0x07 : crc << 1);
        }

        return crc;
    }

    /** The frame's end in frames when a valid header starts at d, else -1. */
    juce::int64 frameEnd (const uint8_t* d, size_t available, int nominalBlock) noexcept
    {
        // Six bytes make the shortest header: four fixed ones, one for the number and one for the
        // CRC.
        if (available < 6 || d[0] != 0xff || (d[1] & 0xfe) != 0xf8)
            return -1;

        const bool variable = (d[1] & 1) != 0;
        const int sizeCode = d[2] >> 4, rateCode = d[2] & 15;
        const int channelCode = d[3] >> 4, depthCode = (d[3] >> 1) & 7;

        if (sizeCode == 0 || rateCode == 15 || channelCode > 10 || depthCode == 3 || (d[3] & 1) != 0)
            return -1;

        // The frame or sample number, UTF-8 style in up to seven bytes.
        size_t p = 4;
        int extra = 0;
        juce::uint64 number = d[p];

        if ((d[p] & 0x80) == 0)
            extra = 0;
        else if ((d[p] & 0xe0) == 0xc0)
        {
            extra = 1;
            number &= 0x1f;
        }
        else if ((d[p] & 0xf0) == 0xe0)
        {
            extra = 2;
            number &= 0x0f;
        }
        else if ((d[p] & 0xf8) == 0xf0)
        {
            extra = 3;
            number &= 0x07;
        }
        else if ((d[p] & 0xfc) == 0xf8)
        {
            extra = 4;
            number &= 0x03;
        }
        else if ((d[p] & 0xfe) == 0xfc)
        {
            extra = 5;
            number &= 0x01;
        }
        else if (d[p] == 0xfe)
        {
            extra = 6;
            number = 0;
        }
        else
            return -1;

        ++p;

        for (int i = 0; i < extra; ++i, ++p)
        {
            if (p >= available || (d[p] & 0xc0) != 0x80)
                return -1;

            // Each further byte adds six bits: 0xc4 0x80 starts as 4 and becomes 4 * 64 + 0 = 256.
            number = (number << 6) | (d[p] & 0x3f);
        }

        int block = 0;

        if (sizeCode == 1)
            block = 192;
        else if (sizeCode <= 5)
            block = 576 << (sizeCode - 2);
        else if (sizeCode == 6)
        {
            if (p + 1 > available)
                return -1;
            block = d[p] + 1;
            p += 1;
        }
        else if (sizeCode == 7)
        {
            if (p + 2 > available)
                return -1;
            block = ((d[p] << 8) | d[p + 1]) + 1;
            p += 2;
        }
        else
            block = 256 << (sizeCode - 8);

        // These codes store the rate itself after the block size. Its value is not needed, but p
        // has to land on the CRC byte.
        if (rateCode == 12)
            p += 1;
        else if (rateCode == 13 || rateCode == 14)
            p += 2;

        if (p + 1 > available || crc8 (d, p) != d[p])
            return -1;

        // With a fixed block size the number counts frames, so frame 10 at a nominal 4096 starts
        // at 40960, and with a block of 4096 ends at 45056. With a variable size it already counts
        // samples.
        const auto first = variable ? (juce::int64) number : (juce::int64) number * nominalBlock;
        return first + block;
    }
} // namespace

juce::int64 flacFramesPresent (const juce::File& file)
{
    juce::FileInputStream in (file);

    if (! in.openedOk())
        return -1;

    uint8_t header[12] = {};

    if (in.read (header, 12) != 12 || std::memcmp (header, "fLaC", 4) != 0)
        return -1;

    const int nominalBlock = (header[10] << 8) | header[11]; // STREAMINFO's largest block
    const auto size = in.getTotalLength();
    const auto start = juce::jmax ((juce::int64) 12, size - tailBytes);
    juce::MemoryBlock tail;

    if (! in.setPosition (start) || in.readIntoMemoryBlock (tail, size - start) != (size_t) (size - start))
        return -1;

    const auto* d = static_cast<const uint8_t*> (tail.getData());
    juce::int64 end = -1;

    // Written as i + 6 because size - 6 would wrap round for a tail of fewer than six bytes.
    for (size_t i = 0; i + 6 <= tail.getSize(); ++i)
        if (d[i] == 0xff)
            end = juce::jmax (end, frameEnd (d + i, tail.getSize() - i, nominalBlock));

    // No frame anywhere in a file read whole: there is no audio.
    return end < 0 && start == 12 ? 0 : end;
}
} // namespace Lectomat::Platform

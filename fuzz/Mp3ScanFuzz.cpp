// The MP3 frame scan over raw bytes: it must read only inside the data it is given.
#include "engine/Mp3Scan.h"

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // An exact-size copy, so reading one byte past the end is caught.
    std::vector<uint8_t> bytes (data, data + size);
    const auto scan = scanMp3Frames (bytes.data(), bytes.size());

    if (scan.frames < 0 || scan.minKbps > scan.maxKbps)
        __builtin_trap();

    return 0;
}

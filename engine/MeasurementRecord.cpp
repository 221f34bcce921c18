#include "engine/MeasurementRecord.h"

#include <cstring>

const std::array<const char*, 18> resultValueNames {
    "kind", "finished", "pass", "seconds", "rms", "peak", "truePeak", "noise", "head", "tail",
    "headSilent", "tailSilent", "gapSilence", "noiseGated", "channels", "sameChannels",
    "sampleRate", "startSeconds"
};

namespace
{
    float flag (bool value) noexcept { return value ? 1.0f : 0.0f; }

    template <size_t maximum>
    int decodeInto (const juce::String& text, float (&destination)[maximum])
    {
        juce::MemoryOutputStream decoded;

        if (! juce::Base64::convertFromBase64 (decoded, text))
            return 0;

        const auto count = (int) std::min (decoded.getDataSize() / sizeof (float), maximum);

        // The stored form is little-endian float32, which is also this platform's order.
        static_assert (juce::ByteOrder::isBigEndian() == false);
        if (count > 0)   // an empty stream may have no buffer at all
            std::memcpy (destination, decoded.getData(), (size_t) count * sizeof (float));

        return count;
    }
}

ResultValues toValues (const MeasurementRecord& r) noexcept
{
    return { (float) r.kind, flag (r.finished), (float) r.pass, r.seconds, r.rms, r.peak,
             r.truePeak, r.noise, r.head, r.tail, flag (r.headSilent), flag (r.tailSilent),
             r.gapSilence, flag (r.noiseGated), (float) r.channels, flag (r.sameChannels),
             r.sampleRate, r.startSeconds };
}

namespace Lectomat
{
    std::shared_ptr<History> makeHistory()
    {
        return std::make_shared<History>();
    }
}

int decodeFloatArray (const juce::String& text, float (&destination)[Lectomat::History::maxColumns])
{
    return decodeInto (text, destination);
}

int decodeFloatArray (const juce::String& text, float (&destination)[Lectomat::History::maxEvents])
{
    return decodeInto (text, destination);
}

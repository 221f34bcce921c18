/*
 * Flattens a MeasurementRecord into 18 floats and rebuilds it, and unpacks Base64 text into a
 * history's fixed float arrays. The position of a value is its only identity, so the name list,
 * toValues and the indices in recordFromValues must change together.
 */
#include "engine/MeasurementRecord.h"

#include <cmath>
#include <cstring>

const std::array<const char*, 18> resultValueNames {
    "kind",       "finished",   "pass",     "seconds",      "rms",        "peak",
    "truePeak",   "noise",      "head",     "tail",         "headSilent", "tailSilent",
    "gapSilence", "noiseGated", "channels", "sameChannels", "sampleRate", "startSeconds"};

namespace
{
float flag (bool value) noexcept { return value ? 1.0f : 0.0f; }

bool isSet (float value) noexcept { return value > 0.5f; }

int32_t truncated (float value) noexcept
{
    // The limit lies inside the int32_t range, so the cast below is always defined. 2.9 gives 2,
    // -2.9 gives -2 and 3.0e9 gives 0.
    if (! (std::abs (value) < 2.0e9f)) // also catches NaN
        return 0;

    return (int32_t) value;
}

template <size_t maximum>
int decodeInto (const juce::String& text, float (&destination)[maximum])
{
    juce::MemoryOutputStream decoded;

    if (! juce::Base64::convertFromBase64 (decoded, text))
        return 0;

    // Only whole floats count and the array's size caps them: 10 decoded bytes give 2 values and
    // the last 2 bytes are dropped. Elements from count on keep what they held.
    const auto count = (int) std::min (decoded.getDataSize() / sizeof (float), maximum);

    // The stored form is little-endian float32, which is also this platform's order.
    static_assert (juce::ByteOrder::isBigEndian() == false);
    if (count > 0) // an empty stream may have no buffer at all
        std::memcpy (destination, decoded.getData(), (size_t) count * sizeof (float));

    return count;
}
} // namespace

ResultValues toValues (const MeasurementRecord& r) noexcept
{
    // Integers pass through float, which is exact up to 16,777,216; a larger pass number could
    // come back rounded.
    return {(float) r.kind,
            flag (r.finished),
            (float) r.pass,
            r.seconds,
            r.rms,
            r.peak,
            r.truePeak,
            r.noise,
            r.head,
            r.tail,
            flag (r.headSilent),
            flag (r.tailSilent),
            r.gapSilence,
            flag (r.noiseGated),
            (float) r.channels,
            flag (r.sameChannels),
            r.sampleRate,
            r.startSeconds};
}

MeasurementRecord recordFromValues (const ResultValues& v, bool audioSuite) noexcept
{
    MeasurementRecord r;
    r.kind = truncated (v[0]);
    r.finished = isSet (v[1]);
    r.pass = truncated (v[2]);
    r.seconds = v[3];
    r.rms = v[4];
    r.peak = v[5];
    r.truePeak = v[6];
    r.noise = v[7];
    r.head = v[8];
    r.tail = v[9];
    r.headSilent = isSet (v[10]);
    r.tailSilent = isSet (v[11]);
    r.gapSilence = v[12];
    r.noiseGated = isSet (v[13]);
    r.channels = truncated (v[14]);
    r.sameChannels = isSet (v[15]);
    r.sampleRate = v[16];
    r.startSeconds = v[17];
    // The array carries no audioSuite, so a round trip keeps it only if the caller passes it in.
    r.audioSuite = audioSuite;
    return r;
}

namespace Lectomat
{
std::shared_ptr<History> makeHistory() { return std::make_shared<History>(); }
} // namespace Lectomat

int decodeFloatArray (const juce::String& text, float (&destination)[Lectomat::History::maxColumns])
{
    // The array's type picks the overload, and its extent becomes decodeInto's maximum.
    return decodeInto (text, destination);
}

int decodeFloatArray (const juce::String& text, float (&destination)[Lectomat::History::maxEvents])
{
    return decodeInto (text, destination);
}

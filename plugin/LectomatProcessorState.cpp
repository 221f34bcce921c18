#include "plugin/LectomatProcessor.h"
#include "engine/StateXml.h"

#include <charconv>
#include <cmath>

namespace
{
const MeasurementRecord defaultRecord {};

juce::String floatsToBase64 (const float* values, int count)
{
    juce::MemoryBlock bytes ((size_t) count * sizeof (float));
    auto* out = static_cast<uint32_t*> (bytes.getData());

    for (int i = 0; i < count; ++i)
    {
        uint32_t word = 0;
        std::memcpy (&word, values + i, sizeof (word));
        out[i] = juce::ByteOrder::swapIfBigEndian (word); // stored little-endian
    }

    return juce::Base64::toBase64 (bytes.getData(), bytes.getSize());
}

// Out-of-range text must not overflow the float conversion; NaN passes as NaN.
// A number attribute read without JUCE's number parser, whose exponent and integer
// arithmetic overflow on long digit strings. Locale-free, like the text it reads: the
// leading number counts (trailing text is ignored), text that is no number reads as 0,
// and a number out of range or an absent attribute keeps the fallback.
double numberAttribute (const Lectomat::StateXml& element, const char* name, double fallback)
{
    const auto* text = element.attribute (name);

    if (text == nullptr)
        return fallback;

    const char* first = text->c_str();
    const char* const last = first + text->size();

    while (first != last && juce::CharacterFunctions::isWhitespace (*first))
        ++first;

    first += (first != last && *first == '+') ? 1 : 0;

    double value = 0.0;
    const auto [end, error] = std::from_chars (first, last, value);
    juce::ignoreUnused (end);

    if (error == std::errc::result_out_of_range)
        return fallback;

    return error == std::errc() ? value : 0.0;
}

juce::String stringAttribute (const Lectomat::StateXml& element, const char* name)
{
    const auto* text = element.attribute (name);
    return text != nullptr ? juce::String::fromUTF8 (text->data(), (int) text->size()) : juce::String();
}

// A stored number as a float: out-of-range values are held at the float range, and
// what is not a finite number keeps the default.
float toFloat (double value, float fallback) noexcept
{
    if (! std::isfinite (value))
        return fallback;

    return (float) juce::jlimit (-3.0e38, 3.0e38, value);
}

std::unique_ptr<juce::XmlElement> makeLastExport (const ResultSnapshot& snapshot)
{
    auto element = std::make_unique<juce::XmlElement> ("LastExport");
    const auto values = toValues (snapshot.record);

    for (size_t i = 0; i < values.size(); ++i)
        element->setAttribute (resultValueNames[i], (double) values[i]);

    element->setAttribute ("finishedAt", juce::String ((juce::int64) snapshot.finishedAt));

    if (const auto& history = snapshot.history)
    {
        const int columns = juce::jlimit (0, Lectomat::History::maxColumns, (int) history->columns);
        const int events = juce::jlimit (0, Lectomat::History::maxEvents, (int) history->eventsKept);

        auto* map = element->createNewChildElement ("Map");
        map->setAttribute ("binSeconds", history->binSeconds);
        map->setAttribute ("eventsTotal", (int) history->eventsTotal);
        map->setAttribute ("power", floatsToBase64 (history->power, columns));
        map->setAttribute ("peak", floatsToBase64 (history->peak, columns));
        map->setAttribute ("eventSeconds", floatsToBase64 (history->eventSeconds, events));
        map->setAttribute ("eventPeak", floatsToBase64 (history->eventPeak, events));
    }

    return element;
}

std::shared_ptr<Lectomat::History> readMap (const Lectomat::StateXml& element)
{
    auto history = Lectomat::makeHistory();
    auto binSeconds = numberAttribute (element, "binSeconds", 0.1);

    // A zero, negative or non-finite column width would make every time on the map meaningless.
    if (! (std::isfinite (binSeconds) && binSeconds > 0.0))
        binSeconds = 0.1;

    history->binSeconds = binSeconds;

    const int power = decodeFloatArray (stringAttribute (element, "power"), history->power);
    const int peak = decodeFloatArray (stringAttribute (element, "peak"), history->peak);
    history->columns = std::min (power, peak);

    const int seconds = decodeFloatArray (stringAttribute (element, "eventSeconds"), history->eventSeconds);
    const int peaks = decodeFloatArray (stringAttribute (element, "eventPeak"), history->eventPeak);
    history->eventsKept = std::min (seconds, peaks);
    const auto total = numberAttribute (element, "eventsTotal", 0.0);
    history->eventsTotal = std::max (history->eventsKept, std::abs (total) < 2.0e9 ? (int) total : 0);
    return history;
}

ResultSnapshot readLastExport (const Lectomat::StateXml& element)
{
    ResultValues values = toValues (defaultRecord);

    for (size_t i = 0; i < values.size(); ++i)
        values[i] = toFloat (numberAttribute (element, resultValueNames[i], (double) values[i]), values[i]);

    ResultSnapshot snapshot;
    snapshot.record = recordFromValues (values, false); // the state has no place for audioSuite

    // Milliseconds since 1970 fit a double's 53 bits exactly for millions of years.
    const auto finishedAt = numberAttribute (element, "finishedAt", 0.0);
    snapshot.finishedAt = std::abs (finishedAt) < 9.0e15 ? (int64_t) finishedAt : 0;

    if (const auto* map = element.child ("Map"))
        snapshot.history = readMap (*map);

    return snapshot;
}
} // namespace

//==============================================================================
void LectomatProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::XmlElement root ("Lectomat");
    root.setAttribute ("version", 1);

    {
        const juce::ScopedLock lock (savedLock);

        if (const auto exported = newestExport(); exported.record.kind != 0)
            root.addChildElement (makeLastExport (exported).release());
    }

    copyXmlToBinary (root, destData);
}

void LectomatProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr)
        return;

    // Our own strict reader: JUCE's XML parser can hang or read past the end on malformed text.
    const auto xml = Lectomat::StateXml::readBinary (data, sizeInBytes);

    if (xml == nullptr || ! xml->hasTagName ("Lectomat"))
        return;

    ResultSnapshot restored;

    if (const auto* lastExportElement = xml->child ("LastExport"))
        restored = readLastExport (*lastExportElement);

    {
        const juce::ScopedLock lock (savedLock);
        saved = std::move (restored);
    }

    if (juce::MessageManager::existsAndIsCurrentThread())
        commitRestored();
    else
        restorePending = true;
}

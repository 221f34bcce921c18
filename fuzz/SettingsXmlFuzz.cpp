// A settings file's bytes: read or refused, never a crash or a hang; and what is read,
// written out as JUCE writes it, reads back the same.
#include "kit/SettingsXml.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // An exact-size copy, so reading past the end is caught.
    const std::vector<char> bytes (data, data + size);
    const auto values = tal::detail::readSettingsXml (bytes.data(), bytes.size());

    if (! values.has_value())
        return 0;

    juce::XmlElement document ("PROPERTIES");

    for (const auto& [key, value] : *values)
    {
        auto* element = document.createNewChildElement ("VALUE");
        element->setAttribute ("name", key);
        element->setAttribute ("val", value);
    }

    const auto text = document.toString().toStdString();

    if (tal::detail::readSettingsXml (text.data(), text.size()) != values)
        __builtin_trap();

    return 0;
}

#pragma once

#include <map>
#include <optional>

#include <juce_core/juce_core.h>

namespace tal::detail
{
/** The values of a settings file in JUCE's XML properties form: a root element
    PROPERTIES holding VALUE elements, each with a `name` and either a `val` attribute or
    an element of its own (whose text then is the value, as JUCE stores XML values).

    Settings files are written by other programs and can be edited by anyone, so this is a
    small reader of its own rather than JUCE's XML parser, which recurses once per level
    (a file nested a few ten thousand levels deep overflows the stack) and takes quadratic
    time over many attributes. One pass over the text, nothing recursive: it takes
    elements, attributes, comments, processing instructions, CDATA and text; nothing
    when the text is not UTF-8, is malformed, nests deeper than 32 levels or holds more
    than 4096 values. [any thread] */
std::optional<std::map<juce::String, juce::String>> readSettingsXml (const char* text, size_t length);
} // namespace tal::detail

#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace Lectomat
{
/** Reads the host's saved state: JUCE's binary XML form (a magic number, the text's
    length, then the XML text) into an element tree, or nullptr when it is not that form.

    The saved state comes from outside, so the text is read by a small strict reader of
    our own rather than JUCE's XML parser, which can loop for ever or read past the end
    on some malformed texts. It takes elements, attributes, comments, processing
    instructions and the XML declaration; text and CDATA between elements are skipped;
    anything else, a nesting deeper than 16 or text that is not UTF-8 refuses the whole
    state. Every step moves forward, so it ends on any input. [any thread]
*/
std::unique_ptr<juce::XmlElement> readBinaryState (const void* data, int sizeInBytes);

/** The same reader over XML text of the given length (stopping at a NUL). [any thread] */
std::unique_ptr<juce::XmlElement> readStateXml (const char* text, size_t length);
} // namespace Lectomat

#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Lectomat
{
/** One element of the host's saved state, as our own reader reads it: its tag, its
    attributes in the order written and its child elements.

    The saved state comes from outside, so the text is read by a small strict reader of
    our own rather than JUCE's XML parser, which can loop for ever or read past the end on
    some malformed texts, and whose elements take time in proportion to the attributes or
    children they already hold for each one added. This reader takes time in proportion to
    the text. It takes elements, attributes, comments, processing instructions and the XML
    declaration; text and CDATA between elements are skipped; anything else, a nesting
    deeper than 16, a repeated attribute or text that is not UTF-8 refuses the whole
    state. Every step moves forward, so it ends on any input. [any thread]
*/
class StateXml
{
public:
    /** The most text of a saved state that is read: many times what the plug-in writes. */
    static constexpr size_t maxStateBytes = 1 << 20;

    /** JUCE's binary XML form (a magic number, the text's length, then the text), or
        nullptr when it is not that form or its text is longer than maxStateBytes.
    */
    static std::unique_ptr<StateXml> readBinary (const void* data, int sizeInBytes);

    /** XML text of the given length (stopping at a NUL), or nullptr. */
    static std::unique_ptr<StateXml> read (const char* text, size_t length);

    bool hasTagName (std::string_view name) const noexcept { return tag == name; }

    /** The first attribute of that name's text, or nullptr. */
    const std::string* attribute (std::string_view name) const noexcept;

    /** The first child element of that name, or nullptr. */
    const StateXml* child (std::string_view name) const noexcept;

    std::string tag;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<StateXml> children;
};
} // namespace Lectomat

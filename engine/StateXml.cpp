/*
 * Turns the text of a saved state into a tree of StateXml nodes, or into nullptr when any part of
 * it is refused. readBinary checks the 8-byte header and passes the text on to read, which cuts it
 * at a NUL, checks the UTF-8 and hands it to a Reader. The Reader descends element by element with
 * one shared cursor; each step returns false on failure, and that result travels straight up, so a
 * partial tree never gets out. Names are views into the caller's text while reading and are copied
 * into the nodes, so the finished tree doesn't depend on that text.
 */
#include "engine/StateXml.h"

#include <cstring>
#include <unordered_set>

namespace Lectomat
{

namespace
{
    // The root is at depth 0, so 16 nested levels are read and a seventeenth refuses the state.
    // This also bounds the recursion of element().
    constexpr int maxDepth = 16;
    constexpr uint32_t binaryXmlMagic = 0x21324356; // JUCE's copyXmlToBinary

    /** A cursor over the text; every read checks the end, and nothing moves backwards. */
    class Reader
    {
    public:
        Reader (const char* text, size_t length)
            : p (text)
            , end (text + length)
        {
        }

        // On failure the half-filled root is dropped here, so the steps below needn't undo what
        // they have added to a node.
        std::unique_ptr<StateXml> document()
        {
            auto root = std::make_unique<StateXml>();

            // Whatever follows the root element is not ours to read.
            if (! skipMisc() || ! element (0, *root))
                return {};

            return root;
        }

    private:
        // p never passes end. The unsigned subtractions (end - p) below rely on that: a negative
        // difference would turn into a huge size.
        const char* p;
        const char* const end;

        bool atEnd() const noexcept { return p >= end; }
        // Gives '\0' past the end. As read() cuts the text at its first NUL, that value can't be
        // mistaken for a character of the text.
        char peek (size_t ahead = 0) const noexcept { return (size_t) (end - p) > ahead ? p[ahead] : '\0'; }

        bool startsWith (const char* s) const noexcept
        {
            const auto n = std::strlen (s);
            return (size_t) (end - p) >= n && std::memcmp (p, s, n) == 0;
        }

        static bool isSpace (char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

        static bool isNameStart (char c) noexcept
        {
            // ASCII only, so a name with any other letter refuses the state. The colon is an
            // ordinary character: prefixes are not resolved.
            return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':';
        }

        static bool isNameChar (char c) noexcept
        {
            return isNameStart (c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
        }

        void skipSpace() noexcept
        {
            while (! atEnd() && isSpace (*p))
                ++p;
        }

        /** Moves past the next occurrence of s; false when there is none. */
        bool skipPast (const char* s) noexcept
        {
            const auto n = std::strlen (s);

            while ((size_t) (end - p) >= n)
            {
                if (std::memcmp (p, s, n) == 0)
                {
                    p += n;
                    return true;
                }

                ++p;
            }

            // Leaves the cursor at the end, so an unclosed comment is searched once and never
            // again.
            p = end;
            return false;
        }

        /** Moves past a comment or processing instruction at the cursor, and between
            elements a CDATA section too: 1 when one was skipped, 0 when none starts here,
            -1 when it never ends.
        */
        int skipMarkup (bool betweenElements) noexcept
        {
            static const struct
            {
                const char* open;
                const char* close;
                bool contentOnly;
            } kinds[] {{"<!--", "-->", false}, {"<![CDATA[", "]]>", true}, {"<?", "?>", false}};

            for (const auto& kind : kinds)
            {
                // Outside the root a CDATA section isn't skipped but returns 0, and element() then
                // refuses it, since '!' can't start a name. A DOCTYPE is refused in the same way,
                // in either place.
                if ((betweenElements || ! kind.contentOnly) && startsWith (kind.open))
                {
                    // The opening is passed before the search, so its own dashes can't close it:
                    // "<!-->" is still an open comment.
                    p += std::strlen (kind.open);
                    return skipPast (kind.close) ? 1 : -1;
                }
            }

            return 0;
        }

        /** Spaces, comments and processing instructions (the declaration among them). */
        bool skipMisc() noexcept
        {
            for (;;)
            {
                skipSpace();

                // 1 goes round again, as more may follow. 0 means the cursor is at something else,
                // -1 an unclosed comment or instruction.
                if (const int skipped = skipMarkup (false); skipped <= 0)
                    return skipped == 0;
            }
        }

        /** A name, as a view of the text. */
        bool name (std::string_view& out) noexcept
        {
            if (atEnd() || ! isNameStart (*p))
                return false;

            const char* start = p;

            while (! atEnd() && isNameChar (*p))
                ++p;

            out = std::string_view (start, (size_t) (p - start));
            return true;
        }

        // Expects a valid code point, which entity() has made sure of. UTF-8 needs at most 4
        // bytes, so the buffer has room.
        static void appendUtf8 (std::string& out, juce::juce_wchar c)
        {
            char bytes[8] {};
            const auto n = juce::CharPointer_UTF8::getBytesRequiredFor (c);
            juce::CharPointer_UTF8 (bytes).write (c);
            out.append (bytes, n);
        }

        /** An entity after its '&'; false for one XML does not define. */
        bool entity (std::string& out)
        {
            static const struct
            {
                // The ';' is part of each text, so "&lt" without it doesn't match and is refused
                // at the '#' test.
                const char* text;
                char value;
            } named[] {{"lt;", '<'}, {"gt;", '>'}, {"amp;", '&'}, {"quot;", '"'}, {"apos;", '\''}};

            for (const auto& e : named)
            {
                if (startsWith (e.text))
                {
                    p += std::strlen (e.text);
                    out += e.value;
                    return true;
                }
            }

            if (peek() != '#')
                return false;

            ++p;
            const bool hex = peek() == 'x';
            p += hex ? 1 : 0;
            uint32_t value = 0;
            int digits = 0;

            while (! atEnd() && *p != ';')
            {
                const char c = *p++;
                const int digit = (c >= '0' && c <= '9')          ? c - '0'
                                  : (hex && c >= 'a' && c <= 'f') ? c - 'a' + 10
                                  : (hex && c >= 'A' && c <= 'F') ? c - 'A' + 10
                                                                  : -1;

                // Eight digits at most, leading zeros included, keep the value within 32 bits: the
                // largest is 0xffffffff. "&#x41;" gives 4 * 16 + 1 = 65, an "A".
                if (digit < 0 || ++digits > 8)
                    return false;

                value = value * (hex ? 16u : 10u) + (uint32_t) digit;
            }

            // Refuses a missing ';', an empty number, NUL, surrogate halves and anything beyond
            // the last Unicode code point.
            if (atEnd() || digits == 0 || value == 0 || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
                return false;

            ++p; // the ';'
            appendUtf8 (out, (juce::juce_wchar) value);
            return true;
        }

        bool quotedValue (std::string& out)
        {
            const char quote = peek();

            if (quote != '"' && quote != '\'')
                return false;

            ++p;

            for (;;)
            {
                // Plain runs are copied at once.
                const char* run = p;

                while (! atEnd() && *p != quote && *p != '&' && *p != '<')
                    ++p;

                out.append (run, (size_t) (p - run));

                // A raw '<' is not allowed inside a value, and the end here means that the closing
                // quote is missing.
                if (atEnd() || *p == '<')
                    return false;

                // The run stopped at the quote or at '&', and either is consumed here. entity()
                // therefore starts just after the '&', and the next run starts after its ';'.
                if (*p++ == quote)
                    return true;

                if (! entity (out))
                    return false;
            }
        }

        /** Text, CDATA, comments and processing instructions between elements; true at
            the next element or closing tag.
        */
        bool skipContent() noexcept
        {
            for (;;)
            {
                while (! atEnd() && *p != '<')
                    ++p;

                if (atEnd())
                    return false;

                // 0 means that a '<' of an element or closing tag is at the cursor, which is left
                // there for element().
                if (const int skipped = skipMarkup (true); skipped <= 0)
                    return skipped == 0;
            }
        }

        /** Repeated names are found through their places in the text, which stay put: by a
            scan while an element has few attributes, through a set once it has many.
        */
        class NamesSeen
        {
        public:
            bool add (std::string_view name)
            {
                if (count < std::size (few))
                {
                    for (size_t i = 0; i < count; ++i)
                        if (few[i] == name)
                            return false;

                    few[count++] = name;
                    return true;
                }

                // Runs once, when the ninth different name arrives: the eight scanned names move
                // into the set, which is never empty afterwards.
                if (many.empty())
                    many.insert (std::begin (few), std::end (few));

                return many.insert (name).second;
            }

        private:
            std::string_view few[8];
            size_t count = 0;
            std::unordered_set<std::string_view> many;
        };

        // Reads up to the end of the opening tag but leaves '>' or "/>" at the cursor, as
        // element() must tell them apart.
        bool attributes (StateXml& node)
        {
            NamesSeen seen;

            for (;;)
            {
                // Noted before the spaces are skipped, because each attribute needs one in front:
                // a="1"b="2" is refused.
                const bool spaced = ! atEnd() && isSpace (*p);
                skipSpace();

                if (peek() == '>' || startsWith ("/>"))
                    return true;

                std::string_view attribute;

                if (! spaced || ! name (attribute) || ! seen.add (attribute))
                    return false;

                skipSpace();

                if (peek() != '=')
                    return false;

                ++p;
                skipSpace();
                std::string value;

                if (! quotedValue (value))
                    return false;

                node.attributes.emplace_back (std::string (attribute), std::move (value));
            }
        }

        bool element (int depth, StateXml& node)
        {
            // Checked before anything is read, so too deep a nesting stops at its opening '<'.
            if (depth >= maxDepth || peek() != '<')
                return false;

            ++p;
            std::string_view tag;

            if (! name (tag) || ! attributes (node))
                return false;

            node.tag = std::string (tag);

            if (startsWith ("/>"))
            {
                p += 2;
                return true;
            }

            // attributes() succeeds only at '>' or "/>", and the latter was handled above.
            ++p; // the '>'

            for (;;)
            {
                if (! skipContent())
                    return false;

                if (startsWith ("</"))
                {
                    p += 2;
                    std::string_view closing;

                    if (! name (closing) || closing != tag)
                        return false;

                    skipSpace();

                    if (peek() != '>')
                        return false;

                    ++p;
                    return true;
                }

                // The reference to the new child stays valid during the call: the recursion adds
                // only to the child's own list, and this one grows again only after it returns.
                if (! element (depth + 1, node.children.emplace_back()))
                    return false;
            }
        }
    };
} // namespace

std::unique_ptr<StateXml> StateXml::read (const char* text, size_t length)
{
    if (text == nullptr)
        return {};

    if (const auto* nul = static_cast<const char*> (std::memchr (text, 0, length)))
        length = (size_t) (nul - text);

    // Attribute bytes are copied unchecked later on, so the encoding is tested first. The cap is
    // there because JUCE takes the length as an int.
    if (! juce::CharPointer_UTF8::isValidString (
            text, (int) juce::jmin<size_t> (length, (size_t) std::numeric_limits<int>::max())))
        return {};

    return Reader (text, length).document();
}

std::unique_ptr<StateXml> StateXml::readBinary (const void* data, int sizeInBytes)
{
    // The size is tested before the magic number is read, so a short block is never read past its
    // end.
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != binaryXmlMagic)
        return {};

    const auto declared = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    // A declared length above the int range turns negative in the cast and is refused here along
    // with 0.
    if (declared <= 0)
        return {};

    // The smaller length wins. With 108 bytes in all, a declared 60 reads 60 and ignores the rest,
    // while a declared 500 reads the 100 that are there.
    const auto length = (size_t) juce::jmin (sizeInBytes - 8, declared);

    if (length > maxStateBytes)
        return {};

    return read (static_cast<const char*> (data) + 8, length);
}

// The pointer refers into this node, so it lasts only while the node lives and its attributes stay
// unchanged.
const std::string* StateXml::attribute (std::string_view name) const noexcept
{
    for (const auto& [key, value] : attributes)
        if (key == name)
            return &value;

    return nullptr;
}

// Looks at direct children only. Tags may repeat, so later ones of the same name are reached
// through `children`.
const StateXml* StateXml::child (std::string_view name) const noexcept
{
    for (const auto& element : children)
        if (element.tag == name)
            return &element;

    return nullptr;
}

} // namespace Lectomat

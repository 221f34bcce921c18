/*
 * Turns saved state, as plain XML text or in JUCE's binary wrapping, into a tree of
 * juce::XmlElement using a small strict parser. The binary entry point checks the header and
 * passes the text inside to the text entry point, which settles the length and encoding before a
 * Reader parses it. The Reader's methods share one forward-moving cursor, so each must leave it
 * just past what it consumed. Any error inside the root element travels up as null, so the caller
 * gets a complete tree or nothing. Elements and attributes are kept; text between elements is
 * dropped.
 */
#include "engine/StateXml.h"

#include <cstring>

namespace Lectomat
{

namespace
{
    // Bounds the recursion in element(), and so the stack that nested input can use. The root is
    // depth 0, so 16 levels are read and a 17th makes the whole document fail.
    constexpr int maxDepth = 16;
    constexpr uint32_t binaryXmlMagic = 0x21324356; // JUCE's copyXmlToBinary

    /** A cursor over the text; every read checks the end, and nothing moves backwards. */
    class Reader
    {
    public:
        // Keeps pointers into the caller's text without copying it, so the buffer must outlive the
        // Reader.
        Reader (const char* text, size_t length)
            : p (text)
            , end (text + length)
        {
        }

        // Comments and processing instructions may come before the root. A DOCTYPE is not among
        // the skipped kinds, so element() finds no name after its '<' and the result is null.
        std::unique_ptr<juce::XmlElement> document()
        {
            if (! skipMisc())
                return {};

            auto root = element (0);

            // Whatever follows the root element is not ours to read.
            return root;
        }

    private:
        const char* p;
        const char* const end;

        bool atEnd() const noexcept { return p >= end; }
        // Gives '\0' past the end, which equals none of the characters callers test for, so they
        // need no end check of their own. Comparing counts avoids forming a pointer beyond the
        // buffer.
        char peek (size_t ahead = 0) const noexcept { return (size_t) (end - p) > ahead ? p[ahead] : '\0'; }

        bool startsWith (const char* s) const noexcept
        {
            // The remaining length is tested first so that memcmp never reads past the end.
            const auto n = std::strlen (s);
            return (size_t) (end - p) >= n && std::memcmp (p, s, n) == 0;
        }

        static bool isSpace (char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

        // ASCII letters only, so a tag or attribute name with other letters makes the document
        // fail.
        static bool isNameStart (char c) noexcept
        {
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

            // Nothing can follow unterminated markup, so the cursor goes to the end.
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
                if ((betweenElements || ! kind.contentOnly) && startsWith (kind.open))
                {
                    // The opener is passed before the search starts, so its own dashes cannot
                    // serve as the closer: "<!-->" is an unfinished comment.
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

                // Loops as long as something was skipped; 0 means real content starts here and
                // gives true, -1 gives false.
                if (const int skipped = skipMarkup (false); skipped <= 0)
                    return skipped == 0;
            }
        }

        bool name (juce::String& out)
        {
            if (atEnd() || ! isNameStart (*p))
                return false;

            const char* start = p;

            while (! atEnd() && isNameChar (*p))
                ++p;

            // This juce::String constructor expects plain ASCII, which isNameChar ensures.
            out = juce::String (start, (size_t) (p - start));
            return true;
        }

        static void appendUtf8 (juce::MemoryOutputStream& out, juce::juce_wchar c)
        {
            // UTF-8 needs at most four bytes for a character, so eight leave room to spare.
            char bytes[8] {};
            const auto n = juce::CharPointer_UTF8::getBytesRequiredFor (c);
            juce::CharPointer_UTF8 (bytes).write (c);
            out.write (bytes, n);
        }

        /** An entity after its '&'; false for one XML does not define. */
        bool entity (juce::MemoryOutputStream& out)
        {
            // The ';' is part of each name, so "&lt" without it is not accepted.
            static const struct
            {
                const char* text;
                char value;
            } named[] {{"lt;", '<'}, {"gt;", '>'}, {"amp;", '&'}, {"quot;", '"'}, {"apos;", '\''}};

            for (const auto& e : named)
            {
                if (startsWith (e.text))
                {
                    p += std::strlen (e.text);
                    out.writeByte (e.value);
                    return true;
                }
            }

            if (peek() != '#')
                return false;

            ++p;
            // Only a lower-case x marks hexadecimal; after "&#X" the X is read as a digit and
            // fails.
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

                // Eight digits fit in 32 bits in either base, so value cannot overflow before the
                // range test. Leading zeros count towards the limit.
                if (digit < 0 || ++digits > 8)
                    return false;

                // For "&#x41;" the value goes 4, then 4 * 16 + 1 = 65, which is 'A'.
                value = value * (hex ? 16u : 10u) + (uint32_t) digit;
            }

            // Zero would end a string early, and surrogates and values above 0x10ffff are not
            // characters UTF-8 can carry. An empty "&#;" fails on the digit count.
            if (atEnd() || digits == 0 || value == 0 || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
                return false;

            ++p; // the ';'
            appendUtf8 (out, (juce::juce_wchar) value);
            return true;
        }

        bool quotedValue (juce::String& out)
        {
            const char quote = peek();

            if (quote != '"' && quote != '\'')
                return false;

            ++p;
            // Collects raw bytes and converts them once at the end, so multi-byte characters are
            // not split.
            juce::MemoryOutputStream value;

            for (;;)
            {
                // XML forbids a bare '<' in an attribute value; it has to be written as an entity.
                if (atEnd() || *p == '<')
                    return false;

                const char c = *p++;

                // Tested on raw characters only. A quote written as &quot; goes through entity()
                // and so does not end the value.
                if (c == quote)
                    break;

                if (c == '&')
                {
                    if (! entity (value))
                        return false;
                }
                else
                {
                    value.writeByte (c);
                }
            }

            out = juce::String::fromUTF8 (static_cast<const char*> (value.getData()), (int) value.getDataSize());
            return true;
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

                // The end of the text here means the enclosing element was never closed.
                if (atEnd())
                    return false;

                if (const int skipped = skipMarkup (true); skipped <= 0)
                    return skipped == 0;
            }
        }

        // Reads one element with the cursor on its '<': attributes first, then children by
        // recursion until the matching closing tag. On an early return the unique_ptr frees
        // whatever part of the tree was built.
        std::unique_ptr<juce::XmlElement> element (int depth)
        {
            if (depth >= maxDepth || peek() != '<')
                return {};

            ++p;
            juce::String tag;

            if (! name (tag))
                return {};

            auto node = std::make_unique<juce::XmlElement> (tag);

            for (;;)
            {
                // Noted before the spaces are skipped, because an attribute needs a space in front
                // of it: a="1"b="2" is rejected, while "/>" and '>' need none.
                const bool spaced = ! atEnd() && isSpace (*p);
                skipSpace();

                if (startsWith ("/>"))
                {
                    p += 2;
                    return node;
                }

                if (peek() == '>')
                {
                    ++p;
                    break;
                }

                juce::String attribute, value;

                if (! spaced || ! name (attribute))
                    return {};

                skipSpace();

                if (peek() != '=')
                    return {};

                ++p;
                skipSpace();

                // A repeated attribute fails the document instead of silently replacing the first
                // value.
                if (! quotedValue (value) || node->hasAttribute (attribute))
                    return {};

                node->setAttribute (attribute, value);
            }

            for (;;)
            {
                if (! skipContent())
                    return {};

                if (startsWith ("</"))
                {
                    p += 2;
                    juce::String closing;

                    // The whole name is read before comparing, so "</ab>" does not close an
                    // element named "a".
                    if (! name (closing) || closing != tag)
                        return {};

                    skipSpace();

                    if (peek() != '>')
                        return {};

                    ++p;
                    return node;
                }

                auto child = element (depth + 1);

                if (child == nullptr)
                    return {};

                // addChildElement takes ownership, hence the release.
                node->addChildElement (child.release());
            }
        }
    };
} // namespace

std::unique_ptr<juce::XmlElement> readStateXml (const char* text, size_t length)
{
    if (text == nullptr)
        return {};

    // The text ends at the first zero byte, so a terminator counted in length is not parsed as
    // content.
    if (const auto* nul = static_cast<const char*> (std::memchr (text, 0, length)))
        length = (size_t) (nul - text);

    // Checked up front because quotedValue hands its bytes to fromUTF8 without checking them
    // itself.
    if (! juce::CharPointer_UTF8::isValidString (
            text, (int) juce::jmin<size_t> (length, (size_t) std::numeric_limits<int>::max())))
        return {};

    return Reader (text, length).document();
}

std::unique_ptr<juce::XmlElement> readBinaryState (const void* data, int sizeInBytes)
{
    // The header takes 8 bytes, the magic number and then a little-endian text length. Testing the
    // size first keeps both 4-byte reads inside the block.
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != binaryXmlMagic)
        return {};

    // A length with its top bit set turns negative in the cast and is refused with zero below.
    const auto declared = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (declared <= 0)
        return {};

    // The smaller of the two lengths wins: a 100-byte block declaring 500 yields 92 bytes of text,
    // and one declaring 60 yields 60.
    const auto length = (size_t) juce::jmin (sizeInBytes - 8, declared);
    return readStateXml (static_cast<const char*> (data) + 8, length);
}

} // namespace Lectomat

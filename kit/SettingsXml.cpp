/*
 * Parses a settings document in one forward pass over a buffer and returns its name/value pairs,
 * or nothing at all if any part breaks the rules, so a damaged file never yields half its
 * settings. The text is first checked as UTF-8, then Scanner reads the root tag, the content and
 * whatever trails it. Inside the root, an explicit stack of open elements tells the levels apart:
 * VALUE elements directly below the root become settings, and deeper ones matter only as the
 * content of such a value. Tag names are views into the buffer, which must stay alive during the
 * scan.
 */
#include "kit/SettingsXml.h"

#include <cstring>
#include <string_view>
#include <vector>

namespace tal::detail
{
namespace
{
    // The root counts as the first level, so an element at level 33 makes the whole document fail.
    constexpr size_t maximumDepth = 32;
    // Counts elements, not distinct keys: duplicates and values without a name use it up too.
    constexpr size_t maximumValues = 4096;

    using Values = std::map<juce::String, juce::String>;

    bool isSpace (char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    // Any byte from 0x80 up passes, so names in other scripts work without decoding; the text is
    // known to be valid UTF-8 by then.
    bool isNameStart (char c) noexcept
    {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || (unsigned char) c >= 0x80;
    }

    bool isNameChar (char c) noexcept { return isNameStart (c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

    // The caller must have ruled out surrogates and values past U+10FFFF. The longer forms share
    // the last lines: U+20AC becomes e2, then 82, then ac.
    void appendUtf8 (std::string& out, juce::uint32 c)
    {
        if (c < 0x80)
        {
            out += (char) c;
            return;
        }

        if (c < 0x800)
        {
            out += (char) (0xc0 | (c >> 6));
        }
        else
        {
            if (c < 0x10000)
            {
                out += (char) (0xe0 | (c >> 12));
            }
            else
            {
                out += (char) (0xf0 | (c >> 18));
                out += (char) (0x80 | ((c >> 12) & 0x3f));
            }

            out += (char) (0x80 | ((c >> 6) & 0x3f));
        }

        out += (char) (0x80 | (c & 0x3f));
    }

    /** Strict UTF-8 without NULs: no overlong forms, no surrogates, nothing past U+10FFFF,
        so that every text read here can be written as XML again (JUCE's own check lets
        encoded surrogates through). */
    bool isStrictUtf8 (const unsigned char* p, const unsigned char* end) noexcept
    {
        while (p < end)
        {
            const auto lead = *p++;

            if (lead < 0x80)
            {
                if (lead == 0)
                    return false;

                continue;
            }

            // The number of continuation bytes the lead byte announces. A stray continuation byte
            // (0x80 to 0xbf) gives 0 and is refused below.
            const auto extra = lead >= 0xf0 ? 3 : lead >= 0xe0 ? 2 : lead >= 0xc0 ? 1 : 0;

            if (extra == 0 || lead > 0xf4 || end - p < extra)
                return false;

            // Keeps the payload bits of the lead byte: the mask is 0x1f, 0x0f or 0x07 for 1, 2 or
            // 3 further bytes.
            auto c = (juce::uint32) (lead & (0x3f >> extra));

            for (int i = 0; i < extra; ++i, ++p)
            {
                if ((*p & 0xc0) != 0x80)
                    return false;

                c = (c << 6) | (*p & 0x3fu);
            }

            static constexpr juce::uint32 smallest[] {0, 0x80, 0x800, 0x10000};

            // Catches overlong forms by their value: c0 80 decodes to 0, below the 0x80 that a
            // two-byte form must reach.
            if (c < smallest[extra] || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff))
                return false;
        }

        return true;
    }

    /** One element's start tag, as far as the settings need it. */
    struct Tag
    {
        std::string_view name;
        std::optional<std::string> key, value; // the attributes `name` and `val`
        bool empty = false;                    // written as <name ... />
    };

    /** A cursor that only moves forward; every read checks the end. */
    class Scanner
    {
    public:
        Scanner (const char* text, size_t length)
            : p (text)
            , end (text + length)
        {
        }

        std::optional<Values> document()
        {
            // A UTF-8 byte order mark is allowed, at the very start only.
            if (startsWith ("\xef\xbb\xbf"))
                p += 3;

            Tag root;

            if (! skipMisc() || ! startTag (root) || root.name != "PROPERTIES")
                return {};

            if (! root.empty && ! rootContent (root.name))
                return {};

            // After the root element nothing but space, comments and processing instructions may
            // follow up to the last byte.
            if (! skipMisc() || p != end)
                return {};

            // Empties the member, so a Scanner is good for one call.
            return std::move (values);
        }

    private:
        const char* p;
        const char* const end;
        Values values;
        size_t valueCount = 0;

        size_t left() const noexcept { return (size_t) (end - p); }

        bool startsWith (std::string_view s) const noexcept
        {
            return left() >= s.size() && std::memcmp (p, s.data(), s.size()) == 0;
        }

        void skipSpace() noexcept
        {
            while (p < end && isSpace (*p))
                ++p;
        }

        bool skipPast (std::string_view s) noexcept
        {
            if (const auto* found = std::search (p, end, s.begin(), s.end()); found != end)
            {
                p = found + s.size();
                return true;
            }

            return false;
        }

        /** Skips a comment, processing instruction or CDATA section at the cursor: 1 when
            one was skipped, 0 when none starts here, -1 when it never ends. */
        int skipMarkup() noexcept
        {
            for (const auto& [open, close] :
                 {std::pair<std::string_view, std::string_view> {"<!--", "-->"}, {"<![CDATA[", "]]>"}, {"<?", "?>"}})
            {
                if (startsWith (open))
                {
                    // Steps over the opening first, so that "<!-->" cannot use its own dashes as
                    // the end.
                    p += open.size();
                    return skipPast (close) ? 1 : -1;
                }
            }

            return 0;
        }

        /** Spaces, comments and processing instructions around the root element. */
        bool skipMisc() noexcept
        {
            for (;;)
            {
                skipSpace();

                // Refused here because CDATA is not allowed outside the root, while skipMarkup
                // would accept it.
                if (startsWith ("<![CDATA["))
                    return false;

                if (const auto skipped = skipMarkup(); skipped <= 0)
                    return skipped == 0;
            }
        }

        // Returns an empty view and leaves the cursor alone when no name starts here; callers
        // treat that as an error.
        std::string_view name() noexcept
        {
            const auto* start = p;

            if (p < end && isNameStart (*p))
                while (p < end && isNameChar (*p))
                    ++p;

            return {start, (size_t) (p - start)};
        }

        bool entity (std::string& out)
        {
            // The cursor is just past the '&'. Looking at no more than 12 bytes is enough for
            // "#x10FFFF;" and leaves at most 10 digits, so the 64-bit conversion below cannot
            // overflow.
            const auto* limit = p + juce::jmin (left(), (size_t) 12);
            const auto* semicolon = std::find (p, limit, ';');

            if (semicolon == limit)
                return false;

            const std::string_view text (p, (size_t) (semicolon - p));
            p = semicolon + 1;

            for (const auto& [entityName, c] : {std::pair<std::string_view, char> {"lt", '<'},
                                                {"gt", '>'},
                                                {"amp", '&'},
                                                {"quot", '"'},
                                                {"apos", '\''}})
            {
                if (text == entityName)
                {
                    out += c;
                    return true;
                }
            }

            if (text.size() < 2 || text[0] != '#')
                return false;

            const auto hex = text[1] == 'x';
            const auto digits = juce::String (text.data() + (hex ? 2 : 1), text.size() - (hex ? 2 : 1));

            // Also refuses "&#x;", which has no digits left after the prefix, and any sign or
            // space.
            if (digits.isEmpty() || ! digits.containsOnly (hex ? "0123456789abcdefABCDEF" : "0123456789"))
                return false;

            const auto c = hex ? digits.getHexValue64() : digits.getLargeIntValue();

            // The same limits as in isStrictUtf8, so a character reference cannot bring in what
            // the raw text may not hold. "&#x41;" passes as 65 and adds an "A".
            if (c <= 0 || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff))
                return false;

            appendUtf8 (out, (juce::uint32) c);
            return true;
        }

        // A null out still checks the value in full but drops it. Tabs and line breaks inside the
        // quotes are kept as they are.
        bool attributeValue (std::string* out)
        {
            if (p == end || (*p != '"' && *p != '\''))
                return false;

            const auto quote = *p++;
            std::string decoded;

            while (p < end && *p != quote)
            {
                if (*p == '<')
                    return false;

                if (*p == '&')
                {
                    ++p;

                    if (! entity (decoded))
                        return false;
                }
                else
                {
                    decoded += *p++;
                }
            }

            if (p == end)
                return false;

            ++p;

            if (out != nullptr)
                *out = std::move (decoded);

            return true;
        }

        /** Reads a start tag from its '<' to its '>'. */
        bool startTag (Tag& tag)
        {
            if (! startsWith ("<"))
                return false;

            ++p;
            tag.name = name();

            // A document type declaration ends here as well, since '!' starts no name; a file
            // therefore cannot define entities of its own.
            if (tag.name.empty())
                return false;

            for (;;)
            {
                const auto* beforeSpace = p;
                skipSpace();

                if (startsWith ("/>") || startsWith (">"))
                {
                    tag.empty = *p == '/';
                    p += tag.empty ? 2 : 1;
                    return true;
                }

                const auto attribute = name();

                if (attribute.empty() || p == beforeSpace)
                    return false;

                skipSpace();

                if (! startsWith ("="))
                    return false;

                ++p;
                skipSpace();
                // For other attributes this refers to tag.value but is left untouched, as the
                // value goes to nullptr. A repeated attribute replaces the earlier one.
                auto& kept = attribute == "name" ? tag.key : tag.value;

                if (attribute == "name" || attribute == "val")
                    kept.emplace();

                if (! attributeValue (attribute == "name" || attribute == "val" ? &*kept : nullptr))
                    return false;
            }
        }

        bool endTag (std::string_view expected)
        {
            // The caller has already seen the "</".
            p += 2;

            if (name() != expected)
                return false;

            skipSpace();

            if (! startsWith (">"))
                return false;

            ++p;
            return true;
        }

        void keep (const Tag& tag, std::optional<std::string_view> child)
        {
            // A value without a usable name is dropped without failing the document.
            if (! tag.key.has_value() || tag.key->empty())
                return;

            // A child element wins over the val attribute and is stored as its raw source text,
            // tags included and entities undecoded. For a repeated key the last one stays.
            const auto& text = child.has_value() ? std::string (*child) : tag.value.value_or (std::string());
            values.insert_or_assign (juce::String::fromUTF8 (tag.key->data(), (int) tag.key->size()),
                                     juce::String::fromUTF8 (text.data(), (int) text.size()));
        }

        /** Everything inside the root element, up to and with its end tag: a loop over a
            stack of open elements, never a recursion. */
        bool rootContent (std::string_view rootName)
        {
            std::vector<std::string_view> open {rootName};
            Tag value;                             // the VALUE element open at the second level
            const char* childStart = nullptr;      // its first element...
            std::optional<std::string_view> child; // ...once that ended

            while (! open.empty())
            {
                p = std::find (p, end, '<'); // text is not a setting's

                if (p == end)
                    return false;

                if (const auto skipped = skipMarkup(); skipped != 0)
                {
                    if (skipped < 0)
                        return false;

                    continue;
                }

                const auto* tagStart = p;

                if (startsWith ("</"))
                {
                    if (! endTag (open.back()))
                        return false;

                    open.pop_back();

                    // Two open elements after the pop mean that a direct child of a second-level
                    // element has just ended. For <VALUE name="a"><B><C/></B></VALUE> the text
                    // kept is <B><C/></B>; later siblings of B are ignored.
                    if (open.size() == 2 && childStart != nullptr && ! child.has_value())
                        child = std::string_view (childStart, (size_t) (p - childStart));

                    // A second-level element has ended. If it was no VALUE, the tag held here is
                    // blank and keep drops it.
                    if (open.size() == 1)
                        keep (value, child);

                    continue;
                }

                Tag tag;

                if (! startTag (tag) || open.size() >= maximumDepth)
                    return false;

                if (open.size() == 1 && tag.name == "VALUE")
                {
                    if (++valueCount > maximumValues)
                        return false;

                    // A self-closed VALUE is never pushed and meets no end tag, so it has to be
                    // stored here.
                    if (tag.empty)
                        keep (tag, {});
                }

                if (open.size() == 2 && childStart == nullptr)
                {
                    childStart = tagStart;

                    // A self-closed child is complete at once, with no end tag to finish it.
                    if (tag.empty)
                        child = std::string_view (childStart, (size_t) (p - childStart));
                }

                if (tag.empty)
                    continue;

                open.push_back (tag.name);

                if (open.size() == 2)
                {
                    // Other elements put a blank tag here; otherwise the previous setting would be
                    // stored again when they end.
                    value = tag.name == "VALUE" ? std::move (tag) : Tag {};
                    // Forgets the child of the previous element, which would otherwise become the
                    // content of this one.
                    childStart = nullptr;
                    child.reset();
                }
            }

            return true;
        }
    };
} // namespace

std::optional<std::map<juce::String, juce::String>> readSettingsXml (const char* text, size_t length)
{
    // Validated whole: the reader then never meets a NUL or a broken sequence.
    if (text == nullptr || ! isStrictUtf8 ((const unsigned char*) text, (const unsigned char*) text + length))
        return {};

    return Scanner (text, length).document();
}
} // namespace tal::detail

/*
 * Pins down which settings texts the XML reader accepts, what it takes from them and how long it
 * may need. A table of small texts covers syntax, encoding and the limits on depth and count; a
 * second test passes files both ways between this reader and writer and JUCE's own; the last feeds
 * it large texts built to be slow. A refused text gives no map at all, which is not the same as an
 * empty one.
 */
#include <gtest/gtest.h>

#include "tests/common/TestHome.h"
#include "kit/SettingsFile.h"
#include "kit/SettingsXml.h"

#include <juce_data_structures/juce_data_structures.h>

namespace
{
using Values = std::map<juce::String, juce::String>;

// The length is passed along, so a NUL inside the text does not end it early.
std::optional<Values> read (const std::string& text) { return tal::detail::readSettingsXml (text.data(), text.size()); }

std::string repeated (const std::string& text, size_t times)
{
    std::string out;
    out.reserve (text.size() * times);

    for (size_t i = 0; i < times; ++i)
        out += text;

    return out;
}
} // namespace

TEST (SettingsXml, ReadsWhatJuceWritesAndRefusesTheRest)
{
    struct Case
    {
        const char* what;
        std::string text;
        // nullopt means the whole text is refused; an empty map means it is accepted and holds no
        // named value.
        std::optional<Values> expected;
    };

    // The root counts as the first level, so depth 32 is the root and 31 nested elements. The
    // depth must be at least 1, or the unsigned subtraction wraps.
    const auto nested = [] (size_t depth)
    {
        return "<PROPERTIES><VALUE name=\"k\" val=\"v\"/>" + repeated ("<a>", depth - 1) + repeated ("</a>", depth - 1)
               + "</PROPERTIES>";
    };
    // All the values share one name, so the map ends up with one entry: the limit counts elements
    // read, not names kept.
    const auto values = [] (size_t count)
    { return "<PROPERTIES>" + repeated ("<VALUE name=\"k\" val=\"v\"/>", count) + "</PROPERTIES>"; };

    // Some entries are exact by design. 4294967361 is 2^32 + 65, which would turn into "A" if cut
    // to 32 bits. The bytes ed bb bf encode U+DEFF, half of a surrogate pair, and c0 af is "/" in
    // two bytes where one is enough. "cut in a sequence" stops after two of the euro sign's three
    // bytes. The NUL case gives its length, 12 + 1 + 13 = 26, because a plain literal would end at
    // the NUL. For an element as value, the first child is taken and its sibling dropped.
    const Case cases[] = {
        {"declaration, comments, empty root", "\xef\xbb\xbf<?xml version=\"1.0\"?>\n<!-- c --><PROPERTIES/>\n",
         Values {}},
        {"two values", "<PROPERTIES><VALUE name=\"a\" val=\"1\"/>\n<VALUE val='x y' name='b' ></VALUE></PROPERTIES>",
         Values {{"a", "1"}, {"b", "x y"}}},
        {"entities", "<PROPERTIES><VALUE name=\"t\" val=\"&lt;&amp;&gt;&quot;&apos;&#10;&#x20AC;\"/></PROPERTIES>",
         Values {{"t", juce::CharPointer_UTF8 ("<&>\"'\n\xe2\x82\xac")}}},
        {"an element as value", "<PROPERTIES><VALUE name=\"x\"><B c=\"1\"><D/></B><E/></VALUE></PROPERTIES>",
         Values {{"x", "<B c=\"1\"><D/></B>"}}},
        {"unnamed and other elements skipped",
         "<PROPERTIES><VALUE val=\"1\"/><X name=\"n\" val=\"2\"/>text<![CDATA[<]]></PROPERTIES>", Values {}},
        {"the last of a repeated name",
         "<PROPERTIES><VALUE name=\"a\" val=\"1\"/><VALUE name=\"a\" val=\"2\"/></PROPERTIES>", Values {{"a", "2"}}},
        {"32 levels", nested (32), Values {{"k", "v"}}},
        {"33 levels", nested (33), std::nullopt},
        {"4,096 values", values (4096), Values {{"k", "v"}}},
        {"4,097 values", values (4097), std::nullopt},
        {"another root", "<SETTINGS/>", std::nullopt},
        {"unclosed root", "<PROPERTIES><VALUE name=\"a\" val=\"1\"/>", std::nullopt},
        {"mismatched end", "<PROPERTIES><VALUE name=\"a\" val=\"1\"></VALUEX></PROPERTIES>", std::nullopt},
        {"unquoted attribute", "<PROPERTIES><VALUE name=a val=\"1\"/></PROPERTIES>", std::nullopt},
        {"unknown entity", "<PROPERTIES><VALUE name=\"a\" val=\"&nbsp;\"/></PROPERTIES>", std::nullopt},
        {"character zero", "<PROPERTIES><VALUE name=\"a\" val=\"&#0;\"/></PROPERTIES>", std::nullopt},
        {"huge character", "<PROPERTIES><VALUE name=\"a\" val=\"&#4294967361;\"/></PROPERTIES>", std::nullopt},
        {"not UTF-8", "<PROPERTIES><VALUE name=\"a\" val=\"\xff\"/></PROPERTIES>", std::nullopt},
        {"an encoded surrogate", "<PROPERTIES><VALUE name=\"a\" val=\"\xed\xbb\xbf\"/></PROPERTIES>", std::nullopt},
        {"an overlong form", "<PROPERTIES><VALUE name=\"a\" val=\"\xc0\xaf\"/></PROPERTIES>", std::nullopt},
        {"cut in a sequence", "<PROPERTIES><VALUE name=\"a\" val=\"\xe2\x82", std::nullopt},
        {"a NUL", std::string ("<PROPERTIES>\0</PROPERTIES>", 26), std::nullopt},
        {"text after the root", "<PROPERTIES/>x", std::nullopt},
        {"unended comment", "<!-- <PROPERTIES/>", std::nullopt},
        {"nothing", "", std::nullopt},
    };

    for (const auto& c : cases)
        EXPECT_EQ (read (c.text), c.expected) << c.what;
}

TEST (SettingsXml, AFileOfJucesPropertiesFileReadsTheSame)
{
    const auto file = testhome::testHome().getChildFile ("juce.settings");
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;

    {
        juce::PropertiesFile written (file, options);
        written.setValue ("zoom.Lectomat", 1.25);
        written.setValue ("text", "a \"quoted\" <text> & more\nlines\ttab");
        // JUCE stores a value that is itself XML as a child element instead of an attribute, so
        // this covers the other form a value can take.
        written.setValue ("xml", "<Thing a=\"1\"/>");
        ASSERT_TRUE (written.save());
    }

    // Opened only after JUCE's object is gone, so everything comes from the saved file.
    const tal::SettingsFile ours (file);
    EXPECT_EQ (ours.getDoubleValue ("zoom.Lectomat", 0.0), 1.25);
    EXPECT_EQ (ours.getValue ("text"), "a \"quoted\" <text> & more\nlines\ttab");
    EXPECT_EQ (ours.getValue ("xml"), "<Thing a=\"1\"/>");

    // And what we write, JUCE reads.
    tal::SettingsFile again (file);
    // Markup and an entity in one value: it comes back unchanged only if writer and reader agree
    // on escaping.
    again.setValue ("text", "<b>&amp;</b>");
    ASSERT_TRUE (again.saveIfNeeded());
    const juce::PropertiesFile theirs (file, options);
    EXPECT_EQ (theirs.getValue ("text"), "<b>&amp;</b>");
    // This object never set the zoom, so it shows that saving one value keeps the others in the
    // file.
    EXPECT_EQ (theirs.getDoubleValue ("zoom.Lectomat"), 1.25);
}

TEST (SettingsXml, AMegabyteOfTheWorstTakesLittleTime)
{
    // Each text is about 1,000,000 bytes or a little more, made of as many tiny pieces as fit:
    // 200,000 attributes of 5 bytes on one element, for example, where comparing each with all
    // those before it would take some 20 billion steps.
    const std::string worst[] = {
        "<PROPERTIES><VALUE " + repeated ("a=\"\" ", 200000) + "/></PROPERTIES>",
        "<PROPERTIES>" + repeated ("<X/>", 250000) + "</PROPERTIES>",
        "<PROPERTIES>" + repeated ("<a>", 31) + repeated ("<b/>", 250000) + repeated ("</a>", 31) + "</PROPERTIES>",
        "<PROPERTIES><VALUE name=\"a\" val=\"" + repeated ("&#x41;", 170000) + "\"/></PROPERTIES>",
        "<PROPERTIES>" + repeated ("<!-- -->", 125000) + "</PROPERTIES>",
    };

    for (const auto& text : worst)
    {
        // A larger text would say nothing about files within the size limit.
        ASSERT_LE (text.size(), tal::SettingsFile::maximumBytes);
        const auto started = juce::Time::getMillisecondCounterHiRes();
        // The result is dropped: only the time counts here, whether the text is accepted or
        // refused.
        read (text);
        // Shows the first 40 characters on failure, enough to tell the texts apart without
        // printing a megabyte.
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 100.0) << text.substr (0, 40);
    }
}

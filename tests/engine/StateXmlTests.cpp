/*
 * Checks the state reader from two sides: its tree must equal the one JUCE holds for the same
 * document, and a range of well-formed, broken, deep and very large inputs must each be accepted
 * or refused. Bare text goes through read; text behind an eight-byte header goes through
 * readBinary, with binary() building that header. Both report refusal as a null result, so most
 * tests compare against nullptr and assert a tree exists before looking inside it.
 */
#include <gtest/gtest.h>

#include "engine/StateXml.h"

#include <string>

namespace
{
std::unique_ptr<Lectomat::StateXml> read (const std::string& text)
{
    return Lectomat::StateXml::read (text.data(), text.size());
}

// The same tags, attributes (in order) and children as JUCE's tree.
bool sameTree (const Lectomat::StateXml& ours, const juce::XmlElement& theirs)
{
    // Comparing the counts first is what lets the loops below use one index for both trees without
    // running past the end of ours.
    if (! theirs.hasTagName (juce::String::fromUTF8 (ours.tag.data(), (int) ours.tag.size()))
        || theirs.getNumAttributes() != (int) ours.attributes.size()
        || theirs.getNumChildElements() != (int) ours.children.size())
        return false;

    for (int i = 0; i < theirs.getNumAttributes(); ++i)
    {
        const auto& [name, value] = ours.attributes[(size_t) i];

        if (theirs.getAttributeName (i).toStdString() != name || theirs.getAttributeValue (i).toStdString() != value)
            return false;
    }

    for (int i = 0; i < theirs.getNumChildElements(); ++i)
        if (! sameTree (ours.children[(size_t) i], *theirs.getChildElement (i)))
            return false;

    return true;
}

// Lays out two 32-bit integers, the magic number and the declared length, and then the text with
// no terminator. The declared length is separate from the text's real size so that a test can make
// the two disagree.
juce::MemoryBlock binary (const std::string& text, int declared)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt (declared);
    out.write (text.data(), text.size());
    return out.getMemoryBlock();
}
} // namespace

TEST (StateXml, ReadsWhatJuceWrites)
{
    juce::XmlElement root ("Lectomat");
    root.setAttribute ("version", 1);
    auto* lastExport = root.createNewChildElement ("LastExport");
    lastExport->setAttribute ("rms", -20.25);
    // The quotes, angle bracket and ampersand have to be escaped in the written text, so the
    // reader must undo that to match. The last three bytes are one UTF-8 character, which is why
    // the literal goes through CharPointer_UTF8.
    lastExport->setAttribute ("note", juce::String (juce::CharPointer_UTF8 ("a \"quoted\" <b> & 'c' \xe2\x88\x92")));
    lastExport->createNewChildElement ("Map")->setAttribute ("power", "AAAA+/8=");

    // By default toString puts an XML declaration before the root, so the reader has to get past
    // that as well.
    const auto text = root.toString();
    // The byte count leaves out the terminator and binary() writes none, so the declared length is
    // one more than the text actually present.
    const auto block = binary (text.toStdString(), (int) text.getNumBytesAsUTF8() + 1);

    const auto xml = Lectomat::StateXml::readBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (sameTree (*xml, root));
}

TEST (StateXml, AcceptsAndRefuses)
{
    struct Case
    {
        const char* text;
        bool accepted;
    };
    // Only acceptance is checked here, not the resulting tree. The rows with many attributes place
    // a repeat late: the first name returns as the tenth attribute, and the ninth name returns as
    // the eleventh. &#xD800; is a surrogate, which is not a character, and \xC3 starts a UTF-8
    // sequence that the following '<' does not continue.
    const Case cases[] {
        {"<Lectomat/>", true},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- saved --><Lectomat "
         "version='1'>text<![CDATA[x]]><?pi?></Lectomat>",
         true},
        {"<Lectomat a=\"&#8722;&#x41;&lt;\"/>", true},
        {"<Lectomat>trailing is ignored</Lectomat><Other/>", true},
        {"", false},
        {"   ", false},
        {"<Lectomat", false},
        {"<Lectomat a=\"1\"", false},
        {"<Lectomat a=1/>", false},
        {"<Lectomat a=\"1\"b=\"2\"/>", false},
        {"<Lectomat a=\"1\" a=\"2\"/>", false},
        {"<Lectomat a='1' b='1' c='1' d='1' e='1' f='1' g='1' h='1' i='1' j='1'/>", true},
        {"<Lectomat a='1' b='1' c='1' d='1' e='1' f='1' g='1' h='1' i='1' a='2'/>", false},
        {"<Lectomat a='1' b='1' c='1' d='1' e='1' f='1' g='1' h='1' i='1' j='1' i='2'/>", false},
        {"<Lectomat a=\"&bogus;\"/>", false},
        {"<Lectomat a=\"&#0;\"/>", false},
        {"<Lectomat a=\"&#xD800;\"/>", false},
        {"<Lectomat a=\"<\"/>", false},
        {"<Lectomat><LastExport></Lectomat>", false},
        {"<Lectomat></lectomat>", false},
        {"<Lectomat><!-- open", false},
        {"<?xml never closed", false},
        {"<1Lectomat/>", false},
        {"<Lectomat>\xC3</Lectomat>", false},
        // A text on which JUCE 7.0.5's own XML parser never returns.
        {"<?xml version=\"1.0\" encoding=\"UTF-6\"?>\n<Lectomat version=\"1\"><version=\"2.0\" encodL\\ctomat "
         "[ersion=\"1\"><Las+.2\" tail8\"2.5\">",
         false},
    };

    for (const auto& c : cases)
        EXPECT_EQ (read (c.text) != nullptr, c.accepted) << c.text;
}

TEST (StateXml, NestingIsBounded)
{
    // A reader that recursed once per level without a bound could exhaust the stack here before
    // reaching the end of the text.
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<A>";

    EXPECT_EQ (read (deep), nullptr);

    // Fifteen closed levels must still be read, so the bound may not be lower than that.
    std::string fine;
    for (int i = 0; i < 15; ++i)
        fine += "<A>";
    for (int i = 0; i < 15; ++i)
        fine += "</A>";

    EXPECT_NE (read (fine), nullptr);
}

TEST (StateXml, BinaryFormIsCheckedFirst)
{
    const std::string text = "<Lectomat/>";
    const auto good = binary (text, (int) text.size());
    EXPECT_NE (Lectomat::StateXml::readBinary (good.getData(), (int) good.getSize()), nullptr);

    // A declared length past the data reads only the data; zero or negative reads nothing.
    const auto longer = binary (text, 100000);
    EXPECT_NE (Lectomat::StateXml::readBinary (longer.getData(), (int) longer.getSize()), nullptr);

    for (const int declared : {0, -5})
    {
        const auto bad = binary (text, declared);
        EXPECT_EQ (Lectomat::StateXml::readBinary (bad.getData(), (int) bad.getSize()), nullptr);
    }

    auto wrongMagic = good;
    static_cast<char*> (wrongMagic.getData())[0] ^= 1;
    EXPECT_EQ (Lectomat::StateXml::readBinary (wrongMagic.getData(), (int) wrongMagic.getSize()), nullptr);
    // Eight bytes are just the header, with no text after it.
    EXPECT_EQ (Lectomat::StateXml::readBinary (good.getData(), 8), nullptr);
    EXPECT_EQ (Lectomat::StateXml::readBinary (nullptr, 100), nullptr);
}

TEST (StateXml, TheFileThatHangsJuceIsRefusedQuickly)
{
    const auto file = juce::File (LECTOMAT_TEST_SOURCE_DIR).getChildFile ("fuzz-seeds/processorstate/jucehang.bin");
    juce::MemoryBlock data;
    // If loading failed, the block would hold none of the file, and the refusal below would say
    // nothing about its contents.
    ASSERT_TRUE (file.loadFileAsData (data));
    EXPECT_EQ (Lectomat::StateXml::readBinary (data.getData(), (int) data.getSize()), nullptr);
}

TEST (StateXml, ManyAttributesAndChildrenAreReadInTimeProportionalToTheText)
{
    // Built from the text's own pieces: 40,000 attributes on one element, 200,000 children.
    std::string attributes = "<Lectomat";
    // Every name is distinct and each value is its own index. Comparing each name with all earlier
    // ones would take about 800 million comparisons.
    for (int i = 0; i < 40000; ++i)
        attributes += " a" + std::to_string (i) + "=\"" + std::to_string (i) + "\"";
    attributes += "/>";

    std::string children = "<Lectomat>";
    for (int i = 0; i < 200000; ++i)
        children += "<LastExport kind=\"2\"/>";
    children += "</Lectomat>";

    // Quadratic work takes seconds here even in an optimised build; linear work takes
    // milliseconds, also under the sanitizers.
    const auto started = juce::Time::getMillisecondCounterHiRes();
    // Both texts are built before the clock starts, so the limit covers the two reads together and
    // nothing else.
    const auto many = Lectomat::StateXml::read (attributes.data(), attributes.size());
    const auto wide = Lectomat::StateXml::read (children.data(), children.size());
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 2000.0);

    ASSERT_NE (many, nullptr);
    ASSERT_EQ (many->attributes.size(), 40000u);
    EXPECT_EQ (*many->attribute ("a39999"), "39999");
    EXPECT_EQ (many->attribute ("a40000"), nullptr);
    ASSERT_NE (wide, nullptr);
    EXPECT_EQ (wide->children.size(), 200000u);
    EXPECT_TRUE (wide->children.back().hasTagName ("LastExport"));

    // A repeat far from the first is still found.
    const auto repeated = attributes.substr (0, attributes.size() - 2) + " a17=\"x\"/>";
    // Cutting two characters removes the closing "/>", so the repeated a17 becomes attribute
    // 40,001 of the same element.
    EXPECT_EQ (Lectomat::StateXml::read (repeated.data(), repeated.size()), nullptr);
}

TEST (StateXml, ATextOverTheCapIsRefused)
{
    // The opening and closing pieces are 14 characters each, so a length of 100 gets 72 spaces
    // between them. The length must be at least 28, or the unsigned subtraction wraps.
    const auto padded = [] (size_t length)
    {
        std::string text = "<Lectomat><!--";
        text.append (length - text.size() - 14, ' ');
        return text + "--></Lectomat>";
    };

    // The cap is inclusive: a text of exactly maxStateBytes passes and one byte more is refused.
    for (const auto& [length, accepted] : {std::pair {Lectomat::StateXml::maxStateBytes, true},
                                           std::pair {Lectomat::StateXml::maxStateBytes + 1, false}})
    {
        const auto text = padded (length);
        ASSERT_EQ (text.size(), length);
        // With its header the block is eight bytes longer than the text, so the accepted case also
        // shows that the cap applies to the text and not to the whole block.
        const auto block = binary (text, (int) text.size());
        EXPECT_EQ (Lectomat::StateXml::readBinary (block.getData(), (int) block.getSize()) != nullptr, accepted)
            << length;

        // The text alone has no cap.
        EXPECT_NE (Lectomat::StateXml::read (text.data(), text.size()), nullptr);
    }
}

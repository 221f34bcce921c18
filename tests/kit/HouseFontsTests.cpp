/*
 * Checks that the font getters return the expected face, height and kerning, that each listed face
 * can draw its characters, and that the licence texts keep their order. Coverage is judged by
 * outlines: outlineOf turns a character into a path, hasGlyph compares it with the path of an
 * unmapped code point, and missingFrom collects the failures as text. The getters that mix faces
 * depend on the global houseFontsEnabled, which one test changes and restores at its end.
 */
#include <gtest/gtest.h>

#include "kit/ComponentProperties.h"
#include "kit/HouseFonts.h"

namespace
{
// This JUCE loads a character that a face lacks as the face's .notdef glyph, so a
// character is present when its outline differs from that of a code point no font has.
juce::Path outlineOf (juce::Typeface& face, juce::juce_wchar c)
{
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    face.getGlyphPositions (juce::String::charToString (c), glyphs, offsets);

    juce::Path path;
    // getFirst on an empty array would return 0, the number of the .notdef glyph, so no glyphs
    // must mean an empty path instead.
    if (! glyphs.isEmpty())
        face.getOutlineForGlyph (glyphs.getFirst(), path);
    return path;
}

bool hasGlyph (juce::Typeface& face, juce::juce_wchar c)
{
    const auto notdef = outlineOf (face, 0x10FFFD);
    const auto shape = outlineOf (face, c);
    // The empty check also rejects characters that draw nothing, such as a space, so the character
    // lists must hold visible characters only.
    return ! shape.isEmpty() && shape.toString() != notdef.toString();
}

// Returns an empty string when nothing is missing. A missing left arrow gives "U+2190 " and a
// missing A gives "U+0041 ", so a failed comparison names the characters.
juce::String missingFrom (juce::Typeface& face, const juce::String& characters)
{
    juce::String missing;
    for (auto c : characters)
        if (! hasGlyph (face, c))
            missing << "U+" << juce::String::toHexString ((int) c).paddedLeft ('0', 4).toUpperCase() << " ";
    return missing;
}

// These globals are initialised in the order they are written, so digits and capitals must stay
// above the lists that append them.
const juce::String digits = "0123456789";
const juce::String capitals = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Characters that the interface's text, figures and labels draw.
const juce::String textSymbols = juce::String (L"\u2212\u00B7\u2013\u2039\u203A\u2190\u2260") + digits + "-+%.:";

// Display and title lettering: capitals, figures and the separators of titles.
const juce::String titleSymbols = juce::String (L"\u2212\u00B7\u2013\u2039\u203A") + digits + capitals + "-";

// One row of the face table: the characters the font must draw, and the family and style its
// typeface must report.
struct FaceCase
{
    const char* name;
    juce::Font font;
    juce::String characters;
    juce::String family;
    juce::String style;
};
} // namespace

TEST (HouseFonts, EveryFaceHasTheGlyphsItDraws)
{
    // Family and style are compared exactly, so spelling matters: Inter reports "Semi Bold" where
    // Plex reports "SemiBold". They are checked besides the glyphs because a different face could
    // hold the same characters and pass.
    const std::vector<FaceCase> cases {
        {"Inter Regular", tal::uiFont (12, tal::Regular), textSymbols + capitals, "Inter", "Regular"},
        {"Inter Medium", tal::uiFont (12, tal::Medium), textSymbols + capitals, "Inter", "Medium"},
        {"Inter SemiBold", tal::uiFont (12, tal::SemiBold), textSymbols + capitals, "Inter", "Semi Bold"},
        {"Inter Bold", tal::uiFont (12, tal::Bold), textSymbols + capitals, "Inter", "Bold"},
        {"JetBrains Mono Bold", tal::monoFont (12), textSymbols, "JetBrains Mono", "Bold"},
        {"Michroma", tal::displayFont (12), titleSymbols, "Michroma", "Regular"},
        {"Plex Regular", tal::houseFont (12, tal::Regular), textSymbols + capitals, "IBM Plex Sans Condensed",
         "Regular"},
        {"Plex Medium", tal::houseFont (12, tal::Medium), textSymbols + capitals, "IBM Plex Sans Condensed", "Medium"},
        {"Plex SemiBold", tal::houseFont (12, tal::SemiBold), textSymbols + capitals, "IBM Plex Sans Condensed",
         "SemiBold"},
        {"Unbounded Light", tal::houseTitleFont (12, tal::Light), titleSymbols, "Unbounded", "Light"},
        {"Unbounded ExtraBold", tal::houseTitleFont (12, tal::ExtraBold), titleSymbols, "Unbounded", "ExtraBold"},
    };

    for (const auto& c : cases)
    {
        auto face = c.font.getTypefacePtr();
        // The face is dereferenced below, so a null one has to end the test here.
        ASSERT_NE (face, nullptr) << c.name;
        EXPECT_EQ (face->getName(), c.family) << c.name;
        EXPECT_EQ (face->getStyle(), c.style) << c.name;
        EXPECT_EQ (missingFrom (*face, c.characters), juce::String()) << c.name;
    }
}

// Guards the check itself: a hasGlyph that accepted everything would let the coverage test pass
// for any face, and one that rejected everything fails on the A.
TEST (HouseFonts, GlyphCheckSeesAMissingCharacter)
{
    // Michroma's Latin build has no arrows; the check must notice that.
    auto face = tal::displayFont (12).getTypefacePtr();
    EXPECT_FALSE (hasGlyph (*face, 0x2190));
    EXPECT_TRUE (hasGlyph (*face, 'A'));
}

TEST (HouseFonts, GlyphsDrawThroughALaidOutLine)
{
    juce::GlyphArrangement line;
    line.addLineOfText (tal::houseFont (20, tal::SemiBold), juce::String (L"\u22123.2 dB \u00B7 \u2190"), 0, 20);
    // The eleven include three spaces: minus, 3, point, 2, space, d, B, space, middle dot, space,
    // arrow. Spaces are skipped in the width check below.
    ASSERT_EQ (line.getNumGlyphs(), 11);

    for (int i = 0; i < line.getNumGlyphs(); ++i)
    {
        if (! line.getGlyph (i).isWhitespace())
        {
            EXPECT_GT (line.getGlyph (i).getBounds().getWidth(), 1.0f) << i;
        }
    }
}

// Typefaces are compared by pointer, so repeated requests must yield the same object, not merely a
// face of the same name.
TEST (HouseFonts, WeightsPickTheirFaces)
{
    // uiFont answers both 7 and -1 with Regular, whereas houseFont below turns 5 into SemiBold and
    // -3 into Regular.
    EXPECT_EQ (tal::uiFont (11, 7).getTypefacePtr(), tal::embeddedTypeface (tal::Regular));
    EXPECT_EQ (tal::uiFont (11, -1).getTypefacePtr(), tal::embeddedTypeface (tal::Regular));
    EXPECT_EQ (tal::uiFont (11, tal::Bold).getTypefacePtr(), tal::embeddedTypeface (tal::Bold));
    EXPECT_NE (tal::embeddedTypeface (tal::Medium), tal::embeddedTypeface (tal::SemiBold));
    EXPECT_EQ (tal::houseFont (11, 5).getTypefacePtr(), tal::houseFont (11, tal::SemiBold).getTypefacePtr());
    EXPECT_EQ (tal::houseFont (11, -3).getTypefacePtr(), tal::houseFont (11, tal::Regular).getTypefacePtr());
    EXPECT_EQ (tal::houseTitleFont (11, 2).getTypefacePtr(), tal::houseTitleFont (11, tal::Light).getTypefacePtr());
    // Comparing two results of the same getter would not notice both being the wrong face, so the
    // style is read as well.
    EXPECT_EQ (tal::houseTitleFont (11, 2).getTypefacePtr()->getStyle(), "Light");
    EXPECT_FLOAT_EQ (tal::uiFont (13.5f).getHeight(), 13.5f);
}

TEST (HouseFonts, MixedGettersFollowTheSwitch)
{
    // The switch is global. The checks below are all EXPECT, which carry on after a failure; an
    // ASSERT would return early and leave the switch changed for later tests.
    const auto saved = tal::houseFontsEnabled;

    tal::houseFontsEnabled = false;
    auto figures = tal::houseFiguresFont (10);
    EXPECT_EQ (figures.getTypefacePtr(), tal::monoFont (10).getTypefacePtr());
    EXPECT_FLOAT_EQ (figures.getHeight(), 10.0f);
    EXPECT_FLOAT_EQ (figures.getExtraKerningFactor(), 0.0f);
    EXPECT_EQ (tal::houseStrongFont (10).getTypefacePtr(), tal::embeddedTypeface (tal::SemiBold));
    EXPECT_EQ (tal::houseLabelFont (10).getTypefacePtr(), tal::embeddedTypeface (tal::Medium));
    EXPECT_FLOAT_EQ (tal::houseLabelFont (10).getExtraKerningFactor(), 0.12f);

    tal::houseFontsEnabled = true;
    // The font is fetched again because the getter's choice depends on the switch at the time of
    // the call.
    figures = tal::houseFiguresFont (10);
    EXPECT_EQ (figures.getTypefacePtr(), tal::houseFont (10, tal::SemiBold).getTypefacePtr());
    // With the switch on, a requested 10 grows to 11.2 for figures, 11.6 for strong text and 11.4
    // for labels; with it off, figures stay at 10.
    EXPECT_NEAR (figures.getHeight(), 11.2f, 1e-5f);
    EXPECT_FLOAT_EQ (figures.getExtraKerningFactor(), 0.02f);
    EXPECT_NEAR (tal::houseStrongFont (10).getHeight(), 11.6f, 1e-5f);
    EXPECT_EQ (tal::houseLabelFont (10).getTypefacePtr(), tal::houseFont (10, tal::Medium).getTypefacePtr());
    EXPECT_NEAR (tal::houseLabelFont (10).getHeight(), 11.4f, 1e-5f);
    EXPECT_FLOAT_EQ (tal::houseLabelFont (10).getExtraKerningFactor(), 0.1f);

    // A caller's kerning replaces the getter's.
    EXPECT_FLOAT_EQ (figures.withExtraKerningFactor (0.06f).getExtraKerningFactor(), 0.06f);

    tal::houseFontsEnabled = saved;
}

TEST (HouseFonts, KitLabelFontIsInterSemiBoldWithKerning)
{
    auto font = tal::kitLabelFont (12);
    EXPECT_EQ (font.getTypefacePtr(), tal::embeddedTypeface (tal::SemiBold));
    EXPECT_FLOAT_EQ (font.getExtraKerningFactor(), 0.12f);
}

TEST (HouseFonts, LicenceTextsKeepTheirOrderAndEnds)
{
    const auto kit = tal::fontLicenceText();
    // The blank line at the end means that text appended to this one starts a new paragraph.
    EXPECT_TRUE (kit.endsWith ("\n\n"));
    const auto inter = kit.indexOf ("Inter Project Authors");
    const auto mono = kit.indexOf ("JetBrains Mono Project Authors");
    const auto michroma = kit.indexOf ("Michroma Project Authors");
    const auto chakra = kit.indexOf ("Chakra Petch Project Authors");
    // indexOf gives -1 for text it cannot find. With the first position at least 0 and each later
    // one strictly greater, this chain proves presence as well as order.
    EXPECT_GE (inter, 0);
    EXPECT_LT (inter, mono);
    EXPECT_LT (mono, michroma);
    EXPECT_LT (michroma, chakra);
    EXPECT_EQ (kit.indexOf ("IBM Corp"), -1);

    const auto house = tal::houseLicenceText();
    EXPECT_LT (house.indexOf ("IBM Corp"), house.indexOf ("Unbounded Project Authors"));
    // Needed besides the order check, which a missing first name would pass with -1.
    EXPECT_GE (house.indexOf ("IBM Corp"), 0);
    EXPECT_TRUE (house.endsWith ("THE FONT SOFTWARE.\n"));
    EXPECT_FALSE (house.endsWith ("\n\n"));
}

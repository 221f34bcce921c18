/*
 * Pins the exact texts of the formatting helpers and shows that they stay the same when the
 * process switches to a locale with a decimal comma. One table of calls and expected texts,
 * floatCases(), serves both the plain test and the locale test. ScopedLocale makes the switch and
 * undoes it at the end of its scope, so later tests are not affected. The small list helpers are
 * tested apart.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <locale>
#include <string>
#include <vector>

#include "engine/TextHelpers.h"

namespace
{
struct Case
{
    std::string call;
    juce::String (*helper) (float);
    float argument;
    std::string expected;
};

const std::vector<Case>& floatCases()
{
    // The helpers round differently. With one decimal, halves go away from zero: 2.25 gives +2.3.
    // formatWholeDb sends halves to the even number: 2.5 gives 2 and 3.5 gives 4. formatTime cuts
    // fractions off, so 59.99 stays 0:59. Signs differ too: formatSignedDb drops the sign of a
    // value that rounds to zero, formatWholeDb keeps it (−0 dB), formatDbAmount gives the size
    // alone, and formatOneDecimal writes a plain hyphen.
    static const std::vector<Case> cases {
        {"formatSignedDb (-18.04)", formatSignedDb, -18.04f, "−18.0 dB"},
        {"formatSignedDb (2.25)", formatSignedDb, 2.25f, "+2.3 dB"},
        {"formatSignedDb (-2.25)", formatSignedDb, -2.25f, "−2.3 dB"},
        {"formatSignedDb (-0.04)", formatSignedDb, -0.04f, "0.0 dB"},
        {"formatSignedDb (-0.0)", formatSignedDb, -0.0f, "0.0 dB"},
        {"formatSignedDb (0.05)", formatSignedDb, 0.05f, "+0.1 dB"},
        {"formatSignedDb (-100)", formatSignedDb, -100.0f, "−100.0 dB"},
        {"formatSignedDb (0.2)", formatSignedDb, 0.2f, "+0.2 dB"},
        {"formatWholeDb (-60)", formatWholeDb, -60.0f, "−60 dB"},
        {"formatWholeDb (-3)", formatWholeDb, -3.0f, "−3 dB"},
        {"formatWholeDb (-100)", formatWholeDb, -100.0f, "−100 dB"},
        {"formatWholeDb (-0.4)", formatWholeDb, -0.4f, "−0 dB"},
        {"formatWholeDb (2.5)", formatWholeDb, 2.5f, "2 dB"},
        {"formatWholeDb (3.5)", formatWholeDb, 3.5f, "4 dB"},
        {"formatWholeDb (-2.5)", formatWholeDb, -2.5f, "−2 dB"},
        {"formatDbAmount (-4.26)", formatDbAmount, -4.26f, "4.3 dB"},
        {"formatDbAmount (-0.04)", formatDbAmount, -0.04f, "0.0 dB"},
        {"formatDbAmount (3)", formatDbAmount, 3.0f, "3.0 dB"},
        {"formatSeconds (4)", formatSeconds, 4.0f, "4.0 s"},
        {"formatSeconds (0.2)", formatSeconds, 0.2f, "0.2 s"},
        {"formatSeconds (1234.56)", formatSeconds, 1234.56f, "1234.6 s"},
        {"formatTime (65.9)", formatTime, 65.9f, "1:05"},
        {"formatTime (0.4)", formatTime, 0.4f, "0:00"},
        {"formatTime (3725)", formatTime, 3725.0f, "1:02:05"},
        {"formatTime (59.99)", formatTime, 59.99f, "0:59"},
        {"formatTime (3599.9)", formatTime, 3599.9f, "59:59"},
        {"formatTime (3600)", formatTime, 3600.0f, "1:00:00"},
        {"formatTime (754)", formatTime, 754.0f, "12:34"},
        {"formatKhz (48000)", formatKhz, 48000.0f, "48 kHz"},
        {"formatKhz (44100)", formatKhz, 44100.0f, "44.1 kHz"},
        {"formatKhz (88200)", formatKhz, 88200.0f, "88.2 kHz"},
        {"formatKhz (22050)", formatKhz, 22050.0f, "22 kHz"},
        {"formatKhz (11025)", formatKhz, 11025.0f, "11 kHz"},
        {"formatKhz (47952)", formatKhz, 47952.0f, "48 kHz"},
        {"formatKhz (44056)", formatKhz, 44056.0f, "44.1 kHz"},
        {"formatKhz (44102)", formatKhz, 44102.0f, "44.1 kHz"},
        // 22.25 is exact in binary: the half-way digit goes away from zero.
        {"formatKhz (22250)", formatKhz, 22250.0f, "22.3 kHz"},
        {"formatOneDecimal (0.25)", formatOneDecimal, 0.25f, "0.3"},
        {"formatOneDecimal (-1.25)", formatOneDecimal, -1.25f, "-1.3"},
        {"formatOneDecimal (1234567)", formatOneDecimal, 1234567.0f, "1234567.0"},
    };
    return cases;
}

// The texts come in a fixed order, so two runs can be compared as whole vectors. The numbers 11
// and -1 add the cases that numberWord writes in digits.
std::vector<std::string> renderAll()
{
    std::vector<std::string> texts;

    for (const auto& c : floatCases())
        texts.push_back (c.helper (c.argument).toStdString());

    for (int n : {0, 1, 7, 10, 11, -1})
        texts.push_back (numberWord (n).toStdString());

    return texts;
}

// Switches the C and C++ locales for one scope and restores both afterwards.
struct ScopedLocale
{
    // setlocale with a null name only asks for the current one. The answer is copied into a string
    // because later setlocale calls may overwrite the buffer it points to.
    explicit ScopedLocale (const char* name)
        : previousGlobal (std::locale())
        , previousC (std::setlocale (LC_ALL, nullptr))
    {
        try
        {
            // std::locale throws when the system lacks the named locale. The object is still built
            // then, with active false, and its destructor still restores the old state.
            std::locale::global (std::locale (name));
            active = std::setlocale (LC_ALL, name) != nullptr;
        }
        catch (const std::runtime_error&)
        {
            active = false;
        }
    }

    ~ScopedLocale()
    {
        // Setting a named global C++ locale also sets the C one, so the saved C locale has to be
        // restored last.
        std::locale::global (previousGlobal);
        std::setlocale (LC_ALL, previousC.c_str());
    }

    std::locale previousGlobal;
    std::string previousC;
    bool active = false;
};
} // namespace

TEST (TextHelpers, GiveTheDocumentedTexts)
{
    for (const auto& c : floatCases())
        EXPECT_EQ (c.helper (c.argument).toStdString(), c.expected) << c.call;
}

TEST (TextHelpers, NumberWords)
{
    // Words run from 0 to 10; other numbers come out as digits, with a plain hyphen for a
    // negative.
    const std::vector<std::pair<int, std::string>> cases {
        {0, "No"},    {1, "One"},  {2, "Two"},  {3, "Three"}, {4, "Four"}, {5, "Five"}, {6, "Six"}, {7, "Seven"},
        {8, "Eight"}, {9, "Nine"}, {10, "Ten"}, {11, "11"},   {12, "12"},  {-1, "-1"},  {64, "64"},
    };

    for (const auto& [n, expected] : cases)
        EXPECT_EQ (numberWord (n).toStdString(), expected) << n;
}

TEST (TextHelpers, MinusSignIsTheTrueMinus)
{
    const auto minus = minusSign();
    EXPECT_EQ (minus.length(), 1);
    EXPECT_EQ (minus[0], (juce::juce_wchar) 0x2212);
    EXPECT_EQ (minus.toStdString(), "\xE2\x88\x92");
    // substr counts bytes, and the one character takes three of them in UTF-8.
    EXPECT_EQ (formatSignedDb (-1.0f).toStdString().substr (0, 3), "\xE2\x88\x92");
}

TEST (TextHelpers, AppendLinesFollowsTheReferredList)
{
    juce::StringArray head {"a", "b"};
    // Since append refers to head, head must outlive it. Calling it builds a new list and leaves
    // head alone, which the final size of 3 confirms.
    const auto append = appendLines (head);

    EXPECT_EQ (append ({"c"}), juce::StringArray ({"a", "b", "c"}));

    // It refers to the list, so a later change to the list shows.
    head.add ("x");
    EXPECT_EQ (append ({"c", "d"}), juce::StringArray ({"a", "b", "x", "c", "d"}));
    EXPECT_EQ (append ({}), juce::StringArray ({"a", "b", "x"}));
    EXPECT_EQ (head.size(), 3);
}

TEST (TextHelpers, TwoLinesHoldsExactlyTwoStrings)
{
    // The literal is split because a hex escape takes in all the hex digits after it: unsplit,
    // \x92 would swallow the 25.
    const auto lines = twoLines ("Too quiet: average \xE2\x88\x92"
                                 "25.0 dB",
                                 "second");
    ASSERT_EQ (lines.size(), 2);
    EXPECT_EQ (lines[0].toStdString(), "Too quiet: average −25.0 dB");
    EXPECT_EQ (lines[1].toStdString(), "second");
}

TEST (TextHelpers, TextsDoNotFollowACommaLocale)
{
    // Rendered before the switch, as the reference for the texts under the other locale.
    const auto before = renderAll();

    {
        ScopedLocale german ("de_DE.UTF-8");
        // A failed assertion leaves the test here, and german's destructor still restores the
        // locales.
        ASSERT_TRUE (german.active) << "the de_DE.UTF-8 locale is missing (tools/setup generates it)";

        // The switch took effect: the C library now writes a decimal comma.
        char buffer[16];
        std::snprintf (buffer, sizeof (buffer), "%.1f", 1.5);
        ASSERT_STREQ (buffer, "1,5");

        EXPECT_EQ (renderAll(), before);

        for (const auto& c : floatCases())
            EXPECT_EQ (c.helper (c.argument).toStdString(), c.expected) << c.call << " under de_DE";
    }

    char buffer[16];
    // Shows that leaving the scope brought the decimal point back in the C library.
    std::snprintf (buffer, sizeof (buffer), "%.1f", 1.5);
    EXPECT_STREQ (buffer, "1.5");
}

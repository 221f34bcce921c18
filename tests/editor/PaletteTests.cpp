/*
 * Checks the colours behind both themes, each compared as a 32-bit ARGB number. Two of the tests
 * build a dark and a light palette as local values with makePalette and walk a table of roles, so
 * they touch no shared state. The other test goes through setPalette, which fills the global
 * palette and sets paletteIsDark, and reads the result back from those globals. That test ends on
 * the dark set, which then stays in place for whatever runs next in the same process.
 */
#include <gtest/gtest.h>

#include "editor/Palette.h"

// The translucent roles keep their exact alpha bytes in both sets.
TEST (Palette, TranslucentRolesKeepTheirAlphaBytes)
{
    struct Case
    {
        // A pointer to member names a field without naming an object, so one row can read the same
        // role from both palettes.
        juce::Colour Palette::*role;
        // Written as 0xAARRGGBB: 0x99000000 is black with alpha 0x99, that is 153 of 255.
        juce::uint32 dark, light;
    };

    // Some roles are translucent in one set only: labelText has alpha 0xeb in the dark set and
    // 0xff in the light one.
    const Case cases[] = {
        {&Palette::scrim, 0x99000000, 0x4c000000},         {&Palette::overlayFill, 0xd90b0c0e, 0xe6ffffff},
        {&Palette::tooltipFill, 0xf20b0c0e, 0xf7ffffff},   {&Palette::labelText, 0xebe9e5dc, 0xff2a2b30},
        {&Palette::selectedFill, 0xb21d3b39, 0xffd3ece8},  {&Palette::hoverLine, 0x40ffffff, 0x4c000000},
        {&Palette::dividerShadow, 0x80000000, 0x1f000000}, {&Palette::dividerHighlight, 0x0affffff, 0xb2ffffff},
    };

    const auto dark = makePalette (true);
    const auto light = makePalette (false);

    for (const auto& c : cases)
    {
        EXPECT_EQ ((dark.*c.role).getARGB(), c.dark);
        EXPECT_EQ ((light.*c.role).getARGB(), c.light);
    }
}

TEST (Palette, SetPaletteReplacesEveryRoleAndTheFlag)
{
    // Light comes first and dark second, so at least one of the two calls has to change the flag
    // and the colours, whatever was set before.
    setPalette (false);
    EXPECT_FALSE (paletteIsDark);
    EXPECT_EQ (palette.windowBackground.getARGB(), 0xffe4e2dd);
    EXPECT_EQ (palette.warnText.getARGB(), 0xff17181b);

    setPalette (true);
    EXPECT_TRUE (paletteIsDark);
    EXPECT_EQ (palette.windowBackground.getARGB(), 0xff0f1012);
    // This role was 0xff17181b a moment ago, so a value left over from the light set would show
    // here.
    EXPECT_EQ (palette.warnText.getARGB(), 0xfff5a524);
    EXPECT_EQ (palette.meterHigh.getARGB(), 0xffa3e635);
}

// Every role's two values, as the theme table gives them.
TEST (Palette, EveryRoleHasItsDarkAndLightValue)
{
    struct Case
    {
        const char* name;
        juce::Colour Palette::*role;
        juce::uint32 dark, light;
    };

    // One row for each role, dark value first. The size check below compares the number of rows
    // with the number of colours that fit in Palette, so a new colour member without a row fails.
    // It only counts, so each row has to name a different role.
    const Case cases[] = {
        {"windowBackground", &Palette::windowBackground, 0xff0f1012, 0xffe4e2dd},
        {"panelFill", &Palette::panelFill, 0xff1e1f24, 0xffefede9},
        {"cardFill", &Palette::cardFill, 0xff222328, 0xffffffff},
        {"neutralFill", &Palette::neutralFill, 0xff1a1b1f, 0xfff6f5f2},
        {"border", &Palette::border, 0xff2e3036, 0xffd5d2cb},
        {"borderSoft", &Palette::borderSoft, 0xff2c2e34, 0xffd0cdc6},
        {"scrim", &Palette::scrim, 0x99000000, 0x4c000000},
        {"textPrimary", &Palette::textPrimary, 0xffe8e8ec, 0xff17181b},
        {"textBody", &Palette::textBody, 0xffc9cad0, 0xff2c2e33},
        {"textSecondary", &Palette::textSecondary, 0xffa6a8b0, 0xff4a4d55},
        {"textMuted", &Palette::textMuted, 0xff8a8c94, 0xff62656d},
        {"labelText", &Palette::labelText, 0xebe9e5dc, 0xff2a2b30},
        {"accent", &Palette::accent, 0xff2dd4bf, 0xff0f766e},
        {"accentBright", &Palette::accentBright, 0xff5fe3d3, 0xff0d9488},
        {"accentInk", &Palette::accentInk, 0xff07201d, 0xffffffff},
        {"selectedFill", &Palette::selectedFill, 0xb21d3b39, 0xffd3ece8},
        {"passGreen", &Palette::passGreen, 0xff4ade80, 0xff137036},
        {"passInk", &Palette::passInk, 0xff0f1a12, 0xffffffff},
        {"failRed", &Palette::failRed, 0xffef5b5b, 0xffc62828},
        {"failInk", &Palette::failInk, 0xff1d0f0f, 0xffffffff},
        {"failValueText", &Palette::failValueText, 0xffffd9d9, 0xffb91c1c},
        {"warnAmber", &Palette::warnAmber, 0xfff5a524, 0xfff5a524},
        {"warnText", &Palette::warnText, 0xfff5a524, 0xff17181b},
        {"warnInk", &Palette::warnInk, 0xff221703, 0xff2a1a02},
        {"overlayFill", &Palette::overlayFill, 0xd90b0c0e, 0xe6ffffff},
        {"tooltipFill", &Palette::tooltipFill, 0xf20b0c0e, 0xf7ffffff},
        {"tooltipBorder", &Palette::tooltipBorder, 0xff000000, 0xffc9c6bf},
        {"hoverLine", &Palette::hoverLine, 0x40ffffff, 0x4c000000},
        {"dividerShadow", &Palette::dividerShadow, 0x80000000, 0x1f000000},
        {"dividerHighlight", &Palette::dividerHighlight, 0x0affffff, 0xb2ffffff},
        {"switchOnTrack", &Palette::switchOnTrack, 0xff1d3b39, 0xffbfe3dd},
        {"switchOffTrack", &Palette::switchOffTrack, 0xff34363d, 0xffcfccc5},
        {"meterOff", &Palette::meterOff, 0xff26282e, 0xffe2dfd9},
        {"meterOffTarget", &Palette::meterOffTarget, 0xff1f3a2a, 0xffcde8d5},
        {"meterOffOver", &Palette::meterOffOver, 0xff3a2226, 0xfff3d2d2},
        {"meterLow", &Palette::meterLow, 0xff3a8f63, 0xff6fbf93},
        {"meterHigh", &Palette::meterHigh, 0xffa3e635, 0xff65a30d},
    };

    // The table covers every member of the palette.
    EXPECT_EQ (sizeof (Palette), std::size (cases) * sizeof (juce::Colour));

    const auto dark = makePalette (true);
    const auto light = makePalette (false);

    for (const auto& c : cases)
    {
        // Both checks read the same in the source for each row; the trace adds the role's name to
        // a failure message.
        SCOPED_TRACE (c.name);
        EXPECT_EQ ((dark.*c.role).getARGB(), c.dark);
        EXPECT_EQ ((light.*c.role).getARGB(), c.light);
    }
}

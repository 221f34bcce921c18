#include <gtest/gtest.h>

#include "editor/Palette.h"

// The translucent roles keep their exact alpha bytes in both sets.
TEST (Palette, TranslucentRolesKeepTheirAlphaBytes)
{
    struct Case
    {
        juce::Colour Palette::*role;
        juce::uint32 dark, light;
    };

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
    setPalette (false);
    EXPECT_FALSE (paletteIsDark);
    EXPECT_EQ (palette.windowBackground.getARGB(), 0xffe4e2dd);
    EXPECT_EQ (palette.warnText.getARGB(), 0xff17181b);

    setPalette (true);
    EXPECT_TRUE (paletteIsDark);
    EXPECT_EQ (palette.windowBackground.getARGB(), 0xff0f1012);
    EXPECT_EQ (palette.warnText.getARGB(), 0xfff5a524);
    EXPECT_EQ (palette.meterHigh.getARGB(), 0xffa3e635);
}

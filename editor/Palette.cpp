/*
 * Holds the colours in force and builds either set on request. makePalette fills a local Palette
 * and touches no shared state, while setPalette copies its result into the global that painters
 * read. The theme index and generation are merely stored here; setPalette changes neither, and it
 * repaints nothing, so its caller must refresh whatever has already copied a colour.
 */
#include "editor/Palette.h"

Palette palette;
bool paletteIsDark = false;
int currentTheme = 0;
int themeGeneration = 0;

namespace
{
// The value is laid out as alpha, red, green, blue, so 0xff0f1012 is opaque with red 0x0f, green
// 0x10 and blue 0x12. An alpha byte left at 00 would make the colour invisible.
juce::Colour argb (juce::uint32 value) { return juce::Colour (value); }

// A translucent role: the colour with the alpha byte that withAlpha makes of the fraction.
juce::Colour withAlpha (juce::uint32 rgb, float alpha) { return juce::Colour (0xff000000 | rgb).withAlpha (alpha); }
} // namespace

Palette makePalette (bool dark)
{
    Palette p;
    // The dark value is the first argument and the light one the second; swapping them compiles
    // without complaint.
    const auto pick = [dark] (juce::Colour d, juce::Colour l) { return dark ? d : l; };
    const auto white = argb (0xffffffff);
    const auto black = argb (0xff000000);

    p.windowBackground = pick (argb (0xff0f1012), argb (0xffe4e2dd));
    p.panelFill = pick (argb (0xff1e1f24), argb (0xffefede9));
    p.cardFill = pick (argb (0xff222328), white);
    p.neutralFill = pick (argb (0xff1a1b1f), argb (0xfff6f5f2));
    p.border = pick (argb (0xff2e3036), argb (0xffd5d2cb));
    p.borderSoft = pick (argb (0xff2c2e34), argb (0xffd0cdc6));
    p.scrim = pick (withAlpha (0x000000, 0.6f), withAlpha (0x000000, 0.3f));
    p.textPrimary = pick (argb (0xffe8e8ec), argb (0xff17181b));
    p.textBody = pick (argb (0xffc9cad0), argb (0xff2c2e33));
    p.textSecondary = pick (argb (0xffa6a8b0), argb (0xff4a4d55));
    p.textMuted = pick (argb (0xff8a8c94), argb (0xff62656d));
    p.labelText = pick (withAlpha (0xe9e5dc, 0.92f), argb (0xff2a2b30));
    p.accent = pick (argb (0xff2dd4bf), argb (0xff0f766e));
    p.accentBright = pick (argb (0xff5fe3d3), argb (0xff0d9488));
    p.accentInk = pick (argb (0xff07201d), white);
    p.selectedFill = pick (withAlpha (0x1d3b39, 0.7f), argb (0xffd3ece8));
    p.passGreen = pick (argb (0xff4ade80), argb (0xff137036));
    p.passInk = pick (argb (0xff0f1a12), white);
    p.failRed = pick (argb (0xffef5b5b), argb (0xffc62828));
    p.failInk = pick (argb (0xff1d0f0f), white);
    p.failValueText = pick (argb (0xffffd9d9), argb (0xffb91c1c));
    // The amber is the same in both sets, while the text role below uses it in the dark set and
    // turns near-black in the light one.
    p.warnAmber = argb (0xfff5a524);
    p.warnText = pick (argb (0xfff5a524), argb (0xff17181b));
    p.warnInk = pick (argb (0xff221703), argb (0xff2a1a02));
    p.overlayFill = pick (withAlpha (0x0b0c0e, 0.85f), withAlpha (0xffffff, 0.9f));
    p.tooltipFill = pick (withAlpha (0x0b0c0e, 0.95f), withAlpha (0xffffff, 0.97f));
    p.tooltipBorder = pick (black, argb (0xffc9c6bf));
    p.hoverLine = pick (withAlpha (0xffffff, 0.25f), withAlpha (0x000000, 0.3f));
    p.dividerShadow = pick (withAlpha (0x000000, 0.5f), withAlpha (0x000000, 0.12f));
    p.dividerHighlight = pick (withAlpha (0xffffff, 0.04f), withAlpha (0xffffff, 0.7f));
    p.switchOnTrack = pick (argb (0xff1d3b39), argb (0xffbfe3dd));
    p.switchOffTrack = pick (argb (0xff34363d), argb (0xffcfccc5));
    p.meterOff = pick (argb (0xff26282e), argb (0xffe2dfd9));
    p.meterOffTarget = pick (argb (0xff1f3a2a), argb (0xffcde8d5));
    p.meterOffOver = pick (argb (0xff3a2226), argb (0xfff3d2d2));
    p.meterLow = pick (argb (0xff3a8f63), argb (0xff6fbf93));
    p.meterHigh = pick (argb (0xffa3e635), argb (0xff65a30d));
    return p;
}

void setPalette (bool dark)
{
    // The flag and the colours change together, so code that reads both on the message thread sees
    // a matching pair.
    paletteIsDark = dark;
    palette = makePalette (dark);
}

#pragma once

#include <juce_graphics/juce_graphics.h>

/** The editor's colours by role. One process-wide set, filled from the dark or the light
    values by setPalette; painters read it at paint time. Message thread only. */
struct Palette
{
    juce::Colour windowBackground, panelFill, cardFill, neutralFill, border, borderSoft, scrim;
    juce::Colour textPrimary, textBody, textSecondary, textMuted, labelText;
    juce::Colour accent, accentBright, accentInk, selectedFill;
    juce::Colour passGreen, passInk, failRed, failInk, failValueText;
    juce::Colour warnAmber, warnText, warnInk;
    juce::Colour overlayFill, tooltipFill, tooltipBorder, hoverLine, dividerShadow, dividerHighlight;
    juce::Colour switchOnTrack, switchOffTrack;
    juce::Colour meterOff, meterOffTarget, meterOffOver, meterLow, meterHigh;
};

/** The colours in force; all transparent until the first setPalette. */
extern Palette palette;

/** True while the dark values are in force. */
extern bool paletteIsDark;

/** The theme index last loaded or chosen in this process: 0 dark, 1 light, 2 auto. */
extern int currentTheme;

/** Counts theme choices in this process; editors compare it with their own copy. */
extern int themeGeneration;

/** Puts every role's dark or light value into `palette` at once. [message thread] */
void setPalette (bool dark);

/** The dark or the light set, without touching the one in force. [any thread] */
Palette makePalette (bool dark);

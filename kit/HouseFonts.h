#pragma once

#include <juce_graphics/juce_graphics.h>

/** The typefaces that travel inside the program, and the fonts made from them.

    Two sets: the kit set (Inter for interface text, JetBrains Mono for figures, Michroma
    for display lettering) and the house set (IBM Plex Sans Condensed for text, Unbounded
    for titles). The mixed getters follow houseFontsEnabled. Every typeface is created once,
    on first use, and lives until the process ends, so the getters may be called from any
    thread. */
namespace tal
{
/** Font weights of the kit set; the house text set maps 2 and above to SemiBold. */
enum FontWeight
{
    Regular = 0,
    Medium = 1,
    SemiBold = 2,
    Bold = 3
};

/** Weights of the house title face. */
enum TitleWeight
{
    Light = 0,
    ExtraBold = 1
};

/** Selects the house set for the mixed getters; false until the editor turns it on,
    then never cleared. Written once and read on the message thread. */
extern bool houseFontsEnabled;

/** Inter: 3 Bold, 2 SemiBold, 1 Medium, any other value Regular. [any thread] */
juce::Typeface::Ptr embeddedTypeface (int weight);

/** Inter at the given height and weight (see embeddedTypeface). [any thread] */
juce::Font uiFont (float height, int weight = Regular);

/** JetBrains Mono Bold. [any thread] */
juce::Font monoFont (float height);

/** Michroma Regular. [any thread] */
juce::Font displayFont (float height);

/** IBM Plex Sans Condensed: above 1 SemiBold, 1 Medium, otherwise Regular. [any thread] */
juce::Font houseFont (float height, int weight = Regular);

/** Unbounded: weight 1 ExtraBold, any other value Light. [any thread] */
juce::Font houseTitleFont (float height, int weight = Light);

/** Figures: house SemiBold at 1.12 x height, extra kerning 0.02; off: monoFont. */
juce::Font houseFiguresFont (float height);

/** Strong text: house SemiBold at 1.16 x height; off: Inter SemiBold. */
juce::Font houseStrongFont (float height);

/** Labels: house Medium at 1.14 x height, extra kerning 0.1; off: Inter Medium with
    extra kerning 0.12. */
juce::Font houseLabelFont (float height);

/** The licence texts of the kit set (Inter, JetBrains Mono, Michroma, Chakra Petch),
    each followed by a blank line. [any thread] */
juce::String fontLicenceText();

/** The licence texts of the house set (IBM Plex Sans Condensed, a blank line, then
    Unbounded). [any thread] */
juce::String houseLicenceText();
} // namespace tal

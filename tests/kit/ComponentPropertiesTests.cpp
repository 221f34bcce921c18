/*
 * Exercises the typed readers and writers that work on a juce::Component's property set, together
 * with the heat colour ramp. Values go in through the raw property set under a spelled-out name or
 * through setColourProperty, and come back through the typed getters, so the key constants are
 * tied to their spelling too. The tests share no state.
 */
#include <gtest/gtest.h>

#include "kit/ComponentProperties.h"

using namespace tal;

TEST (ComponentProperties, ColourVarKeepsItsLow32BitsAlphaIncluded)
{
    const juce::Colour fallback (0xFF102030);
    const juce::Colour translucent (0x4012AB34);
    const juce::Colour opaque (0xFFE86BD8);

    // However a caller writes the ARGB into the var, the low 32 bits come back.
    struct Case
    {
        const char* name;
        juce::var value;
        juce::Colour expected;
    };

    // The opaque colour is -1545256 as an int and 4293422040 as a double, which is beyond the int
    // range. The second case holds 0x7FFF0000FFE86BD8, whose upper half must be dropped. A stored
    // 0 must give transparent black, not the fallback, because the key is present.
    const std::vector<Case> cases {
        {"64-bit integer", juce::var ((juce::int64) translucent.getARGB()), translucent},
        {"64-bit with high bits", juce::var ((juce::int64) 0x7FFF000000000000ll | (juce::int64) opaque.getARGB()),
         opaque},
        {"32-bit integer (negative)", juce::var ((int) opaque.getARGB()), opaque},
        {"double", juce::var ((double) opaque.getARGB()), opaque},
        {"zero is transparent black", juce::var (0), juce::Colour (0x00000000)},
    };

    for (const auto& c : cases)
    {
        juce::Component component;
        component.getProperties().set ("talArcColour", c.value);
        EXPECT_EQ (getArcColour (component, fallback).getARGB(), c.expected.getARGB()) << c.name;
    }
}

TEST (ComponentProperties, MissingColourGivesTheFallback)
{
    juce::Component component;
    EXPECT_EQ (getArcColour (component, juce::Colour (0xFF102030)), juce::Colour (0xFF102030));
    // The optional is what tells a colour that was never set from one that was set to transparent
    // black.
    EXPECT_FALSE (getColourProperty (component, properties::talGlowColour).has_value());

    setColourProperty (component, properties::talArcColour, juce::Colour (0x80FFFFFF));
    EXPECT_EQ (getArcColour (component, juce::Colour (0xFF102030)), juce::Colour (0x80FFFFFF));
}

TEST (ComponentProperties, MissingKeysReadAsDefaults)
{
    juce::Component component;
    EXPECT_FALSE (getBoolProperty (component, properties::talWarning));
    EXPECT_EQ (getNumberProperty (component, properties::talGlow), 0.0);
    EXPECT_EQ (getTextProperty (component, properties::voiceStyle), juce::String());
    EXPECT_FALSE (hasProperty (component, properties::talOrigin));

    component.getProperties().set ("talWarning", true);
    component.getProperties().set ("talGlow", 0.5);
    component.getProperties().set ("voiceStyle", "screen");
    // A stored 0 still has to count as present: hasProperty asks about the key, not about the
    // value's truth.
    component.getProperties().set ("talOrigin", 0);
    EXPECT_TRUE (getBoolProperty (component, properties::talWarning));
    EXPECT_EQ (getNumberProperty (component, properties::talGlow), 0.5);
    EXPECT_EQ (getTextProperty (component, properties::voiceStyle), "screen");
    EXPECT_TRUE (hasProperty (component, properties::talOrigin));
}

TEST (ComponentProperties, HeatColourAtItsStops)
{
    struct Case
    {
        float x;
        juce::uint32 expected;
    };

    // Positions outside 0 to 1 take the colour of the nearer end.
    for (const auto& c :
         std::vector<Case> {{-1.0f, heatLow}, {0.0f, heatLow}, {0.5f, kitAccent}, {1.0f, heatHigh}, {7.0f, heatHigh}})
        EXPECT_EQ (heatColour (c.x).getARGB(), c.expected) << c.x;

    // Between the stops the ramp runs per channel.
    const auto quarter = heatColour (0.25f);
    // 0.25 lies halfway between the stops at 0 and 0.5, so red is (91 + 155) / 2 = 123. The
    // tolerance of 1 absorbs rounding.
    EXPECT_NEAR (quarter.getRed(), (0x5B + 0x9B) / 2, 1);
    EXPECT_NEAR (quarter.getGreen(), (0x4B + 0x7F) / 2, 1);
    EXPECT_NEAR (quarter.getBlue(), (0xC4 + 0xE8) / 2, 1);
    const auto threeQuarters = heatColour (0.75f);
    EXPECT_NEAR (threeQuarters.getRed(), (0x9B + 0xE8) / 2, 1);
    EXPECT_NEAR (threeQuarters.getGreen(), (0x7F + 0x6B) / 2, 1);
}

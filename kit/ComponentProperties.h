#pragma once

#include <optional>

#include <juce_gui_basics/juce_gui_basics.h>

/** The kit styles its controls through named values in a component's properties
    (juce::Component::getProperties()) instead of subclasses; the look-and-feels and the
    help strip read them while drawing. A missing key reads as false, 0 or an empty text. */
namespace tal
{
/** The property keys. Identifiers are made from these literals at each read. */
namespace properties
{
    /** Colour (ARGB in the low 32 bits of an integer): accent of a value arc or styled button. */
    constexpr const char* talArcColour = "talArcColour";
    /** Bool: draws a button in the warning style. */
    constexpr const char* talWarning = "talWarning";
    /** Number 0..1: glow around a rotary slider's value arc. */
    constexpr const char* talGlow = "talGlow";
    /** Colour: the glow's colour (default kitAccent). */
    constexpr const char* talGlowColour = "talGlowColour";
    /** Bool: a rotary slider's value arc starts at the value 0. */
    constexpr const char* talBipolar = "talBipolar";
    /** Number (a slider value): where the value arc starts; overrides talBipolar. */
    constexpr const char* talOrigin = "talOrigin";
    /** Text: a second line under a rotary slider's value. */
    constexpr const char* talSubText = "talSubText";
    /** Bool: colours a rotary slider's value arc along the heat ramp. */
    constexpr const char* talHeat = "talHeat";
    /** Text: the control's name in the help strip. */
    constexpr const char* talHelpName = "talHelpName";
    /** Text: the control's description in the help strip. */
    constexpr const char* talHelpDescription = "talHelpDescription";
    /** Text: button style, "screen", "segment" or the editor's "listen". */
    constexpr const char* voiceStyle = "voiceStyle";
} // namespace properties

// The kit's fixed colours (ARGB).
constexpr juce::uint32 kitBackground = 0xFF1B1C20;
constexpr juce::uint32 kitSurface = 0xFF222328;
constexpr juce::uint32 kitPanel = 0xFF2F3137;
constexpr juce::uint32 kitTrack = 0xFF35373E;
constexpr juce::uint32 kitOutline = 0xFF3E4048;
constexpr juce::uint32 kitTextDim = 0xFF85878F;
constexpr juce::uint32 kitText = 0xFFE8E8EC;
constexpr juce::uint32 kitAccent = 0xFF9B7FE8;
constexpr juce::uint32 kitWarning = 0xFFEF5B5B;

// Stops of the heat ramp at 0 and 1; kitAccent is the middle one.
constexpr juce::uint32 heatLow = 0xFF5B4BC4;
constexpr juce::uint32 heatHigh = 0xFFE86BD8;

/** True when the component carries the key. [message thread] */
bool hasProperty (const juce::Component& component, const char* key);

/** The key's bool value; false when absent. [message thread] */
bool getBoolProperty (const juce::Component& component, const char* key);

/** The key's number; 0 when absent. [message thread] */
double getNumberProperty (const juce::Component& component, const char* key);

/** The key's text; empty when absent. [message thread] */
juce::String getTextProperty (const juce::Component& component, const char* key);

/** The colour held in the key (the low 32 bits of its 64-bit integer value, read as
    ARGB), or nothing when the key is absent. [message thread] */
std::optional<juce::Colour> getColourProperty (const juce::Component& component, const char* key);

/** Stores a colour the way getColourProperty reads it: its ARGB as a 64-bit integer.
    [message thread] */
void setColourProperty (juce::Component& component, const char* key, juce::Colour colour);

/** The colour in the component's talArcColour, else `fallback`. [message thread] */
juce::Colour getArcColour (const juce::Component& component, juce::Colour fallback);

/** The heat ramp at x, clamped to 0..1: heatLow, kitAccent at 0.5, heatHigh. [any thread] */
juce::Colour heatColour (float x);

/** Inter SemiBold at `height` with extra kerning 0.12: button and help-strip labels.
    [any thread] */
juce::Font kitLabelFont (float height);
} // namespace tal

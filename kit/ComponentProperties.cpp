/*
 * Reads typed values from a component's property set and supplies the kit's heat colours and label
 * font. The getters share one look-up that gives null for a missing key, and each turns that null
 * into its own default. Colours are stored as ARGB numbers, so the colour setter and getter must
 * agree on that form.
 */
#include "kit/ComponentProperties.h"

#include "kit/HouseFonts.h"

namespace tal
{
namespace
{
    const juce::var* find (const juce::Component& component, const char* key)
    {
        // Points into the component's own property set, so callers read the value at once and do
        // not keep the pointer.
        return component.getProperties().getVarPointer (juce::Identifier (key));
    }
} // namespace

bool hasProperty (const juce::Component& component, const char* key) { return find (component, key) != nullptr; }

bool getBoolProperty (const juce::Component& component, const char* key)
{
    auto* value = find (component, key);
    return value != nullptr && static_cast<bool> (*value);
}

double getNumberProperty (const juce::Component& component, const char* key)
{
    auto* value = find (component, key);
    return value != nullptr ? static_cast<double> (*value) : 0.0;
}

juce::String getTextProperty (const juce::Component& component, const char* key)
{
    auto* value = find (component, key);
    return value != nullptr ? value->toString() : juce::String();
}

std::optional<juce::Colour> getColourProperty (const juce::Component& component, const char* key)
{
    if (auto* value = find (component, key))
    {
        const auto bits = static_cast<juce::int64> (*value);
        // The mask keeps the low 32 bits, so a colour held as a negative number still reads
        // correctly: -1 gives 0xFFFFFFFF, opaque white.
        return juce::Colour ((juce::uint32) (bits & 0xFFFFFFFF));
    }

    return std::nullopt;
}

void setColourProperty (juce::Component& component, const char* key, juce::Colour colour)
{
    component.getProperties().set (juce::Identifier (key), (juce::int64) colour.getARGB());
}

juce::Colour getArcColour (const juce::Component& component, juce::Colour fallback)
{
    // The fallback serves only a missing key; a stored transparent colour is returned as it is.
    return getColourProperty (component, properties::talArcColour).value_or (fallback);
}

juce::Colour heatColour (float x)
{
    x = juce::jlimit (0.0f, 1.0f, x);

    // Two blends meet at kitAccent when x is 0.5: 0.25 lies halfway from heatLow to it, 0.75
    // halfway from it to heatHigh.
    if (x < 0.5f)
        return juce::Colour (heatLow).interpolatedWith (juce::Colour (kitAccent), 2.0f * x);

    return juce::Colour (kitAccent).interpolatedWith (juce::Colour (heatHigh), 2.0f * (x - 0.5f));
}

juce::Font kitLabelFont (float height) { return uiFont (height, SemiBold).withExtraKerningFactor (0.12f); }
} // namespace tal

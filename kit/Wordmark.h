#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orv
{
/** Draws the maker's boxed wordmark for `area` in one colour and returns the rectangle
    that its lettering occupies. The lettering is as tall as the area: the frame
    overhangs it equally above and below, and the mark sits at the area's left edge,
    shrunk to fit a narrow area. Draws nothing and returns `area` when the embedded
    drawings cannot be read. [message thread] */
juce::Rectangle<float> drawWordmark (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour);
} // namespace orv

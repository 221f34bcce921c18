#pragma once

#include <juce_core/juce_core.h>

namespace kittest
{
/** Runs tests/kithelper's program as a second process of the same user (it inherits
    HOME) and returns what it printed, trimmed, or a text saying why it did not run, did
    not end within the time or ended with an error. */
juce::String runKitHelper (const juce::StringArray& args, int timeoutMs = 10000);
} // namespace kittest

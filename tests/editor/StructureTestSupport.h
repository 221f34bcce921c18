#pragma once

#include <memory>

#include "plugin/LectomatProcessor.h"
#include "tests/common/platform/MessagePump.h"

// Processors as the plug-in's wrapper and the standalone program make them.
namespace structuretest
{
inline std::unique_ptr<LectomatProcessor> makeProcessor (bool standalone)
{
    if (! standalone)
        return std::make_unique<LectomatProcessor>();

    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    auto processor = std::make_unique<LectomatProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Undefined;
    return processor;
}

/** Runs the message loop on this (the message) thread for about `milliseconds`. */
inline void pumpMessagesFor (int milliseconds) { testpump::pumpFor (milliseconds); }

/** A short WAV of a quiet tone, written by the test. */
juce::File writeTone (const juce::File& file, double seconds = 1.0);
} // namespace structuretest

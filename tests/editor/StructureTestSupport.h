#pragma once

#include <memory>

#include "editor/LectomatEditor.h"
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

/** Runs the message loop until the editor has added every addFiles() request it made (the
    batch expands them on its own thread); false after 20 s. */
bool waitForAdds (LectomatEditor& editor);

/** Runs the message loop until every file of the processor's batch is done or unreadable;
    false after 60 s. */
bool waitUntilChecked (const LectomatProcessor& processor);

/** A short 16-bit WAV of a quiet 440 Hz tone, written by the test; amplitude 0 writes
    digital silence. */
juce::File writeTone (const juce::File& file, double seconds = 1.0, float amplitude = 0.05f);
} // namespace structuretest

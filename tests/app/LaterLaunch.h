#pragma once

#include <juce_events/juce_events.h>

namespace apptest
{
/** What a later launch of the program does, run on a thread of its own while this thread,
    the message thread of the running instance, goes on handling messages: hands the
    command line over and returns whether the running instance took it. */
bool handOverFromALaterLaunch (const juce::String& commandLine, int timeoutMs);
} // namespace apptest

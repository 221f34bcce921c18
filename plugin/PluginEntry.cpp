#include "plugin/LectomatProcessor.h"

// The entry point through which JUCE's plug-in wrappers make one processor per instance.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new LectomatProcessor(); }

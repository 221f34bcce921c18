#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

// Tests run inside a started JUCE, so timers, the message manager and fonts behave as
// they do in the program.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}

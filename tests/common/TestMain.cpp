#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>

namespace
{
/** In a debug build JUCE's assertions (jassert, the wrong-thread checks, the leak detector
    at exit) only print a line and go on; here each one fails the test that runs, or the
    whole program when no test runs (leaks are found after the last test ends).
*/
class FailingOnAssertions final : public juce::Logger
{
    void logMessage (const juce::String& message) override
    {
        std::fprintf (stderr, "%s\n", message.toRawUTF8());

        if (! message.startsWith ("JUCE Assertion failure"))
            return;

        if (testing::UnitTest::GetInstance()->current_test_info() != nullptr)
        {
            ADD_FAILURE() << message;
            return;
        }

        std::fflush (stderr);
        std::_Exit (1);
    }
};
} // namespace

// Tests run inside a started JUCE, so timers, the message manager and fonts behave as
// they do in the program.
int main (int argc, char** argv)
{
    // Never deleted: the leak detector reports while static objects are destroyed.
    juce::Logger::setCurrentLogger (new FailingOnAssertions());

    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}

#include "tests/common/platform/MessagePump.h"

#include <juce_events/juce_events.h>

#include "kit/platform/CheckedJuceVersion.h"

static_assert (tal::platform::isCheckedJuceVersion, "recheck what kit/platform/CheckedJuceVersion.h lists");

namespace juce
{
// The framework's own step of its message loop, defined but not declared by it (its modal
// loops are off in this build, so there is no public call that runs the loop for a while).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace testpump
{
int pumpUntil (const std::function<bool()>& done, int timeoutMs)
{
    const auto start = juce::Time::getMillisecondCounter();

    for (;;)
    {
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }

        const auto elapsed = (int) (juce::Time::getMillisecondCounter() - start);

        if (done())
            return elapsed;

        if (elapsed >= timeoutMs)
            return -1;

        juce::Thread::sleep (1);
    }
}

void pumpFor (int milliseconds)
{
    pumpUntil ([] { return false; }, milliseconds);
}
} // namespace testpump

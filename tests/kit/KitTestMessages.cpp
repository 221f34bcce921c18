#include "KitTestMessages.h"

#include <juce_events/juce_events.h>

namespace juce
{
// The framework's own step of its message loop (its modal loops are off in this build).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace kittest
{
namespace
{
    void dispatchPending()
    {
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }
    }
} // namespace

void pumpMessagesFor (int milliseconds)
{
    pumpUntil ([] { return false; }, milliseconds);
}

int pumpUntil (std::function<bool()> done, int timeoutMs)
{
    const auto start = juce::Time::getMillisecondCounter();

    for (;;)
    {
        dispatchPending();
        const auto elapsed = (int) (juce::Time::getMillisecondCounter() - start);

        if (done())
            return elapsed;

        if (elapsed >= timeoutMs)
            return -1;

        juce::Thread::sleep (5);
    }
}
} // namespace kittest

/*
 * Runs the blocking hand-over on a second thread while this one keeps pumping messages, because
 * the answer comes only after the message thread has taken the files.
 */
#include "tests/app/LaterLaunch.h"

#include "app/platform/InstanceLink.h"
#include "tests/editor/StructureTestSupport.h"

#include <future>

namespace apptest
{
bool handOverFromALaterLaunch (const juce::String& commandLine, int timeoutMs)
{
    auto launch = std::async (std::launch::async, [=] { return InstanceLink::handOver (commandLine, timeoutMs); });

    while (launch.wait_for (std::chrono::milliseconds (0)) != std::future_status::ready)
        structuretest::pumpMessagesFor (2);

    return launch.get();
}
} // namespace apptest

// The framework's X11 classes are declared only for code that asks for them, before its
// header is first included.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "kit/platform/WindowEventWake.h"

#include "kit/platform/CheckedJuceVersion.h"

#if JUCE_LINUX || JUCE_BSD
#include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

static_assert (tal::platform::isCheckedJuceVersion, "recheck what kit/platform/CheckedJuceVersion.h lists");

namespace tal
{
#if JUCE_LINUX || JUCE_BSD
bool wakeForWaitingWindowEvents (const juce::Component& shown)
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;

    if (shown.getPeer() == nullptr || display == nullptr)
        return false;

    auto* x11 = juce::X11Symbols::getInstance();

    // Also moves what has reached the socket into the queue, without waiting.
    if (x11->xEventsQueued (display, QueuedAfterReading) == 0)
        return false;

    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (x11->xConnectionNumber (display));
    return true;
}
#else
bool wakeForWaitingWindowEvents (const juce::Component&) { return false; }
#endif
} // namespace tal

// The test speaks to the X server itself, through the framework's X11 functions.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include <gtest/gtest.h>

#include "tests/kit/KitTestMessages.h"
#include "kit/platform/WindowEventWake.h"

#include <poll.h>

namespace
{
struct ClosableWindow : juce::Component
{
    ClosableWindow()
    {
        setBounds (120, 120, 200, 100);
        addToDesktop (0);
        setVisible (true);
    }

    ~ClosableWindow() override { removeFromDesktop(); }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkgrey); }
    void userTriedToCloseWindow() override { ++closeRequests; }

    int closeRequests = 0;
};

::Display* framework() { return juce::XWindowSystem::getInstance()->getDisplay(); }

// Asks the window to close from a connection of its own, as a window manager does, and
// returns once the server has passed the request on.
void sendCloseRequest (const juce::Component& window)
{
    auto* x11 = juce::X11Symbols::getInstance();
    auto* other = x11->xOpenDisplay (nullptr);
    ASSERT_NE (other, nullptr);

    XEvent request {};
    request.xclient.type = ClientMessage;
    request.xclient.window = (::Window) window.getPeer()->getNativeHandle();
    request.xclient.message_type = x11->xInternAtom (other, "WM_PROTOCOLS", False);
    request.xclient.format = 32;
    request.xclient.data.l[0] = (long) x11->xInternAtom (other, "WM_DELETE_WINDOW", False);
    request.xclient.data.l[1] = CurrentTime;
    x11->xSendEvent (other, request.xclient.window, False, NoEventMask, &request);
    x11->xSync (other, False);
    x11->xCloseDisplay (other);
}

bool socketHasData (::Display* display)
{
    pollfd fd {juce::X11Symbols::getInstance()->xConnectionNumber (display), POLLIN, 0};
    return poll (&fd, 1, 0) > 0;
}
} // namespace

TEST (WindowEventWake, anEventThatAReplyLeftInTheQueueIsHandled)
{
    ClosableWindow window;
    kittest::pumpMessagesFor (200);
    ASSERT_NE (window.getPeer(), nullptr);

    for (int i = 0; i < 10 && tal::wakeForWaitingWindowEvents (window); ++i)
        kittest::pumpMessagesFor (20);

    EXPECT_FALSE (tal::wakeForWaitingWindowEvents (window)) << "nothing waits once the loop has run";

    // The mouse position waits for the server's reply, and Xlib reads the close request
    // that came before it into its queue. With the socket empty, the message loop would
    // not look again until another event arrives.
    sendCloseRequest (window);
    juce::ignoreUnused (juce::Desktop::getMousePosition());
    ASSERT_GT (juce::X11Symbols::getInstance()->xEventsQueued (framework(), QueuedAlready), 0);
    ASSERT_FALSE (socketHasData (framework()));
    ASSERT_EQ (window.closeRequests, 0);

    EXPECT_TRUE (tal::wakeForWaitingWindowEvents (window));
    EXPECT_EQ (window.closeRequests, 1) << "handled at once, by the framework's own handler";
    EXPECT_EQ (juce::X11Symbols::getInstance()->xEventsQueued (framework(), QueuedAlready), 0);
    EXPECT_FALSE (tal::wakeForWaitingWindowEvents (window));
}

TEST (WindowEventWake, aComponentWithoutAWindowIsLeftAlone)
{
    juce::Component offScreen;
    offScreen.setSize (10, 10);
    EXPECT_FALSE (tal::wakeForWaitingWindowEvents (offScreen));
}

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tal
{
/** Hands the framework any window events that wait unread in Xlib's queue, and says
    whether there were any.

    This JUCE's Linux message loop handles X events only when its connection's socket has
    data. But Xlib reads the socket whenever it waits for a reply (the mouse position, a
    window's state, the end of a repaint), and puts the events that came before the reply
    in its own queue, where the loop does not look: a key pressed while the mouse is
    still can wait there until some other event arrives, seconds later. This runs the
    framework's own handler for the connection, as a plug-in host does when it sees the
    socket ready, so every waiting event is handled in order.

    One non-blocking read when nothing waits. Call it last in timers that run while a
    window is shown: the events it hands over may close or delete components. Elsewhere
    than on Linux, and for a component not on screen, it does nothing and returns false.
    [message thread] */
bool wakeForWaitingWindowEvents (const juce::Component& shown);
} // namespace tal

#include "app/platform/WindowActivation.h"

#include <cstdint>

// Xlib's macros (None, Bool, Status...) would clash with JUCE's names, so this file
// includes nothing of JUCE.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

WindowActivation::WindowActivation()
    : display (XOpenDisplay (nullptr))
{
    auto* d = static_cast<Display*> (display);

    if (d == nullptr)
        return;

    XSetWindowAttributes attributes {};
    attributes.event_mask = PropertyChangeMask;
    stampWindow = XCreateWindow (d, DefaultRootWindow (d), -10, -10, 1, 1, 0, 0, InputOnly, nullptr, CWEventMask,
                                 &attributes);
}

WindowActivation::~WindowActivation()
{
    if (auto* d = static_cast<Display*> (display))
    {
        if (stampWindow != 0)
            XDestroyWindow (d, stampWindow);

        XCloseDisplay (d);
    }
}

unsigned long WindowActivation::serverTime()
{
    // Appending nothing to a property still makes the server report the change, with its
    // time: the ICCCM's way for a client to learn the present server time.
    auto* d = static_cast<Display*> (display);
    const auto atom = XInternAtom (d, "LECTOMAT_TIME_STAMP", False);
    XChangeProperty (d, stampWindow, atom, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XSync (d, False);

    XEvent event;
    unsigned long time = CurrentTime;

    while (XCheckTypedWindowEvent (d, stampWindow, PropertyNotify, &event))
        time = event.xproperty.time;

    return time;
}

bool WindowActivation::bringForward (void* nativeWindow)
{
    auto* d = static_cast<Display*> (display);

    if (d == nullptr || stampWindow == 0)
        return false;

    const auto window = (Window) (std::uintptr_t) nativeWindow;

    // A minimised window is unmapped; mapping it again is the ICCCM request to restore it.
    XMapRaised (d, window);

    XEvent request {};
    request.xclient.type = ClientMessage;
    request.xclient.window = window;
    request.xclient.message_type = XInternAtom (d, "_NET_ACTIVE_WINDOW", False);
    request.xclient.format = 32;
    request.xclient.data.l[0] = 1; // from an application, not a pager
    request.xclient.data.l[1] = (long) serverTime();
    request.xclient.data.l[2] = 0; // no window of this program has the focus
    XSendEvent (d, DefaultRootWindow (d), False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
    XFlush (d);
    return true;
}

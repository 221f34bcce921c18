#pragma once

/** Brings a top-level window forward the way Linux desktops expect an application to ask:
    maps it again when it is minimised, then asks the window manager to activate it (a
    _NET_ACTIVE_WINDOW request from an application, stamped with the server's present
    time). The window manager de-iconifies, raises and focuses it, or marks it as wanting
    attention where its focus-stealing rules say no. Keeps a display connection of its own,
    and a small unmapped window whose property changes give the time stamps.
    [message thread] */
class WindowActivation
{
public:
    WindowActivation();
    ~WindowActivation();

    /** Asks for `nativeWindow` (a peer's native handle) to be shown, raised and focused.
        False without a display. */
    bool bringForward (void* nativeWindow);

private:
    unsigned long serverTime();

    void* display = nullptr;
    unsigned long stampWindow = 0;

    WindowActivation (const WindowActivation&) = delete;
    WindowActivation& operator= (const WindowActivation&) = delete;
};

/*
 * Sets size limits and an aspect ratio on an X11 window and restores them when they are replaced,
 * over a display connection separate from JUCE's. `apply` selects property events on the window,
 * stores the wanted values and writes them. Property events then make `connectionNumber` readable,
 * and `keepHints` reads them, compares the window's hints with the stored values and writes again
 * only on a difference. `isSizeImposed` shares the connection, so it ends by handling events its
 * own query may have queued.
 */
#include "app/platform/WindowShapeHints.h"

#include <cstdint>
#include <initializer_list>

// Xlib's macros (None, Bool, Status...) would clash with JUCE's names, so this file
// includes nothing of JUCE.
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

WindowShapeHints::WindowShapeHints()
    : display (XOpenDisplay (nullptr))
{
}

WindowShapeHints::~WindowShapeHints()
{
    if (display != nullptr)
        XCloseDisplay (static_cast<Display*> (display));
}

bool WindowShapeHints::apply (void* nativeWindow, int minWidth, int minHeight, int maxWidth, int maxHeight,
                              int aspectWidth, int aspectHeight)
{
    auto* d = static_cast<Display*> (display);

    if (d == nullptr)
        return false;

    // The handle is an X window id carried in a pointer. An event selection belongs to one
    // connection, so selecting here leaves JUCE's own selection on the window alone.
    const auto window = (unsigned long) (std::uintptr_t) nativeWindow;

    // JUCE may make a new native window for the same component: each is watched once.
    if (window != wanted.window)
        XSelectInput (d, (Window) window, PropertyChangeMask);

    // Stored before `keepHints` runs, which compares against these values and would otherwise
    // restore the previous ones.
    wanted = {window, minWidth, minHeight, maxWidth, maxHeight, aspectWidth, aspectHeight};
    const auto written = write (wanted);
    keepHints();
    return written;
}

bool WindowShapeHints::write (const Wanted& shape)
{
    auto* d = static_cast<Display*> (display);
    auto* hints = XAllocSizeHints();

    if (hints == nullptr)
        return false;

    const auto window = (Window) shape.window;
    long supplied = 0;

    // Zero means no usable hints were read, so no flag may survive. Otherwise the flags and fields
    // already there, such as a position, are written back with the new ones.
    if (XGetWMNormalHints (d, window, hints, &supplied) == 0)
        hints->flags = 0;

    hints->flags |= PMinSize | PMaxSize | PAspect;
    hints->min_width = shape.minWidth;
    hints->min_height = shape.minHeight;
    hints->max_width = shape.maxWidth;
    hints->max_height = shape.maxHeight;
    // Equal lower and upper bounds fix the ratio: 3 and 2 allow only 3:2.
    hints->min_aspect.x = hints->max_aspect.x = shape.aspectWidth;
    hints->min_aspect.y = hints->max_aspect.y = shape.aspectHeight;
    XSetWMNormalHints (d, window, hints);
    XFree (hints);
    XFlush (d);
    return true;
}

bool WindowShapeHints::hasWanted() const
{
    auto* d = static_cast<Display*> (display);
    auto* hints = XAllocSizeHints();

    if (hints == nullptr)
        return true; // nothing can be done about it now

    long supplied = 0;
    // A field counts only when its flag is set, so the flags are tested too. Ratios are compared
    // term by term: 6:4 does not match 3:2.
    const auto has = XGetWMNormalHints (d, (Window) wanted.window, hints, &supplied) != 0
                     && (hints->flags & (PMinSize | PMaxSize | PAspect)) == (PMinSize | PMaxSize | PAspect)
                     && hints->min_width == wanted.minWidth && hints->min_height == wanted.minHeight
                     && hints->max_width == wanted.maxWidth && hints->max_height == wanted.maxHeight
                     && hints->min_aspect.x == wanted.aspectWidth && hints->min_aspect.y == wanted.aspectHeight
                     && hints->max_aspect.x == wanted.aspectWidth && hints->max_aspect.y == wanted.aspectHeight;
    XFree (hints);
    return has;
}

int WindowShapeHints::connectionNumber() const
{
    return display != nullptr ? ConnectionNumber (static_cast<Display*> (display)) : -1;
}

void WindowShapeHints::keepHints()
{
    auto* d = static_cast<Display*> (display);

    if (d == nullptr)
        return;

    // This connection's own writes are reported too; they leave the hints as wanted. The
    // checks' round trips may queue more reports, so a few passes read them all.
    for (auto pass = 0; pass < 3; ++pass)
    {
        auto replaced = false;

        while (XPending (d) > 0)
        {
            XEvent event;
            XNextEvent (d, &event);
            // An earlier window's events may still arrive, hence the window test. A burst of
            // changes leads to a single check.
            replaced = replaced
                       || (event.type == PropertyNotify && event.xproperty.window == (Window) wanted.window
                           && event.xproperty.atom == XA_WM_NORMAL_HINTS);
        }

        if (! replaced || hasWanted())
            return;

        // The next pass may already read this write's own event; `hasWanted` then ends the loop.
        // Three passes bound the exchange with a client that keeps replacing the hints.
        write (wanted);
    }
}

bool WindowShapeHints::isSizeImposed (void* nativeWindow)
{
    auto* d = static_cast<Display*> (display);

    if (d == nullptr)
        return false;

    const auto window = (Window) (std::uintptr_t) nativeWindow;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;

    if (XGetWindowProperty (d, window, XInternAtom (d, "_NET_WM_STATE", False), 0, 64, False, XA_ATOM, &type, &format,
                            &count, &remaining, &data)
            != Success
        || data == nullptr)
        return false;

    auto imposed = false;

    if (type == XA_ATOM && format == 32)
    {
        // Xlib hands over format 32 data as an array of longs, the size of an Atom, also where a
        // long has 64 bits.
        const auto* states = reinterpret_cast<const Atom*> (data);

        for (const auto* name :
             {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ", "_NET_WM_STATE_FULLSCREEN"})
        {
            // With True, a name nobody has interned gives 0; no window can then carry that state,
            // and the search is skipped.
            const auto atom = XInternAtom (d, name, True);

            for (unsigned long i = 0; i < count && atom != 0; ++i)
                imposed = imposed || states[i] == atom;
        }
    }

    XFree (data);
    keepHints(); // what the round trip queued would not wake the watcher
    return imposed;
}

/*
 * Adds size limits and a fixed aspect ratio to the size hints of an X11 window, over a display
 * connection opened at construction and closed at destruction. If it couldn't be opened, `apply`
 * changes nothing and returns false.
 */
#include "app/platform/WindowShapeHints.h"

#include <cstdint>

// Xlib's macros (None, Bool, Status...) would clash with JUCE's names, so this file
// includes nothing of JUCE.
#include <X11/Xlib.h>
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
    auto* hints = XAllocSizeHints();

    if (d == nullptr || hints == nullptr)
    {
        if (hints != nullptr)
            XFree (hints);

        return false;
    }

    const auto window = (Window) (std::uintptr_t) nativeWindow;
    long supplied = 0;

    // A result of zero means that no hints could be read, so the flags start empty; otherwise
    // those already set are kept.
    if (XGetWMNormalHints (d, window, hints, &supplied) == 0)
        hints->flags = 0;

    hints->flags |= PMinSize | PMaxSize | PAspect;
    hints->min_width = minWidth;
    hints->min_height = minHeight;
    hints->max_width = maxWidth;
    hints->max_height = maxHeight;
    // Equal minimum and maximum leave a single ratio.
    hints->min_aspect.x = hints->max_aspect.x = aspectWidth;
    hints->min_aspect.y = hints->max_aspect.y = aspectHeight;
    XSetWMNormalHints (d, window, hints);
    XFree (hints);
    // Xlib buffers requests; this sends them now.
    XFlush (d);
    return true;
}

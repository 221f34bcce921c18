#pragma once

/** Asks the desktop's window manager to keep a top-level window's client area between
    two sizes and at a fixed aspect ratio while the user resizes it by its frame (the X11
    size hints). JUCE on Linux hands the frame only a constrainer's limits, measured with
    the frame and without the aspect ratio, and replaces the hints whenever it moves or
    sizes the window itself: `apply` is called again after each of those. Keeps a display
    connection of its own. [message thread] */
class WindowShapeHints
{
public:
    WindowShapeHints();
    ~WindowShapeHints();

    /** Adds the limits and the aspect ratio aspectWidth : aspectHeight to the window's
        hints, keeping the position and size hints already there. Sizes in physical pixels;
        `nativeWindow` is the peer's native handle. False without a display. */
    bool apply (void* nativeWindow, int minWidth, int minHeight, int maxWidth, int maxHeight, int aspectWidth,
                int aspectHeight);

private:
    void* display = nullptr;

    WindowShapeHints (const WindowShapeHints&) = delete;
    WindowShapeHints& operator= (const WindowShapeHints&) = delete;
};

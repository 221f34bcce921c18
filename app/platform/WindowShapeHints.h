#pragma once

/** Asks the desktop's window manager to keep a top-level window's client area between
    two sizes and at a fixed aspect ratio while the user resizes it by its frame (the X11
    size hints). JUCE on Linux hands the frame only a constrainer's limits, measured with
    the frame and without the aspect ratio, and replaces the hints whenever it moves or
    sizes the window itself, and sometimes when it repaints: `apply` is called again after
    each move or size, and `keepHints` gives them again whenever anything replaced them.
    Keeps a display connection of its own. [message thread] */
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

    /** True while the window manager holds the window at a size of its own, which the
        window's requests do not change: maximised in either direction (as tiling also
        marks it) or full-screen (_NET_WM_STATE). False without a display. */
    bool isSizeImposed (void* nativeWindow);

    /** The file descriptor of the display connection, to be watched for input; -1 without
        a display. */
    int connectionNumber() const;

    /** Reads what the display reported and gives the last applied hints again when another
        client replaced them. Call when the connection has input. */
    void keepHints();

private:
    struct Wanted
    {
        unsigned long window = 0;
        int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0, aspectWidth = 0, aspectHeight = 0;
    };

    bool write (const Wanted& hints);
    bool hasWanted() const;

    void* display = nullptr;
    Wanted wanted;

    WindowShapeHints (const WindowShapeHints&) = delete;
    WindowShapeHints& operator= (const WindowShapeHints&) = delete;
};

// Developers' tool: how long a program takes from its launch to its first window on the
// screen. Watches the X display (DISPLAY) for a window that is mapped and carries the
// child's process id (_NET_WM_PID, which JUCE sets on its windows), then ends the child.
//
//     lectomat-first-window TIMEOUT_SECONDS PROGRAM [ARGUMENT...]
//
// Prints one JSON line with the seconds from the launch to the window shown.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
int ignoreErrors (Display*, XErrorEvent*) { return 0; } // windows may vanish while looked at

long windowPid (Display* display, Window window, Atom pidAtom)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long pid = -1;

    if (XGetWindowProperty (display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data)
            == Success
        && data != nullptr)
    {
        if (type == XA_CARDINAL && format == 32 && count == 1)
            pid = (long) *reinterpret_cast<unsigned long*> (data);

        XFree (data);
    }

    return pid;
}

/** Whether the window or, under a window manager's frame, one of its children belongs to pid. */
bool belongsTo (Display* display, Window window, Atom pidAtom, long pid, int depth)
{
    if (windowPid (display, window, pidAtom) == pid)
        return true;

    if (depth == 0)
        return false;

    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    bool found = false;

    if (XQueryTree (display, window, &root, &parent, &children, &count) != 0)
    {
        for (unsigned int i = 0; i < count && ! found; ++i)
            found = belongsTo (display, children[i], pidAtom, pid, depth - 1);

        if (children != nullptr)
            XFree (children);
    }

    return found;
}

bool isViewable (Display* display, Window window)
{
    XWindowAttributes attributes {};
    return XGetWindowAttributes (display, window, &attributes) != 0 && attributes.map_state == IsViewable;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf (stderr, "usage: lectomat-first-window TIMEOUT_SECONDS PROGRAM [ARGUMENT...]\n");
        return 2;
    }

    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
    {
        std::fprintf (stderr, "lectomat-first-window: no X display\n");
        return 1;
    }

    XSetErrorHandler (ignoreErrors);
    const auto pidAtom = XInternAtom (display, "_NET_WM_PID", False);
    const auto root = DefaultRootWindow (display);
    XSelectInput (display, root, SubstructureNotifyMask);
    XSync (display, False);

    const auto timeout = std::chrono::duration<double> (std::atof (argv[1]));
    const auto start = std::chrono::steady_clock::now();
    const auto child = fork();

    if (child == 0)
    {
        execv (argv[2], argv + 2);
        _exit (127);
    }

    double shownAfter = -1.0;
    pollfd connection {ConnectionNumber (display), POLLIN, 0};

    while (shownAfter < 0.0 && std::chrono::steady_clock::now() - start < timeout)
    {
        if (XPending (display) == 0)
        {
            poll (&connection, 1, 5);
            continue;
        }

        XEvent event {};
        XNextEvent (display, &event);

        // The property may be set just after the map; a reparenting manager maps its frame.
        if (event.type == MapNotify && belongsTo (display, event.xmap.window, pidAtom, (long) child, 2)
            && isViewable (display, event.xmap.window))
            shownAfter = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    }

    kill (child, SIGTERM);
    int status = 0;
    waitpid (child, &status, 0);
    XCloseDisplay (display);

    if (shownAfter < 0.0)
    {
        std::fprintf (stderr, "lectomat-first-window: no window within the time allowed\n");
        return 1;
    }

    std::printf ("{\"shown\": %.6f}\n", shownAfter);
    return 0;
}

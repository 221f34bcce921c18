// Windows on a bare virtual display (xvfb-run starts no window manager) need a few atoms
// that a window manager would have made; without them the framework asks the server for
// an atom 0 and Xlib ends the process. This makes them before the framework opens the
// display, and keeps the connection open so the server does not reset and drop them.

#include <dlfcn.h>
#include <initializer_list>

namespace
{
struct WindowManagerAtoms
{
    WindowManagerAtoms()
    {
        auto* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);

        if (x11 == nullptr)
            return;

        using OpenDisplay = void* (*) (const char*);
        using InternAtom = unsigned long (*) (void*, const char*, int);
        auto openDisplay = reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay"));
        auto internAtom = reinterpret_cast<InternAtom> (dlsym (x11, "XInternAtom"));

        if (openDisplay == nullptr || internAtom == nullptr)
            return;

        display = openDisplay (nullptr);

        if (display == nullptr)
            return;

        for (auto* name :
             {"WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE", "WM_STATE"})
            internAtom (display, name, 0);
    }

    void* display = nullptr;
};

[[maybe_unused]] const WindowManagerAtoms atomsMadeEarly;
} // namespace

#pragma once
// A door through which a lower layer reaches a window above it without knowing its class.
// The window opens its door when it loads and closes it when it unloads; a loader, set at
// start-up by the layer that knows the window, lets a call load the window on first use as
// form<T>() does.

#include <functional>
#include <utility>

template <class Calls> class WindowDoor {
public:
    // The window while it is loaded, else nullptr (as loadedForm<T>()).
    static Calls *loaded() { return current(); }
    // The window, loaded first when it is not (as form<T>()); nullptr while no loader is set.
    static Calls *load()
    {
        if (!current() && loader())
            loader()();
        return current();
    }
    static void open(Calls *window) { current() = window; }
    static void close(Calls *window)
    {
        if (current() == window)
            current() = nullptr;
    }
    static void setLoader(std::function<void()> load) { loader() = std::move(load); }

private:
    static Calls *&current()
    {
        static Calls *window = nullptr;
        return window;
    }
    static std::function<void()> &loader()
    {
        static std::function<void()> load;
        return load;
    }
};

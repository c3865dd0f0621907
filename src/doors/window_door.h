#pragma once
// A door through which one window reaches another without knowing its class. The window
// opens its door when it loads and closes it when it unloads.

template <class Calls> class WindowDoor {
public:
    // The window while it is loaded, else nullptr (as loadedForm<T>()).
    static Calls *loaded() { return current(); }
    static void open(Calls *window) { current() = window; }
    static void close(Calls *window)
    {
        if (current() == window)
            current() = nullptr;
    }

private:
    static Calls *&current()
    {
        static Calls *window = nullptr;
        return window;
    }
};

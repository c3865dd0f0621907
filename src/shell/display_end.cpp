#include "shell/display_end.h"

#include <QGuiApplication>

// Xlib's macros (None, Status, Bool, ...) stay in this file: it is kept out of the unity build.
#include <X11/Xlib.h>

namespace {

int goOnAfterTheDisplaysEnd(Display *)
{
    return 0;
}

void stayAfterTheDisplaysEnd(Display *, void *) { }

} // namespace

void letTheWindowsOutliveTheDisplay()
{
    const auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display *display = x11 ? x11->display() : nullptr;
    if (!display)
        return;
    XSetIOErrorHandler(&goOnAfterTheDisplaysEnd);
    XSetIOErrorExitHandler(display, &stayAfterTheDisplaysEnd, nullptr);
}

#pragma once
// What the call engine shows of a call: the running node in the script tree, the toolbar
// entries a call turns on and off, the line's status bar, and the call's line in the
// status window and the dialer window. The engine owns this interface and reaches every
// window only through it; the line session implements it and tells its windows. An engine
// without a view shows nothing.

#include <QString>

class CallView {
public:
    virtual ~CallView() = default;

    // "Index " + line number.
    virtual QString tag() const = 0;
    // Paints the node as running (true) or as it was before (false).
    virtual void paintNode(const QString &key, bool running) = 0;
    // Turns a toolbar entry of the line on or off by its key.
    virtual void setButtonEnabled(const QString &key, bool enabled) = 0;
    // A panel of the line's status bar by key ("status", "callerid").
    virtual void setStatusPanel(const QString &key, const QString &text) = 0;
    // The lamp of panel "status" ("green", "red").
    virtual void setStatusLamp(const QString &key) = 0;
    // The progress bar of the line back at its start.
    virtual void resetProgress() = 0;

    // The line's row in the status window: the call state and the caller.
    virtual void showStatusWindowState(const QString &text, const QString &icon, int port) = 0;
    virtual void showStatusWindowCaller(const QString &caller, int port) = 0;
    // The line in the dialer window: the call state and, while it rings, the caller.
    virtual void showDialerState(const QString &text, const QString &icon, int port, const QString &callerId,
        const QString &callerName, const QString &kelmoraId)
        = 0;
    // The receive-fax commands: the main window's own, and the dialer's button and toolbar
    // entry (a toolbar entry tagged "no" keeps its state when honourNoTag is set).
    virtual void setMainReceiveFaxEnabled(bool enabled) = 0;
    virtual void setDialerReceiveFaxEnabled(bool enabled, bool honourNoTag) = 0;
};

#pragma once
// The line window as the call engine's view: the engine's node colours and toolbar entries
// go to the window's editor, its texts to the window's status bar, the status window and
// the dialer window.

#include "engine/call_view.h"

class ScriptFrm;

class WindowCallView : public CallView {
public:
    explicit WindowCallView(ScriptFrm &window)
        : m_window(window)
    {
    }

    QString tag() const override;
    void paintNode(const QString &key, bool running) override;
    void setButtonEnabled(const QString &key, bool enabled) override;
    void setStatusPanel(const QString &key, const QString &text) override;
    void setStatusLamp(const QString &key) override;
    void resetProgress() override;
    void showStatusWindowState(const QString &text, const QString &icon, int port) override;
    void showStatusWindowCaller(const QString &caller, int port) override;
    void showDialerState(const QString &text, const QString &icon, int port, const QString &callerId,
        const QString &callerName, const QString &kelmoraId) override;
    void setMainReceiveFaxEnabled(bool enabled) override;
    void setDialerReceiveFaxEnabled(bool enabled, bool honourNoTag) override;

private:
    ScriptFrm &m_window;
};

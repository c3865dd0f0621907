/*
 * Passes what the call engine wants shown to the widgets that show it. Node colours, buttons,
 * panels and the lamp go to the line window held by reference, which must outlive this view.
 * Status and dialer texts go to windows looked up anew at each call, so nothing is kept that could
 * go stale when one closes. A target that is not there is skipped without a word to the engine.
 */
#include "line_window/window_call_view.h"

#include "editor/script_editor.h"
#include "line_window/line_window.h"
#include "line_window/status_display.h"
#include "widgets/dialer_calls.h"
#include "widgets/main_window_calls.h"
#include "widgets/status_window_calls.h"

#include <QAction>
#include <QLabel>
#include <QProgressBar>

QString WindowCallView::tag() const
{
    return m_window.Tag();
}

void WindowCallView::paintNode(const QString &key, bool running)
{
    m_window.editor().paintNode(key, running);
}

void WindowCallView::setButtonEnabled(const QString &key, bool enabled)
{
    // A key without a button in the toolbar is passed over.
    if (QAction *button = m_window.editor().button(key))
        button->setEnabled(enabled);
}

void WindowCallView::setStatusPanel(const QString &key, const QString &text)
{
    if (QLabel *panel = m_window.statusDisplay().panel(key))
        panel->setText(text);
}

void WindowCallView::setStatusLamp(const QString &key)
{
    m_window.statusDisplay().setLamp(key);
}

void WindowCallView::resetProgress()
{
    // Only the value goes back to 0; the bar's range stays as it was set.
    m_window.DotBar->setValue(0);
}

void WindowCallView::showStatusWindowState(const QString &text, const QString &icon, int port)
{
    // The port goes along with the text because this window is not tied to one line.
    if (StatusWindowCalls *status = statusWindow())
        status->ChangeStatus(text, icon, port);
}

void WindowCallView::showStatusWindowCaller(const QString &caller, int port)
{
    if (StatusWindowCalls *status = statusWindow())
        status->ChangeCallerID(caller, port);
}

void WindowCallView::showDialerState(const QString &text, const QString &icon, int port, const QString &callerId,
    const QString &callerName, const QString &kelmoraId)
{
    if (DialerCalls *dialer = dialerWindow())
        dialer->ChangeStatus(text, icon, port, callerId, callerName, kelmoraId);
}

void WindowCallView::setMainReceiveFaxEnabled(bool enabled)
{
    mainWindowSetOwnReceiveFaxEnabled(enabled);
}

void WindowCallView::setDialerReceiveFaxEnabled(bool enabled, bool honourNoTag)
{
    DialerCalls *dialer = dialerWindow();
    if (!dialer)
        return;
    // The button follows the flag alone; honourNoTag reaches only the toolbar entry.
    dialer->setReceiveFaxButtonEnabled(enabled);
    dialer->setReceiveFaxToolbarEnabled(enabled, honourNoTag);
}

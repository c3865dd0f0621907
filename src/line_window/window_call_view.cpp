#include "line_window/window_call_view.h"

#include "dialer/dialer_form.h"
#include "editor/script_editor.h"
#include "line_window/line_window.h"
#include "shell/frm_status.h"
#include "shell/main_window_calls.h"
#include "widgets/forms.h"

#include <QAction>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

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
    if (QAction *button = m_window.editor().button(key))
        button->setEnabled(enabled);
}

void WindowCallView::setStatusPanel(const QString &key, const QString &text)
{
    if (QLabel *panel = m_window.statusPanel(key))
        panel->setText(text);
}

void WindowCallView::setStatusLamp(const QString &key)
{
    m_window.setStatusLamp(key);
}

void WindowCallView::resetProgress()
{
    m_window.DotBar->setValue(0);
}

void WindowCallView::showStatusWindowState(const QString &text, const QString &icon, int port)
{
    form<frmStatus>()->ChangeStatus(text, icon, port);
}

void WindowCallView::showStatusWindowCaller(const QString &caller, int port)
{
    form<frmStatus>()->ChangeCallerID(caller, port);
}

void WindowCallView::showDialerState(const QString &text, const QString &icon, int port, const QString &callerId,
    const QString &callerName, const QString &kelmoraId)
{
    form<DialerForm>()->ChangeStatus(text, icon, port, callerId, callerName, kelmoraId);
}

void WindowCallView::setMainReceiveFaxEnabled(bool enabled)
{
    mainWindowSetOwnReceiveFaxEnabled(enabled);
}

void WindowCallView::setDialerReceiveFaxEnabled(bool enabled, bool honourNoTag)
{
    DialerForm *dialer = form<DialerForm>();
    dialer->ReceiveFaxButton->setEnabled(enabled);
    QAction *button = dialer->toolbarButton(QStringLiteral("receivefax"));
    if (button && !(honourNoTag && button->property("tag").toString() == u"no"))
        button->setEnabled(enabled);
}

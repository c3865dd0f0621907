#include "dialer/dialer_form.h"

#include "core/timer.h"
#include "shell/main_window_calls.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QPushButton>

DialerForm::DialerForm(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("DialerForm"));
    DirectoryTimer = new Timer(QStringLiteral("DirectoryTimer"), this, 5000, false);
    ReceiveFaxButton = new QPushButton(QStringLiteral("Receive Fax"), this);
    ReceiveFaxButton->setObjectName(QStringLiteral("ReceiveFaxButton"));
}

void DialerForm::AddPorts() { }
void DialerForm::ChangeStatus(const QString &, const QString &) { }

void DialerForm::closeEvent(QCloseEvent *event)
{
    event->ignore();
    // Posted, so that the shut-down may unload this window once its close event is over.
    QMetaObject::invokeMethod(
        qApp, [] { mainWindowRequestClose(); }, Qt::QueuedConnection);
}

#include "dialer/dialer_form.h"

#include "core/timer.h"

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

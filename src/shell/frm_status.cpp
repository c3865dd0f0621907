#include "shell/frm_status.h"

frmStatus::frmStatus(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("frmStatus"));
    setWindowTitle(QStringLiteral("Status Window"));
}

void frmStatus::AddPorts() { }
void frmStatus::ChangeStatus(const QString &, const QString &, int) { }
void frmStatus::ChangeScript(const QString &, int) { }
void frmStatus::ChangeCallerID(const QString &, int) { }
void frmStatus::ChangeCalledID(const QString &, int) { }

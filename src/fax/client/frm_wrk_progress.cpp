#include "fax/client/frm_wrk_progress.h"

#include "widgets/dialog_frame.h"

#include <QLabel>
#include <QVBoxLayout>

frmWrkProgress::frmWrkProgress(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmWrkProgress"));
    setWindowTitle(QStringLiteral("Communicating with Server"));
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setMinimumWidth(240);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    fixDialogFrame(this, TitleButtons::None);
}

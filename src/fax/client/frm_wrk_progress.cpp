/*
 * Builds a small waiting window with a message and a hidden progress bar. It has no logic of its
 * own, so whoever shows it changes the text and the bar.
 */
#include "fax/client/frm_wrk_progress.h"

#include "widgets/dialog_frame.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

frmWrkProgress::frmWrkProgress(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmWrkProgress"));
    setWindowTitle(QStringLiteral("Communicating with Server"));
    // A caption 200 pixels wide gives the label 320; one of 90 gives 240, the minimum.
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignCenter);
    // Wide enough that a desktop's title bar, with its buttons, shows the whole caption.
    Label1->setMinimumWidth(qMax(240, fontMetrics().horizontalAdvance(windowTitle()) + 120));
    Label1->setText(QStringLiteral("Please wait while connecting"));
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->hide();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(ProgressBar1);
    fixDialogFrame(this, TitleButtons::None);
}

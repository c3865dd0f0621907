#include "shell/frm_splash.h"

#include "shell/app_state.h"
#include "shell/conversions.h"
#include "shell/settings.h"
#include "shell/timer.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

frmSplash::frmSplash(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("frmSplash"));
    auto *layout = new QVBoxLayout(this);
    lblProductName = new QLabel(QString(gEditionName).replace(QStringLiteral("&"), QStringLiteral("&&")), this);
    lblProductName->setObjectName(QStringLiteral("lblProductName"));
    QFont big = lblProductName->font();
    big.setPointSize(big.pointSize() * 2);
    big.setBold(true);
    lblProductName->setFont(big);
    ProgramModel = new QLabel(gModelLine, this);
    ProgramModel->setObjectName(QStringLiteral("ProgramModel"));
    DelayBar = new QProgressBar(this);
    DelayBar->setObjectName(QStringLiteral("DelayBar"));
    DelayBar->setTextVisible(false);
    layout->addWidget(lblProductName);
    layout->addWidget(ProgramModel);
    layout->addWidget(DelayBar);

    if (Settings::read(QStringLiteral("startup"), QStringLiteral("autorundelayactivate"), QStringLiteral("0"))
        == QStringLiteral("1")) {
        const double delay
            = Conv::val(Settings::read(QStringLiteral("startup"), QStringLiteral("autorundelay"), QStringLiteral("0")));
        m_delayCount = static_cast<qint32>(Conv::roundHalfEven(2 * delay + 2));
    }
    DelayBar->setRange(0, m_delayCount + 1);
    DelayBar->setValue(0);

    Timer1 = new Timer(QStringLiteral("Timer1"), this, 500, false);
    connect(Timer1, &Timer::tick, this, &frmSplash::Timer1_Timer);
}

void frmSplash::Timer1_Timer()
{
    Timer1->setEnabled(false);
    --m_delayCount;
    if (m_delayCount < 0) {
        accept();
        return;
    }
    DelayBar->setValue(DelayBar->value() + 1);
    Timer1->setEnabled(true);
}

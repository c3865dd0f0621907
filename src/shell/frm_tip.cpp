/*
 * Shows a randomly chosen line of the tips file and remembers whether tips are wanted at start.
 * The constructor builds the controls, seeds the random numbers and loads the file, which also
 * displays the first tip; the Next button draws again from the same list. At start-up the dialog
 * runs without blocking its caller, so a shared pointer keeps track of it, allows one at a time
 * and lets other code bring it forward. The check box is stored when the dialog is destroyed.
 */
#include "shell/frm_tip.h"

#include "core/app_state.h"
#include "core/conversions.h"
#include "core/cp1252.h"
#include "core/routines.h"
#include "core/settings.h"
#include "widgets/dialog_frame.h"
#include "widgets/waiting_windows.h"

#include <QCheckBox>
#include <QDateTime>
#include <QFile>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// The QPointer turns null by itself when the tip is deleted, so callers can test it without any
// clean-up step.
QPointer<frmTip> &startupTip()
{
    static QPointer<frmTip> tip;
    return tip;
}

} // namespace

frmTip::frmTip(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmTip"));
    setWindowTitle(QStringLiteral("Tip of the Day"));

    auto *picture = new QFrame(this);
    picture->setObjectName(QStringLiteral("Picture1"));
    picture->setFrameShape(QFrame::StyledPanel);
    picture->setFrameShadow(QFrame::Sunken);
    picture->setAutoFillBackground(true);
    QPalette white = picture->palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    picture->setPalette(white);
    picture->setFixedSize(360, 150);

    auto *bulb = new QLabel(picture);
    bulb->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    bulb->setAlignment(Qt::AlignTop);
    auto *heading = new QLabel(QStringLiteral("Did you know..."), picture);
    heading->setObjectName(QStringLiteral("Label1"));
    QFont headingFont = heading->font();
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.3);
    headingFont.setBold(true);
    heading->setFont(headingFont);
    lblTipText = new QLabel(picture);
    lblTipText->setObjectName(QStringLiteral("lblTipText"));
    lblTipText->setWordWrap(true);
    lblTipText->setTextFormat(Qt::PlainText);
    lblTipText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto *pictureLayout = new QGridLayout(picture);
    pictureLayout->setContentsMargins(12, 12, 14, 12);
    pictureLayout->setHorizontalSpacing(12);
    pictureLayout->addWidget(bulb, 0, 0, 2, 1);
    pictureLayout->addWidget(heading, 0, 1);
    pictureLayout->addWidget(lblTipText, 1, 1);
    pictureLayout->setRowStretch(1, 1);
    pictureLayout->setColumnStretch(1, 1);

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setToolTip(QStringLiteral("Hides this screen"));
    cmdOK->setDefault(true);
    cmdNextTip = new QPushButton(QStringLiteral("&Next Tip"), this);
    cmdNextTip->setObjectName(QStringLiteral("cmdNextTip"));
    cmdNextTip->setToolTip(QStringLiteral("Shows the next Tip"));
    chkLoadTipsAtStartup = new QCheckBox(QStringLiteral("&Show Tips at Startup"), this);
    chkLoadTipsAtStartup->setObjectName(QStringLiteral("chkLoadTipsAtStartup"));
    chkLoadTipsAtStartup->setToolTip(QStringLiteral("Enables/Disables showing the tips at startup"));

    auto *buttons = new QVBoxLayout();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdNextTip);
    buttons->addStretch();
    auto *top = new QHBoxLayout();
    top->addWidget(picture);
    top->addLayout(buttons);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 10);
    layout->addLayout(top);
    layout->addWidget(chkLoadTipsAtStartup);

    // OK only hides the dialog, which does not emit finished(); the owner decides whether it is
    // deleted as well.
    connect(cmdOK, &QPushButton::clicked, this, &QWidget::hide);
    connect(cmdNextTip, &QPushButton::clicked, this, &frmTip::showRandomTip);

    chkLoadTipsAtStartup->setChecked(
        Conv::val(Settings::read(QStringLiteral("Options"), QStringLiteral("ShowTips"), QStringLiteral("1"))) == 1);
    // Seeding from the clock makes the order of tips differ from run to run.
    m_random.seed(static_cast<quint32>(QDateTime::currentMSecsSinceEpoch()));
    // The message reads on from the heading "Did you know...". It appears when the file is missing
    // or cannot be opened.
    if (!LoadTips(gProgramDir + gTipsFile))
        lblTipText->setText(QStringLiteral("That the ") + gTipsFile + QStringLiteral(" file was not found? "));

    fixDialogFrame(this);
}

frmTip::~frmTip()
{
    // Written on destruction, so each way of closing that deletes the dialog keeps the choice, and
    // ticking the box alone stores nothing yet.
    Settings::write(QStringLiteral("Options"), QStringLiteral("ShowTips"),
        chkLoadTipsAtStartup->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
}

void frmTip::showWithoutWaiting()
{
    if (startupTip())
        return;
    auto *tip = new frmTip();
    tip->setWindowModality(Qt::ApplicationModal);
    // Closed by OK, Escape or its close box, it goes, storing "Show Tips at Startup".
    connect(tip, &QDialog::finished, tip, &QObject::deleteLater);
    // Needed beside finished(), because OK merely hides. Without it the hidden tip would live on,
    // its choice unsaved, and startupTip() would block the next one.
    connect(tip->cmdOK, &QPushButton::clicked, tip, &QObject::deleteLater);
    startupTip() = tip;
    tip->show();
}

void frmTip::keepStartupTipInFront(QWidget *openedAfter)
{
    frmTip *tip = startupTip();
    // After OK the tip is hidden but still exists until the event loop deletes it, hence the
    // second test.
    if (!tip || !tip->isVisible())
        return;
    if (openedAfter && openedAfter->isVisible()) {
        standBeside(tip, openedAfter);
        return;
    }
    tip->raise();
    tip->activateWindow();
}

qint16 frmTip::LoadTips(const QString &FileName)
{
    if (FileName.isEmpty() || !FileExists(FileName))
        return kFalse;
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        return kFalse;
    const QStringList lines = Cp1252::decode(file.readAll()).split(u'\n');
    for (QString line : lines) {
        // Splitting at the line feed leaves a carriage return on lines that end in both; files
        // with either ending load alike.
        if (line.endsWith(u'\r'))
            line.chop(1);
        // Blank lines are dropped, so they are never drawn as a tip. Other lines keep their
        // leading and trailing blanks.
        if (!Conv::trimBlanks(line).isEmpty())
            m_tips.append(line);
    }
    showRandomTip();
    return kTrue;
}

void frmTip::showRandomTip()
{
    // bounded(1.0) gives a value from 0 up to but not including 1. With 10 tips, 0.37 becomes 3.7,
    // is cut to 3 and gives tip 4, so the range is 1 to 10. The same tip can come up twice
    // running.
    m_currentTip = static_cast<qint32>(m_random.bounded(1.0) * m_tips.size()) + 1;
    DisplayCurrentTip();
}

void frmTip::DisplayCurrentTip()
{
    // With no tips the number drawn is 1, which has no entry, so the label is left as it was.
    if (m_tips.isEmpty())
        return;
    // m_currentTip counts from 1, the list from 0.
    lblTipText->setText(m_tips.at(m_currentTip - 1));
}

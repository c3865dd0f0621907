/*
 * Builds one frameless dialog that serves as a timed start-up splash or, after a setup method has
 * run, as an About box. The constructor fills in the texts and leaves the buttons and the debug
 * box hidden; which of them are shown later tells the handlers which role the dialog plays. On the
 * splash, Timer1 counts down and moves the bar until the dialog closes itself. OK, Escape, a click
 * on the frame and the last tick all end in unloadWindow(), while Help and Go To Web just hide the
 * dialog.
 */
#include "shell/frm_splash.h"
#include "widgets/message_box.h"

#include "core/app_state.h"
#include "core/conversions.h"
#include "core/edition_and_units.h"
#include "core/routines.h"
#include "core/settings.h"
#include "core/timer.h"
#include "shell/frm_tip.h"
#include "shell/whole_number.h"
#include "widgets/dialog_frame.h"

#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#ifndef PARLOMAX_VERSION_MAJOR
// The three numbers are defaults for a build that sets none. A build that defines the major number
// must define the minor and patch numbers too, as this block is then skipped whole.
#define PARLOMAX_VERSION_MAJOR 1
#define PARLOMAX_VERSION_MINOR 0
#define PARLOMAX_VERSION_PATCH 0
#endif

namespace {

constexpr int kSplashWidth = 480;

const char kLegalNotice[]
    = "This program is protected by copyright. Copying or passing on this program, or any part of it, "
      "without the written permission of its publisher is not allowed and may lead to civil and criminal "
      "proceedings.";

// The picture across the top of the splash: a handset sending sound waves.
class SplashPicture : public QWidget {
public:
    explicit SplashPicture(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("Picture1"));
        setFixedHeight(96);
        // Mouse presses pass through the picture to Frame1, whose event filter closes the dialog;
        // without this the picture would be the target of the press itself.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient sky(rect().topLeft(), rect().bottomRight());
        sky.setColorAt(0.0, QColor(0x0b, 0x3d, 0x6e));
        sky.setColorAt(1.0, QColor(0x12, 0x8c, 0x9c));
        painter.fillRect(rect(), sky);

        QFont glyphFont = font();
        glyphFont.setPixelSize(64);
        painter.setFont(glyphFont);
        painter.setPen(Qt::white);
        const QRect handset(24, 0, 80, height());
        painter.drawText(handset, Qt::AlignCenter, QString(QChar(0x260E)));

        QPen wave(QColor(255, 255, 255, 200), 3, Qt::SolidLine, Qt::RoundCap);
        painter.setBrush(Qt::NoBrush);
        // The waves start at x = 99, since the handset's right edge is 24 + 80 - 1 = 103. The
        // largest ring has a radius of 42, so it ends at x = 141, short of the text at 160, and
        // its height of 84 fits into the 96 pixels.
        const QPointF centre(handset.right() - 4, height() / 2.0);
        for (int ring = 1; ring <= 3; ++ring) {
            wave.setColor(QColor(255, 255, 255, 230 - ring * 50));
            painter.setPen(wave);
            const qreal radius = 14.0 * ring;
            // Angles are in sixteenths of a degree: a quarter circle from -45 to +45 degrees, open
            // towards the right.
            painter.drawArc(
                QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), -45 * 16, 90 * 16);
        }

        QFont brand = font();
        brand.setPixelSize(30);
        brand.setBold(true);
        painter.setFont(brand);
        painter.setPen(Qt::white);
        painter.drawText(
            rect().adjusted(160, 0, -16, -18), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Parlomax"));
        QFont strap = font();
        strap.setPixelSize(13);
        painter.setFont(strap);
        painter.setPen(QColor(255, 255, 255, 210));
        painter.drawText(rect().adjusted(162, 36, -16, 0), Qt::AlignLeft | Qt::AlignVCenter,
            QStringLiteral("Call answering for the small office"));
    }
};

} // namespace

frmSplash::frmSplash(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
    , OpenWeb(kFalse)
{
    setObjectName(QStringLiteral("frmSplash"));
    setWindowTitle(gEditionName);

    Frame1 = new QFrame(this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setFrameShape(QFrame::Box);
    Frame1->setFrameShadow(QFrame::Plain);
    Frame1->setStyleSheet(QStringLiteral("#Frame1 { border: 1px solid #0b3d6e; }"));
    // A press that a label or another child leaves unhandled travels up to the frame, so the
    // filter on Frame1 sees those as well.
    Frame1->installEventFilter(this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(Frame1);

    auto *frameLayout = new QVBoxLayout(Frame1);
    frameLayout->setContentsMargins(1, 1, 1, 1);
    frameLayout->setSpacing(0);
    frameLayout->addWidget(new SplashPicture(Frame1));
    auto *body = new QVBoxLayout();
    body->setContentsMargins(20, 14, 20, 16);
    body->setSpacing(6);
    frameLayout->addLayout(body);

    lblProductName = new QLabel(Frame1);
    lblProductName->setObjectName(QStringLiteral("lblProductName"));
    QFont big = lblProductName->font();
    big.setPointSizeF(big.pointSizeF() * 1.8);
    big.setBold(true);
    lblProductName->setFont(big);
    lblVersion = new QLabel(Frame1);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    ProgramModel = new QLabel(Frame1);
    ProgramModel->setObjectName(QStringLiteral("ProgramModel"));
    AboutText = new QPlainTextEdit(Frame1);
    AboutText->setObjectName(QStringLiteral("AboutText"));
    AboutText->setAccessibleName(QStringLiteral("AboutText"));
    AboutText->setReadOnly(true);
    AboutText->setFixedHeight(AboutText->fontMetrics().lineSpacing() * 5 + 12);
    AboutText->setBackgroundRole(QPalette::Window);
    Label1 = new QLabel(QStringLiteral("Starting :"), Frame1);
    Label1->setObjectName(QStringLiteral("Label1"));
    DelayBar = new QProgressBar(Frame1);
    DelayBar->setObjectName(QStringLiteral("DelayBar"));
    DelayBar->setTextVisible(false);
    DelayBar->setFixedHeight(14);
    mEnableDebug = new QCheckBox(QStringLiteral("Enable Debug"), Frame1);
    mEnableDebug->setObjectName(QStringLiteral("mEnableDebug"));
    OkButton = new QPushButton(QStringLiteral("Skip Delay"), Frame1);
    OkButton->setObjectName(QStringLiteral("OkButton"));
    OkButton->setDefault(true);
    HelpButton = new QPushButton(QStringLiteral("&Help"), Frame1);
    HelpButton->setObjectName(QStringLiteral("HelpButton"));
    WebButton = new QPushButton(QStringLiteral("Go To Web"), Frame1);
    WebButton->setObjectName(QStringLiteral("WebButton"));

    body->addWidget(lblProductName);
    body->addWidget(lblVersion);
    body->addWidget(ProgramModel);
    body->addSpacing(4);
    body->addWidget(AboutText);
    body->addSpacing(4);
    body->addWidget(Label1);
    body->addWidget(DelayBar);
    body->addWidget(mEnableDebug);
    m_buttonRow = new QHBoxLayout();
    m_buttonRow->addStretch();
    m_buttonRow->addWidget(HelpButton);
    m_buttonRow->addWidget(WebButton);
    m_buttonRow->addWidget(OkButton);
    body->addLayout(m_buttonRow);
    // The hidden state is more than looks. A hidden mEnableDebug marks the splash, where the
    // setting stays untouched and a tip may follow; a hidden OkButton makes Escape close the
    // dialog directly. Showing either one changes these paths.
    for (QWidget *hiddenAtDesign : { static_cast<QWidget *>(OkButton), static_cast<QWidget *>(HelpButton),
             static_cast<QWidget *>(WebButton), static_cast<QWidget *>(mEnableDebug) })
        hiddenAtDesign->hide();

    connect(OkButton, &QPushButton::clicked, this, &frmSplash::OkButton_Click);
    connect(HelpButton, &QPushButton::clicked, this, &frmSplash::HelpButton_Click);
    connect(WebButton, &QPushButton::clicked, this, &frmSplash::WebButton_Click);

    // Created stopped, so an About box never counts down; the caller starts it for the splash.
    Timer1 = new Timer(QStringLiteral("Timer1"), this, 500, false);
    connect(Timer1, &Timer::tick, this, &frmSplash::Timer1_Timer);

    mEnableDebug->setChecked(gDebugOn == 1);
    lblVersion->setText(versionText());
    // A label without a buddy shows "&" as it is: doubling it would show two.
    lblProductName->setTextFormat(Qt::PlainText);
    lblProductName->setText(gEditionName);
    ProgramModel->setText(gModelLine + (gExternalCallerIdEnabled == kTrue ? QStringLiteral(" (+ECID)") : QString()));
    AboutText->setPlainText(QString::fromLatin1(kLegalNotice) + u'\n');
    m_delayCount = startupDelayCount();
    // With a count of 2 the range is 0 to 3. Two ticks move the bar to 1 and 2, and the third
    // closes the dialog.
    DelayBar->setRange(0, m_delayCount + 1);
    DelayBar->setValue(0);
    OpenWeb = kFalse;

    setFixedWidth(kSplashWidth);
    // The width is fixed by now, so only the height adapts to the contents. Centring has to come
    // after it, as it depends on the final size.
    adjustSize();
    centreOnScreen(this);
}

QString frmSplash::versionText() const
{
    QString text = QStringLiteral("Version %1.%2.%3")
                       .arg(PARLOMAX_VERSION_MAJOR)
                       .arg(PARLOMAX_VERSION_MINOR)
                       .arg(PARLOMAX_VERSION_PATCH);
    // With 4 lines and 1 user the text becomes "Version 1.0.0, 4 Lines, 1 user" under the default
    // numbers. Fax workstations and IP phone editions leave out the lines, and a user count below
    // 1 adds nothing.
    if (!isFaxWorkstation() && !isIpPhoneEdition())
        text += gMaxLines == 1 ? QStringLiteral(", 1 Line") : QStringLiteral(", %1 Lines").arg(gMaxLines);
    if (gMaxNetworkUsers == 1)
        text += QStringLiteral(", 1 user");
    else if (gMaxNetworkUsers >= 2)
        text += QStringLiteral(", %1 users").arg(gMaxNetworkUsers);
    return text;
}

// Timer ticks to wait: two (1 s after the first tick's half second), and twice the
// auto-run delay in seconds when lines are activated at start.
qint32 frmSplash::startupDelayCount() const
{
    if (Settings::read(QStringLiteral("startup"), QStringLiteral("autorundelayactivate"), QStringLiteral("0"))
        != QStringLiteral("1"))
        return 2;
    const double delay
        = Conv::val(Settings::read(QStringLiteral("startup"), QStringLiteral("autorundelay"), QStringLiteral("0")));
    // The delay box takes three digits, so 999 seconds is the longest wait it can ask for.
    return wholeNumber(2 * delay + 2, 0, 2 * 999 + 2);
}

void frmSplash::setupMainAboutBox()
{
    // Showing the box also switches the dialog to its About role: OK now stores the debug choice,
    // and closing brings up no tip.
    mEnableDebug->show();
    OkButton->setText(QStringLiteral("Ok"));
    OkButton->show();
    DelayBar->hide();
    Label1->hide();
    adjustSize();
    centreOnScreen(this);
}

void frmSplash::setupDialerAboutBox()
{
    OkButton->setText(QStringLiteral("Ok"));
    m_buttonRow->removeWidget(OkButton);
    // Index 0 lies before the stretch that opens the row, so OK moves to the left edge while Help
    // and Go To Web stay at the right.
    m_buttonRow->insertWidget(0, OkButton);
    OkButton->setFixedWidth(HelpButton->sizeHint().width());
    OkButton->show();
    DelayBar->hide();
    HelpButton->show();
    WebButton->show();
    OkButton->setDefault(false);
    WebButton->setDefault(true);
    mEnableDebug->show();
    // A fax-only edition still shows the address when it runs as the fax server. The address is
    // the one last stored in the settings, not looked up here.
    if (isFaxWorkstation() || (isFaxOnlyEdition() && !isFaxServer())) {
        Label1->hide();
    } else {
        Label1->setText(QStringLiteral("IP Address of this computer: ")
            + Settings::read(QStringLiteral("ipdialer"), QStringLiteral("lastlocalip"), QString()));
        Label1->setAlignment(Qt::AlignHCenter);
    }
    adjustSize();
    centreOnScreen(this);
}

// Each tick is armed by hand: the timer is off while the handler runs and goes on again only if
// the count has not dropped below zero. A count of 0 still waits one more tick.
void frmSplash::Timer1_Timer()
{
    Timer1->setEnabled(false);
    --m_delayCount;
    if (m_delayCount < 0) {
        unloadWindow();
        return;
    }
    DelayBar->setValue(DelayBar->value() + 1);
    Timer1->setEnabled(true);
}

void frmSplash::OkButton_Click()
{
    Timer1->setEnabled(false);
    // On the splash the box is hidden and the stored setting is left alone. In an About box both
    // the setting and gDebugOn are updated, so the choice holds for this run and for later ones.
    if (!mEnableDebug->isHidden()) {
        const bool on = mEnableDebug->isChecked();
        Settings::write(
            QStringLiteral("settings"), QStringLiteral("debuglines"), on ? QStringLiteral("1") : QStringLiteral("0"));
        gDebugOn = on ? 1 : 0;
    }
    unloadWindow();
}

void frmSplash::HelpButton_Click()
{
    // The topic stays empty for editions other than these two. The video phone test comes first,
    // so it wins if both tests hold.
    QString topic;
    if (isVideoPhoneEdition())
        topic = QStringLiteral("ipzodeduvuvar.htm");
    else if (isIpPhoneEdition())
        topic = QStringLiteral("ipdialer.htm");
    ShowHelp(gProgramDir + gHelpFile, topic);
    hide();
}

void frmSplash::WebButton_Click()
{
    // Must be set before hide(): hiding ends the caller's exec(), and the caller then reads
    // OpenWeb.
    OpenWeb = kTrue;
    hide();
}

// The base class's reject() is not called, so a cancelled dialog also ends with the result
// Accepted, by way of unloadWindow().
void frmSplash::reject()
{
    if (!OkButton->isHidden())
        OkButton_Click();
    else
        unloadWindow();
}

bool frmSplash::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Frame1 && event->type() == QEvent::MouseButtonPress) {
        unloadWindow();
        // The press is used up here, since the dialog is already closing.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Closing the splash (not the About box) brings up the tip of the day first.
void frmSplash::unloadWindow()
{
    // Several events can ask for closing, such as a click and a late tick. The first one wins, so
    // the tip and done() come once.
    if (m_unloading)
        return;
    m_unloading = true;
    Timer1->setEnabled(false);
    // A missing ShowTips entry counts as "1", so tips appear until the user turns them off.
    if (mEnableDebug->isHidden() && !Msg::nobodyToAsk()
        && Settings::read(QStringLiteral("Options"), QStringLiteral("ShowTips"), QStringLiteral("1"))
            == QStringLiteral("1"))
        showTipOfTheDay();
    done(QDialog::Accepted);
}

void frmSplash::showTipOfTheDay()
{
    // This returns at once and the tip has no parent, so the tip stays open when the splash is
    // closed and deleted.
    frmTip::showWithoutWaiting();
}

#include "dialer/dialer_form.h"

#include "core/app_state.h"
#include "core/debug_log.h"
#include "core/timer.h"
#include "telephony/tapi2.h"
#include "widgets/main_window_calls.h"
#include "widgets/pictures.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolBar>

DialerForm::DialerForm(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("DialerForm"));
    DirectoryTimer = new Timer(QStringLiteral("DirectoryTimer"), this, 5000, false);
    RelaxTimer = new Timer(QStringLiteral("RelaxTimer"), this, 800, false);
    Blubtimer = new Timer(QStringLiteral("Blubtimer"), this, 500, false);
    DialHangupButton = new QPushButton(QStringLiteral("Dial"), this);
    DialHangupButton->setObjectName(QStringLiteral("DialHangupButton"));
    DialHangupButton->setProperty("tag", QStringLiteral("Dial"));
    DialHangupButton->setProperty("imageKey", QStringLiteral("dial"));
    OtherPartyFrame = new QGroupBox(this);
    OtherPartyFrame->setObjectName(QStringLiteral("OtherPartyFrame"));
    ReceiveFaxButton = new QPushButton(QStringLiteral("Receive Fax"), this);
    ReceiveFaxButton->setObjectName(QStringLiteral("ReceiveFaxButton"));
    for (const char *key : { "mail", "nomail", "dial", "hangup" })
        ImageList1.insert(QString::fromLatin1(key), picture(QString::fromLatin1(key)));
    MailButton = new QPushButton(this);
    MailButton->setObjectName(QStringLiteral("MailButton"));
    MailButton->setToolTip(QStringLiteral("View Messages"));
    connect(MailButton, &QPushButton::clicked, this, [] { mainWindowViewMessages(); });
    DialStatus = new QLabel(this);
    DialStatus->setObjectName(QStringLiteral("DialStatus"));
    NumberToDial = new QLineEdit(this);
    NumberToDial->setObjectName(QStringLiteral("NumberToDial"));
    Toolbar1 = new QToolBar(this);
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    Toolbar1->setAccessibleName(QStringLiteral("Toolbar1"));
    Toolbar1->addAction(QStringLiteral("Receive Fax"))->setObjectName(QStringLiteral("receivefax"));
    QAction *cancelFax = Toolbar1->addAction(QStringLiteral("Cancel Fax"));
    cancelFax->setObjectName(QStringLiteral("cancelfax"));
    cancelFax->setEnabled(false);
    QAction *messages = Toolbar1->addAction(QStringLiteral("Messages"));
    messages->setObjectName(QStringLiteral("messages"));
    connect(messages, &QAction::triggered, this, [] { mainWindowViewMessages(); });
    Toolbar1->hide();
    showMailPicture(QStringLiteral("nomail"));
    DialerDoor::open(this);
}

DialerForm::~DialerForm()
{
    DialerDoor::close(this);
}

QAction *DialerForm::toolbarButton(const QString &key) const
{
    for (QAction *action : Toolbar1->actions()) {
        if (action->objectName() == key)
            return action;
    }
    return nullptr;
}

void DialerForm::AddPorts() { }

void DialerForm::StartTalking()
{
    if (gDebugOn == 1)
        DebugLog(QStringLiteral("dialer"), QStringLiteral("StartTalking"));
    DialHangupButton->setEnabled(true);
    DialHangupButton->setProperty("tag", QStringLiteral("Hangup"));
    DialHangupButton->setProperty("imageKey", QStringLiteral("hangup"));
}

void DialerForm::UpdateChatBox(const QString &Kind, const QString &Text)
{
    m_chatBox.append({ Kind, Text });
}

void DialerForm::showCaption(const QString &captionShort, const QString &captionFull)
{
    setWindowTitle(isMinimized() ? captionShort : captionFull);
}

void DialerForm::setDialStatus(const QString &text)
{
    DialStatus->setText(text);
}

void DialerForm::setReceiveFaxButtonEnabled(bool enabled)
{
    ReceiveFaxButton->setEnabled(enabled);
}

void DialerForm::setReceiveFaxToolbarEnabled(bool enabled, bool honourNoTag)
{
    QAction *button = toolbarButton(QStringLiteral("receivefax"));
    if (button && !(honourNoTag && button->property("tag").toString() == u"no"))
        button->setEnabled(enabled);
}

void DialerForm::setOtherParty(const QString &caption)
{
    OtherPartyFrame->setTitle(caption);
}

void DialerForm::offerHangUp()
{
    DialHangupButton->setEnabled(true);
    DialHangupButton->setProperty("tag", QStringLiteral("hangup"));
    DialHangupButton->setProperty("imageKey", QStringLiteral("hangup"));
}

void DialerForm::offerDial()
{
    DialHangupButton->setEnabled(false);
    DialHangupButton->setProperty("imageKey", QStringLiteral("dial"));
    DialHangupButton->setProperty("tag", QStringLiteral("Dial"));
    RelaxTimer->setEnabled(true);
}

void DialerForm::showFaxRunning(const QString &tag)
{
    DialHangupButton->setProperty("tag", tag);
    DialHangupButton->setProperty("imageKey", QStringLiteral("hangup"));
    toolbarButton(QStringLiteral("cancelfax"))->setEnabled(true);
}

void DialerForm::showFaxEnded()
{
    DialHangupButton->setEnabled(true);
    DialHangupButton->setProperty("tag", QStringLiteral("Dial"));
    DialHangupButton->setProperty("imageKey", QStringLiteral("dial"));
    toolbarButton(QStringLiteral("cancelfax"))->setEnabled(false);
}

void DialerForm::setNumberToDial(const QString &text)
{
    NumberToDial->setText(text);
}

void DialerForm::showMailPicture(const QString &imageKey)
{
    MailButton->setIcon(ImageList1.value(imageKey));
    MailButton->setProperty("imageKey", imageKey);
    if (QAction *button = toolbarButton(QStringLiteral("messages"))) {
        button->setIcon(ImageList1.value(imageKey));
        button->setProperty("imageKey", imageKey);
    }
}

void DialerForm::ChangeStatus(
    const QString &StatusMessage, const QString &, int, const QString &, const QString &, const QString &)
{
    DialStatus->setText(StatusMessage);
}

void DialerForm::SetHookSwitch(const QString &What)
{
    // The hang-up and pick-up roles of the dial button come with the dialer; the request
    // goes out so the phone's level chain runs.
    if (gDebugOn == 1)
        DebugLog(QStringLiteral("dialer"), QStringLiteral("SetHookSwitch ") + What);
    if (gPhoneHandle == 0)
        OpenPhoneDevice(quint32(qMax(0, int(gDialerPort) - 1)));
    if (What == u"on")
        Tel::phoneSetHookSwitch(gPhoneHandle, kPhoneHookSwitchSpeaker, kPhoneHookSwitchMicSpeaker);
    else if (What == u"gain")
        Tel::phoneSetGain(gPhoneHandle, kPhoneHookSwitchSpeaker, 0);
    else if (What == u"volume")
        Tel::phoneSetVolume(gPhoneHandle, kPhoneHookSwitchSpeaker, 0);
}

void DialerForm::enableLevelControls()
{
    m_levelControlsEnabled = true;
}

void DialerForm::closeEvent(QCloseEvent *event)
{
    event->ignore();
    // Posted, so that the shut-down may unload this window once its close event is over.
    QMetaObject::invokeMethod(
        qApp, [] { mainWindowRequestClose(); }, Qt::QueuedConnection);
}

// The dial/hang-up button: the fax cancels, the dialer's own calls, and picking up and ending
// the call of the line on the dialer's device.

#include "core/app_state.h"
#include "core/edition_and_units.h"
#include "core/settings.h"
#include "core/timer.h"
#include "dialer/dialer_call.h"
#include "dialer/dialer_form.h"
#include "dialer/dialer_ring.h"
#include "dialer/dialled_text.h"
#include "session/line_session.h"
#include "telephony/tapi2.h"
#include "widgets/message_box.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

namespace {

QString buttonTag(const QPushButton *button)
{
    return button->property("tag").toString();
}

void informOnly(const QString &text, QWidget *parent)
{
    Msg::messageBox(text, Msg::OkOnly, Msg::Information, QString(), parent);
}

} // namespace

// Sets the session and the flag as a pair. Hangup and TransmitButton_Click go by the flag and then
// test the session on its own, so passing null turns both back to the dialer's own call.
void DialerState::talkThrough(LineSession *session)
{
    TalkSession = session;
    TalksThroughLine = session != nullptr;
}

qint32 DialerState::TalkWindowIndex() const
{
    return TalkSession ? TalkSession->Tag().section(u' ', 1).toInt() : 0;
}

void DialerForm::DialHangupButton_Click()
{
    const QString tag = buttonTag(DialHangupButton);
    if (tag == u"sendfax" || tag == u"receivefax") {
        DialHangupButton->setEnabled(false);
        LineSession::cancelDialerFax(tag == u"sendfax" ? LineSession::FaxWay::Sending : LineSession::FaxWay::Receiving);
        return;
    }
    // Any other click settles a ringing call first. With the reject timer stopped, screening
    // cannot reject a call being picked up; with CallOffered cleared, waitingReset writes no
    // missed call entry for it.
    state.IPDialPending = 0;
    RejectTimer->setEnabled(false);
    m_ring->stop();
    state.CallOffered = 0;
    if (!isIpPhoneEdition())
        NumberToDial->setPlainText(RemoveAlpha(NumberToDial->toPlainText()));
    DialHangupButton->setEnabled(false);
    if (tag == u"Dial")
        Dial();
    else if (tag == u"Pickup")
        Pickup();
    else
        Hangup();
}

// The request counts once: the flag drops whether or not the box was emptied, so a later call
// leaves a newly typed number alone.
void DialerForm::emptyNumberBoxAfterCall()
{
    if (state.ClearNumberAfterCall)
        NumberToDial->clear();
    state.ClearNumberAfterCall = 0;
}

void DialerForm::Dial()
{
    state.talkThrough(nullptr);
    const QString number = dialledText(NumberToDial->toPlainText());
    QString refusal;
    if (number.isEmpty())
        refusal = isIpPhoneEdition() ? QStringLiteral("You need to select a computer to dial")
                                     : QStringLiteral("You need to enter a phone number to dial");
    else if (gDialerPort == 0)
        refusal = QStringLiteral("You need to select a TAPI device to dial");
    // No call events follow a refusal, so the button that the click disabled is enabled here.
    if (!refusal.isEmpty()) {
        informOnly(refusal, this);
        DialHangupButton->setEnabled(true);
        emptyNumberBoxAfterCall();
        return;
    }
    // DialAddress goes before the text in the box and serves one dial; once it is cleared, the
    // next dial takes the box again.
    const QString destination = state.DialAddress.isEmpty() ? number : state.DialAddress;
    state.DialAddress.clear();
    // The dial goes on after what is queued has run: a line window's status may come first.
    QTimer::singleShot(0, this, [this, destination] { dialDestination(destination); });
}

void DialerForm::dialDestination(const QString &destination)
{
    if (!m_ownCall->dial(gDialerPort, destination, soundControls())) {
        showDialRefused(destination);
        return;
    }
    // RelaxTimer_Timer measures from this time: a call over after 3 seconds brings the notice that
    // the far end's device is off, one over after 5 does not.
    if (isIpPhoneEdition()) {
        state.IPDialPending = 1;
        state.DialTime = QDateTime::currentDateTime();
    }
    ReceiveFaxButton->setEnabled(false);
    ModemButton->setEnabled(false);
    ChangeStatus(QStringLiteral("Dialing: ") + NumberToDial->toPlainText(), QStringLiteral("blub"), gDialerPort,
        QStringLiteral("0"), QString(), QString());
    // The button reads as hang-up at once; ownCallStateChanged enables it when the call reports
    // CS_INPROGRESS.
    setDialButton(QStringLiteral("Hangup"), QStringLiteral("hangup"));
    SpeakerPhone->setEnabled(false);
}

qint32 DialerForm::Call_GetTerminalsInUse(const Tel::CallPtr &objITBCC, QList<Tel::TerminalPtr> &rcollTerminals)
{
    return CallMedia::Call_GetTerminalsInUse(objITBCC, rcollTerminals);
}

void DialerForm::showDialRefused(const QString &destination)
{
    BusyOrHangupTimer->setEnabled(false);
    state.IPDialPending = 0;
    informOnly(dialFailureText(m_ownCall->lastFailure(), destination), this);
    setDialButton(QStringLiteral("Dial"), QStringLiteral("dial"));
    DialHangupButton->setEnabled(true);
}

void DialerForm::Pickup()
{
    if (LineSession *line = FindDialerLineSession()) {
        // Set before the call is taken over, so that talkSession already returns this line
        // meanwhile.
        state.talkThrough(line);
        SpeakerPhone->setEnabled(false);
        line->takeOverCall();
    }
    for (QWidget *button : std::initializer_list<QWidget *> { DialHangupButton, ModemButton, ReceiveFaxButton })
        button->setEnabled(false);
}

void DialerForm::Hangup()
{
    emptyNumberBoxAfterCall();
    BusyOrHangupTimer->setEnabled(false);
    // Cleared before the call ends, so that outside the IP editions a busy cause after the user's
    // own hang-up reads "Disconnected, Hangup" and not "Disconnected, Line Busy".
    state.JustConnected = 0;
    // For the own call the remaining cleanup waits for ownCallDisconnected; a line's call is
    // cleaned up below, and RelaxTimer gives the buttons back.
    if (!state.TalksThroughLine) {
        m_ownCall->hangUp();
        return;
    }
    NumberToDial->clear();
    DialHangupButton->setEnabled(false);
    if (LineSession *line = talkSession())
        line->hangUp();
    if (gPhoneHandle != 0)
        ClosePhoneDevice();
    RelaxTimer->setEnabled(true);
}

LineSession *DialerForm::talkSession() const
{
    return state.TalkSession;
}

LineSession *DialerForm::FindDialerLineSession()
{
    return LineSession::find(LineSession::ByDevice { gDialerPort });
}

void DialerForm::RejectOfferedCall()
{
    if (LineSession *line = FindDialerLineSession()) {
        line->rejectOfferedCall();
        // Makes writeUnansweredCallEntry log a rejected call instead of a missed one, so it is set
        // only when a line was there to reject it.
        state.CallRejected = 1;
    }
}

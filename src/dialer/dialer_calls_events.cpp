// The events of the dialer's own calls, the statuses their states and causes read as, and the
// timers that follow a call.

#include "core/app_state.h"
#include "core/debug_log.h"
#include "core/edition_and_units.h"
#include "core/timer.h"
#include "dialer/dialer_call.h"
#include "dialer/dialer_form.h"
#include "telephony/tapi2.h"
#include "widgets/message_box.h"

#include <QCheckBox>
#include <QDateTime>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

struct StateText {
    qint32 state;
    const char *status; // nullptr: the status stays
    const char *trace;
};

// The own call's states other than disconnected.
const StateText kCallStates[] = {
    { Tel::CS_IDLE, nullptr, "idle" },
    { Tel::CS_INPROGRESS, nullptr, "inprogress" },
    { Tel::CS_CONNECTED, "Connected", "Connected" },
    { Tel::CS_OFFERING, nullptr, "offering" },
    { Tel::CS_HOLD, nullptr, "hold" },
    { Tel::CS_QUEUED, nullptr, "queued" },
};

struct CauseText {
    qint32 cause;
    const char *status;
    const char *trace;
};

// The disconnect causes but busy, which reads by the time since the connected state.
const CauseText kDisconnectCauses[] = {
    { Tel::CEC_DISCONNECT_BADADDRESS, "Disconnected, Incorrect Number", "Disconnect, badd address" },
    { Tel::CEC_DISCONNECT_NOANSWER, "Disconnected, No Answer", "disconnect, call no answer" },
    { Tel::CEC_DISCONNECT_CANCELLED, "Disconnected, Call Cancelled", "disconnected, call cancelled" },
    { Tel::CEC_DISCONNECT_REJECTED, "Disconnected, Call Rejected", "disconnected, call rejected" },
    { Tel::CEC_DISCONNECT_FAILED, "Disconnected, Call Failed", "disconnected, call failed" },
};
const CauseText kBusyAfterDial = { Tel::CEC_DISCONNECT_BUSY, "Disconnected, Line Busy", "disconnect, busy after dial" };
const CauseText kBusyAfterConnected
    = { Tel::CEC_DISCONNECT_BUSY, "Disconnected, Hangup", "disconnected, busy, after connected" };
const CauseText kOtherCause = { -1, "Disconnected", "disconnected, call unknown" };
// An IP call's address is no number: the far end does not know it, or its host name stands
// for no address.
const CauseText kAddressNotFound
    = { Tel::CEC_DISCONNECT_BADADDRESS, "Disconnected, Address Not Found", "Disconnect, address not found" };

// An IP line is busy only as the far end's answer to the dial, never after it connected.
const CauseText &disconnectText(qint32 cause, bool justConnected, bool ipCall)
{
    if (cause == Tel::CEC_DISCONNECT_BUSY)
        return justConnected || ipCall ? kBusyAfterDial : kBusyAfterConnected;
    if (cause == Tel::CEC_DISCONNECT_BADADDRESS && ipCall)
        return kAddressNotFound;
    for (const CauseText &row : kDisconnectCauses) {
        if (row.cause == cause)
            return row;
    }
    return kOtherCause;
}

// The text between the first "<CHAT>" and the first "</CHAT>" after it, found without case;
// none when either is missing.
std::optional<QString> chatPart(const QString &text)
{
    const QString open = QStringLiteral("<CHAT>");
    const qsizetype start = text.indexOf(open, 0, Qt::CaseInsensitive);
    const qsizetype end = text.indexOf(QStringLiteral("</CHAT>"), 0, Qt::CaseInsensitive);
    if (start < 0 || end < start + open.size())
        return std::nullopt;
    return text.mid(start + open.size(), end - start - open.size());
}

} // namespace

void DialerForm::connectCallHandling()
{
    connect(DialHangupButton, &QPushButton::clicked, this, [this] { DialHangupButton_Click(); });
    connect(BusyOrHangupTimer, &Timer::tick, this, [this] { BusyOrHangupTimer_Timer(); });
    connect(RelaxTimer, &Timer::tick, this, [this] { RelaxTimer_Timer(); });
    connect(RejectTimer, &Timer::tick, this, [this] { RejectTimer_Timer(); });
    connect(SetCameraWindowTimer, &Timer::tick, this, [this] { SetCameraWindowTimer_Timer(); });
    connect(m_ownCall.get(), &DialerCall::countChanged, this, [this](qint32 count) { NrOfCalls = count; });
    connect(m_ownCall.get(), &DialerCall::stateChanged, this, &DialerForm::ownCallStateChanged);
    connect(m_ownCall.get(), &DialerCall::infoChanged, this, &DialerForm::ownCallInfoChanged);
}

void DialerForm::ownCallStateChanged(qint32 State, qint32 Cause, const Tel::CallPtr &call)
{
    ShowCallState(State, Cause);
    if (State == Tel::CS_INPROGRESS) {
        DialHangupButton->setEnabled(true);
        // The identity record it sends comes with the chat.
        if (isIpPhoneEdition())
            TransmitIDTimer->setEnabled(true);
    } else if (State == Tel::CS_CONNECTED) {
        if (!isIpPhoneEdition()) {
            if (SpeakerPhone->property("tag").toString() == u"1" && SpeakerPhone->isChecked()) {
                gPhoneStep = QStringLiteral("gain");
                SetHookSwitch(QStringLiteral("on"));
            }
            RecordConversationButton->setEnabled(true);
        } else if (isVideoPhoneEdition()) {
            setOtherParty(otherPartyCaption());
            showVideoOfOwnCall(call);
        }
    } else if (State == Tel::CS_DISCONNECTED) {
        ownCallDisconnected();
    }
}

void DialerForm::ownCallInfoChanged()
{
    if (isIpPhoneEdition())
        readChatOfOwnCall();
}

void DialerForm::ShowCallState(qint32 State, qint32 Cause)
{
    if (State == Tel::CS_DISCONNECTED) {
        BusyOrHangupTimer->setEnabled(false);
        DialerCall::trace(QStringLiteral("disconnect"));
        const bool ipCall = isIpPhoneEdition();
        const CauseText &text = disconnectText(Cause, state.JustConnected != 0, ipCall);
        showOwnCallState(QString::fromLatin1(text.status), QString::fromLatin1(text.trace));
        // The line the call ran on reports it waits in the same instant. The IP editions show
        // waiting at once after a call that ended normally (and for a line's "Disconnected"
        // report); the own call that ended for a reason shows it and keeps it.
        const bool hasReason = text.cause != kOtherCause.cause;
        if (ipCall && hasReason)
            setDialStatus(QString::fromLatin1(text.status));
        state.EndReasonHeld = !ipCall || hasReason;
        // The reason tells an address nobody has: no notice that the far end's device is off.
        if (ipCall && Cause == Tel::CEC_DISCONNECT_BADADDRESS)
            state.IPDialPending = 0;
        return;
    }
    for (const StateText &row : kCallStates) {
        if (row.state != State)
            continue;
        showOwnCallState(row.status ? QString::fromLatin1(row.status) : QString(), QString::fromLatin1(row.trace));
        if (State == Tel::CS_CONNECTED) {
            state.JustConnected = 1;
            BusyOrHangupTimer->setEnabled(true);
        }
        return;
    }
    DialerCall::trace(QStringLiteral("unkown"));
}

void DialerForm::showOwnCallState(const QString &status, const QString &trace)
{
    if (!status.isEmpty())
        ChangeStatus(status, QStringLiteral("blub"), gDialerPort, QStringLiteral("0"), QString(), QString());
    DialerCall::trace(trace);
}

// The own call still holds the ended call here, so a running recording stops on it.
void DialerForm::ownCallDisconnected()
{
    if (RecordConversationButton->property("tag").toString() == u"recording")
        RecordConversationButton->click();
    RecordConversationButton->setEnabled(false);
    if (gPhoneHandle != 0)
        ClosePhoneDevice();
    DialHangupButton->setEnabled(false);
    setDialButton(QStringLiteral("Dial"), QStringLiteral("dial"));
    emptyNumberBoxAfterCall();
    RelaxTimer->setEnabled(true);
}

void DialerForm::readChatOfOwnCall()
{
    if (!m_ownCall->call())
        return;
    const QString text = m_ownCall->takeUserUserInfo();
    const std::optional<QString> chat = chatPart(text);
    if (chat)
        UpdateChatBox(QStringLiteral("remote"), *chat);
    if (gDebugOn == 1)
        DebugLog(QString(), QStringLiteral("user user info dialform:") + chat.value_or(text));
}

void DialerForm::BusyOrHangupTimer_Timer()
{
    BusyOrHangupTimer->setEnabled(false);
    state.JustConnected = 0;
}

void DialerForm::RelaxTimer_Timer()
{
    RelaxTimer->setEnabled(false);
    // An IP call's end reason stays until the next status: its line waits again at once, so
    // nothing else would say why a dial ended.
    const bool keepsEndReason = isIpPhoneEdition() && state.EndReasonHeld;
    state.EndReasonHeld = false;
    for (QWidget *button : std::initializer_list<QWidget *> { DialHangupButton, ModemButton, ReceiveFaxButton })
        button->setEnabled(true);
    if (!keepsEndReason)
        setDialStatus(QStringLiteral("Waiting for Incoming Call"));
    if (SpeakerPhone->property("tag").toString() == u"1") {
        SpeakerPhone->setEnabled(true);
        enableLevelControls();
    }
    const bool farEndEndedSoon
        = state.IPDialPending && state.DialTime.isValid() && state.DialTime.secsTo(QDateTime::currentDateTime()) < 5;
    state.IPDialPending = 0;
    if (farEndEndedSoon)
        Msg::messageBox(QStringLiteral("The other party does not have its IP telephony device turned on."), Msg::OkOnly,
            Msg::Information, QString(), this);
}

void DialerForm::RejectTimer_Timer()
{
    RejectTimer->setEnabled(false);
    RejectOfferedCall();
}

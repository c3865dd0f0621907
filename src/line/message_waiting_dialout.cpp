/*
 * Works through the numbers in table msgwaiting one call at a time and hangs each call up after a
 * computed hold. Both timers act as one-shots, since each handler first disables its own. A dial
 * tick enables its timer again when the line is busy, the queue is empty or the call failed;
 * otherwise the timer stays off until something else starts it. Between ticks the progress lies in
 * the table and in OutgoingCall of the shared LineState.
 */
#include "line/message_waiting_dialout.h"

#include "core/app_state.h"
#include "core/conversions.h"
#include "core/database.h"
#include "core/debug_log.h"
#include "core/settings.h"
#include "core/timer.h"
#include "line/line_state.h"
#include "script/script_model.h"

#include <QSqlQuery>

#include <algorithm>

namespace {

// A line bound to neither provider is never dialled out on. The comparison is exact, upper and
// lower case included.
const QString kModemProvider = QStringLiteral("unimdm.tsp");
const QString kBoardProvider = QStringLiteral("d41mt.tsp");
const QString kDialoutPlace = QStringLiteral("ScriptForm:DialoutTimer");
const QString kHoldPlace = QStringLiteral("Scriptform:Messagewaitingtimer");
constexpr qint32 kLongestHoldMs = 60000;

} // namespace

MessageWaitingDialout::MessageWaitingDialout(const Line &line, QObject *parent)
    : QObject(parent)
    , m_line(line)
{
    // Either timer may be missing and is then not connected. The struct is copied but the objects
    // it points to are not, so they must outlive this one.
    if (m_line.Dialouttimer)
        connect(m_line.Dialouttimer, &Timer::tick, this, &MessageWaitingDialout::Dialouttimer_Timer);
    if (m_line.MessageWaitingTimer)
        connect(m_line.MessageWaitingTimer, &Timer::tick, this, &MessageWaitingDialout::MessageWaitingTimer_Timer);
}

// On a board, "9,12" with digits of 100 ms, a pause of 2000 ms and gaps of 50 ms takes 300 + 2000
// + 3 * 50 = 2450 ms to dial; with 1 post-dial second the hold is 3450 ms. On a modem line it is
// 1000 ms.
qint32 MessageWaitingDialout::holdTime(const QString &number, const BoundDevice &device, double postDialSeconds)
{
    double dialling = 0;
    if (device.ProviderFile == kBoardProvider) {
        for (qsizetype i = 0; i < number.size(); ++i) {
            dialling += number.at(i) == u',' ? device.PauseTime : device.DtmfDigitLength;
            // Gaps lie between characters only, so none is added after the last one.
            if (i + 1 < number.size())
                dialling += device.InterDigitDelay;
        }
    }
    // The seconds come from a setting: a negative value is raised to 0, and 90 seconds are cut to
    // 60000 ms.
    const double hold = std::clamp(postDialSeconds * 1000 + dialling, 0.0, double(kLongestHoldMs));
    // A hold of 0 would leave the timer inert and the call up for good.
    return std::max<qint32>(1, qint32(Conv::roundHalfEven(hold)));
}

void MessageWaitingDialout::Dialouttimer_Timer()
{
    m_line.Dialouttimer->setEnabled(false);
    trace(QStringLiteral("DialoutTimer"));
    const QString provider = m_line.device->ProviderFile;
    if (provider != kModemProvider && provider != kBoardProvider)
        return;
    // Deactivation stops no timer: a late tick leaves the queue to the next activation.
    if (m_line.isActive && !m_line.isActive())
        return;
    // The line's own call (a fax being sent, a lamp still being lit) is left alone.
    if (m_line.state->SendFaxNow || outgoingCallLive()) {
        // Nothing has been taken from the queue yet, so the next tick simply tries again.
        m_line.Dialouttimer->setEnabled(true);
        return;
    }
    const QString number = nextNumber();
    if (number.isEmpty()) {
        m_line.Dialouttimer->setEnabled(true);
        return;
    }
    const double postDial = Conv::val(
        Settings::read(QStringLiteral("system"), QStringLiteral("messagewaitingpostdialtime"), QStringLiteral("1")));
    // Set before the call is placed, because the line's event sink may start this timer as soon as
    // the call is under way.
    m_line.MessageWaitingTimer->setInterval(holdTime(number, *m_line.device, postDial));
    const bool placed = placeCall(number);
    // The number goes whether or not its call could be placed: it is not retried.
    deleteNumber(number);
    if (!placed) {
        // No call events follow a call that never started: the queue goes on by itself.
        releaseOutgoingCall();
        m_line.Dialouttimer->setEnabled(true);
    }
}

void MessageWaitingDialout::MessageWaitingTimer_Timer()
{
    m_line.MessageWaitingTimer->setEnabled(false);
    // A copy of the pointer, so the call stays alive through disconnect even if OutgoingCall is
    // reset meanwhile. OutgoingCall itself is kept here; placeCall releases it before the next
    // call.
    const Tel::CallPtr call = m_line.state->OutgoingCall;
    if (!call) {
        logError(kHoldPlace, QStringLiteral("no call to disconnect"));
        return;
    }
    const int result = call->disconnect(Tel::DC_NORMAL);
    if (result != Tel::S_OK)
        logError(kHoldPlace, QStringLiteral("disconnect failed: %1").arg(result));
}

QString MessageWaitingDialout::nextNumber() const
{
    const QSqlDatabase db = Db::connection(m_line.state->VoiceDatabase);
    // A row without a number would block the queue for good: it can never be dialled or deleted.
    if (!Db::exec(db, QStringLiteral("DELETE FROM msgwaiting WHERE todial IS NULL OR trim(todial) = ''")))
        logError(kDialoutPlace, QStringLiteral("msgwaiting rows without a number cannot be deleted"));
    // Tells a failed query from an empty table; both return an empty string, but only the failure
    // is logged.
    bool ok = false;
    QSqlQuery query = Db::select(db, QStringLiteral("SELECT todial FROM msgwaiting ORDER BY rowid LIMIT 1"), {}, &ok);
    if (!ok) {
        logError(kDialoutPlace, QStringLiteral("msgwaiting cannot be read"));
        return QString();
    }
    if (!query.next() || query.isNull(0))
        return QString();
    // Trimmed to fit deleteNumber, which compares the number with trim(todial).
    return Conv::trimBlanks(query.value(0).toString());
}

bool MessageWaitingDialout::placeCall(const QString &number)
{
    releaseOutgoingCall();
    LineState &state = *m_line.state;
    // Both the callback and the address it returns may be missing, for instance while the line is
    // closed.
    const Tel::AddressPtr address = m_line.address ? m_line.address() : Tel::AddressPtr();
    if (!address) {
        logError(kDialoutPlace, QStringLiteral("the line has no address"));
        return false;
    }
    int error = Tel::S_OK;
    state.OutgoingCall
        = address->createCall(number, Tel::LINEADDRESSTYPE_PHONENUMBER, Tel::TAPIMEDIATYPE_AUDIO, &error);
    if (!state.OutgoingCall) {
        logError(kDialoutPlace, QStringLiteral("the call cannot be created: %1").arg(error));
        return false;
    }
    const int result = state.OutgoingCall->connect(false);
    // The failed call stays in OutgoingCall here; Dialouttimer_Timer releases it when it sees
    // false.
    if (result != Tel::S_OK) {
        logError(kDialoutPlace, QStringLiteral("the call cannot be connected: %1").arg(result));
        return false;
    }
    return true;
}

// Every row of the number, blanks around it not counted, so that no copy of it is dialled again.
void MessageWaitingDialout::deleteNumber(const QString &number) const
{
    if (!Db::exec(Db::connection(m_line.state->VoiceDatabase),
            QStringLiteral("DELETE FROM msgwaiting WHERE trim(todial) = ?"), { number }))
        logError(kDialoutPlace, QStringLiteral("msgwaiting rows cannot be deleted"));
}

bool MessageWaitingDialout::outgoingCallLive() const
{
    const Tel::CallPtr &call = m_line.state->OutgoingCall;
    // A finished call may still be held in OutgoingCall, so its state decides: idle or
    // disconnected does not block the queue, while any other state does.
    return call && call->state() != Tel::CS_IDLE && call->state() != Tel::CS_DISCONNECTED;
}

void MessageWaitingDialout::releaseOutgoingCall()
{
    m_line.state->OutgoingCall.reset();
}

QString MessageWaitingDialout::tag() const
{
    return m_line.tag ? m_line.tag() : QString();
}

void MessageWaitingDialout::trace(const QString &text) const
{
    if (gDebugOn == 1)
        DebugLog(tag(), text);
}

void MessageWaitingDialout::logError(const QString &place, const QString &description) const
{
    // Failures are recorded only while debugging is on; otherwise the dial-out carries on without
    // a trace of them.
    if (gDebugOn == 1)
        LogError(tag(), 0, description, place);
}

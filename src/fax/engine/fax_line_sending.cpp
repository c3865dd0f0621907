// The sending side of the line's fax: the queue poll, the connect delay, the start of a send
// and the progress bar.

#include "fax/engine/fax_line.h"

#include "board/program_board.h"
#include "core/app_state.h"
#include "core/conversions.h"
#include "core/database.h"
#include "core/debug_log.h"
#include "core/edition_and_units.h"
#include "core/port_record.h"
#include "core/settings.h"
#include "core/timer.h"
#include "fax/engine/fax_controls.h"
#include "fax/engine/fax_queue_outcome.h"
#include "fax/engine/fax_queue_rules.h"
#include "fax/queue/fax_page_files.h"
#include "line/call_state.h"
#include "line/line_calls.h"
#include "line/line_control.h"
#include "line/line_host.h"
#include "line/line_slots.h"
#include "line/line_state.h"
#include "platform/fax/fax_pages.h"
#include "script/script_model.h"

#include <QPointer>
#include <QSet>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>

namespace {

constexpr int kIdlePollMs = 60000;
constexpr int kFaxLinePollMs = 10000;
const QString kPollPlace = QStringLiteral("ScriptForm:FaxSendTimer");
const QString kStartPlace = QStringLiteral("ScriptForm:FaxStartSending");
const QString kPending = QStringLiteral("pending");
const QString kNoFaxDeviceLine = QStringLiteral("pending: no active line is the fax device");

// Every fax line of the program, so that a poll can see which rows the others are sending.
QList<FaxLine *> &faxLinesAlive()
{
    static QList<FaxLine *> lines;
    return lines;
}

QString faxSetting(const char *key, const char *fallback)
{
    return Settings::read(QStringLiteral("fax"), QString::fromLatin1(key), QString::fromLatin1(fallback));
}

void enableReceiveFaxCommands(bool enabled)
{
    emit board().receiveFaxAllowed(enabled);
}

} // namespace

struct FaxLine::QueueRow {
    qint32 faxid = 0;
    double totalTries = 0;
    FaxQueueRules::SendTime time;
    QString attachments;
    bool fine = false;
};

FaxLine::~FaxLine()
{
    faxLinesAlive().removeAll(this);
}

void FaxLine::logError(const QString &place, const QString &description) const
{
    LogError(m_host.Tag(), -1, description, place);
}

QString FaxLine::faxDevice() const
{
    if (isSingleLineFaxEdition())
        return m_host.script().LineDevice.AddressName;
    const QString rowOne = gPortTable.isEmpty() ? QString() : gPortTable[1].AddressName;
    return Settings::read(QStringLiteral("settings"), QStringLiteral("faxdevice"), rowOne);
}

bool FaxLine::isFaxDeviceLine() const
{
    const QString device = faxDevice();
    const QString rowOne = gPortTable.isEmpty() ? QString() : gPortTable[1].AddressName;
    return device != rowOne && namesDevice(device, m_host.script().LineDevice.AddressName);
}

// A waiting row no running line can send says so where the operator reads the queue; the
// fax device's line, once it runs, makes it plain pending again. Only this program's own text
// is swapped (the column compares without case): a hand-queued "Pending" keeps its note.
void FaxLine::showWhetherTheFaxDeviceRuns(bool runs) const
{
    const QString &database = m_host.state().FaxDatabase;
    if (database.isEmpty())
        return;
    const QString &from = runs ? kNoFaxDeviceLine : kPending;
    const QString &to = runs ? kPending : kNoFaxDeviceLine;
    if (!Db::exec(Db::connection(database),
            QStringLiteral("UPDATE faxes SET current_status = ? WHERE current_status = ? COLLATE BINARY AND last_try < "
                           "total_tries"),
            { to, from }))
        logError(kPollPlace, QStringLiteral("The status of the waiting faxes cannot be written"));
}

// Every candidate is read before the walk, so no query stays open while rows are checked.
bool FaxLine::readCandidates(QList<QueueRow> *rows) const
{
    const LineState &state = m_host.state();
    if (state.FaxDatabase.isEmpty())
        return false;
    bool ok = false;
    QSqlQuery query = Db::select(Db::connection(state.FaxDatabase),
        QStringLiteral(
            "SELECT faxid, total_tries, a_send_year, a_send_month, a_send_day, a_send_hour, "
            "a_send_minutes, attachments, resolution FROM faxes WHERE last_try < total_tries ORDER BY rowid"),
        {}, &ok);
    if (!ok)
        return false;
    while (query.next()) {
        QueueRow row;
        row.faxid = query.value(0).toInt();
        row.totalTries = query.value(1).toDouble();
        row.time = { query.value(2).toString(), query.value(3).toString(), query.value(4).toString(),
            query.value(5).toString(), query.value(6).toString() };
        row.attachments = query.value(7).toString();
        row.fine = query.value(8).toString() == u"fine";
        rows->append(row);
    }
    return true;
}

// A row may be sent: it is due, nobody sends it yet, its last attempt's outcome is written
// and its pages may go.
bool FaxLine::takeRow(const QueueRow &row)
{
    return FaxQueueRules::isDue(row.time, Conv::now()) && !sentByAnotherLine(row.faxid)
        && !FaxQueueOutcome::unaccounted(row.faxid) && pagesMayGo(row, kPollPlace);
}

// The poll and the start of the send both ask, since the row may change in between: the
// files checked are the files sent. The poll reads every page as the send would, so a row
// whose pages cannot be sent never takes the line off hook. A row whose pages may not go is
// closed for good.
bool FaxLine::pagesMayGo(const QueueRow &row, const QString &place)
{
    QString problem = FaxQueueRules::attachmentProblem(row.attachments, gProgramDir);
    if (problem.isEmpty())
        problem = Fax::sendPagesProblem(FaxPageFiles::attachmentPaths(row.attachments), row.fine);
    if (problem.isEmpty())
        return true;
    if (!Db::exec(Db::connection(m_host.state().FaxDatabase),
            QStringLiteral("UPDATE faxes SET last_try = ?, current_status = ? WHERE faxid = ?"),
            { row.totalTries, QStringLiteral("send failed,") + problem, row.faxid }))
        logError(place, QStringLiteral("The fax %1 cannot be closed").arg(row.faxid));
    return false;
}

bool FaxLine::sends(qint32 faxid) const
{
    const LineState &state = m_host.state();
    const int slot = state.LineSlotNr;
    return state.SendFaxNow && !state.IWantAFaxNow && slot >= 1 && slot <= FaxControls::kSlots
        && gSendFaxId[slot] == faxid;
}

bool FaxLine::sentByAnotherLine(qint32 faxid) const
{
    const QList<FaxLine *> &lines = faxLinesAlive();
    return std::any_of(
        lines.begin(), lines.end(), [this, faxid](const FaxLine *line) { return line != this && line->sends(faxid); });
}

bool FaxLine::isBeingSent(qint32 faxid)
{
    const QList<FaxLine *> &lines = faxLinesAlive();
    return std::any_of(lines.begin(), lines.end(), [faxid](const FaxLine *line) { return line->sends(faxid); });
}

// Once for each queue a start finds: only a program that ended before could have left such rows,
// and until they are closed no row is sent.
bool FaxLine::closeRowsEndedDuringTheSend() const
{
    static QSet<QString> closedQueues;
    if (m_host.state().FaxDatabase.isEmpty())
        return true;
    const QSqlDatabase db = Db::connection(m_host.state().FaxDatabase);
    const QString queue = Db::filePathOf(db);
    if (closedQueues.contains(queue))
        return true;
    QList<qint32> closed;
    const bool done = FaxQueueOutcome::closeEndedDuringTheSend(db, &FaxLine::isBeingSent, &closed);
    if (!done)
        logError(kPollPlace, QStringLiteral("The faxes sent when the program ended cannot be closed"));
    for (const qint32 faxid : std::as_const(closed))
        logError(kPollPlace,
            QStringLiteral("Fax %1 was being sent when the program ended: it is closed as failed, since it may "
                           "have gone")
                .arg(faxid));
    if (done)
        closedQueues.insert(queue);
    return done;
}

void FaxLine::withdrawManualReceive()
{
    m_host.state().IWantAFaxNow = false;
    enableReceiveFaxCommands(true);
    if (gDebugOn == 1)
        DebugLog(m_host.Tag(), QStringLiteral("A fax can be received by hand only on the fax device"));
}

void FaxLine::registerLine()
{
    faxLinesAlive().append(this);
}

void FaxLine::FaxSendTimer_Timer()
{
    Timer *timer = m_host.controlTimers().FaxSendTimer;
    timer->setEnabled(false);
    LineState &state = m_host.state();
    if (!isFaxDeviceLine()) {
        if (state.IWantAFaxNow)
            withdrawManualReceive();
        const QList<FaxLine *> &lines = faxLinesAlive();
        if (std::none_of(lines.begin(), lines.end(),
                [](const FaxLine *line) { return line->m_host.lineControl().isActive() && line->isFaxDeviceLine(); }))
            showWhetherTheFaxDeviceRuns(false);
        timer->setInterval(kIdlePollMs);
        timer->setEnabled(true);
        return;
    }
    showWhetherTheFaxDeviceRuns(true);
    timer->setInterval(kFaxLinePollMs);
    QList<QueueRow> rows;
    if (closeRowsEndedDuringTheSend() && !readCandidates(&rows))
        logError(kPollPlace, QStringLiteral("The fax queue cannot be read"));
    qint32 faxid = 0;
    bool place = state.IWantAFaxNow;
    for (const QueueRow &row : std::as_const(rows)) {
        if (place)
            break;
        if (takeRow(row)) {
            faxid = row.faxid;
            place = true;
        }
    }
    if (!place) {
        timer->setEnabled(true);
        return;
    }
    // A busy line takes the fax up again when it waits: showing the waiting state re-arms the poll.
    if (!m_host.isWaitingForCall())
        return;
    if (state.LineSlotNr < 1 || state.LineSlotNr > FaxControls::kSlots) {
        logError(kPollPlace, QStringLiteral("A fax needs a line slot"));
        timer->setEnabled(true);
        return;
    }
    placeFaxCall(faxid);
}

void FaxLine::placeFaxCall(qint32 faxid)
{
    LineState &state = m_host.state();
    if (!state.IWantAFaxNow)
        gSendFaxId[state.LineSlotNr] = faxid;
    // The details of the last incoming call are not this call's: a fax received on it has no caller.
    state.cCallerID.clear();
    state.cCallerName.clear();
    state.cCallerCompany.clear();
    enableReceiveFaxCommands(false);
    state.OutgoingCall.reset();
    int error = Tel::S_OK;
    const Tel::AddressPtr address = m_host.lineControl().tapiAddress();
    state.OutgoingCall = address
        ? address->createCall(QString(), Tel::LINEADDRESSTYPE_PHONENUMBER, Tel::TAPIMEDIATYPE_DATAMODEM, &error)
        : Tel::CallPtr();
    if (!state.OutgoingCall)
        return endFailedCall(QStringLiteral("The fax call cannot be created: %1").arg(error));
    if (const int result = state.OutgoingCall->setBearerMode(Tel::LINEBEARERMODE_PASSTHROUGH); result != Tel::S_OK)
        return endFailedCall(QStringLiteral("The fax call cannot be passed through: %1").arg(result));
    state.SendFaxNow = true;
    state.IncomingFax = false;
    m_host.SetStatus(state.IWantAFaxNow ? StateFaxReceiving : StateFaxSending);
    m_host.DisplayStatus();
    if (const int result = state.OutgoingCall->connect(false); result != Tel::S_OK)
        endFailedCall(QStringLiteral("The fax call cannot be connected: %1").arg(result));
}

// The line must not be left holding a call it could not place: it waits again.
void FaxLine::endFailedCall(const QString &reason)
{
    logError(kPollPlace, reason);
    LineState &state = m_host.state();
    state.OutgoingCall.reset();
    state.SendFaxNow = false;
    m_host.SetStatus(StateWaitingForCall);
    m_host.DisplayStatus();
}

void FaxLine::FaxDelayTimer_Timer()
{
    m_host.controlTimers().FaxDelayTimer->setEnabled(false);
    if (m_host.state().IWantAFaxNow)
        FAXStartReceiving();
    else
        FaxStartSending();
}

void FaxLine::FaxStartSending()
{
    LineState &state = m_host.state();
    const int slot = state.LineSlotNr;
    const QPointer<Fax::EngineControl> control = FaxControls::senditMan(slot);
    auto endCall = [&](const QString &reason) {
        logError(kStartPlace, reason);
        m_host.controlTimers().RestartTimer->setEnabled(true);
    };
    // The connect delay and the older interface's reply message may both ask: once a call.
    const Tel::CallPtr call = state.OutgoingCall;
    if (call && m_sendingCall.lock() == call)
        return;
    m_sendingCall = call;
    if (!control)
        return endCall(QStringLiteral("No fax control for line slot %1").arg(slot));
    m_host.setToolbarEntryEnabled(QStringLiteral("connect_disconnect"), false);
    // Without the call's own port the control would work on whatever port the slot held before.
    if (!m_host.lineCalls().ReadPortHandle(call))
        return endCall(QStringLiteral("The fax call has no port"));

    QSqlRecord row;
    {
        bool ok = false;
        QSqlQuery query = Db::select(Db::sharedFax(),
            QStringLiteral("SELECT coverpage, resolution, fromname, fromcompany, fromfax, fromphone, toname, "
                           "tocompany, subject, comments, attachments, use_callingcard, tofax, total_tries FROM "
                           "faxes WHERE faxid = ?"),
            { gSendFaxId[slot] }, &ok);
        if (ok && query.next())
            row = query.record();
    }
    if (row.isEmpty())
        return endCall(QStringLiteral("The queued fax %1 is gone").arg(gSendFaxId[slot]));
    auto text = [&row](const char *column) { return row.value(QString::fromLatin1(column)).toString(); };
    QueueRow queued;
    queued.faxid = gSendFaxId[slot];
    queued.totalTries = row.value(QStringLiteral("total_tries")).toDouble();
    queued.attachments = text("attachments");
    queued.fine = text("resolution") == u"fine";
    if (!pagesMayGo(queued, kStartPlace))
        return endCall(QStringLiteral("The pages of fax %1 may not be sent").arg(queued.faxid));

    const ScriptModel &script = m_host.script();
    const QString init = FaxQueueRules::initWithSpeaker(
        script.LineDevice.FaxInitString, faxSetting("speakermode", "0"), faxSetting("speakervolume", "0"));
    const std::pair<int, QVariant> settings[] = {
        { Fax::EngineControl::Mode, 1 },
        { Fax::EngineControl::ModemResetString, script.LineDevice.FaxResetString },
        { Fax::EngineControl::ModemInitString, script.LineDevice.FaxInitString },
        { Fax::EngineControl::FaxFolder, gMessagesDir + QStringLiteral("box") + gDefaultFaxBox + QLatin1Char('/') },
        { Fax::EngineControl::CoverTemplate, FaxQueueRules::coverTemplate(text("coverpage")) },
        { Fax::EngineControl::Resolution, text("resolution") == u"fine" ? 1 : 0 },
        { Fax::EngineControl::SenderName, text("fromname") },
        { Fax::EngineControl::SenderCompany, text("fromcompany") },
        { Fax::EngineControl::SenderFax, text("fromfax") },
        { Fax::EngineControl::SenderPhone, text("fromphone") },
        { Fax::EngineControl::RecipientName, text("toname") },
        { Fax::EngineControl::RecipientCompany, text("tocompany") },
        { Fax::EngineControl::Subject, text("subject") },
        { Fax::EngineControl::CoverComments, text("comments") },
        { Fax::EngineControl::StationIdentifier, faxSetting("localid", " ") },
        { Fax::EngineControl::HeaderFormat, FaxQueueRules::pageHeaderFormat() },
        { Fax::EngineControl::FilesToSend, FaxPageFiles::attachmentPaths(queued.attachments).join(QLatin1Char('+')) },
        { Fax::EngineControl::NumberToDial,
            FaxQueueRules::numberToDial(faxSetting("outsideline", " "), faxSetting("callingcard", " "),
                int(Conv::val(text("use_callingcard"))), text("tofax")) },
        { Fax::EngineControl::ModemInitString, init },
        { Fax::EngineControl::PortHandle, gLineSlots[slot].PortHandle1 },
    };
    for (const auto &[number, value] : settings)
        control->setProperty(number, value);
    if (!FaxQueueOutcome::countAttempt(Db::connection(state.FaxDatabase), queued.faxid))
        return endCall(QStringLiteral("The attempt on fax %1 cannot be counted").arg(queued.faxid));
    control->send();
}

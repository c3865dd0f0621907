// The wait between calls in serial caller-ID mode. The switchboard may send the number of a
// call only after the call has ended, so after each call the line waits (ExternalCIDTimer,
// one tick a second) until the number is in ext_cid or the wait is over. Then the number
// goes into the variable CallerID and into the message left during the call, the script's
// statement runs with it, and a ring held back meanwhile (its do_cid_now row) is answered.

#include "core/app_state.h"
#include "core/conversions.h"
#include "core/cp1252.h"
#include "core/database.h"
#include "core/routines.h"
#include "core/timer.h"
#include "engine/call_engine.h"
#include "engine/sql_query_action.h"
#include "line/line_media.h"
#include "line/line_state.h"
#include "messages/message_store.h"
#include "script/script_model.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

namespace {

const QString kPlace = QStringLiteral("ExternalCIDTimer");
const QString kUnavailable = QStringLiteral("Unavailable");

// True when the path, links resolved, lies inside the messages folder: LastMessage is a
// script variable, and a script may have set it to any text.
bool insideMessagesFolder(const QString &path)
{
    const QString folder = QFileInfo(gProgramDir + QStringLiteral("messages")).canonicalFilePath();
    const QString file = QFileInfo(path).canonicalFilePath();
    return !folder.isEmpty() && file.startsWith(folder + u'/');
}

} // namespace

// A wait of the line between calls, not of a call: the calls' ends leave it running.
void CallEngine::ExternalCIDTimer_Timer()
{
    Timer *wait = m_owner.ExternalCIDTimer;
    wait->setEnabled(false);
    trace(QStringLiteral("external cid timer"));
    if (m_own.ExternalCidReady != kFalse) {
        // Only a ring is awaited.
        if (media().TapiCheckStack()) {
            m_own.ExternalCidArmed = kFalse;
            return;
        }
        if (heldRingWaiting())
            media().TapiAnswer();
        else
            wait->setEnabled(true);
        return;
    }
    const bool ringWaiting = heldRingWaiting();
    const double limit = Conv::val(wait->Tag());
    if (!ringWaiting && !(limit < m_own.ExternalCidTicks)) {
        ++m_own.ExternalCidTicks;
        wait->setEnabled(true);
        return;
    }
    handleExternalCallerId();
    if (media().TapiCheckStack()) {
        m_own.ExternalCidArmed = kFalse;
        return;
    }
    if (ringWaiting)
        media().TapiAnswer();
    else
        wait->setEnabled(true);
}

bool CallEngine::heldRingWaiting() const
{
    bool ok = false;
    QSqlQuery query = Db::select(Db::connection(m_state.VoiceDatabase),
        QStringLiteral("SELECT do_it FROM do_cid_now WHERE formindex = ?"), { Conv::trimBlanks(tag()) }, &ok);
    if (!ok) {
        logError(kPlace, QStringLiteral("do_cid_now cannot be read"));
        return false;
    }
    return query.next();
}

// The number of the call just ended: into the variable, the message and the statement.
void CallEngine::handleExternalCallerId()
{
    m_own.ExternalCidReady = kTrue;
    m_state.cCallerID = switchboardCallerId();
    if (Conv::trimBlanks(m_state.cCallerID).isEmpty())
        m_state.cCallerID = kUnavailable;
    m_script.SetVariableValue(QStringLiteral("CallerID"), m_state.cCallerID);
    appendCallerIdToLastMessage();
    runExternalCallerIdStatement();
}

// The CallerID of the line's extension in ext_cid; "Unavailable" when the extension has no
// row, and the number as it was when the row cannot be read.
QString CallEngine::switchboardCallerId() const
{
    bool ok = false;
    QSqlQuery query = Db::select(Db::connection(m_state.VoiceDatabase),
        QStringLiteral("SELECT CallerID FROM ext_cid WHERE Extension = ?"), { m_state.cCalledID }, &ok);
    if (!ok) {
        logError(kPlace, QStringLiteral("ext_cid cannot be read"));
        return m_state.cCallerID;
    }
    if (!query.next())
        return kUnavailable;
    return query.value(0).toString();
}

void CallEngine::appendCallerIdToLastMessage() const
{
    const QString wave = MessageStore::lastMessageFile(m_script.GetVariableValue(QStringLiteral("LastMessage")));
    if (wave.isEmpty() || FileExists(wave) != kTrue)
        return;
    if (!insideMessagesFolder(wave)) {
        logError(kPlace, QStringLiteral("LastMessage names a file outside the messages folder"));
        return;
    }
    QFile comments(wave.left(wave.size() - 3) + QStringLiteral("txt"));
    const QByteArray line
        = Cp1252::encode(QStringLiteral("Caller ID:") + Conv::trimBlanks(m_state.cCallerID) + QStringLiteral("\r\n"));
    if (!comments.open(QIODevice::WriteOnly | QIODevice::Append) || comments.write(line) != line.size())
        logError(kPlace, QStringLiteral("cannot append the caller ID to ") + comments.fileName());
}

// The root's Param 3 is the connect text, Param 4 the statement; the statement's marks are
// bound to the values of the call just ended.
void CallEngine::runExternalCallerIdStatement()
{
    if (!m_script.Actions.contains(1))
        return;
    const ScriptAction &root = m_script.Actions[1];
    if (Conv::trimBlanks(root.Param[4]).isEmpty())
        return;
    runScriptStatement(root.Param[3], root.Param[4], m_script, tag(), kPlace);
}

void CallEngine::withdrawHeldRing()
{
    m_own.ExternalCidRequested = kFalse;
    if (!Db::exec(Db::connection(m_state.VoiceDatabase), QStringLiteral("DELETE FROM do_cid_now WHERE formindex = ?"),
            { Conv::trimBlanks(tag()) }))
        logError(QStringLiteral("Scriptform:VoiceEventHangup"), QStringLiteral("do_cid_now delete failed"));
}

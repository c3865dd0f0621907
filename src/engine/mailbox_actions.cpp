// The mailbox, message, greeting and fax actions with the completions of their prompts and
// recordings. For now: Leave Message records into a fixed or variable mailbox without its
// greeting and menus, and the other actions leave the call waiting on their node.

#include "core/app_state.h"
#include "core/conversions.h"
#include "core/database.h"
#include "engine/call_engine.h"
#include "line/line_media.h"
#include "line/line_state.h"
#include "messages/message_store.h"
#include "script/script_model.h"

#include <cmath>

void CallEngine::leaveMessage(ScriptAction &action)
{
    const QString mailbox = Conv::trimBlanks(
        action.Param[3] == QStringLiteral("fixed") ? action.Param[4] : m_script.GetVariableValue(action.Param[4]));
    m_state.CurrentMailbox = mailbox;
    MessageStore::makeMailboxFolder(mailbox);
    m_state.MsgWaitingNumber = Conv::trimBlanks(Db::scalar(Db::connection(m_state.VoiceDatabase),
        QStringLiteral("SELECT msgwaiting FROM UserInfo WHERE mailboxnr = ?"), { mailbox })
                                                    .toString());
    m_state.MessageFile = MessageStore::reserveMessageFile(mailbox, windowNumber());
    m_state.SilenceSeconds = qint32(std::abs(Conv::val(action.Param[6])));
    if (!m_state.MessageFile.isEmpty()
        && media().TapiRecordWaveStart(m_state.MessageFile, qint32(Conv::val(action.Param[2]))) == kTrue) {
        SetStatus(StateRecordingMessage);
        DisplayStatus();
    } else {
        DoHangup();
    }
}

void CallEngine::processMailbox(ScriptAction &) { }

void CallEngine::askCheckMailbox(ScriptAction &) { }

void CallEngine::askCheckPassword(ScriptAction &) { }

void CallEngine::recordGreeting(ScriptAction &) { }

void CallEngine::receiveFax(ScriptAction &) { }

bool CallEngine::mailboxPlayFinished(qint32)
{
    return false;
}

bool CallEngine::mailboxRecordFinished(qint32 state)
{
    if (state != StateRecordingMessage)
        return false;
    DoNext();
    return true;
}

// The mailbox menus of Process Mailbox: the main menu after the announcement, the walk
// through new or heard messages with the message menu (again, next, delete), and the
// greeting menu up to the recording of a new mailbox greeting. Every menu takes the first
// key the caller pressed; one retry count serves all menus of one run of the action.

#include "core/app_state.h"
#include "core/conversions.h"
#include "core/debug_log.h"
#include "core/routines.h"
#include "engine/call_engine.h"
#include "line/line_media.h"
#include "line/line_state.h"
#include "messages/message_store.h"

namespace {

constexpr qint32 kMostRetries = 3;

// The key a menu acts on; the keys are emptied for the next menu.
QString takeMenuKey(QString &digits)
{
    const QString key = digits.left(1);
    digits.clear();
    return key;
}

} // namespace

void CallEngine::mailboxMainMenu()
{
    const QString key = takeMenuKey(m_state.Call->DigitsEntered);
    if (key == QStringLiteral("1") && m_own.NewMessageCount != 0) {
        listMessages(QStringLiteral("v*.new"));
        playNextMessage();
    } else if (key == QStringLiteral("2") && m_own.OldMessageCount != 0) {
        listMessages(QStringLiteral("v*.old"));
        playNextMessage();
    } else if (key == QStringLiteral("3")) {
        DoPlayFileOrHangup(systemPrompt(QStringLiteral("pm_grtmainoptions.wav")), StateMailboxGreetingMenu, 4);
    } else if (key == QStringLiteral("8")) {
        DoNext();
    } else {
        // A wrong choice counts once more than no choice.
        if (!key.isEmpty())
            ++m_state.Call->NrOfRetries;
        repeatMainMenu();
    }
}

void CallEngine::repeatMainMenu()
{
    if (m_state.Call->NrOfRetries > kMostRetries) {
        DoHangup();
        return;
    }
    ++m_state.Call->NrOfRetries;
    m_state.Call->DigitsEntered.clear();
    DoPlayFileOrHangup(announcementFile(), StateMailboxMenu, 3);
}

// No key or a wrong one in the message or greeting menu: the menu again, until the
// retries are used up.
void CallEngine::retryMenu(const QString &prompt, qint32 state)
{
    if (++m_state.Call->NrOfRetries > kMostRetries)
        DoHangup();
    else
        DoPlayFileOrHangup(prompt, state, 4);
}

void CallEngine::listMessages(const QString &pattern)
{
    m_fileList.Path = MessageStore::mailboxFolder(gMessagesDir, m_state.Call->CurrentMailbox) + u'/';
    m_fileList.Pattern = pattern;
    m_fileList.Refresh();
    m_fileList.ListIndex = -1;
}

// Plays the next listed message whose wave is still there; past the last one the action
// starts again and announces the new counts.
void CallEngine::playNextMessage()
{
    while (m_fileList.ListIndex + 1 < m_fileList.ListCount()) {
        ++m_fileList.ListIndex;
        m_own.GreetingFile = m_fileList.filePath(m_fileList.ListIndex);
        if (FileExists(MessageStore::waveOf(m_own.GreetingFile)) != kTrue)
            continue;
        if (m_own.GreetingFile.endsWith(QStringLiteral("new")) && !MessageStore::markHeard(m_own.GreetingFile))
            logError(QStringLiteral("ScriptForm:VoiceEventVoicePlayFinished"),
                QStringLiteral("cannot mark heard ") + m_own.GreetingFile);
        DoPlayFileOrHangup(m_own.GreetingFile, StatePlayingMailboxMessage, 0);
        return;
    }
    DoAction();
}

void CallEngine::mailboxMessageEnded()
{
    DoPlayFileOrHangup(systemPrompt(QStringLiteral("pm_msgsmenu.wav")), StateMailboxMessageMenu, 4);
}

void CallEngine::mailboxMessageMenu()
{
    const QString key = takeMenuKey(m_state.Call->DigitsEntered);
    if (key == QStringLiteral("1")) {
        DoPlayFileOrHangup(m_own.GreetingFile, StatePlayingMailboxMessage, 0);
    } else if (key == QStringLiteral("2")) {
        playNextMessage();
    } else if (key == QStringLiteral("3")) {
        if (!MessageStore::markDeleted(m_own.GreetingFile))
            logError(QStringLiteral("ScriptForm:VoiceEventVoicePlayFinished"),
                QStringLiteral("cannot mark deleted ") + m_own.GreetingFile);
        playNextMessage();
    } else if (key == QStringLiteral("8")) {
        DoAction();
    } else {
        retryMenu(systemPrompt(QStringLiteral("pm_msgsmenu.wav")), StateMailboxMessageMenu);
    }
}

void CallEngine::mailboxGreetingMenu()
{
    const QString key = takeMenuKey(m_state.Call->DigitsEntered);
    if (key == QStringLiteral("1")) {
        DoPlayFileOrHangup(gProgramDir + QStringLiteral("uservox/grt") + Conv::trimBlanks(m_state.Call->CurrentMailbox)
                + QStringLiteral(".wav"),
            StatePlayingMailboxGreeting, 0);
    } else if (key == QStringLiteral("2")) {
        DoPlayFileOrHangup(systemPrompt(QStringLiteral("pm_recinfo.wav")), StateMailboxGreetingInfo, 0);
    } else if (key == QStringLiteral("8")) {
        DoAction();
    } else {
        retryMenu(systemPrompt(QStringLiteral("pm_grtmainoptions.wav")), StateMailboxGreetingMenu);
    }
}

void CallEngine::mailboxGreetingEnded()
{
    m_state.Call->DigitsEntered.clear();
    DoPlayFileOrHangup(systemPrompt(QStringLiteral("pm_grtmainoptions.wav")), StateMailboxGreetingMenu, 4);
}

void CallEngine::recordingInfoEnded()
{
    if (reserveScratchGreetingOrHangup())
        recordGreetingOrHangup(StateRecordingMailboxGreeting);
}

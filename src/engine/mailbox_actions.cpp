// The mailbox, message, greeting and fax actions with the completions of their prompts and
// recordings: the dispatch's entries, which hand each type and call state to its step
// (voice_mail_actions.cpp, voice_mail_recording.cpp, voice_mail_mailbox.cpp).

#include "engine/call_engine.h"

void CallEngine::leaveMessage(ScriptAction &action)
{
    startLeaveMessage(action);
}

void CallEngine::processMailbox(ScriptAction &action)
{
    startProcessMailbox(action);
}

void CallEngine::askCheckMailbox(ScriptAction &action)
{
    startMailboxOrPasswordPrompt(action);
}

void CallEngine::askCheckPassword(ScriptAction &action)
{
    startMailboxOrPasswordPrompt(action);
}

void CallEngine::recordGreeting(ScriptAction &action)
{
    startRecordGreeting(action);
}

void CallEngine::receiveFax(ScriptAction &action)
{
    startReceiveFax(action);
}

bool CallEngine::mailboxPlayFinished(qint32 state)
{
    switch (state) {
    case StateMailboxGreeting:
        recordMessageAfterGreeting();
        return true;
    case StateMessageOptions:
    case StateGreetingOptions:
    case StateMailboxGreetingOptions:
        optionsMenu();
        return true;
    case StatePlayingMessage:
    case StatePlayingGreetingBack:
    case StatePlayingMailboxGreetingBack:
        replayOptionsPrompt();
        return true;
    case StateMessageSaved:
    case StateMessageCancelled:
    case StateGreetingSaved:
    case StateGreetingCancelled:
        DoNext();
        return true;
    case StateMailboxGreetingCancelled:
    case StateMailboxGreetingSaved:
        // Process Mailbox starts again: new counts, announcement and main menu.
        DoAction();
        return true;
    case StateMailboxMenu:
        mailboxMainMenu();
        return true;
    case StatePlayingMailboxMessage:
        mailboxMessageEnded();
        return true;
    case StateMailboxMessageMenu:
        mailboxMessageMenu();
        return true;
    case StateMailboxGreetingMenu:
        mailboxGreetingMenu();
        return true;
    case StatePlayingMailboxGreeting:
        mailboxGreetingEnded();
        return true;
    case StateMailboxGreetingInfo:
        recordingInfoEnded();
        return true;
    default:
        return false;
    }
}

bool CallEngine::mailboxRecordFinished(qint32 state)
{
    switch (state) {
    case StateRecordingMessage:
    case StateRecordingGreeting:
    case StateRecordingMailboxGreeting:
        voiceMailRecordFinished();
        return true;
    default:
        return false;
    }
}

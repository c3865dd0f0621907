#pragma once
// The call states of a line and how each one is shown: the line's status
// panel, the status window, the dialer window and the lamp. One table for every display.

#include <QString>
#include <QtGlobal>

enum CallStateCode : qint32 {
    StateIdle = 0,
    StateDeactivating = 2,
    StateWaitingForCall = 3,
    StateRinging = 4,
    StateOffHook = 5,
    StatePlayingGreeting = 6,
    StateHangingUp = 7,
    StateGet1Digit = 8,
    StateGet1DigitInvalid = 9,
    StateDelay = 10,
    StateMailboxGreeting = 11,
    StateMessageOptions = 12,
    StatePlayingMessage = 13,
    StateRecordingMessage = 14,
    StateMessageSaved = 15,
    StateMessageCancelled = 16,
    StateGetDigits = 17,
    StateMailboxPrompt = 18,
    StateMailboxEntry = 19,
    StatePasswordPrompt = 20,
    StatePasswordEntry = 21,
    StateGreetingOptions = 22,
    StatePlayingGreetingBack = 23,
    StateRecordingGreeting = 24,
    StateGreetingSaved = 25,
    StateGreetingCancelled = 26,
    StateMailboxMenu = 28,
    StatePlayingMailboxMessage = 33,
    StateMailboxMessageMenu = 34,
    StateMailboxGreetingMenu = 35,
    StatePlayingMailboxGreeting = 36,
    StateRecordingMailboxGreeting = 37,
    StateMailboxGreetingOptions = 38,
    StatePlayingMailboxGreetingBack = 39,
    StateMailboxGreetingCancelled = 40,
    StateMailboxGreetingSaved = 41,
    StateMailboxGreetingInfo = 42,
    StateFaxReceiving = 43,
    StateFaxSending = 46,
    StateDialNumber = 52,
    StateSupervisedTransfer = 53,
    StateTransferNoAnswer = 54,
    StateTransferBusy = 55,
    StatePlayDigits = 56,
    StatePlayDigitsEmpty = 57,
    StateModemTransferDial = 58,
    StateModemTransferPrompt1 = 59,
    StateModemTransferPrompt2 = 60,
    StateModemTransferPrompt3 = 61,
    StateModemTransferPrompt4 = 62,
    StateModemTransferNoAnswer = 63,
    StateModemTransferRejected = 65,
    StateTransferAnswered = 66,
};

// The receive-fax commands a state touches: N not active, W waiting, R ringing.
enum class ReceiveFaxRule { None, NotActive, Waiting, Ringing };
enum class StatusLamp { Unchanged, Green, Red };

// How the states from first to last are shown. A null text leaves that display as it is;
// "%1" in a text stands for the ring count.
struct CallStateDisplay {
    qint32 first;
    qint32 last;
    const char *lineText;
    const char *statusText;
    const char *statusIcon;
    const char *dialerText;
    const char *dialerIcon;
    StatusLamp lamp;
    ReceiveFaxRule receiveFax;
    bool startsDotTimer;
};

// What a hang-up stops in a call state.
enum class HangupStop { Nothing, Prompt, Delay, MessagePrompt, MessageRecording, Recording };

// What a key does in a call state. A kept key becomes the menu's answer, evaluated when the
// prompt it interrupts reports its end.
enum class KeyStep {
    Nothing,
    StopPrompt,
    KeepAndStopPrompt,
    KeepOrHashAndStopPrompt,
    StopRecording,
    Collect,
    MailboxEntry,
    PasswordEntry
};

// How a call in the states from first to last ends and takes keys. The states a call is not
// in (idle, waiting, ringing...) have no row: a hang-up stops nothing, a key does nothing.
struct CallStateInfo {
    qint32 first;
    qint32 last;
    HangupStop hangup;
    KeyStep key;
    const char *keyTrace; // traced with the kept key, when not null
    bool secretDigits; // the caller keys a PIN: traces show no key of it
};

// The row of a state; a row of nothing for a state no row covers.
const CallStateInfo &callStateInfo(qint32 state);

// The row of a state; nullptr for a state no row covers (nothing is shown for it).
const CallStateDisplay *callStateDisplay(qint32 state);
// A text of a row with the ring count put in; empty for a null text.
QString callStateText(const char *text, qint32 ringCount);

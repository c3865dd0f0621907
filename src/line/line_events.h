#pragma once
// What line control tells the call engine of a line: the call's events, and the wait
// that ends at once when line control stops the current step (operator take-over, fax tone).
// Line control reaches the engine only through this header. It also reads and sets the call
// state (LineCallStatus) and arms the timers of the line that the engine handles
// (LineTimers).

#include "line/active_call.h"

#include <QtGlobal>

class Timer;

class LineEvents {
public:
    virtual ~LineEvents() = default;

    virtual void VoiceEventRing() = 0;
    virtual void VoiceEventVoiceConnect() = 0;
    virtual void VoiceEventHangup() = 0;
    // The operator ends the call (stop-call, deactivation, closing the window) while the
    // caller may still be on the line: what the call runs stops and its message is kept as
    // at a hang-up, before line control lets the call go.
    virtual void EndCall() = 0;
    // The key's 16-bit character code: "0" to "9" are 48 to 57, "*" 42, "#" 35.
    virtual void VoiceEventDTMFDigit(qint16 Digit) = 0;
    virtual void VoiceEventDTMFSent() = 0;
    virtual void VoiceEventVoicePlayFinished() = 0;
    virtual void VoiceEventVoiceRecordFinished(const RecordResult &result) = 0;
    // The end of the running wait (delay, digit collection, mailbox or password entry).
    virtual void DelayTimer_Timer() = 0;
};

// The line's call state; SetStatus only stores, DisplayStatus shows it.
class LineCallStatus {
public:
    virtual ~LineCallStatus() = default;
    virtual qint32 GetStatus() const = 0;
    virtual void SetStatus(qint32 StatusToSet) = 0;
    virtual void DisplayStatus() = 0;
};

// The line's timers that line control arms: the playback and recording count-downs, the
// pause of a "," in digits being sent, the wait after a prompt, and the running wait.
struct LineTimers {
    Timer *TapiPlayTimer = nullptr;
    Timer *TapiRecordTimer = nullptr;
    Timer *DigitPauze = nullptr;
    Timer *PlayWaitTimer = nullptr;
    Timer *DelayTimer = nullptr;
};

#pragma once
// One call of a line, from its offer to its end. What a call sets lives here and goes
// with it: the waits it armed on the session's timers (the timers stay the session's), its
// playback and recording terminals, the keys it collected or still has to send, its mailbox
// and message. Between calls the line holds a fresh, idle one, so nothing of one call
// reaches the next. Booleans of 16 bits: -1 true, 0 false.

#include "platform/telephony/telephony.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QtGlobal>

class Timer;

// The end of a recording: its sound written to the message's wave file, or not, with the
// reason. The raw recording stays where the line made it when it was not written.
struct RecordResult {
    bool written = false;
    QString reason;
    QString rawPath;
};

class ActiveCall {
public:
    ActiveCall();
    ActiveCall(const ActiveCall &) = delete;
    ActiveCall &operator=(const ActiveCall &) = delete;

    // Numbers the calls of the process, for traces.
    quint64 serial() const { return m_serial; }

    // Sets a timer's interval for this call; the call's end puts back the interval it had.
    void setInterval(Timer *timer, int milliseconds);
    // Starts the timer for this call.
    void arm(Timer *timer);
    // Stops the timer; the call no longer holds it.
    void disarm(Timer *timer);
    // True while the timer runs for this call: a tick of a timer the call did not arm does
    // nothing.
    bool owns(const Timer *timer) const;
    // Every timer the call armed stops and every interval it set is as it was.
    void stopTimers();

    Tel::TerminalPtr PlaybackTerminal;
    // The audio playback terminal a prompt started; on IP lines PlaybackTerminal holds the
    // video terminal selected beside it.
    Tel::TerminalPtr playbackAudio;
    Tel::TerminalPtr RecordTerminal;

    QString PendingDigits;
    QString DigitsEntered;
    qint32 NrOfRetries = 0;
    QString CurrentMailbox;
    QString MessageFile;
    QString RecordWaveFile;
    QString CallMessageFile;
    qint16 CallerHungUp = 0;
    qint32 SilenceSeconds = 0;
    // The caller is keying a PIN: traces show "*" for each key.
    bool secretDigits = false;
    // The end of the call's last recording; nothing written until one ends.
    RecordResult recorded;

private:
    struct SetInterval {
        QPointer<Timer> timer;
        int before = 0;
    };

    quint64 m_serial = 0;
    QList<QPointer<Timer>> m_armed;
    QList<SetInterval> m_intervals;
};

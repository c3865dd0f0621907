#pragma once
// The message-waiting dial-out of the line that settings system/messagewaitingdevice names:
// while the line is idle, Dialouttimer takes one number from table msgwaiting, places a short
// audio call to it on the line's address (OutgoingCall) and deletes the number's rows;
// MessageWaitingTimer ends the call after the hold time. The line's event sink starts
// MessageWaitingTimer once the call is under way and starts Dialouttimer again when the call
// has been disconnected.

#include "platform/telephony/telephony.h"

#include <QObject>
#include <QString>
#include <QtGlobal>

#include <functional>

struct BoundDevice;
struct LineState;
class Timer;

class MessageWaitingDialout : public QObject {
    Q_OBJECT
public:
    // What the dial-out uses of its line.
    struct Line {
        LineState *state = nullptr;
        const BoundDevice *device = nullptr;
        Timer *Dialouttimer = nullptr;
        Timer *MessageWaitingTimer = nullptr;
        std::function<QString()> tag;
        std::function<bool()> isActive;
        // The line's address while line control holds one (none while the line is closed).
        std::function<Tel::AddressPtr()> address;
    };
    // Handles the ticks of the line's two timers from now on.
    MessageWaitingDialout(const Line &line, QObject *parent = nullptr);

    void Dialouttimer_Timer();
    void MessageWaitingTimer_Timer();

    // How long a call to the number is held once under way, in milliseconds: the post-dial
    // seconds, plus on a telephony board the time its digits take to dial; 1 to 60000.
    static qint32 holdTime(const QString &number, const BoundDevice &device, double postDialSeconds);

private:
    // The number of the table's first row, trimmed; rows without a number are deleted first.
    // Empty when there is none or the table cannot be read.
    QString nextNumber() const;
    // True when the call was created and its connection started.
    bool placeCall(const QString &number);
    void deleteNumber(const QString &number) const;
    bool outgoingCallLive() const;
    void releaseOutgoingCall();

    QString tag() const;
    void trace(const QString &text) const;
    void logError(const QString &place, const QString &description) const;

    Line m_line;
};

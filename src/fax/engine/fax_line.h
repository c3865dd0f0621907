#pragma once
// The line's fax side: it turns the line's call over to its slot's receiving control, on
// the folder of the mailbox the script chose. It shares the line's state with LineCalls.

#include "platform/telephony/telephony.h"

#include <QString>

#include <memory>

class LineHost;

class FaxLine {
public:
    explicit FaxLine(LineHost &window);

    // Starts reception on the call: the outgoing call of a manual receive, else the current
    // one. Once per call: a second request while it runs does nothing.
    void FAXStartReceiving();

    // The folder a received fax goes to: the current mailbox's, or box100's when there is
    // none or the text is not a mailbox number; it ends in "/".
    static QString receiveFolder(const QString &messagesDir, const QString &mailbox);

private:
    LineHost &m_window;
    std::weak_ptr<Tel::Call> m_receivingCall;

    bool yield();
    void logError(const QString &description) const;
};

#pragma once
// The line's fax side: it turns the line's call over to its slot's receiving control, on
// the folder of the mailbox the script chose; it polls the fax queue, places the data call
// of a due fax (or of a manual receive) and hands it to its slot's sending control. It
// shares the line's state with LineCalls. No step waits in the message loop: the poll and
// the call's set-up run to their end before the line's next event.

#include "platform/telephony/telephony.h"

#include <QString>

#include <memory>

class LineHost;

class FaxLine {
public:
    explicit FaxLine(LineHost &host);
    ~FaxLine();
    FaxLine(const FaxLine &) = delete;
    FaxLine &operator=(const FaxLine &) = delete;

    // The queue poll: places the call of the first due fax, or of a manual receive, when
    // the line waits for calls and owns the fax device.
    void FaxSendTimer_Timer();
    // The data call has connected: receive when a manual receive asked for it, else send.
    void FaxDelayTimer_Timer();
    // Hands the connected call and the queued fax of the slot to its sending control.
    void FaxStartSending();

    // The address name of the device that sends faxes for this line.
    QString faxDevice() const;

    // Starts reception on the call: the outgoing call of a manual receive, else the current
    // one. Once per call: a second request while it runs does nothing.
    void FAXStartReceiving();

    // The folder a received fax goes to: the current mailbox's, or box100's when there is
    // none or the text is not a mailbox number; it ends in "/".
    static QString receiveFolder(const QString &messagesDir, const QString &mailbox);

    // Whether any line is sending this queue row now: its page files are open in the fax
    // engine and its outcome is still to be written into the row.
    static bool isBeingSent(qint32 faxid);

private:
    LineHost &m_host;
    std::weak_ptr<Tel::Call> m_receivingCall;
    std::weak_ptr<Tel::Call> m_sendingCall;

    void logError(const QString &description) const;
    void logError(const QString &place, const QString &description) const;

    struct QueueRow;
    // Whether this line sends the fax device's faxes: its poll takes the queue.
    bool isFaxDeviceLine() const;
    void showWhetherTheFaxDeviceRuns(bool runs) const;
    void registerLine();
    bool readCandidates(QList<QueueRow> *rows) const;
    bool closeRowsEndedDuringTheSend() const;
    bool takeRow(const QueueRow &row);
    bool pagesMayGo(const QueueRow &row, const QString &place);
    bool sentByAnotherLine(qint32 faxid) const;
    bool sends(qint32 faxid) const;
    void placeFaxCall(qint32 faxid);
    void endFailedCall(const QString &reason);
    void withdrawManualReceive();
};

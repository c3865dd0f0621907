#pragma once
// The fax server's side of the station link: the workstation connections on the main
// window's listening socket, numbered 1 to N, each with its receive buffer, login and
// uploaded page files, and the answers to their requests. Everything runs on the thread
// of the listener, one event at a time; no handler yields.
//
// Beyond the wire form: logins are checked against the hashed PINs, off this thread (a
// connection's next requests wait for its answer meanwhile), and locked out after repeated
// failures, counted per computer and per mailbox and kept over a restart; only allowed
// computers are served; sizes and silences are bounded, and so are the
// replies a workstation leaves unread; a request that cannot be carried out safely closes
// its connection (every workstation takes that as a failed transfer) after an error entry
// that says why. Page files that no queued fax took go with their connection.

#include "fax/station/login_failures.h"
#include "fax/station/station_reader.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <array>
#include <memory>
#include <vector>

namespace PinHash {
struct PinMatch;
}
class QTcpServer;
class QTcpSocket;
class Timer;

struct StationConnection {
    StationReader ReceiveBuffer { Station::End::Server };
    // The mailbox of the last successful LOGIN, plain digits; empty while not logged in.
    QString LoginMailbox;
    // Slots 1 to 15 (indices 0 to 14): page files uploaded and not yet sent.
    std::array<QString, 15> PageFiles;
};

struct StationLimits {
    qsizetype bytesBeforeLogin = 4 * 1024;
    qsizetype bodyAfterLogin = 16 * 1024 * 1024;
    int silentMessageMs = 120 * 1000;
    int loginWithinMs = 30 * 1000;
    int failuresBeforeLockout = 5;
    // Both the span the failures are counted over and the length of the lock-out.
    qint64 lockoutMs = 10 * 60 * 1000;
    // Replies a workstation has not taken yet; above this its requests wait unread.
    qsizetype mostUnsentBytes = 4 * 1024 * 1024;
};

class StationServer : public QObject {
    Q_OBJECT
public:
    // Serves the connections of the listener (which stays its owner's) on sockets 1 to maxUsers.
    StationServer(QTcpServer *listener, int maxUsers, QObject *parent = nullptr, StationLimits limits = {});
    ~StationServer() override;

    int socketCount() const { return int(m_slots.size()); }
    // Socket i (1 to N); none before its first connection.
    QTcpSocket *TalkSock(int i) const;
    const StationConnection &connection(int i) const;
    // The connection's requests wait unread until its unsent replies drain and its PIN is checked.
    bool readingPaused(int i) const;

    // gProgramDir + "faxout/zrt" + i + "_" + n + ".tif".
    static QString pageFilePath(int socket, int number);
    // gProgramDir + "stationlogins.json": the failed logins and lock-outs kept over a restart.
    static QString loginFailuresPath();

    // Where PIN checks run: the server's own pool unless given (a test holds a pool to see the
    // server go on meanwhile). A given pool must outlive the checks started on it.
    void runPinChecksOn(QThreadPool *pool) { m_pinCheckPool = pool; }

private:
    struct Slot;

    void ListenSock_ConnectionRequest();
    void accept(QTcpSocket *pending);
    int freeSocket() const;
    void TalkSock_DataArrival(int i);
    void handle(int i, const Station::Message &message);
    void login(int i, const QByteArray &body);
    void storeSettings(int i, const QByteArray &body);
    void writeFax(int i, const QByteArray &body);
    void sendFax(int i, const QByteArray &body);
    void faxLog(int i, const QByteArray &body);
    void readFile(int i, const QByteArray &body);
    // The reply tag (the two that hold "OK" carry it) and body, in one write.
    void reply(int i, Station::Tag tag, const QByteArray &body);
    void repliesTaken(int i);
    // Traces the reason and closes the connection; its record stays until the socket is reused.
    void refuse(int i, const QString &reason);
    // Removes the connection's uploaded pages that no SEND FAX took.
    void removeLoosePages(int i);

    // A LOGIN from its arrival to its answer; `serial` tells the connection from a later one
    // on the same socket.
    struct LoginAttempt {
        int socket = 0;
        quint64 serial = 0;
        QString mailbox;
        QString address;
        QStringList pins;
    };
    // Answers at once when the computer or mailbox is locked out; waits while the checks
    // already running could reach the lock-out; checks the PIN otherwise.
    void beginLogin(const LoginAttempt &attempt);
    bool mayReachLockout(const LoginAttempt &attempt) const;
    void startPinCheck(const LoginAttempt &attempt);
    void pinChecked(const LoginAttempt &attempt, const PinHash::PinMatch &match);
    void beginWaitingLogins();
    void countFailure(LoginFailures::Kind kind, const QString &key, const QString &who);
    void answerLogin(const LoginAttempt &attempt, bool authorized);
    bool stillConnected(const LoginAttempt &attempt) const;
    // A connection's requests wait unread while its replies are unsent or its PIN is checked.
    void holdReading(int i);
    void resumeReading(int i);
    QString peerOf(int i) const;

    QTcpServer *m_listener;
    StationLimits m_limits;
    std::vector<std::unique_ptr<Slot>> m_slots;
    LoginFailures m_failures;
    // PIN checks running, per computer and per mailbox, and the LOGINs waiting for them.
    QHash<QString, int> m_checksOfComputer;
    QHash<QString, int> m_checksOfMailbox;
    QList<LoginAttempt> m_waitingLogins;
    quint64 m_connectionsAccepted = 0;
    // Declared last: destroyed first, waiting for the checks that run on it.
    QThreadPool m_ownPinCheckPool;
    QThreadPool *m_pinCheckPool = &m_ownPinCheckPool;
};

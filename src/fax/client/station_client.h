#pragma once
// A workstation's side of the station link: the connection to its fax server, the login with
// a mailbox and PIN, and the transfers the replies drive (the upload of a fax for each of its
// recipients, the stored identity, the copy of the sent-fax log, a page file to show). Every
// request waits in the modal progress window until its reply, a failure of the connection or
// the reply time limit closes it. The main window makes the one client of the program.
//
// A reply is handled posted, after the socket's own event has returned, so a handler may show
// a modal window.

#include "fax/station/station_reader.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class Sendfax_1;
class StationLink;
class Timer;

// "connecting", "authorizing", "authorized", "closed"; empty before the first connection.
extern QString gConnectState;
// The PIN as typed into the login dialog.
extern QString gUserPassword;
// "send fax" while the first recipient's page files go up: the progress bar counts them.
extern QString gNetSendState;
// The file the next READ FILE reply is written to.
extern QString gReadFileTarget;

// What the client shows in the windows above it.
class StationClientHost {
public:
    virtual ~StationClientHost() = default;
    // "Connected to Server" in the dialer, its "sendfax" enabled.
    virtual void showServerConnected() = 0;
    // "Not connected to Server" in the dialer, its "sendfax" disabled.
    virtual void showServerLost() = 0;
    // A printed document that waits for the login goes to the dialer's compose window.
    virtual void handPrintedFaxToDialer() = 0;
    // The server stored the identity: the fax setup closes.
    virtual void settingsStored() = 0;
};

struct StationClientLimits {
    int authoriseAfterMs = 1000;
    // A waiting request fails after this long without a byte sent or received.
    int replyWithinMs = 60 * 1000;
};

class StationClient : public QObject {
    Q_OBJECT
public:
    explicit StationClient(
        std::unique_ptr<StationClientHost> host, QObject *parent = nullptr, StationClientLimits limits = {});
    ~StationClient() override;

    // The client of the program while one exists.
    static StationClient *loaded();

    StationLink *StationSock;
    Timer *NetworkAuthoriseTimer;
    Timer *ReplyTimer;

    // The workstation's start: the login dialog and, when confirmed, the connection to the
    // server named in the settings.
    void loginAndConnect();
    // Connects anew and waits in the progress window until the login is answered or fails.
    void ConnectToServer(bool Silent);
    // Sends a request; false when there is no connection. The caller waits in the progress
    // window, which the reply or a failure closes.
    bool send(const QByteArray &message);
    // Sets the progress window's label, sends and waits; false when nothing could be sent.
    bool requestAndWait(const QByteArray &message, const QString &label);

    // Send Fax on a workstation: the upload of every recipient's row (gSendFaxSql) with the
    // compose window's page files. Without a login the fax is refused with a message and the
    // window stays. True when the fax is out of the workstation's hands: the server took it
    // for every recipient, or may have taken it for some when the link broke (the window is
    // then closed as handed over).
    static bool uploadFax(Sendfax_1 &compose);
    // The sent-fax log's requests: the log into tempfaxes, and a page file into
    // gReadFileTarget (temp/tempshow.tif, deleted first); the local path to show.
    static void refreshLogCopy();
    static QString fetchPageFile(const QString &storedPath);

private:
    bool startUpload(Sendfax_1 &compose);
    void StationSock_Connect();
    void NetworkAuthoriseTimer_Timer();
    void StationSock_Error();
    void StationSock_Closed();
    void StationSock_DataArrival(const Station::Message &message);
    void StationSock_SendProgress(qint64 bytes);
    void ReplyTimer_Timer();
    void loginReply(const QByteArray &body);
    void writeFaxReply();
    void sendFaxReply();
    void faxLogReply(const QByteArray &body);
    void readFileReply(const QByteArray &body);
    // The next request of the upload for the current recipient from the entry at or after
    // position (1-based): its first page file, or its row when it has none.
    bool sendRecipientFrom(int position);
    void stopUpload(const QString &message);
    // The upload's connection was lost, or its answer did not come: says what the server may hold.
    void uploadBroken(bool lost);
    void connectionLost(const QString &message);
    void stopWaiting();
    void unloadProgress();

    std::unique_ptr<StationClientHost> m_host;
    bool m_waiting = false;
    QPointer<Sendfax_1> m_upload;
    bool m_uploadDone = false;
    // A request of the current upload went out.
    bool m_uploadSent = false;
    // A SEND FAX went out and its answer has not come: the server may have queued the row.
    bool m_rowInFlight = false;
};

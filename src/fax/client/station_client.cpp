/*
 * Keeps the workstation's single connection to the Fax Server and carries the login, the fax
 * upload, the log copy and the fetching of a page file over it. A request goes out through send,
 * which marks a wait and arms the reply timer; the answer comes back through
 * StationSock_DataArrival, which ends that wait and picks a handler by tag. Meanwhile the caller
 * sits in the modal progress window, and the handlers unload that window to let it go on. An
 * upload is a chain in which each reply starts the next request: the page files of one recipient,
 * then that recipient's row, then the next recipient. gConnectState goes from connecting through
 * authorizing to authorized, and connectionLost sets it to closed.
 */
#include "fax/client/station_client.h"

#include "core/app_state.h"
#include "core/conversions.h"
#include "core/cp1252.h"
#include "core/database.h"
#include "core/edition_and_units.h"
#include "core/routines.h"
#include "core/settings.h"
#include "core/timer.h"
#include "fax/client/cover_page_item.h"
#include "fax/client/frm_fax_printer.h"
#include "fax/client/frm_login.h"
#include "fax/client/frm_wrk_progress.h"
#include "fax/client/sendfax_1.h"
#include "fax/queue/fax_queue.h"
#include "fax/queue/fax_submission.h"
#include "fax/station/station_bodies.h"
#include "fax/station/station_link.h"
#include "widgets/forms.h"
#include "widgets/message_box.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <utility>

QString gConnectState;
QString gUserPassword;
// Holds kUploading while the first recipient's page files go up and is empty otherwise; the
// progress bar moves only while it is set.
QString gNetSendState;
// Where the next ReadFile reply is written; it has to be set before the request goes out.
QString gReadFileTarget;

namespace {

using Station::Tag;

// Returns a reference so that the constructor and destructor can set the pointer; it does not own
// the client.
StationClient *&currentClient()
{
    static StationClient *client = nullptr;
    return client;
}

const QString kUploading = QStringLiteral("send fax");
const QString kLogCopyConnection = QStringLiteral("station log copy");

void tellUser(const QString &text)
{
    Msg::messageBox(text, Msg::OkOnly, Msg::NoIcon);
}

// The position (1-based) of the first page file among the compose window's entries; 0 for a
// fax of a cover page alone.
int firstPageFile(const QStringList &entries)
{
    // With the entries cover page, a.tif, b.tif the search stops at index 1, so the result is 2.
    const auto page
        = std::find_if(entries.begin(), entries.end(), [](const QString &entry) { return entry != coverPageItem(); });
    return page == entries.end() ? 0 : int(page - entries.begin()) + 1;
}

// The numbers of the log's rows; an empty one is stored as no value.
bool isNumberColumn(const QString &column)
{
    static const QStringList numbers { QStringLiteral("faxid"), QStringLiteral("use_callingcard"),
        QStringLiteral("total_tries"), QStringLiteral("last_try"), QStringLiteral("faxmailbox") };
    return numbers.contains(column);
}

QVariant logValue(const QString &column, const QString &field)
{
    if (!isNumberColumn(column))
        return field;
    // A typed null, so that a missing number is stored as NULL and not as 0.
    if (field.isEmpty())
        return QVariant(QMetaType::fromType<qint32>());
    return qint32(Conv::val(field));
}

// tempfaxes holds the rows of the last log reply and nothing else; all of it or none.
bool replaceLogCopy(const QList<QStringList> &rows)
{
    // Fields are matched to columns by position alone, so the reply has to list them in this
    // order.
    const QStringList columns = FaxQueue::columnNames();
    bool done = false;
    {
        // The inner block destroys this handle before Db::close below; Qt wants no handle left
        // when a connection is removed.
        QSqlDatabase db = Db::open(kLogCopyConnection, Db::faxPath());
        if (db.isOpen() && db.transaction()) {
            done = Db::exec(db, QStringLiteral("DELETE FROM tempfaxes"));
            // One placeholder for each column: three columns would give VALUES (?,?,?).
            const QString insert = QStringLiteral("INSERT INTO tempfaxes (") + columns.join(u',')
                + QStringLiteral(") VALUES (") + QStringList(columns.size(), QStringLiteral("?")).join(u',') + u')';
            for (const QStringList &fields : rows) {
                if (!done)
                    break;
                QVariantList values;
                // A row shorter than the column list yields empty fields for the rest, and surplus
                // fields are ignored.
                for (qsizetype i = 0; i < columns.size(); ++i)
                    values << logValue(columns[i], fields.value(i));
                done = Db::exec(db, insert, values);
            }
            // The comma expression rolls back and then yields false, so a failed insert also
            // brings back the rows deleted above.
            done = done ? db.commit() : (db.rollback(), false);
        }
    }
    Db::close(kLogCopyConnection);
    return done;
}

// Written beside the target and renamed, so that a half-written file is never shown.
void writeFetchedFile(const QByteArray &bytes)
{
    const QString partial = gReadFileTarget + QStringLiteral(".part");
    QFile file(partial);
    // A short write counts as a failure too, for instance on a full disk; the partial file goes
    // and the target is left untouched.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        file.remove();
        return;
    }
    file.close();
    // QFile::rename does not overwrite, so an old target has to go first.
    QFile::remove(gReadFileTarget);
    if (!QFile::rename(partial, gReadFileTarget))
        QFile::remove(partial);
}

} // namespace

StationClient::StationClient(std::unique_ptr<StationClientHost> host, QObject *parent, StationClientLimits limits)
    : QObject(parent)
    , StationSock(new StationLink(this))
    , NetworkAuthoriseTimer(new Timer(QStringLiteral("NetworkAuthoriseTimer"), this, limits.authoriseAfterMs, false))
    , ReplyTimer(new Timer(QStringLiteral("StationReplyTimer"), this, limits.replyWithinMs, false))
    , m_host(std::move(host))
{
    // The client created last is the one loaded() returns.
    currentClient() = this;
    // Handled posted: a handler may show a modal window, never inside the socket's event.
    auto posted = [this](auto handler) {
        // With this as the context object, a call still pending when the client is destroyed is
        // dropped.
        return [this, handler] { QTimer::singleShot(0, this, [this, handler] { (this->*handler)(); }); };
    };
    connect(StationSock, &StationLink::Connect, this, posted(&StationClient::StationSock_Connect));
    connect(StationSock, &StationLink::Error, this, posted(&StationClient::StationSock_Error));
    connect(StationSock, &StationLink::ClosedByServer, this, posted(&StationClient::StationSock_Closed));
    // The message is captured by value, because the signal's reference may be gone when the posted
    // call runs.
    connect(StationSock, &StationLink::DataArrival, this, [this](const Station::Message &message) {
        QTimer::singleShot(0, this, [this, message] { StationSock_DataArrival(message); });
    });
    // Arriving data arms the timer again only during a wait; otherwise a timeout would have no
    // request to end.
    connect(StationSock, &StationLink::Received, this, [this] {
        if (m_waiting)
            ReplyTimer->setEnabled(true);
    });
    // Connected directly, unlike the handlers above: it only updates the timer and the bar and
    // opens no window.
    connect(StationSock, &StationLink::SendProgress, this, &StationClient::StationSock_SendProgress);
    connect(NetworkAuthoriseTimer, &Timer::tick, this, &StationClient::NetworkAuthoriseTimer_Timer);
    connect(ReplyTimer, &Timer::tick, this, &StationClient::ReplyTimer_Timer);
}

StationClient::~StationClient()
{
    // A client destroyed after a newer one has registered must leave the newer one in place.
    if (currentClient() == this)
        currentClient() = nullptr;
}

StationClient *StationClient::loaded()
{
    return currentClient();
}

void StationClient::loginAndConnect()
{
    frmLogin login;
    login.showModal();
    if (login.cancel)
        return;
    // Read at this point only: the retry after a refused login reuses the port and name already
    // held in the globals.
    gServerPort = Settings::read(QStringLiteral("networksetup"), QStringLiteral("talksock"), QStringLiteral("6310"));
    gServerName = Settings::read(QStringLiteral("networksetup"), QStringLiteral("servername"), QString());
    ConnectToServer(false);
}

void StationClient::ConnectToServer(bool Silent)
{
    Q_UNUSED(Silent)
    gConnectState = QStringLiteral("connecting");
    frmWrkProgress *progress = form<frmWrkProgress>();
    progress->Label1->setText(QStringLiteral("Connecting to server"));
    StationSock->connectToServer(gServerName, quint16(Conv::val(gServerPort)));
    // Set by hand because no request goes through send here. The connection attempt uses the same
    // timer, so a server that does not respond ends in ReplyTimer_Timer.
    m_waiting = true;
    ReplyTimer->setEnabled(true);
    progress->exec();
}

// True means the message was handed to the link, not that it was answered. A failed send starts no
// wait, so the caller has to clean up.
bool StationClient::send(const QByteArray &message)
{
    if (!StationSock->SendData(message))
        return false;
    m_waiting = true;
    ReplyTimer->setEnabled(true);
    return true;
}

// True means the request went out and the wait is over; a lost connection ends the wait as well,
// so callers cannot read success from it.
bool StationClient::requestAndWait(const QByteArray &message, const QString &label)
{
    frmWrkProgress *progress = form<frmWrkProgress>();
    progress->Label1->setText(label);
    if (!send(message)) {
        unloadProgress();
        return false;
    }
    // The socket's handlers are posted, so none of them can unload the window between send and
    // this call.
    progress->exec();
    return true;
}

void StationClient::StationSock_Connect()
{
    // The login is held back until this timer ticks, which gives a full server time to close the
    // connection first.
    NetworkAuthoriseTimer->setEnabled(true);
}

// A server whose sockets are all taken closes the connection within the first second.
void StationClient::NetworkAuthoriseTimer_Timer()
{
    NetworkAuthoriseTimer->setEnabled(false);
    const int state = StationSock->State();
    // The state is checked as well, so that a connection already reported as lost is not reported
    // a second time.
    if ((state == StationLink::Closing || state == StationLink::Closed) && gConnectState == u"connecting") {
        connectionLost(QStringLiteral("The server has closed the connection\nYou are trying to have more users "
                                      "connected to the server than is allowed."));
        return;
    }
    if (state != StationLink::Connected)
        return;
    // From here on a close by the server is a lost connection and no longer the sign of a full
    // server.
    gConnectState = QStringLiteral("authorizing");
    if (frmWrkProgress *progress = loadedForm<frmWrkProgress>())
        progress->Label1->setText(QStringLiteral("Authorizing User"));
    send(Station::message(Tag::Login, Cp1252::encode(StationBody::loginBody(gUserMailbox, gUserPassword))));
}

// Once connecting is over the text is empty, so connectionLost tells the host but shows no
// message.
void StationClient::StationSock_Error()
{
    const bool connecting = gConnectState == u"connecting";
    connectionLost(connecting ? QStringLiteral("Could not connect to server: Server not found") : QString());
}

// While connecting, the authorise timer tells a full server from a free one.
void StationClient::StationSock_Closed()
{
    if (gConnectState == u"connecting")
        return;
    if (m_waiting && m_upload)
        uploadBroken(true);
    else
        connectionLost(QString());
}

void StationClient::ReplyTimer_Timer()
{
    // Turned off before any message box opens, since the box runs the event loop and the timer
    // could tick again beneath it.
    ReplyTimer->setEnabled(false);
    if (!m_waiting)
        return;
    if (gConnectState == u"connecting")
        connectionLost(QStringLiteral("Could not connect to server: Server not found"));
    else if (m_upload)
        uploadBroken(false);
    else
        connectionLost(QStringLiteral("The Fax Server did not answer."));
}

// What the server holds is told as far as the workstation knows it: a row whose answer never
// came may have been queued, and so were the rows of the recipients before it. Such a fax is
// not offered for sending again (the window closes as handed over); the Log shows the rows.
void StationClient::uploadBroken(bool lost)
{
    // Callers make sure that m_upload is set; it is used here without a check.
    Sendfax_1 *compose = m_upload.data();
    // BroadCastIndex is the recipient being worked on, counted from 1. If it is 3 of 5 when the
    // link breaks between rows, 2 rows are confirmed and the text says 2 of 5.
    const int confirmed = compose->BroadCastIndex - 1;
    const QString reason = lost ? QStringLiteral("The connection to the Fax Server was lost")
                                : QStringLiteral("The Fax Server did not answer");
    const QString maySend = QStringLiteral(" The fax may still be sent: see the Log before sending it again.");
    QString text;
    // Tested first, because an unanswered row leaves the outcome open however many rows were
    // confirmed before it.
    if (m_rowInFlight) {
        text = (lost ? reason + QStringLiteral(" before it confirmed the fax.")
                     : QStringLiteral("The Fax Server did not confirm the fax."))
            + maySend;
    } else if (confirmed > 0) {
        text = reason
            + QStringLiteral(
                ". The Fax Server took the fax for %1 of %2 recipients and not for the others: see the Log.")
                  .arg(confirmed)
                  .arg(gSendFaxSql.count());
    } else {
        text = reason + QStringLiteral(". The fax was not sent.");
    }
    // m_uploadDone becomes the result of startUpload, and hiding the window ends its modal show.
    // If no row can have reached the queue, the window stays open and the fax can be sent again.
    if (m_rowInFlight || confirmed > 0) {
        m_uploadDone = true;
        compose->cancel = false;
        compose->hide();
    }
    connectionLost(text);
}

// Ends whatever is running. The message comes last: its box runs the event loop, and by then the
// wait, the upload and the connection state are already cleared, so late events find nothing to
// act on.
void StationClient::connectionLost(const QString &message)
{
    stopWaiting();
    m_rowInFlight = false;
    NetworkAuthoriseTimer->setEnabled(false);
    StationSock->Close();
    gConnectState = QStringLiteral("closed");
    gNetSendState.clear();
    m_upload = nullptr;
    unloadProgress();
    m_host->showServerLost();
    if (!message.isEmpty())
        tellUser(message);
}

void StationClient::stopWaiting()
{
    m_waiting = false;
    ReplyTimer->setEnabled(false);
}

void StationClient::unloadProgress()
{
    unloadForm<frmWrkProgress>();
}

// A reply nobody waits for any more (its wait ended in a failure) is dropped.
void StationClient::StationSock_DataArrival(const Station::Message &message)
{
    if (!m_waiting)
        return;
    // Has to come before the handlers, because some of them send the next request and so start a
    // new wait.
    stopWaiting();
    switch (message.tag) {
    case Tag::LoginResponse:
        loginReply(message.body);
        break;
    case Tag::StoreSettingsResponse:
        unloadProgress();
        m_host->settingsStored();
        break;
    case Tag::FaxLogResponse:
        faxLogReply(message.body);
        break;
    case Tag::ReadFileResponse:
        readFileReply(message.body);
        break;
    case Tag::WriteFaxResponseOk:
        writeFaxReply();
        break;
    case Tag::SendFaxResponseOk:
        sendFaxReply();
        break;
    default:
        break;
    }
}

void StationClient::loginReply(const QByteArray &body)
{
    // Unloaded first, so that neither the login window nor the invalid mailbox message opens
    // behind the progress window.
    unloadProgress();
    if (body.contains("AUTHORIZED")) {
        gConnectState = QStringLiteral("authorized");
        m_host->showServerConnected();
        const StationBody::Identity identity = StationBody::readIdentity(Cp1252::decode(body));
        gFaxName = identity.name;
        gFaxCompany = identity.company;
        gFaxNumber = identity.fax;
        gFaxPhone = identity.phone;
        // A printed fax that was waiting for a connection is passed on as soon as the login
        // succeeds.
        if (!gPrintedFaxFile.isEmpty())
            m_host->handPrintedFaxToDialer();
        return;
    }
    tellUser(QStringLiteral("Invalid mailbox number and/or password"));
    StationSock->Close();
    frmLogin login;
    login.showModal();
    // This runs inside the event loop of the earlier ConnectToServer, so that call returns only
    // after the new attempt has finished.
    if (!login.cancel)
        ConnectToServer(false);
}

void StationClient::faxLogReply(const QByteArray &body)
{
    // The rows are replaced before the window is unloaded, so the waiting caller finds the new
    // copy. If replacing fails, the previous rows stay and nothing is reported.
    replaceLogCopy(StationBody::readLogRows(Cp1252::decode(body)));
    unloadProgress();
}

void StationClient::readFileReply(const QByteArray &body)
{
    // For a missing file nothing is written, and since fetchPageFile removed the old target, its
    // absence tells the caller.
    if (!StationBody::isFileNotFound(body))
        writeFetchedFile(body);
    unloadProgress();
}

// True means the fax counts as handed over and the compose window has been hidden; on false it
// stays open. gSendFaxSql must already hold one row for each recipient, counted from 1.
bool StationClient::uploadFax(Sendfax_1 &compose)
{
    StationClient *client = loaded();
    // A row without the login mailbox is no fax the server can take.
    if (!client || gConnectState != u"authorized" || gUserMailbox.isEmpty()) {
        Msg::messageBox(QStringLiteral("The fax could not be handed to the Fax Server: there is no connection."),
            Msg::OkOnly, Msg::NoIcon, QString(), &compose);
        return false;
    }
    return client->startUpload(compose);
}

bool StationClient::startUpload(Sendfax_1 &compose)
{
    m_upload = &compose;
    m_uploadSent = false;
    m_rowInFlight = false;
    m_uploadDone = false;
    compose.BroadCastIndex = 1;
    frmWrkProgress *progress = form<frmWrkProgress>();
    progress->Label1->setText(QStringLiteral("Sending Fax to Server"));
    const int first = firstPageFile(compose.attachmentItems());
    gNetSendState = first == 0 ? QString() : kUploading;
    // If the first step fails, the progress window has already been unloaded, and running it would
    // wait for a reply that is not coming.
    if (sendRecipientFrom(first) && loadedForm<frmWrkProgress>())
        progress->exec();
    // Set by sendFaxReply or uploadBroken while the window was running; reading it also resets it.
    return std::exchange(m_uploadDone, false);
}

// Sends one request: position 0 is the recipient's row, any other value the page file at that
// 1-based place in the list. On false the upload has already been ended and the user told, so
// callers need do nothing more.
bool StationClient::sendRecipientFrom(int position)
{
    Sendfax_1 *compose = m_upload.data();
    if (position == 0) {
        gNetSendState.clear();
        if (send(Station::message(Tag::SendFax, Cp1252::encode(gSendFaxSql[compose->BroadCastIndex])))) {
            m_uploadSent = true;
            // Set only after the send succeeded, so a row that never left is not reported as
            // possibly queued.
            m_rowInFlight = true;
            return true;
        }
        uploadBroken(true);
        return false;
    }
    const QString path = compose->attachmentItems().value(position - 1);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        stopUpload(path + QStringLiteral(" does not exist"));
        return false;
    }
    // writeFaxReply works out the next step from this index.
    compose->AttachmentIndex = position;
    if (send(Station::message(Tag::WriteFax, file.readAll()))) {
        m_uploadSent = true;
        return true;
    }
    uploadBroken(true);
    return false;
}

// Before its first request an upload just ends. Later the server may hold pages of a
// recipient whose row never came and would give them to the next fax: only a new connection
// drops them.
void StationClient::stopUpload(const QString &message)
{
    if (m_uploadSent) {
        connectionLost(message);
        return;
    }
    gNetSendState.clear();
    m_upload = nullptr;
    unloadProgress();
    tellUser(message);
}

void StationClient::writeFaxReply()
{
    Sendfax_1 *compose = m_upload.data();
    if (!compose) {
        unloadProgress();
        return;
    }
    // With a cover page and two page files the list has 3 entries: the upload starts at 2, the
    // first reply sends 3, and the second finds 3 >= 3 and sends the row.
    if (compose->AttachmentIndex >= compose->AttachmentList->topLevelItemCount()) {
        sendRecipientFrom(0);
        return;
    }
    sendRecipientFrom(compose->AttachmentIndex + 1);
}

void StationClient::sendFaxReply()
{
    m_rowInFlight = false;
    Sendfax_1 *compose = m_upload.data();
    if (!compose) {
        unloadProgress();
        return;
    }
    // The last recipient's row is confirmed, so the whole fax is handed over; cancel tells the
    // caller of the compose window.
    if (compose->BroadCastIndex >= gSendFaxSql.count()) {
        gNetSendState.clear();
        m_upload = nullptr;
        m_uploadDone = true;
        unloadProgress();
        compose->cancel = false;
        compose->hide();
        return;
    }
    ++compose->BroadCastIndex;
    // The page files go up again for each recipient: two files and three recipients make 3 x (2 +
    // 1) = 9 requests.
    sendRecipientFrom(firstPageFile(compose->attachmentItems()));
}

// Counts only the first recipient's page files; later recipients leave the bar where it is.
void StationClient::StationSock_SendProgress(qint64 bytes)
{
    // Outgoing bytes arm the timer as well, since a large page file can take long to send before
    // the server can answer.
    if (m_waiting)
        ReplyTimer->setEnabled(true);
    Sendfax_1 *compose = m_upload.data();
    frmWrkProgress *progress = loadedForm<frmWrkProgress>();
    if (gNetSendState != kUploading || !compose || !progress)
        return;
    // Capped at the total: with 30000 of 40000 bytes sent, 16384 more would make 46384, so 40000
    // is kept and the bar shows 100.
    compose->NetWorkBytesSent
        = qint32(std::min<qint64>(compose->NetWorkBytesSent + bytes, compose->NetWorkBytesToSend));
    progress->ProgressBar1->setVisible(true);
    // A total of zero counts as complete, which also avoids dividing by it.
    const int percent = compose->NetWorkBytesToSend == 0
        ? 100
        : int(double(compose->NetWorkBytesSent) / double(compose->NetWorkBytesToSend) * 100.0);
    progress->ProgressBar1->setValue(percent);
}

// Returns when the wait is over. Without an authorized connection nothing is requested and
// tempfaxes keeps its rows.
void StationClient::refreshLogCopy()
{
    StationClient *client = loaded();
    if (client && gConnectState == u"authorized")
        client->requestAndWait(
            Station::message(Tag::FaxLog, Cp1252::encode(StationBody::faxLogBody(gUserMailbox, QStringLiteral("*")))),
            QStringLiteral("Loading Log"));
}

QString StationClient::fetchPageFile(const QString &storedPath)
{
    gReadFileTarget = gProgramDir + QStringLiteral("temp/tempshow.tif");
    QDir().mkpath(gProgramDir + QStringLiteral("temp"));
    // Removed before asking, so that a failed fetch cannot show the page file of an earlier one.
    QFile::remove(gReadFileTarget);
    StationClient *client = loaded();
    // Only the file name from storedPath is sent, placed under the faxout folder; the rest of the
    // path is not passed on.
    if (client && gConnectState == u"authorized")
        client->requestAndWait(
            Station::message(Tag::ReadFile, Cp1252::encode(QStringLiteral("faxout\\") + FileNameOf(storedPath))),
            QStringLiteral("Retrieving file"));
    // The path is returned whether or not the fetch worked, so the caller has to check that the
    // file exists.
    return gReadFileTarget;
}

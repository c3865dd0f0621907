/*
 * Serves fax workstations over TCP from a fixed set of numbered slots. Arriving bytes collect in a
 * slot's buffer until a whole message is framed, and its tag then picks a handler, which does
 * nothing before a login has succeeded. PIN hashing runs on a thread pool while the connection's
 * reading is held, and the result comes back through a future watcher. Uploaded pages belong to
 * the connection until a queued fax names them; a refusal, disconnect or shutdown deletes those
 * still loose. Reading also stops while too many reply bytes are unsent, so the handlers share two
 * hold flags that must both be clear before it goes on.
 */
#include "fax/station/station_server.h"

#include "core/app_state.h"
#include "core/conversions.h"
#include "core/cp1252.h"
#include "core/database.h"
#include "core/debug_log.h"
#include "core/pin_hash.h"
#include "core/settings.h"
#include "core/timer.h"
#include "fax/queue/fax_page_files.h"
#include "fax/queue/fax_queue.h"
#include "fax/station/station_bodies.h"
#include "fax/station/station_peers.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFutureWatcher>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using Station::Tag;

namespace {

const QString kLogChannel = QStringLiteral("station");
constexpr int kMostPageNumber = 999999;
// Tag and terminator around the largest body a logged-in workstation may send.
constexpr qsizetype kFraming = 64;
constexpr qint64 kMostRetries = 999999;
// Each check holds its hash's memory (19 MiB) while it runs.
constexpr int kPinChecksAtOnce = 2;

// The mailbox is appended directly, so "name" for mailbox 12 becomes "name12". storeSettings
// writes these keys and answerLogin reads them, so both must build them here.
QString faxKey(const char *name, const QString &mailbox)
{
    return QString::fromLatin1(name) + mailbox;
}

QString wallClock()
{
    return Conv::generalDateAndTime(QDateTime::currentDateTime());
}

qint64 serverRetries()
{
    const QString digits = StationBody::leadingNumber(
        Settings::read(QStringLiteral("fax"), QStringLiteral("retries"), QStringLiteral("0")));
    // The length is tested first because toLongLong gives 0 on overflow, which would turn a huge
    // setting into no retries at all.
    return digits.size() > 6 ? kMostRetries : std::min(digits.toLongLong(), kMostRetries);
}

// A mailbox or fax id of plain digits as a table's 32-bit number; nothing when it is larger.
std::optional<qint32> tableNumber(const QString &digits)
{
    // toInt fails on empty text as well, so a missing number does not turn into id 0.
    bool ok = false;
    const qint32 number = digits.toInt(&ok);
    return ok ? std::optional<qint32>(number) : std::nullopt;
}

// READ FILE's name rule: "faxout\" and a bare file name.
std::optional<QString> faxOutName(const QString &requested)
{
    // "faxout\zrt3_1.tif" gives "zrt3_1.tif", while "faxout\..\x" gives nothing because a
    // separator remains after the prefix. The prefix is compared with case.
    const QString prefix = QStringLiteral("faxout\\");
    if (!requested.startsWith(prefix))
        return std::nullopt;
    const QString name = requested.mid(prefix.size());
    if (name.isEmpty() || name == u"." || name == u".." || name.contains(u'\\') || name.contains(u'/')
        || name.contains(u':'))
        return std::nullopt;
    return name;
}

// The whole of a regular file, opened without following a link; nothing otherwise.
std::optional<QByteArray> regularFileBytes(const QString &path)
{
    // O_NONBLOCK keeps the open from waiting for a writer when the name is a FIFO, which the
    // regular-file test below then turns away. O_NOFOLLOW covers only the last part of the path.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::optional<QByteArray> bytes;
    struct stat status { };
    // The test is made on the open descriptor, so the file examined is the file read even if the
    // name is replaced in between.
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        QByteArray content;
        // The size only reserves memory; the loop reads to the end, so a file that grows or
        // shrinks meanwhile still gives what was read.
        content.reserve(qsizetype(status.st_size));
        char chunk[65536];
        ssize_t got = 0;
        while ((got = ::read(fd, chunk, sizeof chunk)) > 0)
            content.append(chunk, qsizetype(got));
        // read returns 0 at the end of the file and a negative value on an error, so a partly read
        // file gives nothing.
        if (got == 0)
            bytes = content;
    }
    ::close(fd);
    return bytes;
}

// The numbers faxout's entries "zrt<socket>_<n>.tif" take, from one listing (links and
// entries of every kind included).
QSet<int> takenPageNumbers(int socket)
{
    const QString start = QStringLiteral("zrt%1_").arg(socket);
    QSet<int> taken;
    const QStringList names = QDir(FaxPageFiles::faxOutFolder())
                                  .entryList({ start + QStringLiteral("*.tif") },
                                      QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        bool ok = false;
        // The text between the prefix and the four characters of ".tif" is the number:
        // "zrt3_12.tif" has 11 characters and a prefix of 5, which leaves 2, "12". Names with
        // other text there are skipped.
        const int number = name.mid(start.size(), name.size() - start.size() - 4).toInt(&ok);
        if (ok)
            taken.insert(number);
    }
    return taken;
}

// A new page file of the socket with the body, created under a name nothing held: an entry
// found at a name, a link included, is never followed or replaced. Empty with *why when none.
QString storeNewPageFile(int socket, const QByteArray &body, QString *why)
{
    QDir().mkpath(FaxPageFiles::faxOutFolder());
    // The listing spares an attempt to create a file for every number already used; it does not
    // reserve a name, so the open below still decides.
    const QSet<int> taken = takenPageNumbers(socket);
    for (int number = 1; number <= kMostPageNumber; ++number) {
        if (taken.contains(number))
            continue;
        const QString path = StationServer::pageFilePath(socket, number);
        QFile file(path);
        // NewOnly fails when something holds the name, so an entry that appeared after the listing
        // moves the search to the next number. exists() follows links, hence the separate test for
        // a link whose target is gone. A failure with nothing at the path ends the search with an
        // error.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
                continue;
            *why = QStringLiteral("cannot create %1: %2").arg(path, file.errorString());
            return {};
        }
        const bool written = file.write(body) == body.size() && file.flush();
        file.close();
        if (written && file.error() == QFileDevice::NoError)
            return path;
        *why = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        // The caller gets no path for a failed write, so removeLoosePages could never find the
        // partial file later.
        QFile::remove(path);
        return {};
    }
    *why = QStringLiteral("no free page file name for socket %1").arg(socket);
    return {};
}

} // namespace

// One place for a workstation. The timers are made once and reused, while the socket and record
// are replaced at each accept. A closed socket stays here until then, so a non-null pointer does
// not mean a live connection.
struct StationServer::Slot {
    StationConnection record;
    QTcpSocket *socket = nullptr;
    Timer *loginTimer = nullptr;
    Timer *silenceTimer = nullptr;
    // Requests wait unread: replies unsent beyond the bound, or a PIN being checked.
    bool paused = false;
    // Kept apart from paused because the two holds begin and end independently; resumeReading goes
    // on only when neither is set.
    bool checkingPin = false;
    // Tells connections in the same slot apart. A PIN check begun for connection 7 finds 8 here if
    // the workstation was replaced meanwhile, and its answer is dropped.
    quint64 serial = 0;
};

StationServer::StationServer(QTcpServer *listener, int maxUsers, QObject *parent, StationLimits limits)
    : QObject(parent)
    , m_listener(listener)
    , m_limits(limits)
    , m_failures(limits.failuresBeforeLockout, limits.lockoutMs, loginFailuresPath())
{
    // Two checks at 19 MiB each keep the hashing memory on this pool to 38 MiB; further checks
    // queue in the pool.
    m_ownPinCheckPool.setMaxThreadCount(kPinChecksAtOnce);
    for (int i = 1; i <= maxUsers; ++i) {
        auto slot = std::make_unique<Slot>();
        slot->loginTimer = new Timer(QStringLiteral("LoginTimer%1").arg(i), this, m_limits.loginWithinMs);
        slot->silenceTimer = new Timer(QStringLiteral("SilenceTimer%1").arg(i), this, m_limits.silentMessageMs);
        // LoginMailbox is filled only when a login is answered, so a PIN check still running does
        // not hold off this deadline.
        connect(slot->loginTimer, &Timer::tick, this, [this, i] {
            m_slots[std::size_t(i - 1)]->loginTimer->setEnabled(false);
            if (connection(i).LoginMailbox.isEmpty())
                refuse(i, QStringLiteral("no login within %1 ms").arg(m_limits.loginWithinMs));
        });
        // Only a message begun and not finished counts as silent; a logged-in workstation with an
        // empty buffer may stay idle.
        connect(slot->silenceTimer, &Timer::tick, this, [this, i] {
            m_slots[std::size_t(i - 1)]->silenceTimer->setEnabled(false);
            if (!connection(i).ReceiveBuffer.isEmpty())
                refuse(i, QStringLiteral("a message silent for %1 ms").arg(m_limits.silentMessageMs));
        });
        m_slots.push_back(std::move(slot));
    }
    if (m_listener)
        connect(m_listener, &QTcpServer::newConnection, this, &StationServer::ListenSock_ConnectionRequest);
}

// A stop takes the pages of uploads that never became a fax with it.
StationServer::~StationServer()
{
    // The sockets are child objects and outlive this body, so their signals are cut first: a late
    // disconnect must not reach handlers that use m_slots.
    for (std::size_t i = 0; i < m_slots.size(); ++i) {
        if (QTcpSocket *socket = m_slots[i]->socket)
            socket->disconnect(this);
        removeLoosePages(int(i) + 1);
    }
}

QTcpSocket *StationServer::TalkSock(int i) const
{
    // Socket numbers start at 1 and the vector at 0. Number 0, which freeSocket uses for none,
    // wraps to a huge index here and at() throws.
    return m_slots.at(std::size_t(i - 1))->socket;
}

const StationConnection &StationServer::connection(int i) const
{
    return m_slots.at(std::size_t(i - 1))->record;
}

bool StationServer::readingPaused(int i) const
{
    const Slot &slot = *m_slots.at(std::size_t(i - 1));
    return slot.paused || slot.checkingPin;
}

QString StationServer::pageFilePath(int socket, int number)
{
    // Socket 3's first page is "zrt3_1.tif". takenPageNumbers parses this same pattern, so the two
    // must change together.
    return FaxPageFiles::faxOutFolder() + QStringLiteral("zrt%1_%2.tif").arg(socket).arg(number);
}

QString StationServer::loginFailuresPath()
{
    return gProgramDir + QStringLiteral("stationlogins.json");
}

void StationServer::ListenSock_ConnectionRequest()
{
    // One newConnection signal may stand for several waiting connections, so the queue is emptied
    // here.
    while (m_listener->hasPendingConnections()) {
        if (QTcpSocket *pending = m_listener->nextPendingConnection())
            accept(pending);
    }
}

void StationServer::accept(QTcpSocket *pending)
{
    int i = freeSocket();
    const QHostAddress peer = StationPeers::plainAddress(pending->peerAddress());
    if (!StationPeers::isAllowed(peer, StationPeers::allowedSetting())) {
        LogError(kLogChannel, 0,
            QStringLiteral("A computer that is not an allowed workstation connected: ") + peer.toString(),
            QStringLiteral("StationServer:ListenSock_ConnectionRequest"));
        // A peer that is not allowed takes the same way out as a full server: the connection is
        // dropped without a reply.
        i = 0;
    }
    if (i == 0) {
        pending->abort();
        pending->deleteLater();
        return;
    }
    Slot &slot = *m_slots[std::size_t(i - 1)];
    // The old socket's signals are cut before abort, which can emit disconnected at once and run
    // that connection's cleanup on the slot being refilled.
    if (slot.socket) {
        slot.socket->disconnect(this);
        slot.socket->abort();
        slot.socket->deleteLater();
    }
    // This must come before the record is replaced, because the record holds the only list of the
    // old connection's page paths.
    removeLoosePages(i);
    slot.record = StationConnection();
    slot.socket = pending;
    slot.paused = false;
    slot.checkingPin = false;
    slot.serial = ++m_connectionsAccepted;
    // The listener owns pending connections until now; with this parent the socket no longer goes
    // when the listener does.
    pending->setParent(this);
    connect(pending, &QTcpSocket::readyRead, this, [this, i] { TalkSock_DataArrival(i); });
    connect(pending, &QTcpSocket::bytesWritten, this, [this, i] { repliesTaken(i); });
    // Capturing the slot by reference is sound because a unique_ptr holds it, so its address stays
    // the same when the vector grows.
    connect(pending, &QTcpSocket::disconnected, this, [this, i, &slot] {
        slot.loginTimer->setEnabled(false);
        slot.silenceTimer->setEnabled(false);
        removeLoosePages(i);
    });
    slot.silenceTimer->setEnabled(false);
    slot.loginTimer->setEnabled(true);
    // Bytes that came in before readyRead was connected raise no signal of their own, so they are
    // fetched here.
    if (pending->bytesAvailable() > 0)
        TalkSock_DataArrival(i);
}

// The first socket that is not connected, 0 when all are.
int StationServer::freeSocket() const
{
    for (std::size_t i = 0; i < m_slots.size(); ++i) {
        const QTcpSocket *socket = m_slots[i]->socket;
        // A socket that is still closing counts as free; accept then discards it.
        if (!socket || socket->state() != QAbstractSocket::ConnectedState)
            return int(i) + 1;
    }
    return 0;
}

void StationServer::TalkSock_DataArrival(int i)
{
    Slot &slot = *m_slots[std::size_t(i - 1)];
    // The bytes stay in the socket, and resumeReading calls this method again once the hold ends.
    if (slot.paused || slot.checkingPin)
        return;
    QTcpSocket *socket = slot.socket;
    StationConnection &record = slot.record;
    // Buffered and waiting bytes are summed before reading, so an oversized message is refused
    // without being copied into the buffer.
    const qsizetype collected = record.ReceiveBuffer.size() + qsizetype(socket->bytesAvailable());
    if (record.LoginMailbox.isEmpty() && collected > m_limits.bytesBeforeLogin) {
        refuse(i, QStringLiteral("%1 bytes before a login").arg(collected));
        return;
    }
    // The longest server tag, "<STORE SETTINGS>", has 16 bytes and the terminator 11, so a body of
    // the full limit needs 27 bytes of framing and fits within the 64.
    if (collected > m_limits.bodyAfterLogin + kFraming) {
        refuse(i, QStringLiteral("a message of more than %1 bytes").arg(m_limits.bodyAfterLogin));
        return;
    }
    const std::optional<Station::Message> message = record.ReceiveBuffer.addFrom(*socket);
    // Set before the message is handled, because a handler may refuse the connection and switch
    // the timer off for good.
    slot.silenceTimer->setEnabled(!record.ReceiveBuffer.isEmpty());
    if (message)
        handle(i, *message);
}

void StationServer::handle(int i, const Station::Message &message)
{
    // Such a message is dropped without a reply, and the login timer keeps running.
    if (message.tag != Tag::Login && connection(i).LoginMailbox.isEmpty())
        return;
    switch (message.tag) {
    case Tag::Login:
        login(i, message.body);
        break;
    case Tag::StoreSettings:
        storeSettings(i, message.body);
        break;
    case Tag::WriteFax:
        writeFax(i, message.body);
        break;
    case Tag::SendFax:
        sendFax(i, message.body);
        break;
    case Tag::FaxLog:
        faxLog(i, message.body);
        break;
    case Tag::ReadFile:
        readFile(i, message.body);
        break;
    default:
        break;
    }
}

void StationServer::login(int i, const QByteArray &body)
{
    Slot &slot = *m_slots[std::size_t(i - 1)];
    const StationBody::LoginFields fields = StationBody::readLogin(Cp1252::decode(body));
    // The PIN as typed first; its number (the wire form's reading) for PINs stored that way.
    QStringList pins { fields.typedPassword };
    if (fields.password != fields.typedPassword)
        pins.append(fields.password);
    // The flag must be set before beginLogin: a locked-out attempt is answered inside that call,
    // and answerLogin clears the flag. Setting it afterwards would leave the connection held.
    slot.checkingPin = true;
    holdReading(i);
    beginLogin({ i, slot.serial, fields.mailbox, peerOf(i), pins });
}

void StationServer::beginLogin(const LoginAttempt &attempt)
{
    const bool computerLocked = m_failures.lockedOut(LoginFailures::Kind::Computer, attempt.address);
    const bool mailboxLocked = m_failures.lockedOut(LoginFailures::Kind::Mailbox, attempt.mailbox);
    if (computerLocked || mailboxLocked) {
        LogError(kLogChannel, 0,
            QStringLiteral("Failed login for mailbox %1 from %2 at %3: %4")
                .arg(attempt.mailbox, attempt.address, wallClock(),
                    computerLocked ? QStringLiteral("the computer is locked out")
                                   : QStringLiteral("the mailbox is locked out")),
            QStringLiteral("StationServer:login"));
        // A lock-out sends the same "FAILED" as a wrong PIN; only the log tells them apart.
        answerLogin(attempt, false);
    } else if (mayReachLockout(attempt)) {
        // The attempt waits, with its connection held, until a running check ends and pinChecked
        // tries it again.
        m_waitingLogins.append(attempt);
    } else {
        startPinCheck(attempt);
    }
}

// Checks running at once must not let more guesses through than the lock-out allows.
bool StationServer::mayReachLockout(const LoginAttempt &attempt) const
{
    // Running checks are counted as if they will fail. With a limit of 5, 3 recent failures and 1
    // running check allow another start (4), but with 2 running the sum is 5 and the login waits.
    // Either the computer or the mailbox can cause the wait.
    const int limit = m_limits.failuresBeforeLockout;
    return m_failures.recentFailures(LoginFailures::Kind::Computer, attempt.address)
            + m_checksOfComputer.value(attempt.address)
        >= limit
        || m_failures.recentFailures(LoginFailures::Kind::Mailbox, attempt.mailbox)
            + m_checksOfMailbox.value(attempt.mailbox)
        >= limit;
}

void StationServer::startPinCheck(const LoginAttempt &attempt)
{
    // Raised before the hashing starts so that the next login already sees this check; pinChecked
    // lowers both counts.
    ++m_checksOfComputer[attempt.address];
    ++m_checksOfMailbox[attempt.mailbox];
    // Read here, where the database is used; only the hashing, which takes tens of
    // milliseconds, runs on the pool.
    const QList<PinHash::StoredPin> values = PinHash::storedPins(Db::sharedVoice(), attempt.mailbox);
    auto *watcher = new QFutureWatcher<PinHash::PinMatch>(this);
    // The watcher lives in the server's thread, so finished arrives there and pinChecked can use
    // the counts and slots without locks. Connecting before setFuture keeps a quick result from
    // being missed.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, attempt] {
        watcher->deleteLater();
        pinChecked(attempt, watcher->result());
    });
    // The worker gets its own copies of the stored values and PINs and touches no member of the
    // server.
    watcher->setFuture(
        QtConcurrent::run(m_pinCheckPool, [values, pins = attempt.pins] { return PinHash::firstMatch(values, pins); }));
}

void StationServer::pinChecked(const LoginAttempt &attempt, const PinHash::PinMatch &match)
{
    // An entry that falls to zero is removed, so the tables hold only keys with a running check.
    const auto release = [](QHash<QString, int> &checks, const QString &key) {
        if (--checks[key] <= 0)
            checks.remove(key);
    };
    // Released before the waiting logins are tried again, or this finished check would still count
    // against them.
    release(m_checksOfComputer, attempt.address);
    release(m_checksOfMailbox, attempt.mailbox);
    // A guess counts even when its connection has gone meanwhile.
    if (match.matched) {
        PinHash::replaceClearMatch(Db::voicePath(), match);
        // The computer's count stays: a good login to one mailbox must not hide guesses at another.
        m_failures.clear(LoginFailures::Kind::Mailbox, attempt.mailbox);
    } else {
        LogError(kLogChannel, 0,
            QStringLiteral("Failed login for mailbox %1 from %2 at %3: wrong mailbox or PIN")
                .arg(attempt.mailbox, attempt.address, wallClock()),
            QStringLiteral("StationServer:login"));
        // Counted before beginWaitingLogins, so a waiting guess meets any lock-out this failure
        // brings.
        countFailure(LoginFailures::Kind::Computer, attempt.address, QStringLiteral("from ") + attempt.address);
        countFailure(LoginFailures::Kind::Mailbox, attempt.mailbox, QStringLiteral("for mailbox ") + attempt.mailbox);
    }
    answerLogin(attempt, match.matched);
    beginWaitingLogins();
}

void StationServer::beginWaitingLogins()
{
    // The list is taken out first because beginLogin may append an attempt to m_waitingLogins
    // again, which must not happen to a list being iterated.
    const QList<LoginAttempt> waiting = std::exchange(m_waitingLogins, {});
    for (const LoginAttempt &attempt : waiting) {
        if (stillConnected(attempt))
            beginLogin(attempt);
    }
}

void StationServer::answerLogin(const LoginAttempt &attempt, bool authorized)
{
    if (!stillConnected(attempt))
        return;
    const int i = attempt.socket;
    Slot &slot = *m_slots[std::size_t(i - 1)];
    if (!authorized) {
        // A failed login also ends an earlier successful one on the same connection, so later
        // requests are ignored until a new login succeeds.
        slot.record.LoginMailbox.clear();
        // A timer already running is left alone, so repeated failures do not push back the
        // deadline set at accept.
        if (!slot.loginTimer->Enabled())
            slot.loginTimer->setEnabled(true);
        reply(i, Tag::LoginResponse, "FAILED");
    } else {
        slot.record.LoginMailbox = attempt.mailbox;
        slot.loginTimer->setEnabled(false);
        const QString &mailbox = attempt.mailbox;
        // A mailbox without its own stored value falls back to the server's own identity, field by
        // field.
        const auto stored = [&mailbox](const char *key, const QString &serverOwn) {
            return Settings::read(QStringLiteral("fax"), faxKey(key, mailbox), serverOwn);
        };
        const StationBody::Identity identity { stored("name", gFaxName), stored("company", gFaxCompany),
            stored("fax", gFaxNumber), stored("phone", gFaxPhone) };
        reply(i, Tag::LoginResponse, Cp1252::encode(StationBody::authorizedBody(identity, serverRetries())));
    }
    // Cleared after the reply, which may itself have set paused; resumeReading then leaves the
    // reading held until the replies drain.
    slot.checkingPin = false;
    resumeReading(i);
}

bool StationServer::stillConnected(const LoginAttempt &attempt) const
{
    const Slot &slot = *m_slots[std::size_t(attempt.socket - 1)];
    return slot.serial == attempt.serial && slot.socket && slot.socket->state() == QAbstractSocket::ConnectedState;
}

void StationServer::storeSettings(int i, const QByteArray &body)
{
    const QString &mailbox = connection(i).LoginMailbox;
    const StationBody::Identity identity = StationBody::readIdentity(Cp1252::decode(body));
    const QString section = QStringLiteral("fax");
    Settings::write(section, faxKey("name", mailbox), identity.name);
    Settings::write(section, faxKey("company", mailbox), identity.company);
    Settings::write(section, faxKey("fax", mailbox), identity.fax);
    Settings::write(section, faxKey("phone", mailbox), identity.phone);
    reply(i, Tag::StoreSettingsResponse, "OK");
}

void StationServer::writeFax(int i, const QByteArray &body)
{
    std::array<QString, 15> &pages = m_slots[std::size_t(i - 1)]->record.PageFiles;
    // Places fill from the front, so the order in the array is the order in which the pages
    // arrived, and sendFax keeps it.
    const auto freeSlot = std::find_if(pages.begin(), pages.end(), [](const QString &path) { return path.isEmpty(); });
    if (freeSlot == pages.end()) {
        // The refusal also deletes the 15 pages already stored and closes the connection.
        refuse(i, QStringLiteral("a 16th page file before SEND FAX"));
        return;
    }
    QString why;
    const QString path = storeNewPageFile(i, body, &why);
    if (path.isEmpty()) {
        refuse(i, why);
        return;
    }
    *freeSlot = path;
    // The tag text already ends in "OK", so the body stays empty.
    reply(i, Tag::WriteFaxResponseOk, {});
}

void StationServer::sendFax(int i, const QByteArray &body)
{
    StationConnection &record = m_slots[std::size_t(i - 1)]->record;
    QString why;
    std::optional<StationBody::QueueRowText> text = StationBody::readQueueRowText(Cp1252::decode(body), &why);
    const std::optional<qint32> mailbox = tableNumber(record.LoginMailbox);
    if (!text || !mailbox) {
        refuse(i, QStringLiteral("SEND FAX refused: ") + (text ? QStringLiteral("mailbox out of range") : why));
        return;
    }
    FaxQueueRow &row = text->row;
    QStringList paths;
    for (const QString &path : record.PageFiles) {
        if (!path.isEmpty())
            paths << path;
    }
    row.attachments = FaxPageFiles::attachmentsText(paths);
    // The mailbox comes from the login, not from the request, so a workstation queues faxes only
    // under its own mailbox.
    row.faxmailbox = *mailbox;
    row.last_try = 0;
    row.current_status = QStringLiteral("pending");
    row.pages = QStringLiteral("?");
    // Retries come on top of the first try: with 3 retries set, a request for 10 tries becomes 4
    // and a request for 0 becomes 1.
    row.total_tries = qint32(std::clamp<qint64>(row.total_tries, 1, serverRetries() + 1));
    QString error;
    const QSqlDatabase db = Db::sharedFax();
    if (!db.isOpen())
        error = QStringLiteral("fax.mdb cannot be opened");
    const bool inserted = db.isOpen() && FaxQueue::insertRow(db, row, &error);
    if (!inserted) {
        refuse(i, QStringLiteral("the fax could not be queued: ") + error);
        return;
    }
    // The paths are forgotten only once the row is stored. From then on the files belong to the
    // queued fax and a disconnect must not delete them; before that, a refusal needs the paths to
    // remove them.
    record.PageFiles.fill(QString());
    reply(i, Tag::SendFaxResponseOk, {});
}

void StationServer::faxLog(int i, const QByteArray &body)
{
    const StationBody::FaxLogRequest request = StationBody::readFaxLogRequest(Cp1252::decode(body));
    const QString &loginMailbox = connection(i).LoginMailbox;
    const std::optional<qint32> mailbox = tableNumber(loginMailbox);
    QList<FaxQueueRow> rows;
    // A request for a mailbox other than the login's gets an empty log, not an error.
    if (request.mailbox == loginMailbox && mailbox) {
        // Stays false until a read succeeds, so a database failure closes the connection and is
        // not mistaken for an empty log.
        bool ok = false;
        {
            const QSqlDatabase db = Db::sharedFax();
            if (request.everyRow) {
                rows = FaxQueue::rowsOfMailbox(db, *mailbox, FaxQueue::Table::Faxes, &ok);
            } else if (const std::optional<qint32> faxid = tableNumber(request.faxid)) {
                const std::optional<FaxQueueRow> row = FaxQueue::rowById(db, *faxid, FaxQueue::Table::Faxes, &ok);
                // A fax id of another mailbox is left out, and the reply looks the same as for an
                // id that does not exist.
                if (row && row->faxmailbox == *mailbox)
                    rows << *row;
            } else {
                // An id that is no 32-bit number can match no row, so the empty answer is a valid
                // one.
                ok = true;
            }
        }
        if (!ok) {
            refuse(i, QStringLiteral("the fax log cannot be read"));
            return;
        }
    }
    reply(i, Tag::FaxLogResponse, Cp1252::encode(StationBody::logRows(rows)));
}

void StationServer::readFile(int i, const QByteArray &body)
{
    const std::optional<QString> name = faxOutName(Cp1252::decode(body));
    const std::optional<qint32> mailbox = tableNumber(connection(i).LoginMailbox);
    std::optional<QByteArray> bytes;
    if (name && mailbox) {
        const QString path = FaxPageFiles::faxOutFolder() + *name;
        const QList<FaxQueueRow> rows = FaxQueue::rowsOfMailbox(Db::sharedFax(), *mailbox);
        // The file is sent only when a row of the login's mailbox names it; knowing a name in the
        // folder is not enough.
        const bool named = std::any_of(rows.begin(), rows.end(), [&path](const FaxQueueRow &row) {
            return FaxPageFiles::pageFilesOf(row.attachments, gProgramDir).contains(path);
        });
        if (named)
            bytes = regularFileBytes(path);
    }
    // A malformed name, a file no row names and a failed read get the same text. An existing empty
    // file gives an empty body instead.
    reply(i, Tag::ReadFileResponse, bytes ? *bytes : QByteArray("FILE NOT FOUND"));
}

void StationServer::reply(int i, Tag tag, const QByteArray &body)
{
    QTcpSocket *socket = TalkSock(i);
    if (!socket)
        return;
    socket->write(Station::message(tag, body));
    // The reply is queued in full even when it passes the bound; only the reading of further
    // requests stops, until repliesTaken sees the backlog shrink.
    if (socket->bytesToWrite() > m_limits.mostUnsentBytes) {
        m_slots[std::size_t(i - 1)]->paused = true;
        holdReading(i);
    }
}

void StationServer::repliesTaken(int i)
{
    Slot &slot = *m_slots[std::size_t(i - 1)];
    // Runs at every bytesWritten, so it returns early unless this hold is set and the backlog is
    // back within the bound.
    if (!slot.paused || !slot.socket || slot.socket->bytesToWrite() > m_limits.mostUnsentBytes)
        return;
    slot.paused = false;
    resumeReading(i);
}

// The socket stops taking bytes in, so the peer's next requests wait in the network.
void StationServer::holdReading(int i)
{
    // One byte is the smallest limit, because Qt takes a read buffer size of 0 as unlimited.
    if (QTcpSocket *socket = TalkSock(i))
        socket->setReadBufferSize(1);
}

void StationServer::resumeReading(int i)
{
    Slot &slot = *m_slots[std::size_t(i - 1)];
    if (slot.paused || slot.checkingPin || !slot.socket)
        return;
    slot.socket->setReadBufferSize(0);
    // Bytes already in the socket may raise no further readyRead, so a request that waited out the
    // hold is picked up here.
    if (slot.socket->bytesAvailable() > 0)
        TalkSock_DataArrival(i);
}

void StationServer::refuse(int i, const QString &reason)
{
    Slot &slot = *m_slots[std::size_t(i - 1)];
    // Logged before the abort, after which the socket no longer knows its peer's address.
    LogError(kLogChannel, 0, QStringLiteral("Workstation %1 on socket %2: %3").arg(peerOf(i)).arg(i).arg(reason),
        QStringLiteral("StationServer:TalkSock_DataArrival"));
    slot.record.ReceiveBuffer.clear();
    slot.loginTimer->setEnabled(false);
    slot.silenceTimer->setEnabled(false);
    removeLoosePages(i);
    // abort can emit disconnected at once, and that handler repeats the cleanup above; it then
    // finds the timers off and the paths empty.
    if (slot.socket)
        slot.socket->abort();
}

void StationServer::removeLoosePages(int i)
{
    // Each path is emptied as its file is removed, so a second call cannot delete a newer file
    // that has taken the same name.
    for (QString &path : m_slots[std::size_t(i - 1)]->record.PageFiles) {
        if (!path.isEmpty())
            QFile::remove(std::exchange(path, QString()));
    }
}

void StationServer::countFailure(LoginFailures::Kind kind, const QString &key, const QString &who)
{
    if (!m_failures.count(kind, key))
        return;
    LogError(kLogChannel, 0,
        QStringLiteral("%1 failed logins %2 at %3: its logins fail for %4 minutes")
            .arg(m_limits.failuresBeforeLockout)
            .arg(who, wallClock())
            .arg(m_limits.lockoutMs / 60000),
        QStringLiteral("StationServer:login"));
}

QString StationServer::peerOf(int i) const
{
    const QTcpSocket *socket = TalkSock(i);
    if (!socket)
        return QString();
    // This text is also the key of the computer's failure counts, so its form must stay the same
    // from one login to the next.
    return StationPeers::plainAddress(socket->peerAddress()).toString();
}

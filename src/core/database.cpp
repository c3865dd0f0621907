#include "core/database.h"

#include "core/app_state.h"
#include "core/debug_log.h"
#include "core/program_folder_lock.h"

#include <QAbstractEventDispatcher>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlResult>
#include <QTimer>
#include <QUrl>

#include <sqlite3.h>
#include <sys/stat.h>

#include <memory>
#include <optional>
#include <string_view>

#include <unordered_map>
#include <vector>

namespace Db {

namespace {

int gBusyTimeoutMs = 5000;

// SQLite's primary result codes that say another connection holds a lock: the file is
// fine, it is only busy now.
constexpr int kSqliteBusy = 5;
constexpr int kSqliteLocked = 6;
// Result codes that say the connection lost its file (it went, was moved or is no longer
// readable as a database): a new connection to the path may work.
constexpr int kSqliteIoError = 10;
constexpr int kSqliteCorrupt = 11;
constexpr int kSqliteCantOpen = 14;
constexpr int kSqliteNotADatabase = 26;
constexpr int kSqliteReadOnlyDbMoved = 8 | (4 << 8);
const QString kLogChannel = QStringLiteral("database");

// Binds the values in order to a prepared statement and runs it.
bool runPrepared(QSqlQuery &query, const QVariantList &values)
{
    for (qsizetype i = 0; i < values.size(); ++i)
        query.bindValue(int(i), values[i]);
    return query.exec();
}

bool prepareAndRun(CheckedRun &check, QSqlQuery &query, const QString &sql, const QVariantList &values)
{
    if (query.prepare(sql))
        return check.run(query, values);
    check.end();
    return false;
}

int resultCode(const QSqlError &error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    return ok ? code : -1;
}

int primaryResultCode(const QSqlError &error)
{
    const int code = resultCode(error);
    return code < 0 ? code : (code & 0xff);
}

bool lostItsFile(const QSqlError &error)
{
    const int primary = primaryResultCode(error);
    return primary == kSqliteIoError || primary == kSqliteCorrupt || primary == kSqliteCantOpen
        || primary == kSqliteNotADatabase || resultCode(error) == kSqliteReadOnlyDbMoved;
}

// A file in the program folder (or below it) belongs to this station; anything else is
// another station's, reached over a share.
bool isInProgramFolder(const QString &filePath)
{
    if (gProgramDir.isEmpty())
        return true;
    const QString programDir = QDir(gProgramDir).canonicalPath();
    const QString fileDir = QDir(QFileInfo(filePath).absolutePath()).canonicalPath();
    return !programDir.isEmpty() && (fileDir == programDir || fileDir.startsWith(programDir + QLatin1Char('/')));
}

// SQLite opens lazily: a file that is not a database, or a damaged one, shows only at the
// first read. A lock held elsewhere does not make the file unusable.
bool readsSchema(const QSqlDatabase &db, QString *error = nullptr)
{
    QSqlQuery probe(db);
    if (probe.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")))
        return true;
    const int code = primaryResultCode(probe.lastError());
    if (code == kSqliteBusy || code == kSqliteLocked)
        return true;
    if (error)
        *error = probe.lastError().text();
    return false;
}

void watchSchemaOf(const QString &connectionName);

QSqlDatabase addConnection(const QString &connectionName, const QString &databaseName, const QString &options)
{
    close(connectionName);
    watchSchemaOf(connectionName);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    db.setDatabaseName(databaseName);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1;").arg(gBusyTimeoutMs) + options);
    return db;
}

QSqlDatabase closedConnection(const QString &connectionName)
{
    close(connectionName);
    return QSqlDatabase();
}

QString readWriteUri(const QString &filePath)
{
    // "mode=rw" keeps SQLite from creating a file that vanished meanwhile; a
    // write-protected file still opens for reading.
    QUrl uri = QUrl::fromLocalFile(QFileInfo(filePath).absoluteFilePath());
    uri.setQuery(QStringLiteral("mode=rw"));
    return uri.toString(QUrl::FullyEncoded);
}

sqlite3 *handleOf(const QSqlDatabase &db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.constData());
}

// The SQLite statement under a query the driver prepared; null for another driver's.
sqlite3_stmt *statementOf(const QSqlQuery &query)
{
    const QSqlResult *result = query.result();
    const QVariant handle = result ? result->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3_stmt*") != 0)
        return nullptr;
    return *static_cast<sqlite3_stmt *const *>(handle.constData());
}

// Whether the statement reads rows whose width a table's form gives, so it must start in the
// view it was checked in. A write needs the newest view (one begun before another connection's
// commit cannot write), and a pragma's columns are its own (a checkpoint cannot run inside a
// view at all).
bool readsRows(sqlite3_stmt *statement)
{
    if (!statement || sqlite3_column_count(statement) == 0 || !sqlite3_stmt_readonly(statement))
        return false;
    const char *text = sqlite3_sql(statement);
    while (text && (*text == ' ' || *text == '\t' || *text == '\r' || *text == '\n'))
        ++text;
    return !text || sqlite3_strnicmp(text, "PRAGMA", 6) != 0;
}

void scheduleIdleCheckpoint(const QString &filePath);

// Called by SQLite on the committing thread after each commit to a file in WAL. It keeps
// SQLite's own checkpoint of a long journal and has the journal written back once the
// thread is idle.
int afterWalCommit(void *, sqlite3 *handle, const char *databaseName, int frames)
{
    constexpr int kSqliteAutoCheckpointFrames = 1000;
    if (frames >= kSqliteAutoCheckpointFrames)
        sqlite3_wal_checkpoint_v2(handle, databaseName, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    if (const char *file = sqlite3_db_filename(handle, databaseName); file && *file)
        scheduleIdleCheckpoint(QFile::decodeName(file));
    return SQLITE_OK;
}

// Opens a connection already named and pointed at the file. The program folder's files run
// in WAL with normal synchronisation: a commit is safe from a crash of the program and is
// synced to disk at each checkpoint, not each time.
// Once the program folder's path names another folder (moved away and a copy put in its place),
// its files there belong to whatever runs on that folder: nothing is opened there by path again.
// The connections open on the program's own files go on with them, wherever they now are.
bool folderIsAnothers(const QString &filePath, QString *error)
{
    if (ProgramFolder::isStillOwn() || !isInProgramFolder(filePath))
        return false;
    if (error)
        *error = QStringLiteral("the program folder is no longer this program's");
    return true;
}

bool openReadWrite(QSqlDatabase &db, const QString &filePath, QString *error)
{
    if (error)
        error->clear();
    if (folderIsAnothers(filePath, error))
        return false;
    if (!QFileInfo(filePath).isFile()) {
        if (error)
            *error = QStringLiteral("the file %1 does not exist").arg(QFileInfo(filePath).fileName());
        return false;
    }
    if (!db.open()) {
        if (error)
            *error = db.lastError().text();
        return false;
    }
    if (!readsSchema(db, error)) {
        db.close();
        return false;
    }
    QSqlQuery pragma(db);
    pragma.exec(QStringLiteral("PRAGMA secure_delete=ON"));
    if (isInProgramFolder(filePath)) {
        pragma.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        pragma.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
        if (sqlite3 *handle = handleOf(db))
            sqlite3_wal_hook(handle, &afterWalCommit, nullptr);
    }
    return true;
}

// Writes the journal back into the file and empties it, waiting for other connections as long
// as the connection's busy timeout says; false when part of it could not be written back or
// emptied. A file not in WAL has no journal to write back (-1 pages).
bool truncatingCheckpoint(const QSqlDatabase &db)
{
    QSqlQuery checkpoint(db);
    if (!checkpoint.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")) || !checkpoint.next())
        return false;
    return checkpoint.value(0).toInt() == 0 && checkpoint.value(1).toInt() == checkpoint.value(2).toInt();
}

// The same without waiting: a reader or writer still using the journal leaves it for a later
// try. A journal that only had its pages written back keeps the size of the longest burst
// of commits since it was last emptied.
bool checkpointWithoutWaiting(const QSqlDatabase &db)
{
    const ShortWait noWait(db, 0);
    return truncatingCheckpoint(db);
}

int waitOf(const QSqlDatabase &db)
{
    QSqlQuery timeout(db);
    if (!timeout.exec(QStringLiteral("PRAGMA busy_timeout")) || !timeout.next())
        return -1;
    return timeout.value(0).toInt();
}

void setWaitOf(const QSqlDatabase &db, int milliseconds)
{
    QSqlQuery(db).exec(QStringLiteral("PRAGMA busy_timeout=%1").arg(milliseconds));
}

// --- the tables' version each connection has seen --------------------------------------

constexpr qint64 kUnreadableVersion = -1;

} // namespace

// The driver sizes a row from the statement's columns before its first step, and SQLite
// prepares the statement again at that step when the file's tables changed since: the row
// would be written with the new width past the old one's end. PRAGMA schema_version reads the
// file without looking at the connection's copy of the schema. Left on its row, it keeps the
// connection's read of the file open (in WAL no commit of another connection lands in it), so
// a statement prepared and started before it is reset sees the tables it was checked against.
// A watch goes before its connection closes.
class SchemaWatch {
public:
    // Begins the view (or joins the one a caller further out holds) and gives the version in
    // it. Once the version changed, the connection reads the tables' new form in this view.
    qint64 hold(const QSqlDatabase &db)
    {
        if (m_holders++ > 0)
            return m_seen;
        if (!m_statement)
            prepare(db);
        qint64 now = kUnreadableVersion;
        if (m_statement && sqlite3_step(m_statement) == SQLITE_ROW)
            now = sqlite3_column_int64(m_statement, 0);
        if (now == kUnreadableVersion) {
            if (m_statement)
                sqlite3_reset(m_statement);
            m_statement = nullptr; // prepared again next time, as on a reopened file
        } else if (now != m_seen) {
            QSqlQuery reload(db);
            reload.exec(QStringLiteral("SELECT 1 FROM sqlite_master LIMIT 1"));
        }
        m_seen = now;
        return now;
    }
    void release()
    {
        if (m_holders > 0 && --m_holders == 0 && m_statement)
            sqlite3_reset(m_statement);
    }

private:
    // Prepared by the driver, which finalizes it when the connection closes; stepped here.
    void prepare(const QSqlDatabase &db)
    {
        m_version = QSqlQuery(db);
        m_version.setForwardOnly(true);
        m_statement = m_version.prepare(QStringLiteral("PRAGMA schema_version")) ? statementOf(m_version) : nullptr;
    }

    QSqlQuery m_version; // kept prepared
    sqlite3_stmt *m_statement = nullptr; // m_version's
    int m_holders = 0;
    qint64 m_seen = kUnreadableVersion;
};

namespace {

// --- the long-lived connections of each thread ---------------------------------------

struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool exists = false;
    bool operator==(const FileIdentity &other) const
    {
        return exists == other.exists && device == other.device && inode == other.inode;
    }
};

// An open connection keeps its file's inode alive, so a file put in its place always has
// another number.
FileIdentity identityOf(const QByteArray &encodedPath)
{
    struct stat info { };
    if (::stat(encodedPath.constData(), &info) != 0)
        return {};
    return { info.st_dev, info.st_ino, true };
}

// A statement a long-lived connection ran before, kept prepared: running it again skips
// parsing its text. Kept only for the number of values it first ran with, so a call with
// another number fails as a new statement would instead of taking values left bound.
struct KeptStatement {
    QSqlQuery query;
    qsizetype valueCount = 0;
};

// A statement's text, hashed by its bytes at once: a look-up of a kept statement hashes
// its text at every run.
struct StatementTextHash {
    std::size_t operator()(const QString &sql) const noexcept
    {
        const QStringView text(sql);
        return std::hash<std::u16string_view> {}(std::u16string_view(text.utf16(), std::size_t(text.size())));
    }
};

// Statements built from other text each time (a script's own SQL) would otherwise pile up.
constexpr qsizetype kMostKeptStatements = 64;

struct SharedConnection {
    QString filePath;
    QByteArray encodedPath; // filePath as the system takes it, asked at every use
    QString name;
    FileIdentity identity; // of the file the open connection works on
    // Cleared before the connection closes: a closed connection's statements are gone.
    std::unordered_map<QString, KeptStatement, StatementTextHash> statements;
    qint64 statementsVersion = kUnreadableVersion; // of the schema they were prepared on
};

class ThreadConnections {
public:
    ~ThreadConnections()
    {
        closeAll();
        m_watches.clear();
    }

    SharedConnection *byPath(const QString &filePath)
    {
        const auto found = m_byPath.constFind(filePath);
        return found == m_byPath.cend() ? nullptr : &m_connections[*found];
    }
    SharedConnection *byName(const QString &name)
    {
        const auto found = m_byName.constFind(name);
        return found == m_byName.cend() ? nullptr : &m_connections[*found];
    }
    SharedConnection &add(const QString &filePath)
    {
        const QString name = QStringLiteral("shared %1 %2").arg(quintptr(this), 0, 16).arg(filePath);
        m_byPath.insert(filePath, m_connections.size());
        m_byName.insert(name, m_connections.size());
        m_connections.push_back({ filePath, QFile::encodeName(filePath), name, {}, {}, kUnreadableVersion });
        return m_connections.back();
    }
    // Connections whose file went away (a program folder removed) give their handles back;
    // the names stay for a file that comes again.
    void closeGone()
    {
        for (SharedConnection &shared : m_connections) {
            QSqlDatabase db = QSqlDatabase::database(shared.name, false);
            if (db.isOpen() && !(identityOf(shared.encodedPath) == shared.identity)) {
                forgetStatements(shared);
                db.close();
            }
        }
    }
    // Every connection this thread opened here, its long-lived ones among them.
    QStringList namesOpened() const
    {
        QStringList names;
        for (const auto &[name, watch] : m_watches)
            names.append(name);
        return names;
    }
    void closeAll()
    {
        for (SharedConnection &shared : m_connections) {
            forgetStatements(shared);
            close(shared.name);
        }
        m_connections.clear();
        m_byPath.clear();
        m_byName.clear();
    }

    // Each connection Db opened on this thread has its watch, kept until it closes.
    SchemaWatch *watchOf(const QString &name)
    {
        const auto found = m_watches.find(name);
        return found == m_watches.end() ? nullptr : &found->second;
    }
    void watch(const QString &name) { m_watches.try_emplace(name); }
    void forgetWatch(const QString &name) { m_watches.erase(name); }
    void forgetStatements(SharedConnection &shared)
    {
        shared.statements.clear();
        forgetWatch(shared.name);
        watch(shared.name);
    }

    // The journal of the file is written back once this thread has committed nothing to it
    // for a moment; a thread without an event loop has no timer to do it.
    void checkpointWhenIdle(const QString &filePath)
    {
        if (!QAbstractEventDispatcher::instance())
            return;
        m_idleFiles.insert(filePath);
        m_idleTries = 0;
        if (!m_idleTimer) {
            m_idleTimer = std::make_unique<QTimer>();
            m_idleTimer->setSingleShot(true);
            m_idleTimer->setInterval(kIdleCheckpointMs);
            QObject::connect(m_idleTimer.get(), &QTimer::timeout, m_idleTimer.get(), [this] { checkpointIdleFiles(); });
            // The thread's event loop goes before this does: its timer stops with it.
            QObject::connect(QAbstractEventDispatcher::instance(), &QObject::destroyed, m_idleTimer.get(),
                [this] { m_idleTimer->stop(); });
        }
        m_idleTimer->start();
    }

private:
    void checkpointIdleFiles()
    {
        // A reader that holds an old view keeps part of the journal; tried again a few times.
        constexpr int kMostTries = 10;
        const QSet<QString> files = std::exchange(m_idleFiles, {});
        for (const QString &filePath : files) {
            if (!checkpointFile(filePath) && m_idleTries < kMostTries)
                m_idleFiles.insert(filePath);
        }
        if (!m_idleFiles.isEmpty()) {
            ++m_idleTries;
            m_idleTimer->start();
        }
    }
    // On this thread's long-lived connection to the file when it has one, else on one opened
    // for the moment.
    bool checkpointFile(const QString &filePath)
    {
        if (SharedConnection *shared = byPath(filePath)) {
            const QSqlDatabase db = QSqlDatabase::database(shared->name, false);
            if (db.isOpen())
                return checkpointWithoutWaiting(db);
        }
        const QString name = QStringLiteral("checkpoint %1").arg(quintptr(this), 0, 16);
        bool done = false;
        {
            const QSqlDatabase db = open(name, filePath);
            done = db.isOpen() && checkpointWithoutWaiting(db);
        }
        close(name);
        return done;
    }

    std::vector<SharedConnection> m_connections;
    QHash<QString, std::size_t> m_byPath;
    QHash<QString, std::size_t> m_byName;
    std::unordered_map<QString, SchemaWatch> m_watches;
    QSet<QString> m_idleFiles;
    int m_idleTries = 0;
    std::unique_ptr<QTimer> m_idleTimer;
};

ThreadConnections &threadConnections()
{
    thread_local ThreadConnections connections;
    return connections;
}

void watchSchemaOf(const QString &connectionName)
{
    threadConnections().watch(connectionName);
}

void scheduleIdleCheckpoint(const QString &filePath)
{
    threadConnections().checkpointWhenIdle(filePath);
}

void logShared(const SharedConnection &shared, int number, const QString &description)
{
    LogError(kLogChannel, number, QFileInfo(shared.filePath).fileName() + QStringLiteral(": ") + description,
        QStringLiteral("Db:shared"));
}

bool openShared(SharedConnection &shared, QSqlDatabase &db, QString *error)
{
    if (!openReadWrite(db, shared.filePath, error))
        return false;
    shared.identity = identityOf(shared.encodedPath);
    return true;
}

// Closes the connection and opens it again on what the path holds now, in place, so every
// copy of the handle works on the new file. Logged either way.
bool reopenShared(SharedConnection &shared, QSqlDatabase &db, const QString &why, int number)
{
    threadConnections().forgetStatements(shared);
    db.close();
    QString error;
    const bool reopened = openShared(shared, db, &error);
    logShared(shared, number,
        why + (reopened ? QStringLiteral("; reopened") : QStringLiteral("; could not reopen: ") + error));
    return reopened;
}

// The connection as it should be used now: opened on first use; closed and opened again
// once when its file was replaced or removed since.
QSqlDatabase usableShared(SharedConnection &shared)
{
    QSqlDatabase db = QSqlDatabase::database(shared.name, false);
    if (!db.isValid()) {
        // Closed by its name elsewhere: it starts again as new.
        threadConnections().forgetStatements(shared);
        db = addConnection(shared.name, readWriteUri(shared.filePath), QStringLiteral("QSQLITE_OPEN_URI"));
        shared.identity = {};
    }
    const FileIdentity now = identityOf(shared.encodedPath);
    if (db.isOpen()) {
        if (now == shared.identity)
            return db;
        reopenShared(shared, db, QStringLiteral("the file was replaced or removed"), 0);
        return db;
    }
    if (now.exists) {
        const bool known = shared.identity.exists;
        QString error;
        if (openShared(shared, db, &error)) {
            if (known)
                logShared(shared, 0, QStringLiteral("the file is back; reopened"));
        } else if (!(now == shared.identity)) {
            // Once per file that cannot be opened, not at every use.
            shared.identity = now;
            logShared(shared, 0, QStringLiteral("could not open: ") + error);
        }
    }
    return db;
}

// The long-lived connection a statement failed on because the connection lost its file;
// null for any other failure or connection.
SharedConnection *sharedThatLostItsFile(const QSqlDatabase &db, const QSqlError &error)
{
    return lostItsFile(error) ? threadConnections().byName(db.connectionName()) : nullptr;
}

bool reopenAfterFailure(SharedConnection &shared, const QSqlDatabase &db, const QSqlError &error)
{
    QSqlDatabase handle = db;
    return reopenShared(
        shared, handle, QStringLiteral("a statement failed: ") + error.text(), primaryResultCode(error));
}

// The statement the connection kept for this text and number of values, if any.
KeptStatement *keptStatement(SharedConnection *shared, const QString &sql, qsizetype valueCount)
{
    if (!shared)
        return nullptr;
    const auto kept = shared->statements.find(sql);
    return kept != shared->statements.end() && kept->second.valueCount == valueCount ? &kept->second : nullptr;
}

// Runs a statement whose rows `take` reads at once (a write has none), on the kept statement
// of a long-lived connection or on a new one, and resets it after: no read stays open. A
// statement that failed because its connection lost its file runs once more after reopening.
// *failure, when given, receives why the statement did not run.
template <typename Take>
bool runAndTake(
    const QSqlDatabase &db, const QString &sql, const QVariantList &values, Take take, QSqlError *failure = nullptr)
{
    if (!db.isOpen()) {
        if (failure)
            *failure = QSqlError(QString(), QStringLiteral("the database is not open"));
        return false;
    }
    SharedConnection *shared = threadConnections().byName(db.connectionName());
    // Asked before any statement is prepared, so none is kept from before a change it missed.
    CheckedRun check(db);
    const qint64 version = check.schemaVersion();
    if (shared && (version == kUnreadableVersion || version != shared->statementsVersion)) {
        shared->statements.clear();
        shared->statementsVersion = version;
    }
    std::optional<QSqlError> error; // made only for a failure
    if (KeptStatement *kept = keptStatement(shared, sql, values.size())) {
        QSqlQuery &query = kept->query;
        const bool ran = check.run(query, values);
        if (ran)
            take(query);
        else
            error = query.lastError();
        query.finish();
        if (ran)
            return true;
    } else {
        QSqlQuery query(db);
        query.setForwardOnly(true);
        if (prepareAndRun(check, query, sql, values)) {
            take(query);
            if (shared) {
                query.finish();
                if (qsizetype(shared->statements.size()) >= kMostKeptStatements)
                    shared->statements.clear();
                shared->statements.insert_or_assign(sql, KeptStatement { std::move(query), values.size() });
            }
            return true;
        }
        error = query.lastError();
    }
    if (failure)
        *failure = *error;
    SharedConnection *lost = sharedThatLostItsFile(db, *error);
    if (!lost || !reopenAfterFailure(*lost, db, *error))
        return false;
    QSqlQuery again(db);
    again.setForwardOnly(true);
    CheckedRun checkAgain(db);
    if (!prepareAndRun(checkAgain, again, sql, values)) {
        if (failure)
            *failure = again.lastError();
        return false;
    }
    take(again);
    return true;
}

} // namespace

QString voicePath()
{
    return gProgramDir + QStringLiteral("voice.mdb");
}

QString faxPath()
{
    return gProgramDir + QStringLiteral("fax.mdb");
}

QSqlDatabase open(const QString &connectionName, const QString &filePath, QString *error)
{
    if (!QFileInfo(filePath).isFile()) {
        if (error)
            *error = QStringLiteral("the file %1 does not exist").arg(QFileInfo(filePath).fileName());
        return closedConnection(connectionName);
    }
    QSqlDatabase db = addConnection(connectionName, readWriteUri(filePath), QStringLiteral("QSQLITE_OPEN_URI"));
    if (!openReadWrite(db, filePath, error)) {
        db = QSqlDatabase();
        return closedConnection(connectionName);
    }
    return db;
}

QSqlDatabase openReadOnly(const QString &connectionName, const QString &filePath)
{
    if (!QFileInfo(filePath).isFile() || folderIsAnothers(filePath, nullptr))
        return closedConnection(connectionName);
    QUrl uri = QUrl::fromLocalFile(QFileInfo(filePath).absoluteFilePath());
    uri.setQuery(QStringLiteral("mode=ro"));
    QSqlDatabase db = addConnection(
        connectionName, uri.toString(QUrl::FullyEncoded), QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_OPEN_READONLY"));
    if (!db.open() || !readsSchema(db)) {
        db = QSqlDatabase();
        return closedConnection(connectionName);
    }
    return db;
}

QString filePathOf(const QSqlDatabase &db)
{
    const QString name = db.databaseName();
    if (!name.startsWith(QStringLiteral("file:")))
        return name;
    return QUrl(name).toLocalFile();
}

QSqlDatabase create(const QString &connectionName, const QString &filePath)
{
    if (QFileInfo::exists(filePath) || folderIsAnothers(filePath, nullptr))
        return closedConnection(connectionName);
    QSqlDatabase db = addConnection(connectionName, filePath, QString());
    if (!db.open()) {
        db = QSqlDatabase();
        return closedConnection(connectionName);
    }
    return db;
}

QSqlDatabase connection(const QString &connectionName)
{
    if (SharedConnection *shared = threadConnections().byName(connectionName))
        return usableShared(*shared);
    if (!QSqlDatabase::contains(connectionName))
        return QSqlDatabase();
    return QSqlDatabase::database(connectionName, false);
}

QSqlDatabase shared(const QString &filePath)
{
    ThreadConnections &connections = threadConnections();
    // Connections are known by absolute clean paths: such a path needs no making absolute.
    SharedConnection *found = connections.byPath(filePath);
    const QString absolute = found ? QString() : QFileInfo(filePath).absoluteFilePath();
    if (!found)
        found = connections.byPath(absolute);
    if (!found) {
        connections.closeGone();
        found = &connections.add(absolute);
    }
    return usableShared(*found);
}

QSqlDatabase sharedVoice()
{
    return shared(voicePath());
}

QSqlDatabase sharedFax()
{
    return shared(faxPath());
}

QString sharedName(const QString &filePath)
{
    const QSqlDatabase db = shared(filePath);
    return db.isOpen() ? db.connectionName() : QString();
}

void closeShared()
{
    threadConnections().closeAll();
}

void closeThreadConnections()
{
    closeShared();
    for (const QString &name : threadConnections().namesOpened())
        close(name);
}

void close(const QString &connectionName)
{
    ThreadConnections &connections = threadConnections();
    if (SharedConnection *shared = connections.byName(connectionName))
        connections.forgetStatements(*shared);
    connections.forgetWatch(connectionName);
    if (!QSqlDatabase::contains(connectionName))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
}

CheckedRun::CheckedRun(const QSqlDatabase &db)
    : m_watch(db.isOpen() ? threadConnections().watchOf(db.connectionName()) : nullptr)
{
    if (m_watch)
        m_version = m_watch->hold(db);
}

CheckedRun::~CheckedRun()
{
    end();
}

bool CheckedRun::run(QSqlQuery &query, const QVariantList &values)
{
    if (!readsRows(statementOf(query)))
        end();
    const bool ran = runPrepared(query, values);
    end();
    return ran;
}

void CheckedRun::end()
{
    if (SchemaWatch *watch = std::exchange(m_watch, nullptr))
        watch->release();
}

bool writeJournalBack(const QSqlDatabase &db)
{
    return truncatingCheckpoint(db);
}

int busyTimeout()
{
    return gBusyTimeoutMs;
}

void setBusyTimeout(int milliseconds)
{
    gBusyTimeoutMs = qMax(0, milliseconds);
}

int waitNoLongerThan(int milliseconds)
{
    const int before = gBusyTimeoutMs;
    gBusyTimeoutMs = qMin(gBusyTimeoutMs, qMax(0, milliseconds));
    for (const QString &name : threadConnections().namesOpened()) {
        const QSqlDatabase db = QSqlDatabase::database(name, false);
        const int waits = db.isOpen() ? waitOf(db) : 0;
        if (waits < 0 || waits > gBusyTimeoutMs)
            setWaitOf(db, gBusyTimeoutMs);
    }
    return before;
}

bool exec(const QSqlDatabase &db, const QString &sql, const QVariantList &values, QString *error)
{
    QSqlError failure;
    const bool ran = runAndTake(
        db, sql, values, [](QSqlQuery &) {}, &failure);
    if (!ran && error)
        *error = failure.text();
    return ran;
}

QSqlQuery select(const QSqlDatabase &db, const QString &sql, const QVariantList &values, bool *ok)
{
    QSqlQuery query(db);
    bool ran = false;
    if (db.isOpen()) {
        CheckedRun check(db);
        ran = prepareAndRun(check, query, sql, values);
    }
    if (!ran && db.isOpen()) {
        const QSqlError error = query.lastError();
        if (SharedConnection *shared = sharedThatLostItsFile(db, error)) {
            query = QSqlQuery(); // finished before its connection closes
            if (reopenAfterFailure(*shared, db, error)) {
                query = QSqlQuery(db);
                CheckedRun check(db);
                ran = prepareAndRun(check, query, sql, values);
            }
        }
    }
    if (ok)
        *ok = ran;
    return query;
}

QVariant scalar(const QSqlDatabase &db, const QString &sql, const QVariantList &values, const QVariant &defaultValue)
{
    QVariant value = defaultValue;
    runAndTake(db, sql, values, [&value](QSqlQuery &query) {
        if (query.next())
            value = query.value(0);
    });
    return value;
}

bool readAtOnce(const QSqlDatabase &db, const QString &sql, const QVariantList &values,
    const std::function<void(QSqlQuery &)> &take)
{
    return runAndTake(db, sql, values, take);
}

bool hasRow(const QSqlDatabase &db, const QString &sql, const QVariantList &values, bool *ok)
{
    bool row = false;
    const bool ran = runAndTake(db, sql, values, [&row](QSqlQuery &query) { row = query.next(); });
    if (ok)
        *ok = ran;
    return row;
}

ShortWait::ShortWait(const QSqlDatabase &db, int milliseconds)
    : m_db(db)
{
    if (!m_db.isOpen())
        return;
    m_waited = waitOf(m_db);
    if (m_waited >= 0)
        setWaitOf(m_db, qMin(m_waited, milliseconds));
}

ShortWait::~ShortWait()
{
    if (m_waited >= 0 && m_db.isOpen())
        setWaitOf(m_db, m_waited);
}

Batch::Batch(const QSqlDatabase &db)
    : m_db(db)
{
    m_began = m_db.isOpen() && exec(m_db, QStringLiteral("BEGIN IMMEDIATE"));
}

Batch::~Batch()
{
    if (m_began && !exec(m_db, QStringLiteral("COMMIT")))
        exec(m_db, QStringLiteral("ROLLBACK"));
}

} // namespace Db

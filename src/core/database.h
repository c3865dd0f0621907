#pragma once
// The system's databases, voice.mdb and fax.mdb, on SQLite. Each owner (the main window,
// each line window, the caller-ID feed) keeps its own named connection for its lifetime.
// Values always go in as bound parameters. A failed statement never stops its caller:
// these functions report failure in their result and the caller goes on with its default.
// Nothing here throws.

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <functional>

namespace Db {

QString voicePath(); // gProgramDir + "voice.mdb"
QString faxPath(); // gProgramDir + "fax.mdb"

// Opens (or reopens) the connection of this name on an existing database file. Files in
// the program folder use the WAL journal; a file elsewhere (another station's folder on a
// share, where WAL's shared memory does not work) keeps the journal it has. Freed space is
// zeroed (secure_delete), so a replaced secret leaves no copy in the file. A commit to a file
// in WAL has the journal written back into the file and emptied once the committing thread has
// written nothing for kIdleCheckpointMs, tried again a few times while another connection still
// uses it (a thread without an event loop leaves it to SQLite's own checkpoint, every thousand
// pages, and to the last close): a copy of the file alone, as a backup takes it, holds what was
// done up to a moment before, also after a kill, and a burst of commits leaves no journal of
// its size behind. The result is
// not open when the file is missing, is not a database or is damaged; a write-protected
// file opens for reading only, so its writes fail. A missing file is never created here.
// *error, when given, receives why the connection is not open (empty when it is).
QSqlDatabase open(const QString &connectionName, const QString &filePath, QString *error = nullptr);
// Opens the connection of this name for reading only: it never writes, so readers on
// other threads need no lock of their own. Not open when the file is missing or unreadable.
QSqlDatabase openReadOnly(const QString &connectionName, const QString &filePath);
constexpr int kIdleCheckpointMs = 1500;
// Writes the journal back into the file and empties it now, waiting (up to busyTimeout()) for
// readers to let go: for a change that must leave no older copy behind, as a secret replaced.
// False when part of the journal could not be written back.
bool writeJournalBack(const QSqlDatabase &db);
// The file a connection of open() or openReadOnly() works on.
QString filePathOf(const QSqlDatabase &db);
// Creates a new, empty database file and opens the connection of this name on it; not
// open when the file exists already or cannot be created.
QSqlDatabase create(const QString &connectionName, const QString &filePath);
// An open connection by name, or an invalid one.
QSqlDatabase connection(const QString &connectionName);
// Closes the connection and forgets its name. Finish the connection's queries first.
void close(const QString &connectionName);

// The long-lived connection of the calling thread to a database file, opened (and its
// schema read) the first time the thread asks for it and kept for the thread's life: one
// per file and thread, as a connection belongs to the thread that opened it. Before each
// use the file is compared with the one opened: a file replaced or removed meanwhile is
// reopened once and the reopening logged. Not open while the file cannot be opened. No file of
// the program folder is opened by path once the folder's path names another folder
// (ProgramFolder::isStillOwn): then the connection closes and stays closed.
// Every statement runs on its own and leaves no query open (finish or drop each QSqlQuery
// before the event loop runs), so each sees what other connections committed up to then.
QSqlDatabase shared(const QString &filePath);
QSqlDatabase sharedVoice(); // shared(voicePath())
QSqlDatabase sharedFax(); // shared(faxPath())
// The name of the calling thread's long-lived connection to the file, opening it as shared()
// does; empty while the file cannot be opened.
QString sharedName(const QString &filePath);
// Closes the calling thread's long-lived connections (a test's folder that goes away).
void closeShared();
// Closes every connection the calling thread opened here, the long-lived ones included: the
// last connection to a file to close writes its journal back and removes it.
void closeThreadConnections();

// Runs the statements of one event as one transaction on a connection, so a change of
// several rows is written once. Inside a transaction already open on the connection it
// adds nothing; when the transaction cannot start, each statement commits on its own.
class Batch {
public:
    explicit Batch(const QSqlDatabase &db);
    ~Batch();
    Batch(const Batch &) = delete;
    Batch &operator=(const Batch &) = delete;

private:
    QSqlDatabase m_db;
    bool m_began = false;
};

// How long a statement waits for another connection's lock before it fails (ms). Applies
// to connections opened afterwards; tests shorten it.
int busyTimeout();
void setBusyTimeout(int milliseconds);
// From now on no statement of the calling thread waits longer than `milliseconds` for another
// connection's lock, on the connections open now as on those opened later; a shorter wait
// stays. Returns the busy timeout before, which setBusyTimeout gives back to later connections.
int waitNoLongerThan(int milliseconds);

// While it lasts, a statement on the connection waits at most `milliseconds` for another
// connection's lock (in place of the busy timeout) before it fails: for a write that may be
// done later but must not hold up what comes after it.
class ShortWait {
public:
    ShortWait(const QSqlDatabase &db, int milliseconds);
    ~ShortWait();
    ShortWait(const ShortWait &) = delete;
    ShortWait &operator=(const ShortWait &) = delete;

private:
    QSqlDatabase m_db;
    int m_waited = -1; // the wait it had before; -1 when it could not be read
};

// A statement's run checked against the version of the file's tables (PRAGMA schema_version).
// Another program may add, remove or reorder columns: once the version changed, the connection
// reads the tables' new form before the constructor returns, so a statement prepared after it
// is prepared for them; one prepared under another version must be prepared again, as one that
// reads every column would give rows of another width than it was prepared for. From the check
// until the statement's first step the connection keeps one view of the file (in WAL, no commit
// of another connection lands in it), so no change comes between the two; a statement that
// writes starts after the view, in the newest one. Every statement of the functions below runs
// through one. The connection stays open while one lasts.
class SchemaWatch;
class CheckedRun {
public:
    explicit CheckedRun(const QSqlDatabase &db);
    ~CheckedRun();
    CheckedRun(const CheckedRun &) = delete;
    CheckedRun &operator=(const CheckedRun &) = delete;

    // -1 when it cannot be read.
    qint64 schemaVersion() const { return m_version; }
    // Binds the values in order and runs the statement, prepared since the check, ending the
    // view once it has started; false when it failed.
    bool run(QSqlQuery &query, const QVariantList &values);
    // Ends the view without a statement (one that could not be prepared).
    void end();

private:
    SchemaWatch *m_watch = nullptr; // the connection's, while it holds the view
    qint64 m_version = -1;
};

// exec(), scalar(), readAtOnce() and hasRow() run a statement on a long-lived connection prepared once
// (kept until the connection closes or a table changes) and reset it before they return.
// Runs one statement with its values bound in order; false when it failed, and *error, when
// given, holds the database's own text then.
bool exec(const QSqlDatabase &db, const QString &sql, const QVariantList &values = {}, QString *error = nullptr);
// Runs a query with its values bound; *ok tells whether it ran. Step through with next().
QSqlQuery select(const QSqlDatabase &db, const QString &sql, const QVariantList &values = {}, bool *ok = nullptr);
// The first column of the first row, or the default when there is none or it failed.
QVariant scalar(const QSqlDatabase &db, const QString &sql, const QVariantList &values = {},
    const QVariant &defaultValue = QVariant());
// Runs a query and hands it to `take`, which reads the rows it needs there and then; false
// when it did not run.
bool readAtOnce(const QSqlDatabase &db, const QString &sql, const QVariantList &values,
    const std::function<void(QSqlQuery &)> &take);
// Whether the query gives a row; *ok tells whether it ran.
bool hasRow(const QSqlDatabase &db, const QString &sql, const QVariantList &values = {}, bool *ok = nullptr);

} // namespace Db

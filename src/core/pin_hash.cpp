/*
 * Turns mailbox PINs into argon2id strings with libsodium and checks entered PINs against what
 * UserInfo stores, hashed or in clear. A check runs in three steps: storedPins reads the rows,
 * firstMatch compares them and makes a hash when the hit was in clear, and replaceClearMatch
 * writes that hash back; pinMatches runs the three in order on the calling thread. hashPlainPins
 * converts a whole file without waiting for a match. Both ways of writing end in
 * replaceOnWritable, which changes a row only while it still holds the value that was read.
 */
#include "core/pin_hash.h"

#include "core/database.h"

#include <QList>
#include <QSqlQuery>
#include <QtConcurrent/QtConcurrentMap>

#include <sodium.h>

namespace PinHash {

namespace {

bool sodiumReady()
{
    return sodium_init() >= 0; // thread-safe, cheap after the first call
}

QString connectionName(const char *purpose)
{
    // The counter makes each name new within the process, such as "pinhash write 0" and then
    // "pinhash read 1", so calls on several threads do not meet on one connection name.
    static QAtomicInt serial;
    return QStringLiteral("pinhash %1 %2").arg(QLatin1String(purpose)).arg(serial.fetchAndAddRelaxed(1));
}

// The rows whose PIN is kept in clear; *ok false when the select failed.
QList<StoredPin> plainPins(const QSqlDatabase &db, bool *ok)
{
    QList<StoredPin> found;
    QSqlQuery rows = Db::select(db, QStringLiteral("SELECT rowid, pasword FROM UserInfo ORDER BY rowid"), {}, ok);
    while (rows.next()) {
        const QString stored = rows.value(1).toString();
        // An empty value is no PIN and a hashed one is done already, so a second run over a
        // converted file finds nothing to do.
        if (!stored.isEmpty() && !isHashed(stored))
            found.append({ rows.value(0).toLongLong(), stored });
    }
    return found;
}

// The connection zeroes freed space (secure_delete), so a replaced PIN does not stay in the
// file once the journal is written back.
bool replaceOnWritable(const QString &path, const QList<StoredPin> &rows, const QList<QString> &hashes)
{
    const QString name = connectionName("write");
    bool done = false;
    {
        // The handle lives in this inner block so that it is gone before the connection is closed
        // by name: QtSql counts a connection as in use while a handle to it exists.
        const QSqlDatabase db = Db::open(name, path);
        // IMMEDIATE takes the write lock at once, so a file locked by another writer fails here,
        // before a row is touched.
        if (db.isOpen() && Db::exec(db, QStringLiteral("BEGIN IMMEDIATE"))) {
            done = true;
            // hashes and rows run in parallel, the hash at i belonging to the row at i. The first
            // update that fails ends the loop, and the rollback below undoes those before it.
            for (qsizetype i = 0; done && i < rows.size(); ++i)
                // Only a PIN still as read is replaced: one changed meanwhile stays.
                done = Db::exec(db, QStringLiteral("UPDATE UserInfo SET pasword = ? WHERE rowid = ? AND pasword = ?"),
                    { hashes.at(i), rows.at(i).rowid, rows.at(i).stored });
            done = done && Db::exec(db, QStringLiteral("COMMIT"));
            if (!done)
                Db::exec(db, QStringLiteral("ROLLBACK"));
            else
                Db::writeJournalBack(db);
        }
    }
    Db::close(name);
    return done;
}

} // namespace

QString prefix()
{
    return QStringLiteral("$argon2id$");
}

bool isHashed(const QString &stored)
{
    // Only the start is looked at, so an argon2id string made with other costs counts as hashed
    // too.
    return stored.startsWith(prefix());
}

QString hashPin(const QString &pin)
{
    if (!sodiumReady())
        return {};
    const QByteArray bytes = pin.toUtf8();
    char out[crypto_pwhash_STRBYTES] = {};
    if (crypto_pwhash_str_alg(
            out, bytes.constData(), quint64(bytes.size()), kOpsLimit, kMemLimit, crypto_pwhash_ALG_ARGON2ID13)
        != 0)
        return {};
    return QString::fromLatin1(out);
}

bool matchesStored(const QString &stored, const QString &pin)
{
    // Tested first because an empty stored value would equal an empty PIN in the plain comparison
    // below.
    if (stored.isEmpty() || pin.isEmpty())
        return false;
    if (!isHashed(stored))
        return stored == pin;
    if (!sodiumReady())
        return false;
    const QByteArray hash = stored.toLatin1();
    const QByteArray bytes = pin.toUtf8();
    // The salt and the costs are read from the stored string, so hashes made before a change of
    // kOpsLimit or kMemLimit still verify.
    return crypto_pwhash_str_verify(hash.constData(), bytes.constData(), quint64(bytes.size())) == 0;
}

QList<StoredPin> storedPins(const QSqlDatabase &db, const QString &mailbox)
{
    QList<StoredPin> values;
    QSqlQuery rows = Db::select(
        db, QStringLiteral("SELECT rowid, pasword FROM UserInfo WHERE mailboxnr = ? ORDER BY rowid"), { mailbox });
    while (rows.next())
        values.append({ rows.value(0).toLongLong(), rows.value(1).toString() });
    return values;
}

PinMatch firstMatch(const QList<StoredPin> &values, const QStringList &pins)
{
    PinMatch match;
    // The PINs are the outer loop, so their order wins over that of the rows: with PINs A, B and
    // rows holding B, A the match is A in the second row. Each hashed row tried costs a full
    // argon2id run.
    for (const QString &pin : pins) {
        for (const StoredPin &value : values) {
            if (!matchesStored(value.stored, pin))
                continue;
            match.matched = true;
            if (!isHashed(value.stored)) {
                match.inClear = value;
                // When no hash can be made the PIN still counts as matched; replaceClearMatch sees
                // the empty hash and leaves the row as it is.
                match.hash = hashPin(pin);
            }
            return match;
        }
    }
    return match;
}

void replaceClearMatch(const QString &databasePath, const PinMatch &match)
{
    if (match.inClear && !match.hash.isEmpty())
        replaceOnWritable(databasePath, { *match.inClear }, { match.hash });
}

bool pinMatches(const QSqlDatabase &db, const QString &mailbox, const QString &pin)
{
    if (pin.isEmpty())
        return false;
    const PinMatch match = firstMatch(storedPins(db, mailbox), { pin });
    replaceClearMatch(Db::filePathOf(db), match);
    return match.matched;
}

bool pinMatchesInFile(const QString &databasePath, const QString &mailbox, const QString &pin)
{
    const QSqlDatabase db = Db::shared(databasePath);
    return db.isOpen() && pinMatches(db, mailbox, pin);
}

int hashPlainPins(const QString &databasePath)
{
    const QString name = connectionName("read");
    bool ok = false;
    QList<StoredPin> rows;
    {
        const QSqlDatabase db = Db::open(name, databasePath);
        if (db.isOpen())
            rows = plainPins(db, &ok);
    }
    Db::close(name);
    if (!ok)
        return -1;
    if (rows.isEmpty())
        return 0;
    QList<QString> pins;
    for (const StoredPin &row : rows)
        pins.append(row.stored);
    // blockingMapped waits for all hashes and keeps the order of its input, which
    // replaceOnWritable relies on to pair each hash with its row.
    const QList<QString> hashes = QtConcurrent::blockingMapped(pins, &hashPin);
    if (hashes.contains(QString()))
        return -1; // a hash that could not be made: keep every row as it is
    return replaceOnWritable(databasePath, rows, hashes) ? int(rows.size()) : -1;
}

} // namespace PinHash

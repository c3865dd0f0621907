#pragma once
// Mailbox PINs at rest: libsodium's argon2id string ("$argon2id$v=19$m=19456,t=2,p=1$...",
// 97 characters), never the PIN itself. A stored value without that start is a PIN kept in
// clear by an earlier build or typed in by SQL; it is compared as it stands and replaced by
// its hash the first time it matches.

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <optional>

namespace PinHash {

// Cost of one hash and one check: two passes over 19 MiB. Checked on the thread that runs
// every line, so it stays far below libsodium's "interactive" 64 MiB.
constexpr unsigned long long kOpsLimit = 2;
constexpr std::size_t kMemLimit = 19u * 1024u * 1024u;

// "$argon2id$"
QString prefix();
bool isHashed(const QString &stored);

// The stored form of a PIN; empty when it cannot be made (no memory): never store the PIN
// instead. Pure, safe on any thread.
QString hashPin(const QString &pin);

// True when the entered PIN is the one the stored value holds. An empty PIN or an empty
// stored value never matches.
bool matchesStored(const QString &stored, const QString &pin);

// A mailbox's PIN check in three steps, so that the costly middle one can run off the
// thread that reads and writes the database: the values stored for the mailbox, the first
// PIN they hold, and the hash that replaces a PIN found kept in clear.
struct StoredPin {
    qint64 rowid = 0;
    QString stored;
};
QList<StoredPin> storedPins(const QSqlDatabase &db, const QString &mailbox);

struct PinMatch {
    bool matched = false;
    // The row that held the PIN in clear, with the hash to store instead.
    std::optional<StoredPin> inClear;
    QString hash;
};
// The first of the PINs, in order, that one of the values holds (rows in order). Pure,
// safe on any thread.
PinMatch firstMatch(const QList<StoredPin> &values, const QStringList &pins);
// Stores the hash of a PIN the match found kept in clear; nothing otherwise.
void replaceClearMatch(const QString &databasePath, const PinMatch &match);

// True when a UserInfo row whose mailboxnr equals the mailbox holds the PIN. db may be
// read-only: a PIN found in clear is hashed over a writable connection of its own.
bool pinMatches(const QSqlDatabase &db, const QString &mailbox, const QString &pin);
// The same on the calling thread's long-lived connection to the database file.
bool pinMatchesInFile(const QString &databasePath, const QString &mailbox, const QString &pin);

// Replaces every non-empty PIN kept in clear in the database file by its hash: the hashes
// are made on the thread pool, then written in one transaction with secure_delete on, and the
// journal written back into the file at once, so no clear PIN stays in either. The number of
// PINs replaced; -1 when the file cannot be read or written (nothing changes).
int hashPlainPins(const QString &databasePath);

} // namespace PinHash

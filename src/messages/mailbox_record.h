#pragma once
// One mailbox as the mailbox window reads and writes it: its UserInfo row and its e-mail
// settings (the UserInfo switches and the user_email rows). No windows. Every statement
// binds its values; the caller passes an open connection to voice.mdb.

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <span>

struct MailboxFields {
    QString Firstname, Lastname, mailboxnr, Notes, Salution, CompanyName, Department, Building, Street, Town,
        County, Postcode, WorkPhone, WorkFax, HomePhone, MobilePhone, EMail, Country, msgwaiting;
    // The PIN typed into the window. Never loaded: the row holds only its hash. Empty on an
    // edit keeps the stored PIN.
    QString pasword;
    bool pinStored = false; // loaded: the row holds a PIN (hashed or not)
    QString extra1; // as loaded, written back trimmed
    bool exchangeDelivery = false; // extra2 is exactly "yes"
    bool leaveMessageEnabled = true; // a null loads as ticked
    bool retrieveMessageEnabled = true;
    qint64 rowid = 0; // the row LoadMailboxFields found; the row an edit writes
};

// The text columns in the order StoreMailboxFields writes them, with the window's limits
// (0: none). pasword is not among them: it is written only as a hash.
struct MailboxTextColumn {
    const char *column;
    QString MailboxFields::*field;
    int limit;
};
std::span<const MailboxTextColumn> mailboxTextColumns();
constexpr int kMailboxNumberLimit = 25;
constexpr int kPinLimit = 15;

enum class LoadResult { Found, NotFound, Failed };
// The first row in table order whose mailboxnr equals the number (as text, exactly).
LoadResult LoadMailboxFields(const QSqlDatabase &db, const QString &number, MailboxFields &fields);

enum class StoreMode { AddRow, EditRow };
// AddRow inserts a row unless one holds the number already (checked in the same statement:
// *taken); EditRow updates fields.rowid. A typed PIN is stored as its hash; an empty one
// leaves the column alone on an edit. False when nothing was written.
bool StoreMailboxFields(const QSqlDatabase &db, const MailboxFields &fields, StoreMode mode, bool *taken = nullptr);

// A fresh look at the table: true when a row holds this number now.
bool mailboxNumberTaken(const QSqlDatabase &db, const QString &number);

// The row a deletion removes: the first in table order whose mailboxnr equals the number
// as text. Its rowid is 0 when no row holds the number (or the table cannot be read).
struct MailboxRow {
    qint64 rowid = 0;
    QString mailboxnr; // as stored
};
MailboxRow FindMailboxRow(const QSqlDatabase &db, const QString &number);

enum class DeleteResult { Deleted, Gone, Failed };
// Deletes the found row, then the user_internal and User_group rows of its trimmed number, in
// one transaction: a failure part way changes nothing (Failed), and a row that another
// station removed since it was found deletes nothing (Gone). user_email rows stay.
DeleteResult DeleteMailboxRows(const QSqlDatabase &db, const MailboxRow &row);

struct EmailSettings {
    bool forwUnallocatedEmail = false;
    bool forwEmail = false;
    bool replyByVoice = false;
    bool retrieveEmail = false;
    QStringList addresses; // sorted alphabetically
};
EmailSettings LoadEmailSettings(const QSqlDatabase &db, const QString &number);
// In one savepoint: on a failure nothing changes (the delete of the addresses is undone
// too). Nests inside the caller's transaction.
bool SaveEmailSettings(const QSqlDatabase &db, const QString &number, const EmailSettings &settings);

/*
 * Carries a mailbox's settings between the database and the structures that the program edits.
 * kTextColumns ties each plain text column to its member, and loading and storing both walk it, so
 * a column added there takes part in both. LoadMailboxFields also fetches the rowid, which
 * StoreMailboxFields needs to change that same row; adding a row needs a free number instead. The
 * PIN travels one way: it is written as a hash, and loading tells only whether one is stored.
 * E-mail settings and deletion touch several tables, so each groups its writes to succeed or be
 * undone together.
 */
#include "messages/mailbox_record.h"

#include "core/conversions.h"
#include "core/database.h"
#include "core/pin_hash.h"

#include <QSqlQuery>

namespace {

using F = MailboxFields;

// The order here is also the order of the SELECT list and of the values read back in
// LoadMailboxFields. The number in each entry is not applied when storing, so a longer text is not
// cut here.
constexpr MailboxTextColumn kTextColumns[] = {
    { "Firstname", &F::Firstname, 20 },
    { "Lastname", &F::Lastname, 20 },
    { "mailboxnr", &F::mailboxnr, kMailboxNumberLimit },
    { "Notes", &F::Notes, 0 },
    { "Salution", &F::Salution, 4 },
    { "CompanyName", &F::CompanyName, 50 },
    { "Department", &F::Department, 50 },
    { "Building", &F::Building, 50 },
    { "Street", &F::Street, 50 },
    { "Town", &F::Town, 50 },
    { "County", &F::County, 50 },
    { "Postcode", &F::Postcode, 15 },
    { "WorkPhone", &F::WorkPhone, 30 },
    { "WorkFax", &F::WorkFax, 30 },
    { "HomePhone", &F::HomePhone, 30 },
    { "MobilePhone", &F::MobilePhone, 30 },
    { "EMail", &F::EMail, 50 },
    { "Country", &F::Country, 20 },
    { "msgwaiting", &F::msgwaiting, 50 },
};

// A switch is on only when it holds 1; null and anything else are off.
bool isOn(const QVariant &value)
{
    // The text "1" converts to 1.0 and is on as well; a text such as "yes" converts to 0 and is
    // off.
    return !value.isNull() && value.toDouble() == 1.0;
}

// Trimmed, and empty rather than null: every column of the window holds a text.
QString storedText(const QString &text)
{
    const QString trimmed = Conv::trimBlanks(text);
    // Qt binds a null QString as SQL NULL, so an empty text is put in its place.
    return trimmed.isNull() ? QStringLiteral("") : trimmed;
}

struct ColumnValue {
    QString column;
    QVariant value;
};

// The values StoreMailboxFields writes, in its order; empty when the PIN cannot be hashed.
QList<ColumnValue> storedValues(const MailboxFields &fields, StoreMode mode)
{
    QList<ColumnValue> values;
    for (const MailboxTextColumn &text : kTextColumns) {
        values.append({ QString::fromLatin1(text.column), storedText(fields.*text.field) });
        if (QLatin1String(text.column) == QLatin1String("Notes")) {
            const QString pin = Conv::trimBlanks(fields.pasword);
            // With no PIN typed, an edit leaves the column out and the stored hash stays as it is;
            // a new row gets an empty text.
            if (!pin.isEmpty()) {
                const QString hash = PinHash::hashPin(pin);
                // The empty list makes StoreMailboxFields stop before it writes, so no other
                // change is saved without the new PIN.
                if (hash.isEmpty())
                    return {};
                values.append({ QStringLiteral("pasword"), hash });
            } else if (mode == StoreMode::AddRow) {
                values.append({ QStringLiteral("pasword"), storedText(pin) });
            }
        }
    }
    // Both day counts are set to 0 at each store, whatever the row held before.
    values.append({ QStringLiteral("DaysDeletePlayed"), 0 });
    values.append({ QStringLiteral("DaysDeleteNotPlayed"), 0 });
    values.append({ QStringLiteral("extra1"), storedText(fields.extra1) });
    values.append({ QStringLiteral("extra2"), fields.exchangeDelivery ? QStringLiteral("yes") : QStringLiteral("no") });
    values.append({ QStringLiteral("leavemessage_enabled"), fields.leaveMessageEnabled ? 1 : 0 });
    values.append({ QStringLiteral("retrievemessage_enabled"), fields.retrieveMessageEnabled ? 1 : 0 });
    return values;
}

// Runs a write and tells how many rows it changed; -1 when it failed.
int rowsChanged(const QSqlDatabase &db, const QString &sql, const QVariantList &values)
{
    bool ran = false;
    QSqlQuery query = Db::select(db, sql, values, &ran);
    // -1 keeps a failed statement apart from one that ran and matched no row, which the callers
    // answer differently.
    return ran ? query.numRowsAffected() : -1;
}

} // namespace

// The view points at a constant table that lasts as long as the program, so callers may keep it.
std::span<const MailboxTextColumn> mailboxTextColumns()
{
    return kTextColumns;
}

LoadResult LoadMailboxFields(const QSqlDatabase &db, const QString &number, MailboxFields &fields)
{
    QStringList columns;
    for (const MailboxTextColumn &text : kTextColumns)
        columns << QString::fromLatin1(text.column);
    // These follow the text columns in exactly the order in which "at" counts below; a change here
    // needs the same change there.
    columns << QStringLiteral("pasword") << QStringLiteral("extra1") << QStringLiteral("extra2")
            << QStringLiteral("leavemessage_enabled") << QStringLiteral("retrievemessage_enabled")
            << QStringLiteral("rowid");
    bool ok = false;
    // If a number occurs twice, the row with the lowest rowid is taken, as in LoadEmailSettings
    // and FindMailboxRow.
    QSqlQuery row = Db::select(db,
        QStringLiteral("SELECT %1 FROM UserInfo WHERE mailboxnr = ? ORDER BY rowid LIMIT 1").arg(columns.join(u',')),
        { number }, &ok);
    if (!ok)
        return LoadResult::Failed;
    if (!row.next())
        return LoadResult::NotFound;
    int at = 0;
    for (const MailboxTextColumn &text : kTextColumns)
        fields.*text.field = row.value(at++).toString();
    // Left empty on purpose of the store: an EditRow with an empty PIN keeps the stored one.
    fields.pasword.clear();
    fields.pinStored = !row.value(at++).toString().isEmpty();
    fields.extra1 = row.value(at++).toString();
    // Compared here: the column's collation would take "Yes" for "yes".
    fields.exchangeDelivery = row.value(at++).toString() == QStringLiteral("yes");
    for (bool *enabled : { &fields.leaveMessageEnabled, &fields.retrieveMessageEnabled }) {
        // A null column leaves the switch as the caller set it before the call.
        const QVariant stored = row.value(at++);
        if (!stored.isNull())
            *enabled = isOn(stored);
    }
    fields.rowid = row.value(at).toLongLong();
    return LoadResult::Found;
}

bool StoreMailboxFields(const QSqlDatabase &db, const MailboxFields &fields, StoreMode mode, bool *taken)
{
    if (taken)
        *taken = false;
    const QList<ColumnValue> values = storedValues(fields, mode);
    if (values.isEmpty())
        return false;
    QStringList columns;
    QVariantList bound;
    for (const ColumnValue &entry : values) {
        columns << entry.column;
        bound << entry.value;
    }
    if (mode == StoreMode::EditRow) {
        bound << fields.rowid;
        // The separator supplies all but the last placeholder: columns a and b join to "a = ?, b",
        // and the statement's own " = ?" completes it. Anything but one changed row, such as a row
        // deleted meanwhile, gives false.
        return rowsChanged(db,
                   QStringLiteral("UPDATE UserInfo SET %1 = ? WHERE rowid = ?").arg(columns.join(QStringLiteral(" = ?, "))),
                   bound)
            == 1;
    }
    const QString number = Conv::trimBlanks(fields.mailboxnr);
    bound << number;
    // Test and insert are one statement, so no other writer can take the number in between. The
    // last bound value is the trimmed number, the same form that is stored.
    const int added = rowsChanged(db,
        QStringLiteral("INSERT INTO UserInfo (%1) SELECT %2 WHERE NOT EXISTS (SELECT 1 FROM UserInfo WHERE mailboxnr = ?)")
            .arg(columns.join(u','), QStringList(columns.size(), QStringLiteral("?")).join(u',')),
        bound);
    // 0 rows means that the number exists already; a failed statement gives -1 and leaves *taken
    // false.
    if (added == 0 && taken)
        *taken = true;
    return added == 1;
}

// Compares the number as given, without trimming. The answer may be outdated by the time of a
// store, which makes its own test.
bool mailboxNumberTaken(const QSqlDatabase &db, const QString &number)
{
    return Db::scalar(db, QStringLiteral("SELECT 1 FROM UserInfo WHERE mailboxnr = ? LIMIT 1"), { number }).isValid();
}

EmailSettings LoadEmailSettings(const QSqlDatabase &db, const QString &number)
{
    const QString mailbox = Conv::trimBlanks(number);
    EmailSettings settings;
    QSqlQuery row = Db::select(db,
        QStringLiteral("SELECT forw_unallocated_email, forw_email, reply_by_voice, retrieve_email FROM UserInfo "
                       "WHERE mailboxnr = ? ORDER BY rowid LIMIT 1"),
        { mailbox });
    // Without a row the switches keep the defaults of EmailSettings, and the addresses are still
    // read.
    if (row.next()) {
        settings.forwUnallocatedEmail = isOn(row.value(0));
        settings.forwEmail = isOn(row.value(1));
        settings.replyByVoice = isOn(row.value(2));
        settings.retrieveEmail = isOn(row.value(3));
    }
    QSqlQuery addresses = Db::select(
        db, QStringLiteral("SELECT emailaddress FROM user_email WHERE mailboxnr = ? ORDER BY emailaddress"), { mailbox });
    while (addresses.next())
        settings.addresses << addresses.value(0).toString();
    return settings;
}

bool SaveEmailSettings(const QSqlDatabase &db, const QString &number, const EmailSettings &settings)
{
    const QString mailbox = Conv::trimBlanks(number);
    const int forward = settings.forwEmail ? 1 : 0;
    // Unlike BEGIN, a savepoint also works inside a transaction that the caller has open.
    if (!Db::exec(db, QStringLiteral("SAVEPOINT email_settings")))
        return false;
    bool done = Db::exec(db,
        QStringLiteral("UPDATE UserInfo SET forw_email = ?, reply_by_voice = ?, retrieve_email = ? WHERE mailboxnr = ?"),
        { forward, settings.replyByVoice ? 1 : 0, settings.retrieveEmail ? 1 : 0, mailbox });
    // At most one mailbox number takes unallocated mail: switching it on clears every row first,
    // while switching it off touches only this number.
    if (settings.forwUnallocatedEmail)
        done = done && Db::exec(db, QStringLiteral("UPDATE UserInfo SET forw_unallocated_email = 0"))
            && Db::exec(db, QStringLiteral("UPDATE UserInfo SET forw_unallocated_email = 1 WHERE mailboxnr = ?"), { mailbox });
    else
        done = done
            && Db::exec(db, QStringLiteral("UPDATE UserInfo SET forw_unallocated_email = 0 WHERE mailboxnr = ?"), { mailbox });
    // The address list is replaced as a whole, and each new row carries the mailbox's forward
    // switch.
    done = done && Db::exec(db, QStringLiteral("DELETE FROM user_email WHERE mailboxnr = ?"), { mailbox });
    for (const QString &address : settings.addresses)
        done = done
            && Db::exec(db, QStringLiteral("INSERT INTO user_email (mailboxnr, emailaddress, forw_email) VALUES (?, ?, ?)"),
                { mailbox, address, forward });
    if (!done)
        Db::exec(db, QStringLiteral("ROLLBACK TO email_settings"));
    // Needed after a rollback too: ROLLBACK TO undoes the changes but leaves the savepoint open.
    Db::exec(db, QStringLiteral("RELEASE email_settings"));
    return done;
}

// The number is returned as it is stored, because DeleteMailboxRows compares it with the row
// again.
MailboxRow FindMailboxRow(const QSqlDatabase &db, const QString &number)
{
    MailboxRow found;
    QSqlQuery query = Db::select(db,
        QStringLiteral("SELECT rowid, mailboxnr FROM UserInfo WHERE mailboxnr = ? ORDER BY rowid LIMIT 1"), { number });
    if (query.next()) {
        found.rowid = query.value(0).toLongLong();
        found.mailboxnr = query.value(1).toString();
    }
    return found;
}

DeleteResult DeleteMailboxRows(const QSqlDatabase &db, const MailboxRow &row)
{
    // BEGIN IMMEDIATE takes the write lock at once, so no other connection writes between the
    // deletes. It fails inside an open transaction, so the caller must not hold one.
    if (row.rowid == 0 || !Db::exec(db, QStringLiteral("BEGIN IMMEDIATE")))
        return DeleteResult::Failed;
    const QString number = Conv::trimBlanks(row.mailboxnr);
    // Matching the number as well as the rowid spares a row that has been renumbered, or a new one
    // that reuses the rowid.
    const int removed = rowsChanged(
        db, QStringLiteral("DELETE FROM UserInfo WHERE rowid = ? AND mailboxnr = ?"), { row.rowid, row.mailboxnr });
    const bool done = removed == 1
        && Db::exec(db, QStringLiteral("DELETE FROM user_internal WHERE mailboxnr = ?"), { number })
        && Db::exec(db, QStringLiteral("DELETE FROM User_group WHERE mailboxnr = ?"), { number })
        && Db::exec(db, QStringLiteral("COMMIT"));
    if (done)
        return DeleteResult::Deleted;
    Db::exec(db, QStringLiteral("ROLLBACK"));
    // 0 rows means that the mailbox was deleted or renumbered meanwhile. -1, or an error in a
    // later step, is a failure, and the rollback has brought the row back.
    return removed == 0 ? DeleteResult::Gone : DeleteResult::Failed;
}

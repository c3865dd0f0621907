/*
 * Describes the voice and fax databases as constant lists and makes from them both the new files
 * and the upgrade of existing ones. The Schema functions turn entries into SQL statements, and the
 * functions after them run these over connections of their own. createMissingDatabases builds a
 * file under another name and moves it into place; UpgradeDatabase works on the files where they
 * stand and lets steps already done fail. A new table or column therefore belongs in the table
 * lists and, for existing files, in the upgrade steps too.
 */
#include "core/schema.h"

#include "core/database.h"
#include "core/routines.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <array>
#include <filesystem>

namespace Schema {

namespace {

using K = Kind;

// The names are used as they stand in SQL text, odd spellings such as "pasword" included, so
// correcting one here would break those statements. insertMailbox100 names the columns one by one:
// a column added here stays NULL in the first mailbox until it is added there as well.
constexpr Column kUserInfo[] = {
    { "mailboxnr", K::Text },
    { "pasword", K::Text },
    { "Salution", K::Text },
    { "Firstname", K::Text },
    { "Lastname", K::Text },
    { "CompanyName", K::Text },
    { "Department", K::Text },
    { "Building", K::Text },
    { "Street", K::Text },
    { "Town", K::Text },
    { "County", K::Text },
    { "Postcode", K::Text },
    { "Country", K::Text },
    { "WorkPhone", K::Text },
    { "WorkFax", K::Text },
    { "HomePhone", K::Text },
    { "MobilePhone", K::Text },
    { "EMail", K::Text },
    { "Notes", K::Text },
    { "msgwaiting", K::Text50 },
    { "leavemessage_enabled", K::Integer },
    { "retrievemessage_enabled", K::Integer },
    { "DaysDeletePlayed", K::Number },
    { "DaysDeleteNotPlayed", K::Number },
    { "extra1", K::Text },
    { "extra2", K::Text },
    { "forw_email", K::Number },
    { "reply_by_voice", K::Number },
    { "retrieve_email", K::Number },
    { "forw_unallocated_email", K::Number },
    { "default_fax_box", K::Number },
};

// One name holds spaces, which SQL accepts only in quotes; quoted puts them around every name.
constexpr Column kUserInternal[] = {
    { "mailboxnr", K::Text },
    { "user internal number", K::Text },
    { "priority", K::Number },
    { "number enabled", K::YesNo },
};

constexpr Column kUserEmail[] = {
    { "mailboxnr", K::Text },
    { "emailaddress", K::Text },
    { "forw_email", K::Number },
};

constexpr Column kUserGroup[] = {
    { "mailboxnr", K::Text },
    { "groupnr", K::Number },
};

constexpr Column kGroups[] = {
    { "groupnr", K::Number },
    { "groupname", K::Text },
};

constexpr Column kPhoneBook[] = {
    { "phone_id", K::Counter },
    { "salutation", K::Text },
    { "fname", K::Text },
    { "sname", K::Text },
    { "jobtitle", K::Text },
    { "cname", K::Text },
    { "phone", K::Text },
    { "directphone", K::Text },
    { "fax", K::Text },
    { "homephone", K::Text },
    { "mobilephone", K::Text },
    { "pager", K::Text },
    { "email", K::Text },
    { "website", K::Text },
    { "ipaddress", K::Text },
    { "address1", K::Text },
    { "address2", K::Text },
    { "town", K::Text },
    { "county", K::Text },
    { "postcode", K::Text },
    { "country", K::Text },
    { "comment", K::Text },
    { "handle", K::Text },
    { "usehandle", K::Number },
};

constexpr Column kAutorun[] = {
    { "autorunID", K::Counter },
    { "filename", K::Text },
    { "tapidevice", K::Text },
    { "autoload", K::Number },
    { "autoactivate", K::Number },
};

constexpr Column kFilesToCopy[] = {
    { "FID", K::Counter },
    { "Source", K::Text },
    { "Destination", K::Text },
};

constexpr Column kTapiDeviceStack[] = {
    { "addressname", K::Text },
    { "tsp", K::Text },
    { "addressindex", K::Number },
    { "formindex", K::Text },
    { "status", K::Number },
};

// Shared by off_hook and booting, so a column added here goes into both.
constexpr Column kFormIndexOnly[] = {
    { "formindex", K::Text50 },
};

constexpr Column kDoCidNow[] = {
    { "formindex", K::Text50 },
    { "do_it", K::Integer },
};

constexpr Column kExtCid[] = {
    { "Extension", K::Text50 },
    { "CallerID", K::Text50 },
};

constexpr Column kMsgWaiting[] = {
    { "todial", K::Text50 },
};

// Shared by delete_messages and make_played_old.
constexpr Column kHowOnly[] = {
    { "how", K::Text50 },
};

// The order of a fax record of the station protocol; faxid is the queue's counter in
// faxes and a plain copy of the server's number in tempfaxes.
constexpr std::array<Column, 30> faxColumns(Kind faxidKind)
{
    // The outer braces are the std::array's, the inner ones those of the array it wraps. The size
    // of 30 has to follow the list: more entries do not compile, and fewer leave blank ones at the
    // end that would turn up as columns.
    return { {
        { "faxid", faxidKind },
        { "tofax", K::Text },
        { "toname", K::Text },
        { "tocompany", K::Text },
        { "resolution", K::Text },
        { "send_type", K::Text },
        { "send_hour", K::Text },
        { "send_minutes", K::Text },
        { "send_day", K::Text },
        { "send_month", K::Text },
        { "send_year", K::Text },
        { "subject", K::Text },
        { "coverpage", K::Text },
        { "comments", K::Text },
        { "fromfax", K::Text },
        { "fromphone", K::Text },
        { "fromname", K::Text },
        { "fromcompany", K::Text },
        { "use_callingcard", K::Number },
        { "attachments", K::Text },
        { "total_tries", K::Number },
        { "last_try", K::Number },
        { "current_status", K::Text },
        { "pages", K::Text },
        { "a_send_hour", K::Text },
        { "a_send_minutes", K::Text },
        { "a_send_day", K::Text },
        { "a_send_month", K::Text },
        { "a_send_year", K::Text },
        { "faxmailbox", K::Integer },
    } };
}

// Both lists come from one function, so the two fax tables keep the same columns in the same
// order.
constexpr auto kFaxes = faxColumns(K::Counter);
constexpr auto kTempFaxes = faxColumns(K::Number);

// findTable takes the first entry whose name fits without regard to case, so a table name has to
// be unique across both files, not just within one. The first field decides which file fillSchema
// creates the table in.
constexpr Table kTables[] = {
    { File::Voice, "UserInfo", kUserInfo },
    { File::Voice, "user_internal", kUserInternal },
    { File::Voice, "user_email", kUserEmail },
    { File::Voice, "User_group", kUserGroup },
    { File::Voice, "groups", kGroups },
    { File::Voice, "phone_book", kPhoneBook },
    { File::Voice, "Autorun", kAutorun },
    { File::Voice, "FilesToCopy", kFilesToCopy },
    { File::Voice, "tapidevicestack", kTapiDeviceStack },
    { File::Voice, "off_hook", kFormIndexOnly },
    { File::Voice, "booting", kFormIndexOnly },
    { File::Voice, "ext_cid", kExtCid },
    { File::Voice, "do_cid_now", kDoCidNow },
    { File::Voice, "delete_messages", kHowOnly },
    { File::Voice, "make_played_old", kHowOnly },
    { File::Voice, "msgwaiting", kMsgWaiting },
    { File::Fax, "faxes", kFaxes },
    { File::Fax, "tempfaxes", kTempFaxes },
};

// A step has one of three forms: a table alone creates the table, a table with a column adds that
// column, and a closing true makes an index on the column instead. An index step needs its column
// to be there, so a step that adds the column has to come before it.
constexpr UpgradeStep kVoiceUpgrade[] = {
    { "off_hook", nullptr },
    { "booting", nullptr },
    { "ext_cid", nullptr },
    { "do_cid_now", nullptr },
    { "delete_messages", nullptr },
    { "make_played_old", nullptr },
    { "UserInfo", "msgwaiting" },
    // One column per statement: SQLite adds a single column per ALTER TABLE, and a file
    // that has only one of the two still gains the other.
    { "UserInfo", "leavemessage_enabled" },
    { "UserInfo", "retrievemessage_enabled" },
    { "msgwaiting", nullptr },
    // Read on every ring and by the dialer. Not sname: the phone book lists the whole table
    // sorted by it, which a scan and sort does faster than a walk through an index.
    { "phone_book", "phone", true },
    { "phone_book", "fax", true },
    { "phone_book", "ipaddress", true },
    { "phone_book", "handle", true },
};

constexpr UpgradeStep kFaxUpgrade[] = {
    { "faxes", "faxmailbox" },
};

QString quoted(const char *name)
{
    // The names come from the constant lists above and hold no double quote, so none has to be
    // doubled here.
    return QLatin1Char('"') + QLatin1String(name) + QLatin1Char('"');
}

QString typeOf(Kind kind)
{
    switch (kind) {
    case Kind::Text:
        // NOCASE makes comparisons, sorting and indexes on the column treat ASCII letters of
        // either case as equal; other letters still differ.
        return QStringLiteral("TEXT COLLATE NOCASE");
    case Kind::Text50:
        // SQLite does not enforce the 50: longer text is stored whole.
        return QStringLiteral("TEXT(50) COLLATE NOCASE");
    case Kind::Number:
    case Kind::Integer:
        return QStringLiteral("INTEGER");
    case Kind::YesNo:
        return QStringLiteral("BOOLEAN");
    case Kind::Counter:
        // AUTOINCREMENT does not give a number out again even after the row with the highest one
        // is deleted, so a number kept elsewhere cannot come to mean another row.
        return QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
    }
    return QString();
}

QString columnDefinition(const Column &column)
{
    return quoted(column.name) + QLatin1Char(' ') + typeOf(column.kind);
}

} // namespace

std::span<const Table> tables()
{
    return kTables;
}

std::span<const UpgradeStep> upgradeSteps(File file)
{
    if (file == File::Voice)
        return kVoiceUpgrade;
    return kFaxUpgrade;
}

// Null for an unknown name. Otherwise the pointer leads into the constant list, so it stays valid
// for the whole run and is not the caller's to free. Case is ignored, as SQLite ignores it in
// names.
const Table *findTable(const QString &name)
{
    for (const Table &table : kTables) {
        if (name.compare(QLatin1String(table.name), Qt::CaseInsensitive) == 0)
            return &table;
    }
    return nullptr;
}

const Column *findColumn(const Table &table, const QString &name)
{
    for (const Column &column : table.columns) {
        if (name.compare(QLatin1String(column.name), Qt::CaseInsensitive) == 0)
            return &column;
    }
    return nullptr;
}

// For groups this gives CREATE TABLE "groups"("groupnr" INTEGER, "groupname" TEXT COLLATE NOCASE).
// Without IF NOT EXISTS the statement fails on a file that has the table, which upgradeFile passes
// over.
QString createTableStatement(const Table &table)
{
    QStringList definitions;
    for (const Column &column : table.columns)
        definitions << columnDefinition(column);
    return QStringLiteral("CREATE TABLE %1(%2)").arg(quoted(table.name), definitions.join(QStringLiteral(", ")));
}

// Rows already in the table read NULL in the new column, as no default is given. A Counter column
// cannot be added this way: SQLite refuses a primary key in ADD COLUMN.
QString addColumnStatement(const Table &table, const Column &column)
{
    return QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(quoted(table.name), columnDefinition(column));
}

QString createIndexStatement(const Table &table, const Column &column)
{
    // The index on phone in phone_book is named phone_book_phone. IF NOT EXISTS goes by that name
    // alone, so running the step again does nothing.
    const QByteArray name = QByteArray(table.name) + '_' + column.name;
    return QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2(%3)")
        .arg(quoted(name.constData()), quoted(table.name), quoted(column.name));
}

// A step that names an unknown table or column gives an empty statement, which upgradeFile skips.
// The column is tested before the index mark, so a step without a column always means a whole
// table.
QString upgradeStatement(const UpgradeStep &step)
{
    const Table *table = findTable(QLatin1String(step.table));
    if (!table)
        return QString();
    if (!step.column)
        return createTableStatement(*table);
    const Column *column = findColumn(*table, QLatin1String(step.column));
    if (!column)
        return QString();
    return step.index ? createIndexStatement(*table, *column) : addColumnStatement(*table, *column);
}

} // namespace Schema

namespace {

const QString kBuildConnection = QStringLiteral("CreateMissingDatabases");
const QString kUpgradeConnection = QStringLiteral("UpgradeDatabase");
// The files SQLite keeps beside a database under its name: the write-ahead log, that log's shared
// memory and the rollback journal.
const QStringList kCompanionSuffixes = { QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal") };

// Columns and values are paired by position, so a change to one list needs the same change in the
// other. Only the mailbox number is bound; the 'no' lands in extra2.
bool insertMailbox100(const QSqlDatabase &db)
{
    // Every text empty, both enable switches on, the default fax mailbox. No built-in PIN:
    // an empty PIN opens nothing, the owner sets one.
    return Db::exec(db,
        QStringLiteral("INSERT INTO UserInfo (mailboxnr, pasword, Salution, Firstname, Lastname, CompanyName, "
                       "Department, Building, Street, Town, County, Postcode, Country, WorkPhone, WorkFax, "
                       "HomePhone, MobilePhone, EMail, Notes, msgwaiting, leavemessage_enabled, "
                       "retrievemessage_enabled, DaysDeletePlayed, DaysDeleteNotPlayed, extra1, extra2, forw_email, "
                       "reply_by_voice, retrieve_email, forw_unallocated_email, default_fax_box) "
                       "VALUES (?, '', '', '', '', '', '', '', '', '', '', '', '', '', '', '', '', '', '', '', "
                       "1, 1, 0, 0, '', 'no', 0, 0, 0, 0, 1)"),
        { QStringLiteral("100") });
}

bool fillSchema(const QSqlDatabase &db, Schema::File file)
{
    // The tables, the indexes and the first mailbox go in together. A step that fails returns with
    // the transaction open; createDatabaseFile then closes the connection, which drops it, and
    // removes the file.
    if (!Db::exec(db, QStringLiteral("BEGIN")))
        return false;
    for (const Schema::Table &table : Schema::tables()) {
        if (table.file == file && !Db::exec(db, Schema::createTableStatement(table)))
            return false;
    }
    for (const Schema::UpgradeStep &step : Schema::upgradeSteps(file)) {
        // The CREATE statements above already hold each table and column. Running those steps as
        // well would fail and end the build, so only the index steps are taken.
        if (step.index && !Db::exec(db, Schema::upgradeStatement(step)))
            return false;
    }
    if (file == Schema::File::Voice && !insertMailbox100(db))
        return false;
    return Db::exec(db, QStringLiteral("COMMIT"));
}

// An empty file holds nothing: it may stand in for a missing one, unless a journal beside
// it still holds its content.
bool needsCreation(const QString &path)
{
    const QFileInfo info(path);
    // A missing file is made anew even when journals of it remain; createDatabaseFile has them
    // moved aside first.
    if (!info.exists())
        return true;
    // A folder or a file with content at the path is left alone.
    if (!info.isFile() || info.size() > 0)
        return false;
    for (const QString &suffix : kCompanionSuffixes) {
        // QFileInfo gives size 0 for a file that does not exist, so only a companion with content
        // counts.
        if (QFileInfo(path + suffix).size() > 0)
            return false;
    }
    return true;
}

// SQLite would replay a journal left by a vanished file into the new one: keep such
// journals under another name instead.
void setAsideCompanions(const QString &path)
{
    for (const QString &suffix : kCompanionSuffixes) {
        const QString companion = path + suffix;
        if (!QFileInfo::exists(companion))
            continue;
        QString aside = companion + QStringLiteral(".orphaned");
        // Finds a free name, so journals kept earlier are not lost: ".orphaned", then
        // ".orphaned2", ".orphaned3" and so on.
        for (int n = 2; QFileInfo::exists(aside); ++n)
            aside = companion + QStringLiteral(".orphaned%1").arg(n);
        QFile::rename(companion, aside);
    }
}

// Builds the file beside its final name and moves it there in one step, so a start that
// is cut short never leaves a half-made database behind.
bool createDatabaseFile(const QString &path, Schema::File file)
{
    const QString building = path + QStringLiteral(".new");
    // Remains of a build that was cut short. SQLite would open the old file with the tables it
    // has, and the first CREATE TABLE would fail.
    QFile::remove(building);
    QFile::remove(building + QStringLiteral("-journal"));
    bool built = false;
    {
        // The handle ends with this block, before the connection is closed and the finished file
        // moved.
        const QSqlDatabase db = Db::create(kBuildConnection, building);
        built = db.isOpen() && fillSchema(db, file);
    }
    Db::close(kBuildConnection);
    std::error_code error;
    // Looked at again because another process may have put a database there during the build; that
    // one stays and the new one is dropped.
    if (built && needsCreation(path)) {
        setAsideCompanions(path);
        // This rename replaces an empty file standing at the path, which QFile::rename would
        // refuse to do. With the error argument a failure is reported there and not thrown.
        std::filesystem::rename(building.toStdString(), path.toStdString(), error);
    }
    // After a successful move nothing has this name any more and the call does nothing; otherwise
    // it clears the unused build away.
    QFile::remove(building);
    // The last test looks at the path itself, so a database another process put there in the
    // meantime counts as success too.
    return built && !error && !needsCreation(path);
}

// Runs the steps in one transaction, each passed over when it fails (its table or column
// exists already); false when the file cannot be opened or is locked.
bool upgradeFile(const QString &path, Schema::File file)
{
    bool opened = false;
    {
        const QSqlDatabase db = Db::open(kUpgradeConnection, path);
        opened = db.isOpen() && Db::exec(db, QStringLiteral("BEGIN IMMEDIATE"));
        if (opened) {
            // In SQLite a CREATE or ALTER that fails because its table or column exists undoes
            // only itself. The transaction stays open, and the steps after it still count.
            for (const Schema::UpgradeStep &step : Schema::upgradeSteps(file)) {
                const QString statement = Schema::upgradeStatement(step);
                if (!statement.isEmpty())
                    Db::exec(db, statement);
            }
            // A failed COMMIT can leave the transaction open, so it is rolled back before the
            // connection closes. The result stays true, as it tells only that the file was opened
            // and locked.
            if (!Db::exec(db, QStringLiteral("COMMIT")))
                Db::exec(db, QStringLiteral("ROLLBACK"));
        }
    }
    Db::close(kUpgradeConnection);
    return opened;
}

} // namespace

bool createMissingDatabases()
{
    // Each file is tried even when the other fails: the call stands left of the &&, so an earlier
    // false does not skip it. True also when neither file had to be made.
    bool created = true;
    if (needsCreation(Db::voicePath()))
        created = createDatabaseFile(Db::voicePath(), Schema::File::Voice) && created;
    if (needsCreation(Db::faxPath()))
        created = createDatabaseFile(Db::faxPath(), Schema::File::Fax) && created;
    return created;
}

void UpgradeDatabase()
{
    // When the voice file cannot be opened or is locked, the fax file is left for a later run too.
    if (!upgradeFile(Db::voicePath(), Schema::File::Voice))
        return;
    // FileExists answers with a number, and its -1 for a readable file counts as true here.
    if (!FileExists(Db::faxPath()))
        return;
    upgradeFile(Db::faxPath(), Schema::File::Fax);
}

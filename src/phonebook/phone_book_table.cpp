/*
 * Turns rows of one SQL table into PhoneEntry records and back, and finds entries by exact key.
 * The insert, the update, the narrowed selects and the index arrays are generated from kColumns,
 * so their column orders agree. Plain statements go through run(), which records the error.
 * Lookups turn the wanted fields into a bit mask and take one of two routes: prepared queries
 * cached on the object's own connection, or statement texts run on the shared one. Both routes end
 * in entryOf.
 */
#include "phonebook/phone_book_table.h"

#include "phonebook/phone_book.h"

#include "core/database.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QVariant>

QString gPhoneEntryId;

namespace PhoneBook {

namespace {

using F = Field;

// Rows must stand in the order of the Field enum: column() uses the field's number as the index,
// so column(Field::Phone) is row 4, and valuesOf binds the texts in enum order against names
// listed in this order. The assertion below checks the count, not the order.
constexpr ColumnInfo kColumns[] = {
    { F::Salutation, "salutation", "salutation", "Sal.", 0 },
    { F::FirstName, "fname", "FirstName", "Firstname", 50 },
    { F::LastName, "sname", "LastNAme", "Lastname", 50 },
    { F::JobTitle, "jobtitle", "JobTitle", "Job Title", 50 },
    { F::Phone, "phone", "PhoneNumber", "Main Tel.", 50 },
    { F::DirectPhone, "directphone", "DirectPhone", "Direct Tel.", 50 },
    { F::Fax, "fax", "FaxNumber", "Main Fax", 50 },
    { F::HomePhone, "homephone", "Homephone", "Home", 50 },
    { F::MobilePhone, "mobilephone", "MobilePhone", "Mobile", 50 },
    { F::Pager, "pager", "Pager", "Pager", 50 },
    { F::Email, "email", "EMail", "E Mail", 50 },
    { F::IpAddress, "ipaddress", "IPAddress", "IP Address", 20 },
    { F::Company, "cname", "Companyname", "Company", 50 },
    { F::Address1, "address1", "Address1", "Address 1", 50 },
    { F::Address2, "address2", "Address2", "Address 2", 50 },
    { F::Town, "town", "Town", "Town", 50 },
    { F::County, "county", "County", "County", 50 },
    { F::Postcode, "postcode", "Postcode", "Postcode", 50 },
    { F::Country, "country", "Country", "Country", 50 },
    { F::Website, "website", "Website", "Website", 100 },
    { F::Comment, "comment", "Comment", "Comment", 200 },
    { F::Handle, "handle", "Handle", "Directory ID", 20 },
};
static_assert(std::size(kColumns) == kTextFields);

// Holds each field once; the assertion below catches a missing row but not one field listed twice
// in place of another.
constexpr Field kLoadOrder[] = {
    F::FirstName,
    F::LastName,
    F::Company,
    F::Phone,
    F::Fax,
    F::IpAddress,
    F::Salutation,
    F::JobTitle,
    F::DirectPhone,
    F::HomePhone,
    F::MobilePhone,
    F::Pager,
    F::Email,
    F::Address1,
    F::Address2,
    F::Town,
    F::County,
    F::Postcode,
    F::Country,
    F::Website,
    F::Comment,
    F::Handle,
};
static_assert(std::size(kLoadOrder) == kTextFields);

// values must equal the number of question marks in condition. In the first row each inner min()
// gives Null when its column has no match and the outer one ignores Nulls: a phone match at 12 and
// a fax match at 7 give 7, and no match at all compares phone_id with Null, which selects nothing.
constexpr struct {
    LookupKey key;
    const char *condition;
    int values; // how often the value is bound
} kLookups[] = {
    // The first entry of either index: "phone = ? OR fax = ?" with the ORDER BY would build two
    // temporary tables at each lookup (a caller's ring).
    { LookupKey::PhoneOrFax,
        "phone_id = (SELECT min(phone_id) FROM (SELECT min(phone_id) AS phone_id FROM phone_book WHERE phone = ?"
        " UNION ALL SELECT min(phone_id) FROM phone_book WHERE fax = ?))",
        2 },
    { LookupKey::Phone, "phone = ?", 1 },
    { LookupKey::Fax, "fax = ?", 1 },
    { LookupKey::IpAddress, "ipaddress = ?", 1 },
    { LookupKey::Handle, "handle = ?", 1 },
};

// Each file opens its own connection, so a name that no other one holds at the time.
QString nextConnectionName()
{
    static int next = 0;
    return QStringLiteral("phone book %1").arg(++next);
}

// The order has to stay that of valuesOf, usehandle last, since the values are bound by position.
QString columnList()
{
    QStringList names;
    for (const ColumnInfo &info : kColumns)
        names << QLatin1String(info.column);
    names << QStringLiteral("usehandle");
    return names.join(QStringLiteral(", "));
}

// An empty optional becomes a typed null QVariant, which is bound as SQL NULL, while an empty text
// stays a text. The list has 23 values, and update() appends the phone_id as the 24th.
QVariantList valuesOf(const PhoneEntry &entry)
{
    QVariantList values;
    for (const std::optional<QString> &text : entry.texts)
        values << (text ? QVariant(*text) : QVariant(QMetaType::fromType<QString>()));
    values << (entry.usehandle ? QVariant(*entry.usehandle) : QVariant(QMetaType::fromType<int>()));
    return values;
}

// Where each column sits in a row of SELECT *: -1 for a column the file lacks. The last two
// are phone_id and usehandle.
using ColumnIndexes = std::array<int, kTextFields + 2>;

ColumnIndexes indexesOf(const QSqlRecord &record)
{
    ColumnIndexes indexes;
    for (const ColumnInfo &info : kColumns)
        indexes[size_t(info.field)] = record.indexOf(QLatin1String(info.column));
    indexes[kTextFields] = record.indexOf(QStringLiteral("phone_id"));
    indexes[kTextFields + 1] = record.indexOf(QStringLiteral("usehandle"));
    return indexes;
}

// Where the columns of a lookup of these fields stand: phone_id first, then each field's
// column in table order (as lookupStatement lists them).
ColumnIndexes indexesOfFields(quint32 fields)
{
    ColumnIndexes indexes;
    indexes.fill(-1);
    indexes[kTextFields] = 0;
    // Positions follow the table, not the order of the request: for Company and FirstName,
    // phone_id is 0, fname 1 and cname 2. usehandle is not part of such a lookup and keeps -1.
    int next = 1;
    for (const ColumnInfo &info : kColumns) {
        if (fields & (1U << unsigned(info.field)))
            indexes[size_t(info.field)] = next++;
    }
    return indexes;
}

PhoneEntry entryOf(const QSqlQuery &row, const ColumnIndexes &indexes)
{
    PhoneEntry entry;
    entry.phoneId = row.value(indexes[kTextFields]).toLongLong();
    for (int field = 0; field < kTextFields; ++field) {
        // A negative index marks a column that was not read, so it is tested before the row is
        // asked; the field then stays an empty optional, just like a Null.
        const int index = indexes[size_t(field)];
        if (index >= 0 && !row.isNull(index))
            entry.texts[size_t(field)] = row.value(index).toString();
    }
    const int usehandle = indexes[kTextFields + 1];
    if (usehandle >= 0 && !row.isNull(usehandle))
        entry.usehandle = row.value(usehandle).toInt();
    return entry;
}

} // namespace

std::span<const ColumnInfo> columns()
{
    return kColumns;
}

const ColumnInfo &column(Field field)
{
    return kColumns[size_t(field)];
}

std::span<const Field> loadOrder()
{
    return kLoadOrder;
}

namespace {

// The lookup's statement reading the fields of the mask, every column for 0.
QString lookupStatement(LookupKey key, quint32 fields)
{
    // Reading * for mask 0 keeps the statement valid in a file that lacks some columns. A named
    // list must match indexesOfFields: FirstName and Company give "phone_id, fname, cname".
    QString columns = QStringLiteral("*");
    if (fields != 0) {
        columns = QStringLiteral("phone_id");
        for (const ColumnInfo &info : kColumns) {
            if (fields & (1U << unsigned(info.field)))
                columns += QStringLiteral(", ") + QLatin1String(info.column);
        }
    }
    for (const auto &lookup : kLookups) {
        if (lookup.key == key) {
            return QStringLiteral("SELECT %1 FROM phone_book WHERE %2 ORDER BY phone_id LIMIT 1")
                .arg(columns, QLatin1String(lookup.condition));
        }
    }
    return QString();
}

// The lookup's value once for each column it compares.
QVariantList lookupValues(LookupKey key, const QString &value)
{
    for (const auto &kind : kLookups) {
        if (kind.key == key)
            return QVariantList(kind.values, value);
    }
    return {};
}

} // namespace

QString lookupStatement(LookupKey key)
{
    return lookupStatement(key, 0);
}

PhoneBookFile::PhoneBookFile()
    : m_connection(nextConnectionName())
{
    Db::open(m_connection, Db::voicePath(), &m_error);
}

// m_connection stays empty here; database() finds the connection by m_sharedPath, and the
// destructor leaves it open.
PhoneBookFile::PhoneBookFile(OnSharedConnection)
    : m_sharedPath(Db::voicePath())
    , m_ownsConnection(false)
{
}

PhoneBookFile::~PhoneBookFile()
{
    // The statements go before their connection does.
    m_lookups.clear();
    if (m_ownsConnection)
        Db::close(m_connection);
}

bool PhoneBookFile::isOpen() const
{
    return database().isOpen();
}

// Fetched at each call instead of kept in a member, because Qt wants no QSqlDatabase copy left
// over when a connection is removed.
QSqlDatabase PhoneBookFile::database() const
{
    return m_ownsConnection ? Db::connection(m_connection) : Db::shared(m_sharedPath);
}

QStringList PhoneBookFile::stationAddresses()
{
    QStringList addresses;
    // Two addresses with several blanks between them give two elements, and a text of blanks alone
    // gives none. A failed read gives an empty list, which only error() tells apart from an empty
    // table.
    QSqlQuery rows = run(QStringLiteral("SELECT ipaddress FROM phone_book WHERE ipaddress IS NOT NULL"), {});
    while (rows.next())
        addresses += rows.value(0).toString().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    return addresses;
}

QSqlQuery PhoneBookFile::run(const QString &sql, const QVariantList &values, bool *ran)
{
    bool done = false;
    QSqlQuery query = Db::select(database(), sql, values, &done);
    // A file that did not open keeps the reason of the open.
    if (isOpen())
        m_error = done ? QString() : query.lastError().text();
    if (ran)
        *ran = done;
    return query;
}

std::optional<PhoneEntry> PhoneBookFile::read(qint64 phoneId)
{
    QSqlQuery row = run(QStringLiteral("SELECT * FROM phone_book WHERE phone_id = ?"), { phoneId });
    // A missing row and a failed statement both return none; error() is empty in the first case.
    if (!row.next())
        return std::nullopt;
    return entryOf(row, indexesOf(row.record()));
}

std::optional<qint64> PhoneBookFile::insert(const PhoneEntry &entry)
{
    // One question mark plus 22 repeats makes 23, for the 22 text columns and usehandle. The
    // entry's own phoneId is not used.
    const QString sql = QStringLiteral("INSERT INTO phone_book (%1) VALUES (?%2)")
                            .arg(columnList(), QStringLiteral(", ?").repeated(kTextFields));
    bool ran = false;
    QSqlQuery query = run(sql, valuesOf(entry), &ran);
    if (!ran)
        return std::nullopt;
    return query.lastInsertId().toLongLong();
}

UpdateResult PhoneBookFile::update(qint64 phoneId, const PhoneEntry &entry)
{
    // Every column is written, Null for an empty optional. An entry from a lookup of selected
    // fields would therefore erase the other columns if passed here; use one that was read whole.
    QStringList assignments;
    for (const ColumnInfo &info : kColumns)
        assignments << QLatin1String(info.column) + QStringLiteral(" = ?");
    assignments << QStringLiteral("usehandle = ?");
    QVariantList values = valuesOf(entry);
    values << phoneId;
    bool ran = false;
    QSqlQuery query
        = run(QStringLiteral("UPDATE phone_book SET %1 WHERE phone_id = ?").arg(assignments.join(QStringLiteral(", "))),
            values, &ran);
    if (!ran)
        return UpdateResult::Failed;
    return query.numRowsAffected() > 0 ? UpdateResult::Updated : UpdateResult::NoRow;
}

bool PhoneBookFile::remove(qint64 phoneId)
{
    bool ran = false;
    run(QStringLiteral("DELETE FROM phone_book WHERE phone_id = ?"), { phoneId }, &ran);
    // True means the statement ran, even if no row had this phone_id.
    return ran;
}

// The pointer leads into m_lookups and holds until that map is cleared. Null means the file is not
// open or the statement could not be prepared, with the reason in m_error.
PhoneBookFile::Lookup *PhoneBookFile::preparedLookup(LookupKey key, quint32 fields)
{
    const auto found = m_lookups.find({ key, fields });
    if (found != m_lookups.end())
        return &found->second;
    if (!isOpen())
        return nullptr;
    QSqlQuery query(database());
    // Has to be set before the query runs; it spares the driver from caching rows, and only the
    // first one is read.
    query.setForwardOnly(true);
    // A file without one of the fields' columns is read whole.
    const bool prepared
        = query.prepare(lookupStatement(key, fields)) || (fields != 0 && query.prepare(lookupStatement(key, 0)));
    if (!prepared) {
        m_error = query.lastError().text();
        return nullptr;
    }
    // A statement that fell back to the whole row is stored under the mask asked for, so the
    // narrow one is not tried again. Its positions then differ from those the mask implies, which
    // is why lookUpPrepared takes them from the record.
    return &m_lookups.emplace(std::pair { key, fields }, Lookup { std::move(query), std::nullopt }).first->second;
}

std::optional<PhoneEntry> PhoneBookFile::findByKey(LookupKey key, const QString &value)
{
    return findByKey(key, value, {});
}

std::optional<PhoneEntry> PhoneBookFile::findByKey(LookupKey key, const QString &value, std::span<const Field> fields)
{
    // FirstName is bit 1 and Company bit 12, so the two give 2 + 4096 = 4098. Order and repeats in
    // the span make no difference, and an empty span gives 0, the whole row.
    quint32 mask = 0;
    for (const Field field : fields)
        mask |= 1U << unsigned(field);
    return m_ownsConnection ? lookUpPrepared(key, value, mask) : lookUpShared(key, value, mask);
}

std::optional<PhoneEntry> PhoneBookFile::lookUpPrepared(LookupKey key, const QString &value, quint32 fields)
{
    Db::CheckedRun check(database());
    const qint64 version = check.schemaVersion();
    // A negative version never counts as a match, although m_lookupsVersion itself starts at -1.
    // Clearing must come before preparedLookup, whose pointer it would leave dangling.
    if (version < 0 || version != m_lookupsVersion) {
        m_lookups.clear();
        m_lookupsVersion = version;
    }
    Lookup *lookup = preparedLookup(key, fields);
    if (!lookup)
        return std::nullopt;
    QSqlQuery *query = &lookup->query;
    const bool ran = check.run(*query, lookupValues(key, value));
    m_error = ran ? QString() : query->lastError().text();
    std::optional<PhoneEntry> entry;
    if (ran && query->next()) {
        // The driver gives the columns once the statement has run.
        if (!lookup->indexes)
            lookup->indexes = indexesOf(query->record());
        entry = entryOf(*query, *lookup->indexes);
    }
    // Ends the read and frees what the driver holds for it, while the query stays prepared for the
    // next lookup.
    query->finish();
    return entry;
}

// The long-lived connection keeps the statement prepared, and lets it go when it opens a
// file put in place of its own.
std::optional<PhoneEntry> PhoneBookFile::lookUpShared(LookupKey key, const QString &value, quint32 fields)
{
    auto named = m_sharedLookups.find({ key, fields });
    if (named == m_sharedLookups.end())
        named = m_sharedLookups.emplace(std::pair { key, fields }, lookupStatement(key, fields)).first;
    std::optional<PhoneEntry> entry;
    const QSqlDatabase db = database();
    const QVariantList values = lookupValues(key, value);
    // Holds only for a statement that names its columns; the whole-row reads below find theirs by
    // name in the record.
    const ColumnIndexes indexes = indexesOfFields(fields);
    bool ran = Db::readAtOnce(db, named->second, values, [&](QSqlQuery &query) {
        if (query.next())
            entry = entryOf(query, fields == 0 ? indexesOf(query.record()) : indexes);
    });
    // A file without one of the fields' columns is read whole.
    if (!ran && fields != 0) {
        // The narrow text stays in m_sharedLookups, so the next lookup tries it first again.
        ran = Db::readAtOnce(db, lookupStatement(key, 0), values, [&entry](QSqlQuery &query) {
            if (query.next())
                entry = entryOf(query, indexesOf(query.record()));
        });
    }
    // The queries exist only inside the callbacks, so the message is made from the file path. An
    // empty error with no entry means that nothing matched.
    m_error = ran ? QString() : QStringLiteral("The phone book in %1 cannot be read").arg(Db::filePathOf(db));
    return entry;
}

} // namespace PhoneBook

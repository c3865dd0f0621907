#pragma once
// The table phone_book of voice.mdb: its columns with the boxes of the entry dialog that edit
// them, one entry as a record, and every statement the system runs on the table. Values are
// always bound.

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <array>
#include <map>
#include <optional>
#include <span>
#include <utility>

namespace PhoneBook {

// The text columns in the order the entry dialog writes them.
enum class Field {
    Salutation,
    FirstName,
    LastName,
    JobTitle,
    Phone,
    DirectPhone,
    Fax,
    HomePhone,
    MobilePhone,
    Pager,
    Email,
    IpAddress,
    Company,
    Address1,
    Address2,
    Town,
    County,
    Postcode,
    Country,
    Website,
    Comment,
    Handle,
};
inline constexpr int kTextFields = 22;

struct ColumnInfo {
    Field field;
    const char *column;
    const char *box; // the entry dialog's box (its objectName)
    const char *caption;
    int limit; // the most characters the box takes; 0: no limit
};

// The text columns in write order (one row per Field, in its order).
std::span<const ColumnInfo> columns();
const ColumnInfo &column(Field field);
// The order in which the entry dialog loads the columns into its boxes.
std::span<const Field> loadOrder();

// One row. A Null column is an empty optional, kept apart from an empty text.
struct PhoneEntry {
    qint64 phoneId = 0; // 0 for an entry not read from the table
    std::array<std::optional<QString>, kTextFields> texts;
    std::optional<int> usehandle;

    std::optional<QString> &operator[](Field field) { return texts[size_t(field)]; }
    const std::optional<QString> &operator[](Field field) const { return texts[size_t(field)]; }
    // The column's text, Null read as empty.
    QString text(Field field) const { return (*this)[field].value_or(QString()); }
};

// The exact-text lookups other windows make on one key column; each has one statement.
enum class LookupKey {
    PhoneOrFax, // a caller's number: the main telephone or the fax number
    Phone,
    Fax,
    IpAddress,
    Handle, // the directory ID
};
QString lookupStatement(LookupKey key);

enum class UpdateResult { Updated, NoRow, Failed };

// voice.mdb of the program folder, open for as long as this lives, under a connection name of
// its own, or on the calling thread's long-lived connection to it (Db::shared), which then
// stays open after. error() says why the last step failed.
class PhoneBookFile {
public:
    PhoneBookFile();
    struct OnSharedConnection { };
    // A line looks its callers up on the connection its other statements use: one another
    // connection wrote to meanwhile would read its pages from the file again at every ring.
    explicit PhoneBookFile(OnSharedConnection);
    ~PhoneBookFile();
    PhoneBookFile(const PhoneBookFile &) = delete;
    PhoneBookFile &operator=(const PhoneBookFile &) = delete;

    bool isOpen() const;
    QString error() const { return m_error; }
    QSqlDatabase database() const;

    // The row of this phone_id; none when there is no such row or it cannot be read. A column
    // the file lacks reads as Null.
    std::optional<PhoneEntry> read(qint64 phoneId);
    // Inserts the row (phone_id is generated); the new phone_id, none when it failed.
    std::optional<qint64> insert(const PhoneEntry &entry);
    UpdateResult update(qint64 phoneId, const PhoneEntry &entry);
    bool remove(qint64 phoneId);
    // The first row, in phone_id order, whose key column equals the value. Each kind of
    // lookup is prepared once for as long as the file is open.
    std::optional<PhoneEntry> findByKey(LookupKey key, const QString &value);
    // The same lookup reading only the fields named, as a caller's name and company: the
    // entry's other fields read as Null. A file that lacks one of their columns is read whole.
    std::optional<PhoneEntry> findByKey(LookupKey key, const QString &value, std::span<const Field> fields);
    // Every address the entries' IP addresses hold (an entry of a station with two adapters
    // holds both, separated by blanks).
    QStringList stationAddresses();

private:
    QSqlQuery run(const QString &sql, const QVariantList &values, bool *ran = nullptr);
    struct Lookup {
        QSqlQuery query;
        std::optional<std::array<int, kTextFields + 2>> indexes; // of its columns in its rows
    };
    // Fields as a mask of bits 1 << Field; 0 reads every column.
    Lookup *preparedLookup(LookupKey key, quint32 fields);

    std::optional<PhoneEntry> lookUpPrepared(LookupKey key, const QString &value, quint32 fields);
    std::optional<PhoneEntry> lookUpShared(LookupKey key, const QString &value, quint32 fields);

    QString m_connection;
    QString m_sharedPath; // of the file whose long-lived connection it works on instead
    bool m_ownsConnection = true;
    QString m_error;
    std::map<std::pair<LookupKey, quint32>, Lookup> m_lookups;
    // Of the tables the lookups were prepared for: another program may change them.
    qint64 m_lookupsVersion = -1;
    // On the long-lived connection, which keeps the statements prepared: their texts.
    std::map<std::pair<LookupKey, quint32>, QString> m_sharedLookups;
};

} // namespace PhoneBook

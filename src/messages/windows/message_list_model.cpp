/*
 * Holds the message overview's rows and serves them to the view as texts, icons and header keys,
 * making each text when it is asked for. Rows refer to their mailbox by index, and each message
 * has a number that stays with it while its row changes. Keys, status texts and the lookup table
 * go by that number, so they stay right through sorting and removal. Each change of the row list
 * must therefore rebuild the lookup before the views are told that it is finished.
 */
#include "messages/windows/message_list_model.h"

#include "core/conversions.h"
#include "messages/windows/message_probe.h"
#include "widgets/pictures.h"

#include <algorithm>
#include <numeric>

namespace {

// The caption is what the user sees; the key is a fixed name for the column, handed out under
// HeaderKeyRole.
struct ColumnHeader {
    const char *caption;
    const char *key;
};

// Listed in column order, so an entry's position is the column number used in text and sortBy. The
// last two columns have no caption; the last still has a key, as the list can be sorted by it.
constexpr ColumnHeader kHeaders[MessageListModel::kColumns] = {
    { "Mbox No.", "mailboxnumber" },
    { "Name", "mailboxname" },
    { "Date/Time", "datetime" },
    { "Length", "length" },
    { "New/Old", "newold" },
    { "", "" },
    { "", "sortdate" },
};

// Keys look like "M 17" for message number 17. key writes this form and rowOfKey accepts no other.
const QLatin1String kKeyPrefix("M ");

// The clock's fields as one number that orders as the sortable text does, while the year has
// four digits; -1 for a time the clock cannot tell (an empty text, which comes first).
qint64 clockOrder(const QDateTime &clock)
{
    if (!clock.isValid())
        return -1;
    const QDate date = clock.date();
    const QTime time = clock.time();
    // Each factor of 100 makes room for the next two-digit field: 5 March 2024, 14:07:09 becomes
    // 20240305140709. The cast to qint64 comes first because such a number does not fit into an
    // int.
    return ((((qint64(date.year()) * 100 + date.month()) * 100 + date.day()) * 100 + time.hour()) * 100 + time.minute())
        * 100
        + time.second();
}

bool hasFourDigitYear(const QDateTime &clock)
{
    // Sortable text and number agree only for years of equal length: as text "10000" comes before
    // "2024", as a number after it. An invalid clock passes, because clockOrder has a value for
    // it.
    return !clock.isValid() || (clock.date().year() >= 1000 && clock.date().year() <= 9999);
}

// The ranks of texts in case-blind order; equal texts share a rank.
std::vector<int> ranksOf(const std::vector<QString> &texts)
{
    std::vector<int> order(texts.size());
    std::iota(order.begin(), order.end(), 0);
    // The sort need not be stable, since equal texts get the same rank below. As an example, "12",
    // "7", "12" sort as "12", "12", "7" and give the ranks 0, 1, 0.
    std::sort(order.begin(), order.end(), [&texts](int a, int b) {
        return QString::compare(texts[std::size_t(a)], texts[std::size_t(b)], Qt::CaseInsensitive) < 0;
    });
    std::vector<int> ranks(texts.size());
    int rank = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (i > 0
            && QString::compare(texts[std::size_t(order[i - 1])], texts[std::size_t(order[i])], Qt::CaseInsensitive)
                != 0)
            ++rank;
        ranks[std::size_t(order[i])] = rank;
    }
    return ranks;
}

// The order of the rows by their keys, equal keys in their present order; empty when they
// are in that order already.
template <typename Key, typename Less>
std::vector<int> orderBy(const std::vector<Key> &keys, bool descending, Less less)
{
    // Descending swaps the two arguments instead of reversing the result. Equal keys thus keep
    // their present order in both directions, so sorting by one column and then by another leaves
    // the first as the order within equal values.
    const auto precedes = [&](const Key &a, const Key &b) { return descending ? less(b, a) : less(a, b); };
    if (std::is_sorted(keys.begin(), keys.end(), precedes))
        return {};
    // Entry i is the present row that moves to place i: the keys 30, 10, 20 in ascending order
    // give 1, 2, 0.
    std::vector<int> permutation(keys.size());
    std::iota(permutation.begin(), permutation.end(), 0);
    std::stable_sort(permutation.begin(), permutation.end(),
        [&](int a, int b) { return precedes(keys[std::size_t(a)], keys[std::size_t(b)]); });
    return permutation;
}

} // namespace

// The list is flat, so a valid parent, which would be a row, has no children. The same holds for
// columnCount.
int MessageListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int MessageListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : kColumns;
}

QVariant MessageListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= kColumns)
        return {};
    if (role == Qt::DisplayRole)
        return text(index.row(), index.column());
    if (role == Qt::DecorationRole && index.column() == 0) {
        // Loaded when the first icon is asked for and then shared by all rows, so painting a row
        // does not load a picture again.
        static const QIcon phone = picture(QStringLiteral("phone"));
        static const QIcon fax = picture(QStringLiteral("fax"));
        return kind(index.row()) == MessageKind::Fax ? fax : phone;
    }
    return {};
}

QVariant MessageListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= kColumns)
        return {};
    if (role == Qt::DisplayRole)
        return QString::fromLatin1(kHeaders[section].caption);
    if (role == HeaderKeyRole)
        return QString::fromLatin1(kHeaders[section].key);
    return {};
}

// The text of one cell, for the view and for sorting alike. The row is not checked here; data does
// that before calling.
QString MessageListModel::text(int row, int column) const
{
    const MessageRow &message = m_rows[std::size_t(row)];
    switch (column) {
    case 0:
        return m_mailboxes[std::size_t(message.mailbox)].number;
    case 1:
        return m_mailboxes[std::size_t(message.mailbox)].name;
    case 2: {
        const QDateTime clock = localClock(message.modified);
        return clock.isValid() ? Conv::dateMonthNameTime(clock) : QString();
    }
    case kLengthColumn:
        // Can open the message file the first time a row's length is asked for; see lengthOf.
        return lengthText(lengthOf(message));
    case kStatusColumn:
        // A text given through setStatus takes the place of New or Old. It is looked up by message
        // number, so it follows the message when rows move.
        if (const auto set = m_statusOfNumber.constFind(message.number); set != m_statusOfNumber.cend())
            return *set;
        return message.heard ? QStringLiteral("Old") : QStringLiteral("New");
    case kSortDateColumn: {
        const QDateTime clock = localClock(message.modified);
        return clock.isValid() ? Conv::sortableDateTime(clock) : QString();
    }
    default:
        return {};
    }
}

// Made from the message number and not the row, so a key kept by a caller still finds its message
// after a sort or a removal.
QString MessageListModel::key(int row) const
{
    return kKeyPrefix + QString::number(m_rows[std::size_t(row)].number);
}

QString MessageListModel::tag(int row) const
{
    return pathOf(m_rows[std::size_t(row)]);
}

QString MessageListModel::pathOf(const MessageRow &message) const
{
    return m_mailboxes[std::size_t(message.mailbox)].folder + u'/' + mediaNameOf(message.markerName, message.kind);
}

// The row that holds a key's message at present, or -1 for a malformed key, an unknown number or a
// message that has been removed.
int MessageListModel::rowOfKey(const QString &key) const
{
    if (!key.startsWith(kKeyPrefix))
        return -1;
    bool ok = false;
    const int number = QStringView(key).sliced(kKeyPrefix.size()).toInt(&ok);
    // Writing the number out again and comparing refuses other spellings that toInt accepts: "M
    // 017" and "M +17" both parse as 17 but are not the key "M 17".
    if (!ok || number < 0 || number >= int(m_rowOfNumber.size()) || key != kKeyPrefix + QString::number(number))
        return -1;
    return m_rowOfNumber[std::size_t(number)];
}

// Reads the length from the file on first use and keeps it in the row, even though the method is
// const. Rows that arrive with their length already filled in cause no file access here.
qint64 MessageListModel::lengthOf(const MessageRow &message) const
{
    if (message.length == MessageRow::kLengthUnread)
        message.length = probeLength(pathOf(message), message.kind);
    return message.length;
}

// Replaces the whole list. Each row's mailbox must be an index into the given mailboxes, and its
// number must be zero or more and unique, because indexKeys uses it as an index.
void MessageListModel::setRows(std::vector<MessageMailbox> mailboxes, std::vector<MessageRow> rows)
{
    beginResetModel();
    m_mailboxes = std::move(mailboxes);
    m_rows = std::move(rows);
    // The old status texts belong to the old numbers; left in place, they would show up on new
    // messages with the same numbers.
    m_statusOfNumber.clear();
    indexKeys();
    endResetModel();
}

void MessageListModel::clear()
{
    setRows({}, {});
}

// Sorts the rows themselves, once per call; an order of 0 is ascending and anything else
// descending. Columns 0 and 1 go by mailbox rank, the sort date by number where possible, and the
// others by their texts.
void MessageListModel::sortBy(int column, int order)
{
    if (column < 0 || column >= kColumns || m_rows.empty())
        return;
    const bool descending = order != 0;
    const auto byNumber = [](qint64 a, qint64 b) { return a < b; };
    const auto byText
        = [](const QString &a, const QString &b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; };
    std::vector<qint64> numbers;
    numbers.reserve(m_rows.size());
    std::vector<int> permutation;
    if (column == 0 || column == 1) {
        // A row's text is its mailbox's: the mailboxes are ranked once.
        std::vector<QString> texts;
        for (const MessageMailbox &mailbox : m_mailboxes)
            texts.push_back(column == 0 ? mailbox.number : mailbox.name);
        const std::vector<int> ranks = ranksOf(texts);
        for (const MessageRow &message : m_rows)
            numbers.push_back(ranks[std::size_t(message.mailbox)]);
        permutation = orderBy(numbers, descending, byNumber);
    } else if (column == 5) {
        // This column has no text, so there is nothing to order by.
        return;
    } else {
        // The texts of columns 2, 3 and 4 are made for the sort; the dates order as numbers
        // while their years have four digits.
        bool asNumbers = column == kSortDateColumn;
        // Runs for the sort date column alone and stops at the first year without four digits. The
        // numbers gathered so far are then left unused and the column is sorted by its texts.
        for (std::size_t i = 0; i < m_rows.size() && asNumbers; ++i) {
            const QDateTime clock = localClock(m_rows[i].modified);
            asNumbers = hasFourDigitYear(clock);
            numbers.push_back(clockOrder(clock));
        }
        if (asNumbers) {
            permutation = orderBy(numbers, descending, byNumber);
        } else {
            std::vector<QString> texts;
            texts.reserve(m_rows.size());
            // Each text is made once for its row and not at every comparison, as making one can
            // mean formatting a date or reading a file.
            for (int row = 0; row < rowCount(); ++row)
                texts.push_back(text(row, column));
            permutation = orderBy(texts, descending, byText);
        }
    }
    // An empty permutation means the rows are already in order, so the views get no signal and do
    // no work.
    if (!permutation.empty())
        reorder(permutation);
}

// Moves the rows into the given order and takes selections and other persistent indexes along. The
// rows are changed between the two layout signals, as Qt's model rules require.
void MessageListModel::reorder(const std::vector<int> &permutation)
{
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<int> newRowOf(m_rows.size());
    std::vector<MessageRow> sorted;
    sorted.reserve(m_rows.size());
    for (std::size_t i = 0; i < permutation.size(); ++i) {
        // The permutation turned round, from old row to new row: 1, 2, 0 gives 2, 0, 1. The
        // persistent indexes below need this direction.
        newRowOf[std::size_t(permutation[i])] = int(i);
        sorted.push_back(std::move(m_rows[std::size_t(permutation[i])]));
    }
    m_rows = std::move(sorted);
    // Read after the first signal, because views and selection models may create persistent
    // indexes in answer to it.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex &index : before)
        after.append(index.isValid() ? createIndex(newRowOf[std::size_t(index.row())], index.column()) : QModelIndex());
    changePersistentIndexList(before, after);
    // Has to come before layoutChanged, since a listener may look up a key at once.
    indexKeys();
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// Shows a text in place of New or Old for one message until the next setRows. A row out of range
// is ignored, so the -1 of a failed rowOfKey does no harm.
void MessageListModel::setStatus(int row, const QString &text)
{
    if (row < 0 || row >= rowCount())
        return;
    m_statusOfNumber.insert(m_rows[std::size_t(row)].number, text);
    const QModelIndex changed = index(row, kStatusColumn);
    emit dataChanged(changed, changed, { Qt::DisplayRole });
}

// Takes the messages with these keys out in one pass, wherever they stand. It is reported as a
// layout change, since the rows need not be adjacent. Unknown keys are skipped, and the remaining
// messages keep their numbers and so their keys.
void MessageListModel::removeKeys(const QSet<QString> &keys)
{
    if (keys.isEmpty())
        return;
    // The rows are marked first and moved afterwards, because rowOfKey answers for the list as it
    // stood at the last indexKeys.
    std::vector<bool> removed(m_rows.size(), false);
    for (const QString &key : keys) {
        const int row = rowOfKey(key);
        if (row >= 0)
            removed[std::size_t(row)] = true;
    }
    emit layoutAboutToBeChanged();
    // A row that goes keeps -1. With row 1 of four removed, the table reads 0, -1, 1, 2.
    std::vector<int> newRowOf(m_rows.size(), -1);
    std::vector<MessageRow> kept;
    kept.reserve(m_rows.size());
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (removed[i])
            continue;
        newRowOf[i] = int(kept.size());
        kept.push_back(std::move(m_rows[i]));
    }
    m_rows = std::move(kept);
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex &index : before) {
        const int row = index.isValid() ? newRowOf[std::size_t(index.row())] : -1;
        // Persistent indexes of removed rows become invalid, which drops those messages from a
        // selection; the others move up with their row.
        after.append(row < 0 ? QModelIndex() : createIndex(row, index.column()));
    }
    changePersistentIndexList(before, after);
    indexKeys();
    emit layoutChanged();
}

// Rebuilds the table from message number to row, with -1 for numbers not in the list. The numbers
// 4, 0, 2 in rows 0 to 2 give 1, -1, 2, -1, 0. The table is as long as the highest number plus
// one, so numbers should stay compact. An empty list gives an empty table, and rowOfKey then finds
// nothing.
void MessageListModel::indexKeys()
{
    int highest = -1;
    for (const MessageRow &message : m_rows)
        highest = std::max(highest, message.number);
    m_rowOfNumber.assign(std::size_t(highest + 1), -1);
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        m_rowOfNumber[std::size_t(m_rows[i].number)] = int(i);
}

#include "messages/windows/message_list_model.h"

#include "widgets/pictures.h"

#include <algorithm>
#include <numeric>

namespace {

struct ColumnHeader {
    const char *caption;
    const char *key;
};

constexpr ColumnHeader kHeaders[MessageListModel::kColumns] = {
    { "Mbox No.", "mailboxnumber" },
    { "Name", "mailboxname" },
    { "Date/Time", "datetime" },
    { "Length", "length" },
    { "New/Old", "newold" },
    { "", "" },
    { "", "sortdate" },
};

} // namespace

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
    const MessageRow &message = row(index.row());
    if (role == Qt::DisplayRole)
        return message.columns[std::size_t(index.column())];
    if (role == Qt::DecorationRole && index.column() == 0) {
        static const QIcon phone = picture(QStringLiteral("phone"));
        static const QIcon fax = picture(QStringLiteral("fax"));
        return message.kind == MessageKind::Fax ? fax : phone;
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

void MessageListModel::setRows(std::vector<MessageRow> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    indexKeys();
    endResetModel();
}

void MessageListModel::clear()
{
    setRows({});
}

void MessageListModel::sortBy(int column, int order)
{
    if (column < 0 || column >= kColumns || m_rows.empty())
        return;
    const auto col = std::size_t(column);
    const bool descending = order != 0;
    const auto precedes = [&](const MessageRow &a, const MessageRow &b) {
        const int compared = QString::compare(a.columns[col], b.columns[col], Qt::CaseInsensitive);
        return descending ? compared > 0 : compared < 0;
    };
    // Rows already in order (one mailbox's list sorted by its number) keep their places: the
    // views have nothing to learn.
    if (std::is_sorted(m_rows.begin(), m_rows.end(), precedes))
        return;
    std::vector<int> permutation(m_rows.size());
    std::iota(permutation.begin(), permutation.end(), 0);
    std::stable_sort(permutation.begin(), permutation.end(),
        [&](int a, int b) { return precedes(m_rows[std::size_t(a)], m_rows[std::size_t(b)]); });

    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<int> newRowOf(m_rows.size());
    std::vector<MessageRow> sorted;
    sorted.reserve(m_rows.size());
    for (std::size_t i = 0; i < permutation.size(); ++i) {
        newRowOf[std::size_t(permutation[i])] = int(i);
        sorted.push_back(std::move(m_rows[std::size_t(permutation[i])]));
    }
    m_rows = std::move(sorted);
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex &index : before)
        after.append(index.isValid() ? createIndex(newRowOf[std::size_t(index.row())], index.column()) : QModelIndex());
    changePersistentIndexList(before, after);
    indexKeys();
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void MessageListModel::setText(int rowIndex, int column, const QString &text)
{
    if (rowIndex < 0 || rowIndex >= rowCount() || column < 0 || column >= kColumns)
        return;
    m_rows[std::size_t(rowIndex)].columns[std::size_t(column)] = text;
    const QModelIndex changed = index(rowIndex, column);
    emit dataChanged(changed, changed, { Qt::DisplayRole });
}

void MessageListModel::removeKeys(const QSet<QString> &keys)
{
    if (keys.isEmpty())
        return;
    emit layoutAboutToBeChanged();
    std::vector<int> newRowOf(m_rows.size(), -1);
    std::vector<MessageRow> kept;
    kept.reserve(m_rows.size());
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (keys.contains(m_rows[i].key))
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
        after.append(row < 0 ? QModelIndex() : createIndex(row, index.column()));
    }
    changePersistentIndexList(before, after);
    indexKeys();
    emit layoutChanged();
}

void MessageListModel::indexKeys()
{
    m_rowOfKey.clear();
    m_rowOfKey.reserve(qsizetype(m_rows.size()));
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        m_rowOfKey.insert(m_rows[i].key, int(i));
}

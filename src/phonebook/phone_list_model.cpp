/*
 * Serves the phone book rows to a Qt view as a flat, read-only table. setRows() and
 * setColumnCount() wrap their changes in a model reset, so attached views drop old indexes and
 * read everything again.
 */
#include "phonebook/phone_list_model.h"

namespace {

const char *const kHeadings[] = { "Name", "Company", "Fax", "Phone", "Ip Address", "Use ID" };

} // namespace

PhoneListModel::PhoneListModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

void PhoneListModel::setColumnCount(int columns)
{
    beginResetModel();
    // Clamped to 1 to 6, so 0 gives 1 and 9 gives 6; headerData() can then index kHeadings
    // directly.
    m_columns = qBound(1, columns, int(std::size(kHeadings)));
    endResetModel();
}

void PhoneListModel::setRows(QList<PhoneListRow> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int PhoneListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int PhoneListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_columns;
}

QVariant PhoneListModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_rows.size())
        return QVariant();
    const PhoneListRow &listRow = m_rows.at(index.row());
    // Cells start at the second column: column 3, Phone, reads cells[2].
    return index.column() == 0 ? listRow.text : listRow.cells.at(size_t(index.column() - 1));
}

QVariant PhoneListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= m_columns)
        return QVariant();
    return QString::fromLatin1(kHeadings[section]);
}

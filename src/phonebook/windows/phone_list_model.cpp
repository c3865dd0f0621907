/*
 * Packs the phone list's rows into one text block and serves them to the view as a table model. A
 * caller takes the emptied storage with takeRows, appends rows and gives it back through setRows;
 * data and row then cut each text out of the block on request. Changes of rows or columns happen
 * inside a model reset, so an attached view drops its old indexes.
 */
#include "phonebook/windows/phone_list_model.h"

#include "core/conversions.h"

namespace {

const char *const kHeadings[] = { "Name", "Company", "Fax", "Phone", "Ip Address", "Use ID" };

// "Last, First", trimmed: a row without a first name reads "Smith,".
QString nameOf(const PhoneSourceRows &rows, int row)
{
    return Conv::trimBlanks(Conv::trimBlanks(rows.lastName(row).toString()) + QStringLiteral(", ")
        + Conv::trimBlanks(rows.firstName(row).toString()));
}

} // namespace

void PhoneSourceRows::append(const std::array<QString, kFields> &fields, qint64 phoneId)
{
    Row &row = m_rows.emplace_back();
    row.phoneId = phoneId;
    // ends holds running offsets into the shared block, not lengths: a first row beginning "Ann",
    // "Smith" gets the ends 3 and 8, and an empty field repeats the end before it.
    for (size_t i = 0; i < fields.size(); ++i) {
        m_texts.append(reinterpret_cast<const char16_t *>(fields[i].utf16()), size_t(fields[i].size()));
        row.ends[i] = qsizetype(m_texts.size());
    }
}

void PhoneSourceRows::clear()
{
    m_texts.clear();
    m_rows.clear();
}

// A field starts where the one before it ends, and field 0 where the previous row's last field
// ends. The result points into the block, so it must not be kept across append or clear.
QStringView PhoneSourceRows::field(int row, int index) const
{
    const Row &entry = m_rows[size_t(row)];
    qsizetype start = 0;
    if (index > 0)
        start = entry.ends[size_t(index - 1)];
    else if (row > 0)
        start = m_rows[size_t(row - 1)].ends.back();
    return QStringView(m_texts.data() + start, entry.ends[size_t(index)] - start);
}

PhoneListModel::PhoneListModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

void PhoneListModel::setColumnCount(int columns)
{
    beginResetModel();
    m_columns = qBound(1, columns, int(std::size(kHeadings)));
    endResetModel();
}

void PhoneListModel::setRows(PhoneSourceRows rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

PhoneSourceRows PhoneListModel::takeRows()
{
    beginResetModel();
    PhoneSourceRows rows = std::move(m_rows);
    // A moved-from member has no dependable content, so it is made empty before the reset ends and
    // the view asks for rows again.
    m_rows = {};
    endResetModel();
    rows.clear();
    return rows;
}

PhoneListRow PhoneListModel::row(int index) const
{
    PhoneListRow row { nameOf(m_rows, index), {}, QString() };
    for (int i = 0; i < int(row.cells.size()); ++i)
        row.cells[size_t(i)] = m_rows.cell(index, i + 1);
    if (m_rows.phoneId(index) >= 0)
        row.key = QStringLiteral("p") + QString::number(m_rows.phoneId(index));
    return row;
}

int PhoneListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows.size();
}

int PhoneListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_columns;
}

QVariant PhoneListModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_rows.size())
        return QVariant();
    return index.column() == 0 ? nameOf(m_rows, index.row()) : m_rows.cell(index.row(), index.column());
}

QVariant PhoneListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= m_columns)
        return QVariant();
    return QString::fromLatin1(kHeadings[section]);
}

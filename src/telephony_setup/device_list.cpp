/*
 * Shows port records in a tree widget whose columns are found by key instead of position. create
 * stores the keys in the header item, where columnOf looks them up for addRow. Each row carries a
 * key made from its PortIndex, which portIndexOf turns back into the number.
 */
#include "telephony_setup/device_list.h"

#include "core/app_state.h"
#include "core/edition_and_units.h"
#include "core/port_record.h"

#include <QTreeWidget>

namespace DeviceList {

namespace {

// Used twice: on the header item for the column keys, and on column 0 of a row for the row key.
constexpr int kKeyRole = Qt::UserRole;

QString yesNo(qint16 flag)
{
    return flag == kTrue ? QStringLiteral("Yes") : QStringLiteral("No");
}

void setCell(QTreeWidgetItem *row, const QTreeWidget *list, const char *key, const QString &text)
{
    const int column = columnOf(list, QString::fromLatin1(key));
    // A list created without this column simply skips the cell, so lists with different columns
    // can share addRow.
    if (column >= 0)
        row->setText(column, text);
}

} // namespace

QTreeWidget *create(QWidget *parent, const QStringList &keys, const QStringList &headings)
{
    auto *list = new QTreeWidget(parent);
    list->setObjectName(QStringLiteral("ModemList"));
    list->setAccessibleName(QStringLiteral("ModemList"));
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setAllColumnsShowFocus(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setColumnCount(int(keys.size()));
    list->setHeaderLabels(headings);
    for (int column = 0; column < keys.size(); ++column)
        list->headerItem()->setData(column, kKeyRole, keys[column]);
    list->setColumnWidth(0, 3000 / kTwipsPerPixel);
    return list;
}

int columnOf(const QTreeWidget *list, const QString &key)
{
    for (int column = 0; column < list->columnCount(); ++column) {
        if (list->headerItem()->data(column, kKeyRole).toString() == key)
            return column;
    }
    return -1;
}

QTreeWidgetItem *addRow(QTreeWidget *list, const PortRecord &record, bool withComment)
{
    // The constructor already adds the row to the list, which owns it from then on.
    auto *row = new QTreeWidgetItem(list);
    row->setData(0, kKeyRole, QStringLiteral("m") + QString::number(record.PortIndex));
    setCell(row, list, "modemname", record.AddressName);
    setCell(row, list, "port", record.AttachedTo);
    setCell(row, list, "hasvoice", yesNo(record.HasVoice));
    setCell(row, list, "hasfax", yesNo(record.HasFax));
    if (withComment)
        setCell(row, list, "comments", record.Comment);
    return row;
}

QString rowKey(const QTreeWidgetItem *row)
{
    return row ? row->data(0, kKeyRole).toString() : QString();
}

qint32 portIndexOf(const QTreeWidgetItem *row)
{
    // Drops the leading "m": "m3" gives 3. A null row has an empty key and gives 0.
    return rowKey(row).mid(1).toInt();
}

} // namespace DeviceList

#pragma once
// The report-view list of telephony devices that the device chooser and the devices setup
// dialog show: one row per device-table row, keyed "m" + its PortIndex, its columns keyed
// "modemname", "port", "hasvoice", "hasfax" and "comments".

#include <QString>
#include <QStringList>
#include <QtGlobal>

class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
struct PortRecord;

namespace DeviceList {

// The list ModemList with the columns given by key and heading.
QTreeWidget *create(QWidget *parent, const QStringList &keys, const QStringList &headings);
// The column of a key; -1 when the list has none.
int columnOf(const QTreeWidget *list, const QString &key);
// Appends the row of a device; its Comment only with withComment.
QTreeWidgetItem *addRow(QTreeWidget *list, const PortRecord &record, bool withComment);
QString rowKey(const QTreeWidgetItem *row);
// The number that follows the "m" of the row's key; 0 for no row.
qint32 portIndexOf(const QTreeWidgetItem *row);

} // namespace DeviceList

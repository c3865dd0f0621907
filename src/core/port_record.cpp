/*
 * Defines the global device table, builds the row that stands for no device and compares device
 * names.
 */
#include "core/port_record.h"

OneBasedTable<PortRecord> gPortTable;

PortRecord noDeviceRow()
{
    PortRecord row;
    row.AddressName = QStringLiteral("Use No Tapi Device");
    row.PortIndex = 0;
    return row;
}

bool namesDevice(const QString &chosen, const QString &addressName)
{
    return chosen.compare(addressName, Qt::CaseInsensitive) == 0;
}

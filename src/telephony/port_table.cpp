#include "telephony/port_table.h"

OneBasedTable<PortRecord> gPortTable;

PortRecord noDeviceRow()
{
    PortRecord row;
    row.AddressName = QStringLiteral("Use No Tapi Device");
    row.PortIndex = 0;
    return row;
}

void BuildPortTable()
{
    gPortTable.clear();
    gPortTable.append(noDeviceRow());
}

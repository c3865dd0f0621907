#pragma once
// A device table of five rows for the device windows: the "no device" row, a refused modem, a
// voice/fax modem on COM3, a board and a data/fax modem.

#include "core/app_state.h"
#include "core/port_record.h"

#include <QString>

inline PortRecord device(
    const QString &name, qint16 portIndex, bool fax, bool voice, const QString &comment = QString())
{
    PortRecord row;
    row.AddressName = name;
    row.PortIndex = portIndex;
    row.HasFax = fax ? kTrue : kFalse;
    row.HasVoice = voice ? kTrue : kFalse;
    row.Comment = comment;
    return row;
}

inline void fillDeviceTable()
{
    gPortTable.clear();
    gPortTable.append(noDeviceRow());
    gPortTable.append(device(
        QStringLiteral("Old Modem"), 1, false, false, QStringLiteral("Driver not supported. Install updated driver.")));
    PortRecord modem = device(QStringLiteral("Voice Modem"), 2, true, true);
    modem.AttachedTo = QStringLiteral("COM3");
    gPortTable.append(modem);
    gPortTable.append(device(QStringLiteral("Board B"), 3, false, true));
    gPortTable.append(device(QStringLiteral("Data Modem"), 4, true, false));
}

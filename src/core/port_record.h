#pragma once
// The device table: built once at start-up from the telephony addresses. Row 1 is
// "Use No Tapi Device" (PortIndex 0); then one row per address in enumeration order.

#include "core/one_based.h"

#include <QString>
#include <QtGlobal>

struct PortRecord {
    QString AddressName;
    QString ProviderFile;
    QString AttachedTo;
    qint16 PortIndex = 0;
    qint16 HasFax = 0;
    qint16 HasVoice = 0;
    qint16 HasSpeakerphone = 0;
    qint16 DeviceFlag = 0;
    QString DriverVersion;
    QString Manufacturer;
    QString FaxInitString;
    QString FaxResetString;
    QString Comment;
    qint32 DtmfDigitLength = 0;
    qint32 PauseTime = 0;
    qint32 InterDigitDelay = 0;
};

extern OneBasedTable<PortRecord> gPortTable;

// The row that stands for no device.
PortRecord noDeviceRow();

// Whether a device name chosen in the settings (the fax device) names this line's address:
// without regard to case, as the names are typed and shown.
bool namesDevice(const QString &chosen, const QString &addressName);

#pragma once
// Which row of the device table a line window is bound to. Binding copies the row's fields
// into the window's BoundDevice.

#include <QString>
#include <QtGlobal>

struct BoundDevice;

namespace DeviceChoice {

// The port index of a default script's device: 0 when the table holds row 1 only; else the
// PortIndex of firstChoiceRow, unless the setting settings/<settingKey> names a row by its
// AddressName (first match) that is acceptable (with requireFaxOrVoice: HasFax or HasVoice).
qint16 portIndexFor(
    const QString &settingKey, const QString &settingDefault, int firstChoiceRow, bool requireFaxOrVoice);
// The device name for a loaded script: the given name when a row has it, else (with devices
// present) settings/defaultdevice when it names a row with fax or voice, else row 1's name;
// empty with the table of one row.
QString addressNameForLoad(const QString &DeviceIndex);
// Binds the first row with the port index, or the address name; false, changing nothing,
// when no row has it.
bool bindPortIndex(BoundDevice &device, qint16 portIndex);
bool bindAddressName(BoundDevice &device, const QString &addressName);

} // namespace DeviceChoice

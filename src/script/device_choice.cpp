/*
 * Picks a row of the device table gPortTable and copies it into a window's BoundDevice. The
 * choosing functions return a port index or an address name, not a row; the bind functions search
 * the table again for it.
 */
#include "script/device_choice.h"

#include "core/app_state.h"
#include "core/port_record.h"
#include "core/settings.h"
#include "script/script_model.h"

namespace DeviceChoice {

namespace {

// Returns a one-based row, which leaves 0 free to mean that no row fits.
int firstRowNamed(const QString &addressName, bool requireFaxOrVoice)
{
    for (int row = 1; row <= gPortTable.count(); ++row) {
        const PortRecord &record = gPortTable[row];
        if (record.AddressName != addressName)
            continue;
        if (!requireFaxOrVoice || record.HasFax == kTrue || record.HasVoice == kTrue)
            return row;
        // Only the first row of the name is considered.
        return 0;
    }
    return 0;
}

} // namespace

qint16 portIndexFor(
    const QString &settingKey, const QString &settingDefault, int firstChoiceRow, bool requireFaxOrVoice)
{
    // The second test also keeps the final read of firstChoiceRow inside the table.
    if (gPortTable.count() <= 1 || !gPortTable.contains(firstChoiceRow))
        return 0;
    const QString named = Settings::read(QStringLiteral("settings"), settingKey, settingDefault);
    if (!named.isEmpty()) {
        if (const int row = firstRowNamed(named, requireFaxOrVoice))
            return gPortTable[row].PortIndex;
    }
    return gPortTable[firstChoiceRow].PortIndex;
}

QString addressNameForLoad(const QString &DeviceIndex)
{
    // A script's own device is accepted by name alone; fax or voice is not asked for.
    if (!DeviceIndex.isEmpty() && firstRowNamed(DeviceIndex, false))
        return DeviceIndex;
    if (gPortTable.count() <= 1)
        return QString();
    const QString rowOne = gPortTable[1].AddressName;
    const QString named = Settings::read(QStringLiteral("settings"), QStringLiteral("defaultdevice"), rowOne);
    if (!named.isEmpty()) {
        // Unlike firstRowNamed, this loop goes on past a row of the right name that has neither
        // fax nor voice, so a later row of the same name can still qualify.
        for (const PortRecord &record : gPortTable) {
            if (record.AddressName == named && (record.HasFax == kTrue || record.HasVoice == kTrue))
                return named;
        }
    }
    return rowOne;
}

bool bindPortIndex(BoundDevice &device, qint16 portIndex)
{
    for (const PortRecord &record : gPortTable) {
        if (record.PortIndex == portIndex) {
            device = BoundDevice::fromPortRecord(record);
            return true;
        }
    }
    return false;
}

bool bindAddressName(BoundDevice &device, const QString &addressName)
{
    if (const int row = firstRowNamed(addressName, false)) {
        device = BoundDevice::fromPortRecord(gPortTable[row]);
        return true;
    }
    return false;
}

} // namespace DeviceChoice

#pragma once
// What the platform keeps about installed modems (read from the modem description file of
// the program folder, one section per modem, matched by its "FriendlyName") and the modem
// compatibility list "modems.not" with its skipped-notice list "modems.skp".

#include <QString>
#include <QtGlobal>

#include <functional>

// The values of the first modem whose "FriendlyName" equals the name exactly; "NONE" when
// the description file cannot be read or no modem matches.
QString ModemManufacturer(const QString &ModemName);
QString ModemDriverVersion(const QString &ModemName);
QString ModemPort(const QString &ModemName);
// -1 when the matching modem has a speakerphone, else 0.
qint16 ModemHasSpeakerphone(const QString &ModemName);

// -1 when the modem may be used; 0 when "modems.not" refuses its driver, after showing the
// notice (unless the user chose not to see it again).
qint16 CheckModemSupported(const QString &ModemName, const QString &Manufacturer, const QString &DriverVersion);

// Shows the notice of a refused driver; true when the user chose not to see it again.
using RefusedModemNotice
    = std::function<bool(const QString &ModemName, const QString &DriverVersion, const QString &Notice)>;
// Set by the start-up (the notice is a window); without one a driver is refused silently.
void setRefusedModemNotice(RefusedModemNotice show);

#pragma once
// The two description files of the program folder that stand in for what the platform
// keeps elsewhere: the telephony addresses of the simulated provider ("telephony.ini") and
// the modem descriptions ("modems.ini", one section per installed modem). Both are plain
// INI texts whose sections keep their file order.

#include "platform/telephony/telephony.h"

#include <QList>
#include <QPair>
#include <QString>

namespace Tel {

struct IniSection {
    QString name;
    QList<QPair<QString, QString>> values; // keys as written
    // The value of a key compared without case; defaultValue when absent.
    QString value(const QString &key, const QString &defaultValue = QString()) const;
    bool has(const QString &key) const;
};

// The number a value gives (read as the system reads numbers, the fraction dropped), held to
// the 32-bit range, so a value out of range cannot overflow the field it goes into.
qint32 iniNumber(const QString &value);

// A control's range written as "min-max/step" ("66-1000/1"; the step is 1 when left out); false
// for any other text or a minimum above the maximum. Settings are made by the application, so
// the range's flags say manual and its default is the minimum.
bool iniRange(const QString &value, PropertyRange *range);

// The sections of an INI text file in file order; false when the file cannot be read.
// Lines that are neither a section, a key=value pair nor a ";" comment are passed over.
bool readIniSections(const QString &path, QList<IniSection> *sections);

// The address capabilities a line of the provider has unless its section says otherwise, by
// capability name.
QList<QPair<QString, qint32>> defaultCapabilitiesOf(const QString &provider);

// The number of the address at a 1-based position in the file when its section gives none:
// "5550101" for the first. Files written before lines had numbers get the same.
QString defaultLineNumber(int position);

// In the program folder given to the backend at start-up.
QString addressFilePath();
QString modemFilePath();
// Writes the default address file (four simulated lines of the kind the edition accepts; one
// SIP line for the IP phone editions) and the modem description file when they are missing.
void ensureDefaultDescriptionFiles();

} // namespace Tel

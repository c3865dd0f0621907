#include "telephony/serial_port_name.h"

#include "core/app_state.h"
#include "core/conversions.h"

#include <QFile>

namespace SerialPorts {

namespace {

// The value of a key of the description file, compared without case; section headers and
// ";" comments are passed over, so the keys may stand in a section or before any.
QString mappedDevice(const QString &key)
{
    QFile file(mapFilePath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        const qsizetype equals = line.indexOf(u'=');
        if (line.startsWith(u';') || line.startsWith(u'[') || equals <= 0)
            continue;
        if (line.left(equals).trimmed().compare(key, Qt::CaseInsensitive) == 0)
            return line.mid(equals + 1).trimmed();
    }
    return QString();
}

} // namespace

QString mapFilePath()
{
    return gProgramDir + QStringLiteral("serialports.ini");
}

QString deviceName(int number)
{
    if (number < 1)
        return QString();
    const QString mapped = mappedDevice(QStringLiteral("COM") + QString::number(number));
    if (!mapped.isEmpty())
        return mapped;
    return QStringLiteral("/dev/ttyS") + QString::number(number - 1);
}

QString deviceNameOf(const QString &portText)
{
    const double number = Conv::val(portText.mid(3));
    if (number < 1 || number > 255)
        return QString();
    return deviceName(int(number));
}

} // namespace SerialPorts

/*
 * Writes the default telephony.ini and modems.ini for a program folder that lacks them, and parses
 * such files back into sections of key and value pairs. The edition number selects one kind of
 * line, and that kind decides the provider, names and capability values in the texts.
 * readIniSections keeps sections and keys in file order; IniSection, iniNumber and iniRange then
 * turn the text into values. Folder and edition come from backendParameters(), so the backend's
 * parameters have to be set before the paths are asked for.
 */
#include "platform/telephony/description_files.h"

#include "core/debug_log.h"
#include "core/whole_file.h"

#include "core/conversions.h"
#include "core/provider_file.h"
#include "platform/telephony/backend.h"

#include <QFile>
#include <QRegularExpression>
#include <QTextStream>

#include <algorithm>
#include <limits>

namespace Tel {

namespace {

// addressTypes is written only for the kinds that are not SIP; the 0 of the SIP kinds never
// reaches a file.
struct DefaultKind {
    const char *provider;
    const char *namePrefix;
    int addressTypes;
    bool video;
};

// What each kind of line can do, for the address capabilities other than the address types.
struct DefaultCapability {
    const char *name;
    quint32 board, modem, isdn, ip;
};
// Rows fill the struct by position: name, board, modem, ISDN, IP. AC_MAXACTIVECALLS, for example,
// gives 1 to a board or modem line and 2 to an ISDN or IP line.
const DefaultCapability kDefaultCapabilities[] = {
    { "AC_BEARERMODES", 0x1, 0x49, 0x4B, 0x3 },
    { "AC_MAXACTIVECALLS", 1, 1, 2, 2 },
    { "AC_MAXONHOLDCALLS", 1, 0, 1, 1 },
    { "AC_MAXONHOLDPENDINGCALLS", 1, 0, 1, 1 },
    { "AC_MONITORDIGITSUPPORT", 0x6, 0x6, 0x6, 0x6 },
    { "AC_ANSWERMODES", 0x1, 0x1, 0x4, 0x4 },
    { "AC_CALLERIDSUPPORT", 0x6F, 0x6F, 0x69, 0x2C },
    { "AC_CALLEDIDSUPPORT", 0x28, 0x40, 0x28, 0x2C },
    { "AC_ADDRESSCAPFLAGS", 0x1060, 0x60, 0x1020, 0x20 },
    // Accept, answer, dial, drop, digits, tones, media control, hold and transfer as each kind offers them.
    { "AC_CALLFEATURES1", 0x0A407FE5, 0x00407BC5, 0x0E707FE5, 0x08F07AC5 },
    { "AC_ADDRESSFEATURES", 0xA, 0xA, 0xA, 0x1A },
    { "AC_ADDRESSID", 0, 0, 0, 0 },
    { "AC_CALLCOMPLETIONCONDITIONS", 0, 0, 0, 0 },
    { "AC_CALLCOMPLETIONMODES", 0, 0, 0, 0 },
    { "AC_GATHERDIGITSMINTIMEOUT", 100, 100, 100, 100 },
    { "AC_GATHERDIGITSMAXTIMEOUT", 60000, 60000, 60000, 60000 },
};

QString capabilityLines(const DefaultKind &kind)
{
    QString text;
    // Values are written in decimal: 0x1060 for a board line becomes AC_ADDRESSCAPFLAGS=4192.
    for (const auto &capability : defaultCapabilitiesOf(QLatin1String(kind.provider)))
        text += QStringLiteral("%1=%2\r\n").arg(capability.first).arg(capability.second);
    return text;
}

// The kind of line the edition accepts, so a fresh install has lines to activate.
DefaultKind defaultKindForEdition(int edition)
{
    // Editions 6 and 7 differ only in video; a number not listed gets voice modems.
    switch (edition) {
    case 2:
        return { "d41mt.tsp", "Simulated Board Line", 1, false };
    case 10:
        return { "avmtapi.tsp", "Simulated ISDN Line", 1, false };
    case 6:
        return { "sip.tsp", "IP Line", 0, true };
    case 7:
        return { "sip.tsp", "IP Line", 0, false };
    default:
        return { "unimdm.tsp", "Simulated Voice Modem", 1, false };
    }
}

// One SIP line, which takes direct calls only from the addresses its peers list (none yet).
QString defaultSipAddressText(const DefaultKind &kind)
{
    return QStringLiteral(
        "; Telephony addresses, in the order the service reports them. A SIP line (provider sip.tsp) has\r\n"
        "; the keys name, port, peers (the addresses it takes direct calls from), registrar, proxy, user,\r\n"
        "; authuser, password, displayname, transport (udp, tcp or tls), cafile, rtpports and video (1: takes\r\n"
        "; the video a call offers).\r\n"
        "\r\n[address]\r\nname=%1 1\r\nprovider=%2\r\nport=5060\r\npeers=\r\n%3")
        .arg(QLatin1String(kind.namePrefix), QLatin1String(kind.provider),
            kind.video ? QStringLiteral("video=1\r\n") : QString());
}

QString defaultAddressText(const DefaultKind &kind)
{
    if (isIpProviderFile(QLatin1String(kind.provider)))
        return defaultSipAddressText(kind);
    QString text
        = QStringLiteral("; Telephony addresses of the simulated provider, in the order the service reports them.\r\n"
                         "; Keys: name, provider, addresstypes, terminals (1, 0 or error), waveout, video, camera,\r\n"
                         "; number (the line's own number: the others reach it by a fax call),\r\n"
                         "; and any AC_ capability; a capability that is not listed cannot be read.\r\n");
    for (int line = 1; line <= 4; ++line) {
        text += QStringLiteral("\r\n[address]\r\nname=%1 %2\r\nprovider=%3\r\naddresstypes=%4\r\n"
                               "terminals=1\r\nwaveout=%2\r\nvideo=%5\r\ncamera=%5\r\nnumber=%6\r\n")
                    .arg(QLatin1String(kind.namePrefix))
                    .arg(line)
                    .arg(QLatin1String(kind.provider))
                    .arg(kind.addressTypes)
                    .arg(kind.video ? 1 : 0)
                    .arg(defaultLineNumber(line))
            + capabilityLines(kind);
    }
    return text;
}

QString defaultModemText(const DefaultKind &kind)
{
    QString text
        = QStringLiteral("; Installed modems, one section per modem: FriendlyName (the address name), Manufacturer,\r\n"
                         "; DriverVersion, Attachedto; a key SpeakerPhoneEnable marks a speakerphone.\r\n");
    // Other kinds get a file of comments alone, which reads back as no sections.
    if (QLatin1String(kind.provider) != QLatin1String("unimdm.tsp"))
        return text;
    for (int line = 1; line <= 4; ++line) {
        // Sections count from 0 in four digits, names and ports from 1: the first is [0000] with
        // COM1. FriendlyName is built from the same prefix and number as the address name in
        // defaultAddressText and must stay equal to it.
        text += QStringLiteral("\r\n[%1]\r\nFriendlyName=%2 %3\r\nManufacturer=Parlomax\r\n"
                               "DriverVersion=1.0\r\nAttachedto=COM%3\r\n")
                    .arg(line - 1, 4, 10, QLatin1Char('0'))
                    .arg(QLatin1String(kind.namePrefix))
                    .arg(line);
    }
    return text;
}

// Written whole once there is room: a full disk leaves no empty file that would stand for a
// folder without devices, and the error log says why no line has its device meanwhile. A file
// the user writes meanwhile stays.
void writeIfMissing(const QString &path, const QString &text)
{
    if (createWholeFileWhenPossible(path, text.toUtf8()))
        return;
    LogError(QStringLiteral("main"), 0,
        path
            + QStringLiteral(" could not be written (a full disk?): the lines have no device and answer no call "
                             "until it is; it is written once it can be"),
        QStringLiteral("ensureDefaultDescriptionFiles"));
}

} // namespace

QList<QPair<QString, qint32>> defaultCapabilitiesOf(const QString &provider)
{
    QList<QPair<QString, qint32>> values;
    for (const DefaultCapability &capability : kDefaultCapabilities) {
        // A provider that is neither board, ISDN nor IP takes the modem column, unknown names
        // included.
        const quint32 value = provider.compare(QLatin1String("d41mt.tsp"), Qt::CaseInsensitive) == 0 ? capability.board
            : provider.compare(QLatin1String("avmtapi.tsp"), Qt::CaseInsensitive) == 0               ? capability.isdn
            : isIpProviderFile(provider)                                                             ? capability.ip
                                                                                                     : capability.modem;
        values.append({ QLatin1String(capability.name), qint32(value) });
    }
    return values;
}

// The first of duplicate keys wins. A key present with an empty value yields that empty text, not
// the default; has() tells the two cases apart.
QString IniSection::value(const QString &key, const QString &defaultValue) const
{
    for (const auto &pair : values) {
        if (pair.first.compare(key, Qt::CaseInsensitive) == 0)
            return pair.second;
    }
    return defaultValue;
}

bool IniSection::has(const QString &key) const
{
    for (const auto &pair : values) {
        if (pair.first.compare(key, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString defaultLineNumber(int position)
{
    return QStringLiteral("555010%1").arg(position);
}

// Clamped while still a double, because converting a double outside the range of qint32 is
// undefined. A value of 5000000000 becomes 2147483647.
qint32 iniNumber(const QString &value)
{
    constexpr double lowest = std::numeric_limits<qint32>::min();
    constexpr double highest = std::numeric_limits<qint32>::max();
    return qint32(std::clamp(Conv::val(value), lowest, highest));
}

bool iniRange(const QString &value, PropertyRange *range)
{
    // Only unsigned whole numbers match: "0-100/5" gives 0 to 100 in steps of 5, "0-100" the same
    // range with step 1, and "-5-10" is refused.
    static const QRegularExpression pattern(QStringLiteral("^\\s*(\\d+)\\s*-\\s*(\\d+)\\s*(?:/\\s*(\\d+)\\s*)?$"));
    const QRegularExpressionMatch match = pattern.match(value);
    if (!match.hasMatch())
        return false;
    // Filled apart from *range, so that a refused value such as "100-0" leaves the caller's range
    // untouched.
    PropertyRange read;
    read.min = match.captured(1).toLong();
    read.max = match.captured(2).toLong();
    read.step = match.hasCaptured(3) ? match.captured(3).toLong() : 1;
    read.defaultValue = read.min;
    read.flags = kPropertyFlagManual;
    if (read.min > read.max)
        return false;
    *range = read;
    return true;
}

bool readIniSections(const QString &path, QList<IniSection> *sections)
{
    // Emptied before the open, so a failure leaves no sections of an earlier read.
    sections->clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        // A ";" counts only at the start of a line; after a value it is part of the value.
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            // Sections of one name are not merged: each [address] becomes its own entry, in file
            // order.
            sections->append({ line.mid(1, line.size() - 2).trimmed(), {} });
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        // Skips a line without "=" or with nothing before it, and keys ahead of the first section,
        // for which last() would have no element.
        if (equals <= 0 || sections->isEmpty())
            continue;
        // Split at the first "=", so "password=a=b" keeps the value "a=b".
        sections->last().values.append({ line.left(equals).trimmed(), line.mid(equals + 1).trimmed() });
    }
    return true;
}

QString addressFilePath()
{
    return backendParameters().programDir + QStringLiteral("telephony.ini");
}

QString modemFilePath()
{
    return backendParameters().programDir + QStringLiteral("modems.ini");
}

void ensureDefaultDescriptionFiles()
{
    // Without a folder the paths would be relative and the files would land in the current
    // directory.
    if (backendParameters().programDir.isEmpty())
        return;
    const DefaultKind kind = defaultKindForEdition(backendParameters().edition);
    writeIfMissing(addressFilePath(), defaultAddressText(kind));
    writeIfMissing(modemFilePath(), defaultModemText(kind));
}

} // namespace Tel

/*
 * Answers questions about installed modems and decides whether a modem's driver is refused. The
 * modem queries each read the description file anew through findModem and return one value of the
 * matching section. CheckModemSupported walks the compatibility list entry by entry; the first
 * entry that fits the modem decides, and a refusal goes through showNotice to the function
 * installed with setRefusedModemNotice. That function's answer is kept in the skip file, so the
 * notice can stay away next time while the driver is still refused.
 */
#include "telephony/modem_registry.h"

#include "core/app_state.h"
#include "core/conversions.h"
#include "core/cp1252.h"
#include "core/debug_log.h"
#include "core/routines.h"
#include "platform/telephony/description_files.h"

#include <QFile>
#include <QStringList>

namespace {

const QString kNotFound = QStringLiteral("NONE");
const QString kPlaceholder = QStringLiteral("%CurrModem%");

void trace(const QString &text)
{
    if (gDebugOn == 1)
        DebugLog(QStringLiteral("reg"), text);
}

// The description of the first modem whose "FriendlyName" equals the name, letter case
// significant; false when the file cannot be read or nothing matches.
bool findModem(const QString &modemName, Tel::IniSection *modem)
{
    QList<Tel::IniSection> modems;
    if (!Tel::readIniSections(Tel::modemFilePath(), &modems)) {
        trace(QStringLiteral("Key not opened ok"));
        return false;
    }
    trace(QStringLiteral("Key opened ok"));
    bool found = false;
    for (const Tel::IniSection &section : std::as_const(modems)) {
        const QString subKey = section.name.left(200);
        trace(subKey);
        trace(QStringLiteral("amount of chars: ") + QLatin1Char(' ') + QString::number(subKey.size()));
        trace(subKey);
        trace(QStringLiteral("SubKey opened ok"));
        const QString friendlyName = section.value(QStringLiteral("FriendlyName")).left(199);
        trace(friendlyName);
        // A section without a FriendlyName never matches, not even an empty name. The stored name
        // was cut to 199 characters, so a longer modemName finds nothing.
        if (section.has(QStringLiteral("FriendlyName")) && friendlyName == modemName) {
            *modem = section;
            found = true;
            break;
        }
    }
    trace(QStringLiteral("Key closed ok"));
    return found;
}

// "NONE" stands for no modem found; the value of a modem that was found is returned as read, cut
// to 199 characters.
QString modemValue(const QString &modemName, const QString &valueName)
{
    Tel::IniSection modem;
    if (!findModem(modemName, &modem))
        return kNotFound;
    const QString value = modem.value(valueName).left(199);
    trace(value);
    return value;
}

bool startsList(const QString &line)
{
    return line.startsWith(QLatin1String("****"));
}

bool endsEntry(const QString &line)
{
    return line.startsWith(QLatin1String("----"));
}

// The words of a list line: each text before a comma (blanks included).
QStringList wordsOf(const QString &line)
{
    // "Fax, Voice," gives "Fax" and " Voice". The piece after the last comma is dropped, so
    // "Fax,Voice" gives only "Fax" and a line without a comma gives no words. Splitting yields at
    // least one piece, which keeps removeLast valid even for an empty line.
    QStringList words = line.split(u',');
    words.removeLast();
    return words;
}

bool anyWordIn(const QStringList &words, const QString &text)
{
    return std::any_of(words.begin(), words.end(), [&text](const QString &word) { return text.contains(word); });
}

// Lines 1 to 4 of an entry, in order; line is 1-based.
bool entryLineMatches(int line, const QString &text, const QString &name, const QString &manufacturer)
{
    const QStringList words = wordsOf(text);
    switch (line) {
    case 1:
        return std::all_of(words.begin(), words.end(), [&name](const QString &word) { return name.contains(word); });
    case 2:
        return !anyWordIn(words, name);
    case 3:
        return anyWordIn(words, manufacturer);
    default:
        return !anyWordIn(words, manufacturer);
    }
}

QString withModemName(const QString &line, const QString &name)
{
    const qsizetype at = line.indexOf(kPlaceholder);
    if (at < 0)
        return line;
    // Takes one character more than the placeholder, normally the blank after it, since the
    // inserted text ends in its own blank: "Use %CurrModem% now" becomes "Use  'X' now" for a
    // modem X. The minimum covers a placeholder at the very end of the line. Only the first
    // placeholder is replaced.
    const qsizetype replaced = qMin<qsizetype>(kPlaceholder.size() + 1, line.size() - at);
    return QString(line).replace(at, replaced, QStringLiteral(" '") + name + QStringLiteral("' "));
}

QStringList readTextLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString text = Cp1252::decode(file.readAll());
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QStringList lines = text.split(u'\n');
    // A file that ends in a line break would otherwise yield one empty line too many. An
    // unreadable file gives no lines, like an empty one.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

bool noticeSkipped(const QString &name, const QString &version)
{
    const QString skipFile = gProgramDir + QStringLiteral("modems.skp");
    // Name and version are joined without a separator, exactly as rememberSkippedNotice writes
    // them; change both together or stored choices are no longer found.
    return FileExists(skipFile) && readTextLines(skipFile).contains(name + version);
}

void rememberSkippedNotice(const QString &name, const QString &version)
{
    QFile file(gProgramDir + QStringLiteral("modems.skp"));
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(Cp1252::encode(name + version + QStringLiteral("\r\n")));
}

RefusedModemNotice &refusedModemNotice()
{
    // Created on first use and empty until setRefusedModemNotice fills it, which showNotice checks
    // before calling.
    static RefusedModemNotice show;
    return show;
}

void showNotice(const QString &name, const QString &version, const QString &notice)
{
    if (noticeSkipped(name, version) || !refusedModemNotice())
        return;
    if (refusedModemNotice()(name, version, notice))
        rememberSkippedNotice(name, version);
}

} // namespace

void setRefusedModemNotice(RefusedModemNotice show)
{
    refusedModemNotice() = std::move(show);
}

QString ModemManufacturer(const QString &ModemName)
{
    return modemValue(ModemName, QStringLiteral("Manufacturer"));
}

QString ModemDriverVersion(const QString &ModemName)
{
    return modemValue(ModemName, QStringLiteral("DriverVersion"));
}

QString ModemPort(const QString &ModemName)
{
    return modemValue(ModemName, QStringLiteral("Attachedto"));
}

qint16 ModemHasSpeakerphone(const QString &ModemName)
{
    Tel::IniSection modem;
    if (!findModem(ModemName, &modem))
        return kFalse;
    // The presence of the value decides; what it holds is not looked at.
    const bool speakerphone = modem.has(QStringLiteral("SpeakerPhoneEnable"));
    trace(speakerphone ? QStringLiteral("SpeakerPhoneKey opened ok, so speakerphone is supported")
                       : QStringLiteral("SpeakerPhoneKey not opened ok, so speakerphone is not supported"));
    return speakerphone ? kTrue : kFalse;
}

// After a line starting with "****", each entry has four matching lines, the working driver
// version, two lines passed over, and the notice text up to "----". Another "****" or the end of
// the file closes the list. A modem is accepted whenever the list is absent, ends early or has no
// entry for it.
qint16 CheckModemSupported(const QString &ModemName, const QString &Manufacturer, const QString &DriverVersion)
{
    const QString listFile = gProgramDir + QStringLiteral("modems.not");
    if (!FileExists(listFile))
        return kTrue;
    const QStringList lines = readTextLines(listFile);
    qsizetype at = 0;
    while (at < lines.size() && !startsList(lines[at]))
        ++at;
    // Without a "****" line this leaves the index beyond the end, so the loop is skipped and the
    // modem accepted.
    ++at; // past the "****" line
    while (at < lines.size()) {
        if (startsList(lines[at]))
            return kTrue;
        bool matches = true;
        // The index also moves past the line that fails, so the search for the entry's end begins
        // on the line after it.
        for (int line = 1; line <= 4 && matches; ++line, ++at) {
            if (at >= lines.size())
                return kTrue;
            matches = entryLineMatches(line, lines[at], ModemName, Manufacturer);
        }
        if (!matches) {
            while (at < lines.size() && !endsEntry(lines[at]) && !startsList(lines[at]))
                ++at;
            if (at >= lines.size() || startsList(lines[at]))
                return kTrue;
            ++at; // the next line starts the next entry
            continue;
        }
        // The index now stands on the fifth line, the working version. An equal version accepts
        // the modem at once, without looking at later entries.
        if (at >= lines.size() || Conv::trimBlanks(lines[at]) == DriverVersion)
            return kTrue;
        at += 3; // the working version and the two lines that are not interpreted
        QString notice;
        // Each line is put after a line break, so the notice starts with one. If the entry ended
        // early the index is already past the end and the notice stays empty.
        for (; at < lines.size() && !endsEntry(lines[at]) && !startsList(lines[at]); ++at)
            notice += QStringLiteral("\r\n") + withModemName(lines[at], ModemName);
        showNotice(ModemName, DriverVersion, notice);
        return kFalse;
    }
    return kTrue;
}

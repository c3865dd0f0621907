/*
 * Rebuilds gPortTable from the telephony service: first the no-device row, then one row for each
 * address in the service's order. BuildPortTable fills in name, index and provider file, and
 * classify picks the rules by provider file and sets the capability flags, the comment and the fax
 * strings. A refused line still gets a row that carries its reason. Only a failed query of the
 * address types stops the build, and then the rows gathered so far stay but portsChanged is not
 * emitted. The results depend on the edition, gFaxEnabled and the settings at the time of the
 * build.
 */
#include "telephony/port_table.h"

#include "board/program_board.h"
#include "core/app_state.h"
#include "core/conversions.h"
#include "core/debug_log.h"
#include "core/edition_and_units.h"
#include "core/provider_file.h"
#include "core/settings.h"
#include "platform/telephony/backend.h"
#include "telephony/modem_registry.h"

#include <QCoreApplication>

namespace {

const QString kNoAddressTypes = QStringLiteral("Does not support answering/dialing phone calls");
const QString kDriverRefused = QStringLiteral("Driver not supported. Install updated driver.");
const QString kNoMediaTerminals = QStringLiteral("Does not support answering of voice calls");
const QString kKindRefused = QStringLiteral("Device not supported.");

enum class Kind { Modem, Isdn, Board, Ip, Other };

// The names are compared with regard to case, so the caller has to pass them in lower case, as
// BuildPortTable does; "UNIMDM.TSP" would miss the modem branch.
Kind kindOf(const QString &providerFile)
{
    if (providerFile == QLatin1String("unimdm.tsp"))
        return Kind::Modem;
    if (providerFile == QLatin1String("avmtapi.tsp"))
        return Kind::Isdn;
    if (providerFile == QLatin1String("d41mt.tsp"))
        return Kind::Board;
    if (isIpProviderFile(providerFile))
        return Kind::Ip;
    return Kind::Other;
}

void tracePortList(const QString &text)
{
    if (gDebugOn == 1)
        DebugLog(QStringLiteral("portlist"), text);
}

// Leaves AttachedTo, DriverVersion and Manufacturer alone, so a modem refused for its driver still
// shows what was read about it.
void refuse(PortRecord &row, const QString &comment)
{
    row.Comment = comment;
    row.HasFax = kFalse;
    row.HasVoice = kFalse;
    row.DeviceFlag = kFalse;
    row.HasSpeakerphone = kFalse;
}

// A board timing from section "system": the leading number, raised to its minimum, rounded.
qint32 boardTiming(const QString &key, const QString &defaultValue, double minimum)
{
    // The minimum is applied before the rounding: with pausetime's minimum of 1000 a stored 400
    // becomes 1000, while 2000 passes unchanged.
    const double value = Conv::val(Settings::read(QStringLiteral("system"), key, defaultValue));
    return qint32(Conv::roundHalfEven(value < minimum ? minimum : value));
}

// The fax strings the line's fax calls send its modem first, as Setup > Fax's advanced
// settings keep them by device.
void readFaxStrings(PortRecord &row)
{
    // Both strings are keyed by the address name, so two lines of the same name share them.
    row.FaxInitString = Settings::read(QStringLiteral("FaxInitString"), row.AddressName, QStringLiteral("ATV1&C1&D2"));
    row.FaxResetString = Settings::read(QStringLiteral("faxResetString"), row.AddressName, QStringLiteral("AT"));
}

void classifyModem(PortRecord &row, bool mediaTerminals)
{
    row.AttachedTo = ModemPort(row.AddressName);
    row.DriverVersion = ModemDriverVersion(row.AddressName);
    row.Manufacturer = ModemManufacturer(row.AddressName);
    if (CheckModemSupported(row.AddressName, row.Manufacturer, row.DriverVersion) == kFalse) {
        refuse(row, kDriverRefused);
        return;
    }
    // The edition refusal takes away voice alone. Unlike after refuse(), the row goes on to
    // receive its fax, speakerphone and device flags.
    row.HasVoice = kFalse;
    if (isBoardEdition() || isIsdnEdition() || isIpPhoneEdition())
        row.Comment = kKindRefused;
    else if (mediaTerminals)
        row.HasVoice = kTrue;
    row.HasFax = gFaxEnabled == kTrue ? kTrue : kFalse;
    // Emitted before the row is appended to gPortTable, so a directly connected slot does not find
    // this line there yet.
    if (row.HasFax == kTrue)
        emit board().faxModemFound();
    row.HasSpeakerphone = ModemHasSpeakerphone(row.AddressName);
    row.DeviceFlag = kTrue;
    readFaxStrings(row);
    row.DtmfDigitLength = 0;
    row.PauseTime = 0;
    row.InterDigitDelay = 0;
}

// ISDN adapters, telephony boards and IP lines: accepted in their editions when they offer
// media terminals. A SIP line faxes beside its voice in the editions that fax.
void classifyMediaLine(PortRecord &row, Kind kind, bool mediaTerminals)
{
    if (!mediaTerminals) {
        refuse(row, kNoMediaTerminals);
        return;
    }
    // The last branch serves IP lines only, because classify sends modems elsewhere and refuses
    // other kinds.
    const bool accepted = kind == Kind::Isdn ? isIsdnEdition()
        : kind == Kind::Board                ? isBoardEdition()
                                             : acceptsIpLines();
    row.HasVoice = accepted ? kTrue : kFalse;
    row.Comment = accepted ? QString() : kKindRefused;
    // Each accepted IP line writes the same key, so with several of them the last in address order
    // remains.
    if (kind == Kind::Ip && accepted && isIpPhoneEdition())
        Settings::write(QStringLiteral("settings"), QStringLiteral("zodeduvuvardevice"), row.AddressName);
    const bool sipLine = row.ProviderFile.compare(QLatin1String("sip.tsp"), Qt::CaseInsensitive) == 0;
    row.HasFax = sipLine && accepted && gFaxEnabled == kTrue ? kTrue : kFalse;
    if (row.HasFax == kTrue) {
        readFaxStrings(row);
        emit board().faxModemFound();
    }
    row.AttachedTo.clear();
    row.DriverVersion.clear();
    row.Manufacturer.clear();
    row.HasSpeakerphone = kind == Kind::Ip ? kTrue : ModemHasSpeakerphone(row.AddressName);
    // Depends on the kind alone: a board keeps the flag even where the edition refuses its voice.
    row.DeviceFlag = kind == Kind::Board ? kTrue : kFalse;
    if (kind == Kind::Board) {
        row.DtmfDigitLength = boardTiming(QStringLiteral("dtmfdigitlength"), QStringLiteral("100"), 100);
        row.PauseTime = boardTiming(QStringLiteral("pausetime"), QStringLiteral("2000"), 1000);
        row.InterDigitDelay = boardTiming(QStringLiteral("interdigitdelay"), QStringLiteral("50"), 50);
    }
}

// False when the service fails to report the address types: the build ends there.
bool classify(PortRecord &row, const Tel::Address &address)
{
    const Kind kind = kindOf(row.ProviderFile);
    // Decided before the service is queried, so a line of an unknown provider cannot end the
    // build.
    if (kind == Kind::Other) {
        refuse(row, QStringLiteral("Device not supported by ") + gEditionName);
        return true;
    }
    qint32 addressTypes = 0;
    if (!address.capability(Tel::AC_ADDRESSTYPES, &addressTypes))
        return false;
    // Zero types refuse just this line, whereas a failed query above ends the whole build.
    if (addressTypes == 0) {
        refuse(row, kNoAddressTypes);
        return true;
    }
    const bool mediaTerminals = address.hasTerminalSupport();
    if (kind == Kind::Modem)
        classifyModem(row, mediaTerminals);
    else
        classifyMediaLine(row, kind, mediaTerminals);
    return true;
}

} // namespace

void BuildPortTable()
{
    // Cleared before the service starts: if initialize fails, the table stays empty, without even
    // the no-device row.
    gPortTable.clear();
    const auto tapi = Tel::createTapiObject();
    if (tapi->initialize() != Tel::S_OK)
        return;
    gPortTable.append(noDeviceRow());
    bool complete = true;
    // Addresses count from 1 and the no-device row takes position 0, so a row's position in the
    // table equals its PortIndex.
    for (int i = 1; i <= tapi->addressCount() && complete; ++i) {
        const Tel::AddressPtr address = tapi->address(i);
        PortRecord row;
        row.AddressName = address->name();
        row.PortIndex = qint16(i);
        row.ProviderFile = address->serviceProviderName().toLower();
        tracePortList(QStringLiteral("addressname = ") + row.AddressName);
        tracePortList(QStringLiteral("index = ") + QLatin1Char(' ') + QString::number(i));
        tracePortList(QStringLiteral("TSP = ") + row.ProviderFile);
        complete = classify(row, *address);
        if (complete)
            gPortTable.append(row);
    }
    // Handling pending events can run other code of the program; by now the table has all the rows
    // it will get.
    QCoreApplication::processEvents();
    tapi->shutdown();
    QCoreApplication::processEvents();
    if (!complete)
        return;
    emit board().portsChanged();
}

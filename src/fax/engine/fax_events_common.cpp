/*
 * Finds the line that owns a slot and switches its toolbar between a running and an ended fax. The
 * lookup goes from the slot number to the owner tag in gLineSlots, and from there through one
 * process-wide finder that setOwnerFinder() installs. Until that is set, no slot has an owner
 * window.
 */
#include "fax/engine/fax_events_common.h"

#include "board/program_board.h"
#include "core/app_state.h"
#include "core/debug_log.h"
#include "line/line_host.h"
#include "line/line_slots.h"

namespace FaxEvents {

namespace {

OwnerFinder &faxOwnerFinder()
{
    static OwnerFinder finder;
    return finder;
}

void setToolbarEntry(LineHost &owner, const char *key, bool enabled)
{
    owner.setToolbarEntryEnabled(QString::fromLatin1(key), enabled);
}

} // namespace

void setOwnerFinder(OwnerFinder finder)
{
    faxOwnerFinder() = std::move(finder);
}

LineHost *faxOwnerWindow(int slot)
{
    if (slot < 1 || slot > kLineSlotCount)
        return nullptr;
    const QString &tag = gLineSlots[slot].OwnerTag;
    // Calling an empty std::function throws, so a finder not yet installed is treated like a slot
    // without an owner.
    if (tag.isEmpty() || !faxOwnerFinder())
        return nullptr;
    return faxOwnerFinder()(tag);
}

ProgramBoard *faxDialer()
{
    return gDialerWindowEnabled == kTrue ? &board() : nullptr;
}

void showFaxRunning(LineHost &owner)
{
    setToolbarEntry(owner, "lcancelfax", true);
    setToolbarEntry(owner, "lcancelfaxdeactivate", true);
    setToolbarEntry(owner, "ldisconnect", false);
    setToolbarEntry(owner, "lstopcall", false);
    owner.setToolbarEntryEnabled(QStringLiteral("connect_disconnect"), true);
    owner.setFaxRunning(true);
    owner.setToolbarCaption(QStringLiteral("connect_disconnect"), QStringLiteral("Cancel Fax"));
}

// Undoes the running flag, the cancel entries and the caption of showFaxRunning(); ldisconnect and
// lstopcall are left as they are.
void resetAfterFax(LineHost &owner)
{
    owner.setFaxRunning(false);
    setToolbarEntry(owner, "lcancelfax", false);
    setToolbarEntry(owner, "lcancelfaxdeactivate", false);
    owner.setToolbarCaption(QStringLiteral("connect_disconnect"), QStringLiteral("Active"));
    // The line's own toolbar is reset even when the dialer is disabled; only the signal is
    // skipped.
    if (ProgramBoard *dialer = faxDialer())
        emit dialer->faxEnded();
}

QString printableIdent(const QString &identifier)
{
    QString printable;
    printable.reserve(identifier.size());
    for (const QChar character : identifier) {
        // Drops carriage returns, line feeds and tabs but keeps blanks: "AB\r\n 12" becomes "AB
        // 12".
        if (character.category() != QChar::Other_Control)
            printable.append(character);
    }
    return printable;
}

QString blankSigned(qint64 number)
{
    // The blank stands where a minus sign would, so 7 and -7 both take two characters.
    return number < 0 ? QString::number(number) : QLatin1Char(' ') + QString::number(number);
}

void traceFaxLine(const QString &channel, const QString &text, qint16 flag)
{
    if (gDebugOn != 1)
        return;
    DebugLog(channel, flag != 0 ? text + QStringLiteral("\r\n") : text);
}

} // namespace FaxEvents

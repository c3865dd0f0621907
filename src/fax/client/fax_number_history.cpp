/*
 * Keeps remembered fax recipients in the settings store, three values under each numbered key.
 * Loading packs them into a list, a lookup finds one by its number, and saving writes the list
 * back behind the newest recipient, so a caller loads first and hands that same list to the save.
 */
#include "fax/client/fax_number_history.h"

#include "core/conversions.h"
#include "core/settings.h"

namespace FaxNumberHistory {

namespace {

const QString kHistorySection = QStringLiteral("faxnumberhistory");
constexpr int kKeysRead = 10;

QString historyKey(const char *field, int k)
{
    return QLatin1String(field) + QString::number(k);
}

void writeEntry(int k, const RememberedRecipient &entry)
{
    Settings::write(kHistorySection, historyKey("faxnumber", k), entry.number);
    Settings::write(kHistorySection, historyKey("faxname", k), entry.name);
    Settings::write(kHistorySection, historyKey("faxcompany", k), entry.company);
}

} // namespace

QList<RememberedRecipient> load()
{
    QList<RememberedRecipient> history;
    for (int k = 1; k <= kKeysRead; ++k) {
        const QString number = Settings::read(kHistorySection, historyKey("faxnumber", k), QString());
        if (number.isEmpty())
            continue;
        history.append({ number, Settings::read(kHistorySection, historyKey("faxname", k), QString()),
            Settings::read(kHistorySection, historyKey("faxcompany", k), QString()) });
    }
    return history;
}

std::optional<RememberedRecipient> entryFor(const QList<RememberedRecipient> &history, const QString &typed)
{
    if (typed.isEmpty())
        return std::nullopt;
    // Only the typed text is trimmed: a stored number is compared as it stands, character for
    // character.
    const QString number = Conv::trimBlanks(typed);
    for (const RememberedRecipient &entry : history) {
        if (entry.number == number)
            return entry;
    }
    return std::nullopt;
}

void save(const RememberedRecipient &sentTo, const QList<RememberedRecipient> &history)
{
    if (sentTo.number.isEmpty())
        return;
    writeEntry(1, sentTo);
    // k moves on only when an entry is written, so leaving out the recipient's older entry makes
    // no gap: numbers A, B, C with B sent to become B, A, C.
    int k = 2;
    for (const RememberedRecipient &entry : history) {
        if (!entry.number.isEmpty() && entry.number != sentTo.number)
            writeEntry(k++, entry);
    }
}

} // namespace FaxNumberHistory

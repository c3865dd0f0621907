#pragma once
// The recipients the compose window remembers (settings section faxnumberhistory): keys
// "faxnumber" + k, "faxname" + k and "faxcompany" + k, key 1 the most recent. Only keys 1 to 10
// are read.

#include <QList>
#include <QString>

#include <optional>

struct RememberedRecipient {
    QString number;
    QString name;
    QString company;
};

namespace FaxNumberHistory {

// Keys 1 to 10 with a number, in key order: empty keys are passed over, so the list is packed.
QList<RememberedRecipient> load();
// The first entry whose number equals the typed text, trimmed; nothing for an empty text.
std::optional<RememberedRecipient> entryFor(const QList<RememberedRecipient> &history, const QString &typed);
// The recipient just sent to becomes key 1 (nothing is written for an empty number); each
// older entry with a number other than it follows from key 2. With ten older entries the last
// goes to key 11, which is never read, so the oldest drops out.
void save(const RememberedRecipient &sentTo, const QList<RememberedRecipient> &history);

} // namespace FaxNumberHistory

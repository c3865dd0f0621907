#pragma once
// Broadcast list files: one recipient a line, written as "number","name","company" with CR LF,
// in Windows-1252. Reading is looser, so that lists typed or exported by hand open too.

#include <QByteArray>
#include <QList>
#include <QString>

struct BroadcastRecipient {
    QString number;
    QString name;
    QString company;

    bool operator==(const BroadcastRecipient &) const = default;
};

namespace BroadcastList {

// One line of a list, already trimmed and not empty: split at the first comma and the next
// (further commas stay in the company), each value trimmed and cut to 50 characters, then
// its double quotes removed.
BroadcastRecipient fromLine(const QString &line);
// The recipients of a list file's bytes, in order; lines empty after trimming are skipped.
QList<BroadcastRecipient> read(const QByteArray &bytes);
// The written form, one quoted line per recipient; a character the code page lacks is "?".
QByteArray write(const QList<BroadcastRecipient> &recipients);

// Appends the recipients of a file; false when it cannot be read (nothing appended).
bool readFile(const QString &path, QList<BroadcastRecipient> *recipients);
// Creates or replaces the file; an old file stays whole when the new one cannot be written.
bool writeFile(const QString &path, const QList<BroadcastRecipient> &recipients);

} // namespace BroadcastList

#pragma once
// The chat history of the dialer: one rich-text document of own, remote, missed and rejected
// entries. The history is the document's body; the header and the closing brace frame it.

#include <QString>

namespace ChatHistory {

// The longest history an entry leaves untrimmed.
inline constexpr int kTrimAbove = 10000;

// The document around a history: Arial 9 point, colour 1 blue, colour 2 red.
QString document(const QString &history);
// Data as plain text inside the document: backslash and braces escaped, each CR LF a
// paragraph mark.
QString escaped(const QString &data);
// The heading of own entries: salutation, first and last name joined by single blanks,
// "You" when all are empty.
QString ownName(const QString &salutation, const QString &firstName, const QString &lastName);
// The heading of remote entries: the last line of the number box that has text, "Other
// party" when it is empty.
QString otherParty(const QString &numberBox);
// The entry of a kind ("local", "remote", "dialermissed", "dialerrejected"); empty for any
// other kind. The names are plain text like the data, so a brace in one cannot end the
// document early.
QString entry(const QString &kind, const QString &data, const QString &ownName, const QString &otherParty);
// Appends the entry; a history then longer than kTrimAbove loses everything up to and
// including its first paragraph mark, once.
void append(QString &history, const QString &entry);

} // namespace ChatHistory

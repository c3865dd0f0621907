#pragma once
// A fax's pages as an unsent e-mail message: a MIME file ".eml" in the temp folder with the
// subject, the comments as a text part and every page file as a base64 part, which the
// desktop opens in the user's mail program as a draft ("X-Unsent: 1").

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace FaxEmail {

// The header and the text part. Text outside ISO-8859-1, which the part declares, is "?".
// The subject loses its control characters (CR and LF among them); the comments are sent in
// base64 when a line of them would read as the message's boundary.
QByteArray head(const QString &subject, const QString &comments);
// The headers of one page file's part, up to the empty line before its base64 text; the file
// name loses its control characters.
QByteArray partHead(const QString &pagePath);
QByteArray closing();
// Base64 as a message body carries it: lines of at most 76 characters joined by CR LF.
QByteArray base64Lines(const QByteArray &bytes);

// The read test of a page: a copy of it in place of the scratch file, not synced to disk, as
// it only shows that the page could be read whole.
bool copyForReadTest(const QString &page, const QString &scratch);

// Removes the regular files "*.eml" of the folder (those that cannot be removed stay).
void removeUnsentMessages(const QString &tempDir);
// tempDir + i + ".eml" for the lowest i from 1 to 10000 with nothing of that name; nothing
// when all are taken.
std::optional<QString> freeMessagePath(const QString &tempDir);

// Writes the message. Each page file is read once and its base64 lines go straight into its
// part as they are encoded; a page that cannot be opened gives an empty part. A step that
// fails is passed over; false when the message file could not be written.
bool writeMessage(
    const QString &messagePath, const QString &subject, const QString &comments, const QStringList &pageFiles);

} // namespace FaxEmail

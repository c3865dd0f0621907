/*
 * Converts broadcast lists between file bytes and recipient records. Reading decodes the bytes,
 * cuts them into lines and passes each non-blank one to fromLine, which peels values off the front
 * with takeValue; writing builds the whole text first and encodes it once. The two file functions
 * wrap these conversions, so the format itself can be exercised without a disk.
 */
#include "fax/client/broadcast_list.h"

#include "core/conversions.h"
#include "core/cp1252.h"
#include "core/routines.h"
#include "core/whole_file.h"

#include <QFile>

namespace BroadcastList {

namespace {

constexpr int kValueLength = 50;

// The text before the first comma (all of it when there is none), and what follows the comma.
QString takeValue(QString &rest)
{
    const qsizetype comma = rest.indexOf(u',');
    QString value = comma < 0 ? rest : rest.left(comma);
    rest = comma < 0 ? QString() : rest.mid(comma + 1);
    // Cut before the quotes go, as lists have always been read.
    return StripQuotes(Conv::trimBlanks(value).left(kValueLength));
}

} // namespace

BroadcastRecipient fromLine(const QString &line)
{
    QString rest = line;
    BroadcastRecipient recipient;
    recipient.number = takeValue(rest);
    recipient.name = takeValue(rest);
    recipient.company = StripQuotes(Conv::trimBlanks(rest).left(kValueLength));
    return recipient;
}

QList<BroadcastRecipient> read(const QByteArray &bytes)
{
    const QString text = Cp1252::decode(bytes);
    QList<BroadcastRecipient> recipients;
    qsizetype start = 0;
    while (start < text.size()) {
        // A line ends at CR LF, CR or LF.
        qsizetype end = start;
        while (end < text.size() && text.at(end) != u'\r' && text.at(end) != u'\n')
            ++end;
        const QString line = Conv::trimBlanks(text.mid(start, end - start));
        if (!line.isEmpty())
            recipients.append(fromLine(line));
        // At the end of the text this still steps by 1, which ends the loop.
        start = end + (text.mid(end, 2) == u"\r\n" ? 2 : 1);
    }
    return recipients;
}

QByteArray write(const QList<BroadcastRecipient> &recipients)
{
    QString text;
    for (const BroadcastRecipient &recipient : recipients) {
        text += u'"' + recipient.number + QStringLiteral("\",\"") + recipient.name + QStringLiteral("\",\"")
            + recipient.company + QStringLiteral("\"\r\n");
    }
    return Cp1252::encode(text);
}

bool readFile(const QString &path, QList<BroadcastRecipient> *recipients)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    // readAll returns whatever it got before a failure, so the error check keeps a partial list
    // from being appended.
    if (file.error() != QFileDevice::NoError)
        return false;
    recipients->append(read(bytes));
    return true;
}

bool writeFile(const QString &path, const QList<BroadcastRecipient> &recipients)
{
    return replaceWholeFile(path, write(recipients));
}

} // namespace BroadcastList

#include "fax/client/fax_email.h"

#include "core/routines.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <algorithm>

namespace {

const QByteArray kCrLf = QByteArrayLiteral("\r\n");
const QByteArray kBoundary = QByteArrayLiteral("----=_Nextpart_000_111_222_333.B01");
constexpr qsizetype kBase64LineLength = 76;
constexpr int kMessageNumbers = 10000;

QByteArray crlfLine(const QByteArray &text)
{
    return text + kCrLf;
}

QByteArray inQuotes(const QByteArray &text)
{
    return '"' + text + '"';
}

QByteArray mailerLine()
{
    return QByteArrayLiteral("X-Mailer: Parlomax Mailer version ") + PARLOMAX_VERSION_TEXT
        + QByteArrayLiteral("Protected by copyright laws.");
}

// A header value on one line: CR, LF and the other control characters would end the header
// or start another one.
QByteArray headerValue(const QString &text)
{
    QByteArray value = text.toLatin1();
    value.removeIf([](char c) { return uchar(c) < 0x20 || uchar(c) == 0x7F; });
    return value;
}

// Whether a line of the text would read as a boundary of the message: "--" and the boundary at
// the start of a line, whatever line break ends the one before.
bool holdsBoundaryLine(const QByteArray &text)
{
    const QByteArray delimiter = "--" + kBoundary;
    for (qsizetype at = text.indexOf(delimiter); at >= 0; at = text.indexOf(delimiter, at + 1)) {
        if (at == 0 || text[at - 1] == '\r' || text[at - 1] == '\n')
            return true;
    }
    return false;
}

// The text part's body: as written, or in base64 when a line of it would end the part.
QByteArray textPart(const QByteArray &comments)
{
    const bool encoded = holdsBoundaryLine(comments);
    return crlfLine(QByteArrayLiteral("Content-Transfer-Encoding: ") + (encoded ? "base64" : "7bit")) + kCrLf
        + crlfLine(encoded ? FaxEmail::base64Lines(comments) : comments) + kCrLf;
}

// Input bytes that make whole lines of base64: 57 bytes give 76 characters.
constexpr qsizetype kBytesPerLine = kBase64LineLength / 4 * 3;
// Lines encoded together: few reads and writes, a buffer that stays small.
constexpr qsizetype kLinesPerBlock = 1024;

// Lays the base64 of one block out in lines, each after the line break that ends the one
// before; `first` tells whether the block opens the text.
void appendLines(QByteArray &out, QByteArrayView encoded, bool first)
{
    for (qsizetype start = 0; start < encoded.size(); start += kBase64LineLength) {
        if (start > 0 || !first)
            out.append(kCrLf);
        out.append(encoded.sliced(start, std::min(kBase64LineLength, encoded.size() - start)));
    }
}

// The source's base64 lines into the target, block by block as they are read; what the
// source gives before a read fails is encoded.
void encodeStream(QIODevice &source, QIODevice &target)
{
    QByteArray block(kBytesPerLine * kLinesPerBlock, Qt::Uninitialized);
    QByteArray out;
    out.reserve(kLinesPerBlock * (kBase64LineLength + kCrLf.size()));
    for (bool first = true;; first = false) {
        // A short read is no end: the block is filled, so only the last one holds a part line.
        qsizetype filled = 0;
        while (filled < block.size()) {
            const qint64 got = source.read(block.data() + filled, block.size() - filled);
            if (got <= 0)
                break;
            filled += qsizetype(got);
        }
        if (filled == 0)
            return;
        out.resize(0);
        appendLines(out, QByteArray::fromRawData(block.constData(), filled).toBase64(), first);
        target.write(out);
        if (filled < block.size())
            return;
    }
}

} // namespace

namespace FaxEmail {

QByteArray head(const QString &subject, const QString &comments)
{
    return crlfLine(QByteArrayLiteral("Subject: ") + headerValue(subject)) + crlfLine(mailerLine())
        + crlfLine("Mime-Version: 1.0") + crlfLine("X-Unsent: 1")
        + crlfLine(QByteArrayLiteral("Content-Type: multipart/mixed; boundary=") + inQuotes(kBoundary))
        + crlfLine("Content-Transfer-Encoding: 7bit") + kCrLf + crlfLine("This is a multipart message in MIME-format")
        + kCrLf + crlfLine("--" + kBoundary) + crlfLine("Content-Type: text/plain; charset=\"iso-8859-1\"")
        + textPart(comments.toLatin1());
}

QByteArray partHead(const QString &pagePath)
{
    const QByteArray name = inQuotes(headerValue(FileNamePart(pagePath)));
    return crlfLine("--" + kBoundary) + crlfLine("Content-Type: image/tif; name=" + name)
        + crlfLine("Content-Transfer-Encoding: base64") + crlfLine("Content-Disposition: attachment; filename=" + name)
        + kCrLf;
}

QByteArray closing()
{
    return crlfLine("--" + kBoundary + "--");
}

QByteArray base64Lines(const QByteArray &bytes)
{
    const QByteArray encoded = bytes.toBase64();
    QByteArray lines;
    lines.reserve(encoded.size() + (encoded.size() / kBase64LineLength + 1) * kCrLf.size());
    appendLines(lines, encoded, true);
    return lines;
}

bool copyForReadTest(const QString &page, const QString &scratch)
{
    QFile source(page);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = source.readAll();
    if (source.error() != QFileDevice::NoError)
        return false;
    // A new file rather than one cut to nothing: the file system writes a truncated file out
    // to disk when it is closed.
    QFile::remove(scratch);
    QFile copy(scratch);
    return copy.open(QIODevice::WriteOnly) && copy.write(bytes) == bytes.size() && copy.flush();
}

void removeUnsentMessages(const QString &tempDir)
{
    const QDir folder(tempDir);
    for (const QString &name :
        folder.entryList({ QStringLiteral("*.eml") }, QDir::Files | QDir::Hidden | QDir::CaseSensitive))
        QFile::remove(folder.filePath(name));
}

std::optional<QString> freeMessagePath(const QString &tempDir)
{
    const QStringList taken = QDir(tempDir).entryList({ QStringLiteral("*.eml") },
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot | QDir::CaseSensitive);
    const QSet<QString> takenNames(taken.cbegin(), taken.cend());
    for (int i = 1; i <= kMessageNumbers; ++i) {
        const QString name = QString::number(i) + QStringLiteral(".eml");
        if (!takenNames.contains(name))
            return tempDir + name;
    }
    return std::nullopt;
}

bool writeMessage(
    const QString &messagePath, const QString &subject, const QString &comments, const QStringList &pageFiles)
{
    QFile message(messagePath);
    if (!message.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return false;
    message.write(head(subject, comments));
    for (const QString &page : pageFiles) {
        message.write(partHead(page));
        QFile source(page);
        if (source.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            encodeStream(source, message);
        message.write(kCrLf);
    }
    message.write(closing());
    return message.error() == QFileDevice::NoError;
}

} // namespace FaxEmail

#include "fax/client/cover_data_file.h"

#include "core/app_state.h"
#include "core/conversions.h"
#include "core/cp1252.h"
#include "core/debug_log.h"
#include "core/number_text.h"
#include "fax/client/cover_page_item.h"
#include "fax/queue/fax_page_files.h"

#include <algorithm>
#include <iterator>
#include <limits>

namespace {

const QString kCoverLineEnd = QStringLiteral("\r\n");

// The file's lines: each ends at LF (a CR before it belongs to the line end); text after the
// last line end is one more line.
QStringList linesOf(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0) {
            lines << text.mid(start);
            break;
        }
        const qsizetype cut = end > start && text.at(end - 1) == QLatin1Char('\r') ? end - 1 : end;
        lines << text.mid(start, cut - start);
        start = end + 1;
    }
    return lines;
}

// Line 12 as the number of rows: its leading number, rounded; one that does not fit in 16 bits
// gives none, and a negative one none either.
int rowCountOf(const QString &line)
{
    const double count = Conv::val(line);
    if (!(count > std::numeric_limits<qint16>::min() - 0.5 && count < std::numeric_limits<qint16>::max() + 0.5))
        return 0;
    return int(std::max(Conv::roundHalfEven(count), 0LL));
}

// The values of lines 1 to 11, in line order. A flag is written as its on or off text; read
// back, exactly the on text sets it and anything else clears it.
struct HeaderLine {
    QString CoverData::*text;
    bool CoverData::*flag;
    const char *flagOn;
    const char *flagOff;
};

constexpr HeaderLine kHeaderLines[] = {
    { &CoverData::faxNumber, nullptr, nullptr, nullptr },
    { &CoverData::faxName, nullptr, nullptr, nullptr },
    { &CoverData::faxCompany, nullptr, nullptr, nullptr },
    { nullptr, &CoverData::standard, "standard", "fine" },
    { &CoverData::subject, nullptr, nullptr, nullptr },
    { &CoverData::coverPage, nullptr, nullptr, nullptr },
    { &CoverData::fromFax, nullptr, nullptr, nullptr },
    { &CoverData::fromPhone, nullptr, nullptr, nullptr },
    { &CoverData::fromName, nullptr, nullptr, nullptr },
    { &CoverData::fromCompany, nullptr, nullptr, nullptr },
    { nullptr, &CoverData::useCallingCard, "1", "0" },
};
static_assert(std::size(kHeaderLines) == CoverDataFile::kCountLine - 1);

QString headerValue(const CoverData &data, const HeaderLine &line)
{
    if (line.text)
        return data.*line.text;
    return QString::fromLatin1(data.*line.flag ? line.flagOn : line.flagOff);
}

void setHeaderValue(CoverData &data, const HeaderLine &line, const QString &value)
{
    if (line.text)
        data.*line.text = value;
    else
        data.*line.flag = value == QLatin1String(line.flagOn);
}

} // namespace

namespace CoverDataFile {

QByteArray write(const CoverData &data)
{
    QString text;
    for (const HeaderLine &line : kHeaderLines)
        text += headerValue(data, line) + kCoverLineEnd;
    text += QString::number(data.attachments.size()) + kCoverLineEnd;
    for (const QString &row : data.attachments)
        text += row + kCoverLineEnd;
    // The comments end with a line end of their own, so a file read back writes the same bytes.
    text += data.comments;
    if (!data.comments.isEmpty() && !data.comments.endsWith(QLatin1Char('\n')))
        text += kCoverLineEnd;
    return Cp1252::encode(text);
}

Loaded read(const QByteArray &bytes)
{
    const QStringList lines = linesOf(Cp1252::decode(bytes));
    Loaded loaded;
    loaded.lines = int(std::min<qsizetype>(lines.size(), kCountLine));
    for (int i = 0; i < loaded.lines && i < kCountLine - 1; ++i)
        setHeaderValue(loaded.data, kHeaderLines[i], lines.at(i));
    if (loaded.lines < kCountLine)
        return loaded;
    const qsizetype rowsEnd = std::min<qsizetype>(kCountLine + rowCountOf(lines.at(kCountLine - 1)), lines.size());
    loaded.data.attachments = lines.mid(kCountLine, rowsEnd - kCountLine);
    for (qsizetype i = rowsEnd; i < lines.size(); ++i)
        loaded.data.comments += lines.at(i) + kCoverLineEnd;
    return loaded;
}

QStringList acceptedRows(const QStringList &rows, const QString &programDir)
{
    QStringList accepted;
    for (const QString &row : rows) {
        if (accepted.size() == kMaxRows)
            break;
        if (row == coverPageItem() || FaxPageFiles::isFaxOutPage(row, programDir))
            accepted << row;
        else if (gDebugOn == 1)
            DebugLog(QStringLiteral("sendfax_1"), QStringLiteral("Cover data row outside faxout skipped: ") + row);
    }
    return accepted;
}

} // namespace CoverDataFile

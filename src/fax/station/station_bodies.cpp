/*
 * Builds and parses the text bodies of the station link: identity tags, logins, log requests and
 * rows, and the queue row of a fax to send. Nothing is kept between calls, and several functions
 * come in pairs where one reads what the other writes. The small readers are lenient and turn a
 * missing field into an empty text or "0". readQueueRowText() is strict: it reads the column names
 * first, because they decide how each value must look, and stops with a reason at the first broken
 * rule.
 */
#include "fax/station/station_bodies.h"

#include <QSet>

#include <algorithm>
#include <array>

namespace StationBody {

namespace {

struct IdentityTag {
    const char *name;
    QString Identity::*value;
};

// One table serves both identityBlock() and readIdentity(), so a tag added here is written and
// read alike; its order is the order in the block.
constexpr std::array<IdentityTag, 4> kIdentityTags = { {
    { "FAX_NAME", &Identity::name },
    { "FAX_COMPANY", &Identity::company },
    { "FAX_FAX", &Identity::fax },
    { "FAX_PHONE", &Identity::phone },
} };

// The mark stands before each field rather than between fields, so an empty field still shows.
constexpr QChar kFieldMark = QChar(1);
// readLogRows() cuts rows by this count while logRows() writes one field per name in
// FaxQueue::columnNames(), so the two have to agree.
constexpr int kLogFields = 30;
// A number of the queue row text: plain digits that fit a 32-bit column.
constexpr qsizetype kMostNumberDigits = 9;

// Only the space counts, not tabs or line ends, which trimmed() would also remove.
bool isBlank(QChar c)
{
    return c == u' ';
}

// Takes ASCII digits only; QChar::isDigit() would accept the digits of other scripts too.
bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// The leading number of the text after the first occurrence of `key` (with regard to case).
QString numberAfter(const QString &text, const QString &key)
{
    const qsizetype at = text.indexOf(key);
    // A missing key gives an empty text, which leadingNumber() turns into "0".
    return leadingNumber(at < 0 ? QString() : text.mid(at + key.size()));
}

bool isPlainDigits(const QString &text)
{
    // Nine digits reach 999999999 at most, below the 32-bit limit of 2147483647; ten digits could
    // pass it.
    return !text.isEmpty() && text.size() <= kMostNumberDigits && std::all_of(text.begin(), text.end(), isDigit);
}

// Returns false in every case, so a bool reader can refuse and return in one statement; `why` may
// be null.
bool refuse(QString *why, const QString &reason)
{
    if (why)
        *why = reason;
    return false;
}

// The SEND FAX column list: the queue's columns but faxid, each once, attachments last.
bool readColumnNames(const QString &list, QStringList *columns, QString *why)
{
    // Leaves out the first name, which relies on faxid being the queue's first column.
    const QStringList allowed = FaxQueue::columnNames().mid(1);
    QSet<QString> seen;
    // Even an empty list splits into one empty part, so once the loop has ended without a refusal,
    // last() below has an element to look at.
    for (const QString &part : list.split(u',')) {
        const QString name = part.trimmed().toLower();
        if (!allowed.contains(name))
            return refuse(why, QStringLiteral("unknown column \"%1\"").arg(part.trimmed()));
        if (seen.contains(name))
            return refuse(why, QStringLiteral("column \"%1\" named twice").arg(name));
        seen.insert(name);
        columns->append(name);
    }
    if (columns->last() != u"attachments")
        return refuse(why, QStringLiteral("attachments is not the last column"));
    return true;
}

// A text value in apostrophes from `at` (an apostrophe), two in a row standing for one; `at`
// ends after the closing apostrophe. Nothing when it never closes.
std::optional<QString> quotedText(const QString &text, qsizetype &at)
{
    QString value;
    for (qsizetype i = at + 1; i < text.size(); ++i) {
        if (text[i] != u'\'') {
            value += text[i];
            continue;
        }
        // The next character decides: 'O''Brien' gives O'Brien, because the pair in the middle is
        // one apostrophe and the last one stands alone. When the text never closes, `at` stays
        // where it was.
        if (i + 1 < text.size() && text[i + 1] == u'\'') {
            value += u'\'';
            ++i;
            continue;
        }
        at = i + 1;
        return value;
    }
    return std::nullopt;
}

void skipBlanks(const QString &text, qsizetype &at)
{
    while (at < text.size() && isBlank(text[at]))
        ++at;
}

// One value before the attachments: a text for a text column, plain digits for a number,
// then the comma that ends it.
bool readValue(const QString &text, qsizetype &at, const QString &column, FaxQueueRow &row, QString *why)
{
    // The column's type is taken from the value the row holds for it, so there is no second list
    // of number columns to keep in step.
    const bool numberColumn = FaxQueue::columnValue(row, column).typeId() != QMetaType::QString;
    skipBlanks(text, at);
    QString value;
    // A text is read to its closing apostrophe, so a comma inside it does not end the value.
    if (at < text.size() && text[at] == u'\'') {
        const std::optional<QString> quoted = quotedText(text, at);
        if (!quoted)
            return refuse(why, QStringLiteral("the text of %1 does not end").arg(column));
        if (numberColumn)
            return refuse(why, QStringLiteral("%1 is a number, not a text").arg(column));
        value = *quoted;
        skipBlanks(text, at);
    } else {
        const qsizetype comma = text.indexOf(u',', at);
        value = text.mid(at, comma < 0 ? -1 : comma - at).trimmed();
        if (!numberColumn || !isPlainDigits(value))
            return refuse(why, QStringLiteral("%1 is not a plain number or a text").arg(column));
        // Stops on the comma, as the branch for texts does, so that one check below serves both.
        at = comma < 0 ? text.size() : comma;
    }
    // Attachments is still to come after every value read here, so a missing comma means the list
    // is too short.
    if (at >= text.size() || text[at] != u',')
        return refuse(why, QStringLiteral("fewer values than columns"));
    ++at;
    FaxQueue::setColumnValue(row, column, value);
    return true;
}

} // namespace

QString identityBlock(const Identity &identity)
{
    QString block;
    for (const IdentityTag &tag : kIdentityTags) {
        const QString name = QString::fromLatin1(tag.name);
        block += u'<' + name + u'>' + identity.*tag.value + QStringLiteral("</") + name + u'>';
    }
    return block;
}

Identity readIdentity(const QString &text)
{
    Identity identity;
    for (const IdentityTag &tag : kIdentityTags)
        identity.*tag.value = taggedValue(text, QString::fromLatin1(tag.name));
    return identity;
}

QString taggedValue(const QString &text, const QString &name)
{
    const QString opening = u'<' + name + u'>';
    const qsizetype open = text.indexOf(opening, 0, Qt::CaseInsensitive);
    const qsizetype close = text.indexOf(QStringLiteral("</") + name + u'>', 0, Qt::CaseInsensitive);
    // The closing tag has to start at or after the end of the opening one; when it follows
    // directly, the value is empty. In "<FAX_NAME> Ann </FAX_NAME>" the value runs from 10 to 15
    // and is trimmed to "Ann".
    if (open < 0 || close < open + opening.size())
        return {};
    const qsizetype start = open + opening.size();
    QString value = text.mid(start, close - start);
    qsizetype first = 0;
    while (first < value.size() && isBlank(value[first]))
        ++first;
    qsizetype last = value.size();
    while (last > first && isBlank(value[last - 1]))
        --last;
    return value.mid(first, last - first);
}

QString authorizedBody(const Identity &identity, qint64 retries)
{
    // The retries stand between two identical tags without a slash, so taggedValue() cannot read
    // them.
    const QString retriesTag = QStringLiteral("<FAX_RETRIES>");
    return QStringLiteral("AUTHORIZED") + identityBlock(identity) + retriesTag + QString::number(retries) + retriesTag;
}

QString leadingNumber(const QString &text)
{
    qsizetype at = 0;
    while (at < text.size() && isBlank(text[at]))
        ++at;
    // Skips a zero only when another digit follows, so "0042" gives "42" and "000" still gives
    // "0".
    while (at + 1 < text.size() && text[at] == u'0' && isDigit(text[at + 1]))
        ++at;
    qsizetype end = at;
    while (end < text.size() && isDigit(text[end]))
        ++end;
    return end == at ? QStringLiteral("0") : text.mid(at, end - at);
}

QString loginBody(const QString &mailbox, const QString &password)
{
    return QStringLiteral("<MAILBOX=") + mailbox + QStringLiteral("><PASSWORD=") + password
        + QStringLiteral("></LOGIN>");
}

LoginFields readLogin(const QString &body)
{
    const QString key = QStringLiteral("PASSWORD=");
    const qsizetype at = body.indexOf(key);
    // "<MAILBOX=12><PASSWORD=0042></LOGIN>" gives mailbox "12", password "42" and typed password
    // "0042".
    const QString typed = at < 0 ? QString() : body.mid(at + key.size()).section(u'>', 0, 0);
    return { numberAfter(body, QStringLiteral("MAILBOX=")), numberAfter(body, key), typed };
}

QString faxLogBody(const QString &mailbox, const QString &selector)
{
    return mailbox + u',' + selector;
}

FaxLogRequest readFaxLogRequest(const QString &body)
{
    FaxLogRequest request;
    request.mailbox = leadingNumber(body);
    const qsizetype comma = body.indexOf(u',');
    const QString selector = comma < 0 ? QString() : body.mid(comma + 1);
    // "12,*" asks for every row of mailbox 12 and leaves faxid empty; "12" alone has no selector
    // and gives faxid "0".
    request.everyRow = selector.startsWith(u'*');
    if (!request.everyRow)
        request.faxid = leadingNumber(selector);
    return request;
}

QString logRows(const QList<FaxQueueRow> &rows)
{
    if (rows.isEmpty())
        return QStringLiteral("EOF");
    const QStringList columns = FaxQueue::columnNames();
    QString text;
    for (const FaxQueueRow &row : rows) {
        for (const QString &column : columns) {
            const QVariant value = FaxQueue::columnValue(row, column);
            text += kFieldMark
                + (value.typeId() == QMetaType::QString ? value.toString() : QString::number(value.toInt()));
        }
    }
    return text;
}

QList<QStringList> readLogRows(const QString &body)
{
    QList<QStringList> rows;
    qsizetype at = 0;
    // Thirty marks alone take thirty characters, so a rest no longer than that, such as "EOF", is
    // not read as a row.
    while (body.size() - at > kLogFields) {
        QStringList fields;
        for (int i = 0; i < kLogFields; ++i) {
            const qsizetype mark = body.indexOf(kFieldMark, at);
            // A row that runs out of marks is dropped, and the complete rows before it are
            // returned.
            if (mark < 0)
                return rows;
            const qsizetype next = body.indexOf(kFieldMark, mark + 1);
            const qsizetype end = next < 0 ? body.size() : next;
            fields << body.mid(mark + 1, end - mark - 1);
            // Stays on the next field's mark, where the following search begins.
            at = end;
        }
        rows << fields;
    }
    return rows;
}

bool isFileNotFound(QByteArrayView body)
{
    return body.indexOf(QByteArrayView("FILE NOT FOUND")) >= 0;
}

std::optional<QueueRowText> readQueueRowText(const QString &body, QString *why)
{
    // Only the brackets are looked for; the words before and between the two lists are not
    // checked.
    const qsizetype open = body.indexOf(u'(');
    const qsizetype close = open < 0 ? -1 : body.indexOf(u')', open);
    const qsizetype values = close < 0 ? -1 : body.indexOf(u'(', close);
    if (values < 0) {
        refuse(why, QStringLiteral("no column list and value list"));
        return std::nullopt;
    }
    QueueRowText text;
    if (!readColumnNames(body.mid(open + 1, close - open - 1), &text.columns, why))
        return std::nullopt;
    qsizetype at = values + 1;
    // Stops one short of the end, because the last column is attachments and has its own form
    // below.
    for (qsizetype i = 0; i + 1 < text.columns.size(); ++i) {
        if (!readValue(body, at, text.columns[i], text.row, why))
            return std::nullopt;
    }
    skipBlanks(body, at);
    if (at >= body.size() || body[at] != u'\'') {
        refuse(why, QStringLiteral("attachments does not open with an apostrophe"));
        return std::nullopt;
    }
    // The opening apostrophe must be the body's last character, so attachments brings no value and
    // row.attachments is not set here.
    if (at + 1 != body.size()) {
        refuse(why, QStringLiteral("text after the apostrophe that opens attachments"));
        return std::nullopt;
    }
    return text;
}

} // namespace StationBody

/*
 * Builds the rich-text body of the chat history as a growing string. entry escapes names and data
 * and wraps them in the formatting of their kind, append adds the result and trims the front, and
 * document frames the body for display. The caller owns the history string; nothing is stored
 * here.
 */
#include "dialer/chat_history.h"

#include "core/conversions.h"

namespace ChatHistory {

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kParagraph = QStringLiteral("\\par");

// The first paragraph mark the history holds: the control word, not an escaped backslash
// followed by "par" (typed text); its delimiting blank belongs to it.
qsizetype endOfFirstParagraphMark(const QString &history)
{
    for (qsizetype at = history.indexOf(u'\\'); at >= 0 && at < history.size(); at = history.indexOf(u'\\', at)) {
        // An escaped character is skipped as a pair. In typed "\par", stored as two backslashes
        // and "par", stepping by one would take the second backslash for the start of a mark.
        if (history.mid(at + 1, 1) == u"\\" || history.mid(at + 1, 1) == u"{" || history.mid(at + 1, 1) == u"}") {
            at += 2;
            continue;
        }
        if (QStringView(history).sliced(at).startsWith(kParagraph)) {
            const qsizetype end = at + kParagraph.size();
            // A letter straight after makes it a longer control word, such as \pard, and not a
            // paragraph mark.
            if (end < history.size() && history[end].isLetter()) {
                ++at;
                continue;
            }
            return end < history.size() && history[end] == u' ' ? end + 1 : end;
        }
        ++at;
    }
    return -1;
}

} // namespace

QString document(const QString &history)
{
    return QStringLiteral("{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss\\fcharset0 arial;}}"
                          "{\\colortbl ;\\red0\\green0\\blue255;\\red255\\green0\\blue0;}\\fs18 ")
        + history + QStringLiteral("}");
}

QString escaped(const QString &data)
{
    QString text;
    text.reserve(data.size() + 8);
    for (const QChar character : data) {
        if (character == u'\\' || character == u'{' || character == u'}')
            text.append(u'\\');
        text.append(character);
    }
    // Line breaks are replaced after the escaping loop; done before it, the backslash of each mark
    // would itself be escaped and show as text.
    return text.replace(kCrLf, QStringLiteral("\\par "));
}

QString ownName(const QString &salutation, const QString &firstName, const QString &lastName)
{
    // Trimming after each join keeps an empty part from leaving a blank: with no salutation, "A"
    // and "B" give "A B".
    const QString salutationAndFirst = Conv::trimBlanks(Conv::trimBlanks(salutation) + u' ' + firstName);
    const QString name = Conv::trimBlanks(salutationAndFirst + u' ' + lastName);
    return name.isEmpty() ? QStringLiteral("You") : name;
}

QString otherParty(const QString &numberBox)
{
    QString text = Conv::trimBlanks(numberBox);
    // Drops leading lines while text follows them: "5551", CR LF, "5552", CR LF loses its first
    // line, then stops because nothing follows the second, and the last CR LF is removed below.
    for (qsizetype lineEnd = text.indexOf(kCrLf); lineEnd >= 0; lineEnd = text.indexOf(kCrLf)) {
        if (Conv::trimBlanks(text.mid(lineEnd + kCrLf.size())).isEmpty())
            break;
        text.remove(0, lineEnd + kCrLf.size());
    }
    text.remove(kCrLf);
    return text.isEmpty() ? QStringLiteral("Other party") : text;
}

QString entry(const QString &kind, const QString &data, const QString &ownName, const QString &otherParty)
{
    const QString text = escaped(data);
    // An entry may end in a bare \par because the entries built here all begin with a backslash,
    // which ends that control word.
    if (kind == u"local")
        return QStringLiteral("\\b ") + escaped(ownName) + QStringLiteral(" :\\b0 ") + text + kParagraph;
    if (kind == u"remote")
        return QStringLiteral("\\b \\cf1 ") + escaped(otherParty) + QStringLiteral(" : \\cf0 \\b0 ") + text
            + kParagraph;
    if (kind == u"dialermissed")
        return QStringLiteral("\\cf2 \\b Missed Call : \\b0 ") + text + QStringLiteral("\\cf0 \\par");
    if (kind == u"dialerrejected")
        return QStringLiteral("\\cf2 \\b Rejected Call : \\b0 ") + text + QStringLiteral("\\cf0 \\par");
    return QString();
}

void append(QString &history, const QString &entry)
{
    history += entry;
    if (history.size() <= kTrimAbove)
        return;
    // Cutting just behind a mark leaves no half escape at the front. Line breaks in the data are
    // the same mark, so an entry of several lines goes one line at a time, and the history can
    // stay above the limit after a long entry.
    if (const qsizetype end = endOfFirstParagraphMark(history); end >= 0)
        history.remove(0, end);
}

} // namespace ChatHistory

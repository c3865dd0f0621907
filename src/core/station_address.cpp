/*
 * Trims the text, then tries the three accepted forms in turn, and one match is enough. The
 * patterns check only the shape; the number ranges are checked afterwards on the captured digits.
 */
#include "core/station_address.h"

#include <QRegularExpression>

namespace StationAddress {

namespace {

bool isUri(const QString &text)
{
    static const QRegularExpression uri(
        QStringLiteral("^sip:[^\\s\\x00-\\x1f\\x7f]+$"), QRegularExpression::CaseInsensitiveOption);
    return uri.match(text).hasMatch();
}

bool isPort(const QString &digits)
{
    bool ok = false;
    const uint port = digits.toUInt(&ok);
    return ok && port >= 1 && port <= 65535;
}

bool isIpv4(const QString &text)
{
    static const QRegularExpression ipv4(
        QStringLiteral("^(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})(?::(\\d{1,5}))?$"));
    const QRegularExpressionMatch match = ipv4.match(text);
    if (!match.hasMatch())
        return false;
    for (int part = 1; part <= 4; ++part) {
        if (match.captured(part).toUInt() > 255)
            return false;
    }
    return !match.hasCaptured(5) || isPort(match.captured(5));
}

bool isHostName(const QString &text)
{
    static const QRegularExpression host(
        QStringLiteral("^((?:[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?\\.)*)([A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?)"
                       "(?::(\\d{1,5}))?$"));
    static const QRegularExpression letter(QStringLiteral("[A-Za-z]"));
    const QRegularExpressionMatch match = host.match(text);
    if (!match.hasMatch() || !text.contains(letter))
        return false;
    if (match.hasCaptured(3))
        return isPort(match.captured(3));
    // Without a port, "faxbox" fails because group 1, the leading labels, is empty, and "fax.555"
    // because its last label begins with a digit.
    return !match.captured(1).isEmpty() && match.captured(2).at(0).isLetter();
}

} // namespace

bool isAddress(const QString &text)
{
    const QString trimmed = text.trimmed();
    return isUri(trimmed) || isIpv4(trimmed) || isHostName(trimmed);
}

bool isAddressCharacter(QChar c)
{
    // isLetterOrNumber() also accepts letters beyond ASCII, so those are refused first.
    if (c.unicode() >= 128)
        return false;
    return c.isLetterOrNumber() || QStringLiteral(".:@-_;=%+~").contains(c);
}

} // namespace StationAddress

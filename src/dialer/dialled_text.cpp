/*
 * Picks the text to dial out of the number box's lines and words the notice for a failed dial.
 */
#include "dialer/dialled_text.h"

#include "core/edition_and_units.h"

#include <QRegularExpression>

QString dialledText(const QString &numberBox)
{
    // Splitting at either character leaves an empty piece inside each "\r\n", which SkipEmptyParts
    // drops. A box of "  \r\n 5551234 \r\nAnn" gives "5551234".
    static const QRegularExpression lineBreak(QStringLiteral("[\r\n]"));
    for (const QString &line : numberBox.split(lineBreak, Qt::SkipEmptyParts)) {
        const QString shown = line.trimmed();
        if (!shown.isEmpty())
            return shown;
    }
    return QString();
}

QString dialFailureText(DialerCall::DialFailure failure, const QString &destination)
{
    const QString head = QStringLiteral("Could not Dial Number\n");
    // Elsewhere the failure's kind and the destination play no part in the notice.
    if (!isIpPhoneEdition())
        return head + QStringLiteral("Check if the modem is not in use by another application or if it switched on");
    switch (failure) {
    case DialerCall::DialFailure::Address:
        return head + QStringLiteral("\"%1\" is not an address to call").arg(destination);
    case DialerCall::DialFailure::Refused:
        return head + QStringLiteral("The line refused the call to %1").arg(destination);
    case DialerCall::DialFailure::Line:
        break;
    }
    return head + QStringLiteral("The IP line cannot place calls: check its setup");
}

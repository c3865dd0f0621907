/*
 * Builds and reads the tagged text that calls carry. Outgoing chat and identity texts are
 * assembled and then pass through toWire; incoming bytes go through decode, and the resulting text
 * through read. No state is kept here: the caller hands read the previous identity and receives
 * the new one.
 */
#include "telephony/user_user_info.h"

#include "core/cp1252.h"
#include "core/settings.h"

#include <optional>

namespace UserUserInfo {

namespace {

// The text between the first opening and the first closing tag; nothing when the closing
// tag is missing or stands before the end of the opening one.
std::optional<QString> between(const QString &text, const QString &open, const QString &close)
{
    const qsizetype start = text.indexOf(open, 0, Qt::CaseInsensitive);
    const qsizetype end = text.indexOf(close, 0, Qt::CaseInsensitive);
    // An end exactly at the end of the opening tag is valid and gives an empty text. In
    // "<ID>7</ID>" the start is 0 and the end 5, so one character is taken from position 4.
    if (start < 0 || end < 0 || end < start + open.size())
        return std::nullopt;
    return text.mid(start + open.size(), end - start - open.size());
}

bool has(const QString &text, const char *tag)
{
    return text.contains(QLatin1String(tag), Qt::CaseSensitive);
}

QByteArray toWire(const QString &text)
{
    const QByteArray bytes = Cp1252::encode(text);
    // The zero fill supplies every second byte, so the loop writes the even positions only: "Hi"
    // becomes 48 00 69 00.
    QByteArray wire(bytes.size() * 2, '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i)
        wire[2 * i] = bytes[i];
    return wire;
}

// Each piece of the record: the tags that open it, and the setting that follows them.
const std::pair<const char *, const char *> kIdentityPieces[]
    = { { "<IP>", "lastlocalip" }, { "</IP><ID>", "kelmoraid" }, { "</ID><SALUTATION>", "kelmorasalutation" },
          { "</SALUTATION><FIRSTNAME>", "kelmorafirstname" }, { "</FIRSTNAME><LASTNAME>", "kelmoralastname" } };

} // namespace

QByteArray encodeChat(const QString &text)
{
    return toWire(QStringLiteral("<CHAT>") + text + QStringLiteral("</CHAT>"));
}

QString identityRecord()
{
    QString record;
    // Each piece closes the item before it, so the order of the table matters. An unset value
    // leaves its item empty but keeps the tags.
    for (const auto &[tags, key] : kIdentityPieces)
        record += QLatin1String(tags) + Settings::read(QStringLiteral("ipdialer"), QLatin1String(key), QString());
    return record + QStringLiteral("</LASTNAME>");
}

QByteArray encodeIdentity()
{
    return toWire(identityRecord());
}

QString decode(const QByteArray &bytes)
{
    QString text;
    text.reserve(bytes.size() / 2);
    // The casts to quint8 stop a byte such as E9 from being sign-extended where char is signed.
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        text.append(QChar(char16_t(quint8(bytes[i]) | (quint8(bytes[i + 1]) << 8))));
    return text;
}

Received read(const QString &text, const Identity &previous)
{
    Received received;
    if (has(text, "<ID>") && has(text, "</ID>")) {
        received.hasIdentity = true;
        Identity &identity = received.identity;
        // Starting from the old values is what lets an item that cannot be taken keep its value.
        identity = previous;
        if (const auto id = between(text, QStringLiteral("<ID>"), QStringLiteral("</ID>")))
            identity.directoryId = id->trimmed();
        // A missing opening tag clears the address, while a missing closing tag keeps the previous
        // one.
        if (!has(text, "<IP>"))
            identity.address.clear();
        else if (const auto address = between(text, QStringLiteral("<IP>"), QStringLiteral("</IP>")))
            identity.address = address->trimmed();
        // For the name, either tag missing clears it.
        if (!has(text, "<SALUTATION>") || !has(text, "</LASTNAME>"))
            identity.name.clear();
        else if (const auto name = between(text, QStringLiteral("<SALUTATION>"), QStringLiteral("</LASTNAME>")))
            identity.name = QStringLiteral("<SALUTATION>") + *name + QStringLiteral("</LASTNAME>");
    }
    if (has(text, "<CHAT>") && has(text, "</CHAT>")) {
        if (const auto chat = between(text, QStringLiteral("<CHAT>"), QStringLiteral("</CHAT>"))) {
            received.hasChat = true;
            received.chat = *chat;
        }
    }
    return received;
}

} // namespace UserUserInfo

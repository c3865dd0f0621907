#pragma once
// The user-user information of IP calls: chat lines and the calling station's identity
// record, sent as one byte of Windows-1252 and one zero byte per character and read back two
// bytes at a time. The reader takes any byte string without failing.

#include <QByteArray>
#include <QString>

namespace UserUserInfo {

// "<CHAT>" + text + "</CHAT>" on the wire: 2 bytes per character; a character outside
// Windows-1252 goes as "?".
QByteArray encodeChat(const QString &text);
// This station's identity record from the settings (section "ipdialer"), as it goes out:
// "<IP>" lastlocalip "</IP><ID>" kelmoraid "</ID><SALUTATION>" ... "</LASTNAME>", unescaped.
QString identityRecord();
// The identity record on the wire, encoded as the chat.
QByteArray encodeIdentity();
// The bytes as 16-bit little-endian character codes; an odd last byte is dropped.
QString decode(const QByteArray &bytes);

// The identity items of a line: the caller's address, name record (the span from
// "<SALUTATION>" to "</LASTNAME>", tags included) and directory ID.
struct Identity {
    QString address;
    QString name;
    QString directoryId;
    bool operator==(const Identity &) const = default;
};

struct Received {
    // An identity record ("<ID>" and "</ID>" present): the new identity items.
    bool hasIdentity = false;
    Identity identity;
    // A chat line ("<CHAT>" and "</CHAT>" present), blanks kept.
    bool hasChat = false;
    QString chat;
};

// Reads a received text. Whether a tag occurs is tested with regard to case, where it stands
// is found without; the first occurrence counts. An item whose closing tag stands before the
// end of its opening tag cannot be taken and keeps its value from `previous`.
Received read(const QString &text, const Identity &previous);

} // namespace UserUserInfo

#pragma once
// Secrets at rest: a stored secret is sealed with libsodium's secret box (XSalsa20-Poly1305)
// under a random 32-byte key of this user, kept in a key file of its own beside the
// settings file. A sealed value is the marker followed by the URL-safe base64 (no padding)
// of the nonce and the box; it holds no ";", "=", "{" or "}", so it stands as it is in a
// connect text item. Plain secrets live only in memory.
//
// The key file is made on the first seal, with the owner's read and write rights only,
// and never replaced: a key file that is not a regular file of this user, that others may
// read or write, or that is not exactly 32 bytes long is refused (nothing is sealed or
// opened with it) rather than repaired, since a new key would lose every sealed value.

#include <QByteArray>
#include <QString>

namespace SecretBox {

constexpr int KeyBytes = 32;
constexpr int NonceBytes = 24;

// "$sbox1$": the start of every sealed value.
QString marker();
// True for a text that starts with the marker (sealed, or damaged after the marker).
bool isSealed(const QString &value);

// The sealed form of the text; false, with the reason, when the key cannot be had.
bool seal(const QString &plain, QString &sealed, QString *error = nullptr);
// The text of a sealed value; false, with the reason, when the key cannot be had, the
// value is damaged or it was sealed under another key (another user or machine).
bool open(const QString &sealed, QString &plain, QString *error = nullptr);

// The key file: "secret.key" in the folder of the settings file.
QString keyFilePath();

// Test seam: a fixed key in place of the key file, and a fixed nonce in place of a fresh
// random one, so that sealed bytes are the same on every run. An empty argument restores
// the normal behaviour; a wrong size is ignored (and restores it too).
void setFixedKeyForTesting(const QByteArray &key);
void setFixedNonceForTesting(const QByteArray &nonce);

} // namespace SecretBox

// The passwords inside stored connect texts: the value of every "PWD=" item (keys compared
// without case, as the driver manager reads them; a value in braces is taken whole).
namespace ConnectSecret {

// The connect text as it is stored: every non-empty password sealed; one sealed already
// (it could not be opened when it was read) stays exactly as it is. False, with the
// reason, when a password needs sealing and the key cannot be had: nothing is then stored
// in clear.
bool seal(const QString &connectText, QString &stored, QString *error = nullptr);
// The connect text as it is kept in memory: every sealed password opened. A password this
// machine cannot open stays sealed (so it is saved back unchanged) and sets *unreadable.
QString open(const QString &stored, bool *unreadable = nullptr);
// The connect text to hand to the driver manager: sealed passwords opened, and one that
// cannot be opened emptied, with *passwordUnreadable set, so that no sealed text ever
// reaches a driver as a password.
QString forUse(const QString &connectText, bool *passwordUnreadable = nullptr);
// True when a password of the text stays sealed (for the dialog that edits it).
bool hasUnreadablePassword(const QString &connectText);

} // namespace ConnectSecret

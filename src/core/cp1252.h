#pragma once
// Windows-1252, the 8-bit code page of script files, the station protocol, user-user
// information and message ".txt" files.

#include <QByteArray>
#include <QString>

namespace Cp1252 {

QString decode(const QByteArray &bytes);
// Encodes text; a character the code page cannot hold becomes "?" and clears *ok.
QByteArray encode(const QString &text, bool *ok = nullptr);
bool canEncode(const QString &text);

} // namespace Cp1252

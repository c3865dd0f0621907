#pragma once
// What the line console (tools/parlomax-line) and the program's line console server share:
// where the socket of an installation lies, and the messages. Each message is one JSON
// object on one line. The console sends one request ({"command": ..., "line": n, ...});
// the server answers {"ok": text} or {"error": text}, and for "watch" then sends one
// {"event": kind, "detail": text[, "bytes": base64]} per line event until either side
// closes. Needs QtCore only, so the console links it alone.

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace Tel::LineConsole {

// The socket of the installation in the program folder (see core/program_socket.h).
QString socketPath(const QString &programDir, QString *error = nullptr);
// The file in the program folder in which the running program notes its socket, so a
// console started with another runtime folder still finds it.
QString socketNotePath(const QString &programDir);

QByteArray encode(const QJsonObject &message);
// One message from a line; false when the line is not a JSON object.
bool decode(const QByteArray &line, QJsonObject *message);

// Longest request the server reads.
constexpr qsizetype kMaxRequestBytes = 64 * 1024;

} // namespace Tel::LineConsole

/*
 * Frames line console messages as one compact JSON object per line, and derives the socket and
 * note paths from the program folder.
 */
#include "platform/telephony/line_console_protocol.h"

#include "core/program_socket.h"

#include <QDir>
#include <QJsonDocument>

namespace Tel::LineConsole {

QString socketPath(const QString &programDir, QString *error)
{
    return ProgramSocket::path(programDir, QStringLiteral("parlomax-line-"), error);
}

QString socketNotePath(const QString &programDir)
{
    return QDir(programDir).filePath(QStringLiteral("line-console.socket"));
}

QByteArray encode(const QJsonObject &message)
{
    // Compact JSON escapes line breaks inside strings, so the added newline is the only one and
    // ends the message.
    return QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n';
}

bool decode(const QByteArray &line, QJsonObject *message)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line.trimmed(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    *message = document.object();
    return true;
}

} // namespace Tel::LineConsole

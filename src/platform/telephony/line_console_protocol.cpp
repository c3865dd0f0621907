#include "platform/telephony/line_console_protocol.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonDocument>
#include <QStandardPaths>

namespace Tel::LineConsole {

QString socketPath(const QString &programDir)
{
    const QString canonical = QDir(programDir).canonicalPath();
    const QString folder = canonical.isEmpty() ? QDir::cleanPath(QDir(programDir).absolutePath()) : canonical;
    const QByteArray digest = QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        runtime = QDir::tempPath();
    return runtime + QStringLiteral("/parlomax-line-") + QString::fromLatin1(digest);
}

QByteArray encode(const QJsonObject &message)
{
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

#include "platform/telephony/line_console_protocol.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>

#include <unistd.h>

namespace Tel::LineConsole {

QString runtimeFolder(QString *error)
{
    // Read directly: asking Qt's standard paths warns on every start when it is unset.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return runtime;
    const QString own = QDir::tempPath() + QStringLiteral("/parlomax-") + QString::number(::getuid());
    if (!QFileInfo::exists(own) && QDir().mkdir(own))
        QFile::setPermissions(own, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QFileInfo folder(own);
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // Another user could have laid the folder down to take the socket's place.
    if (folder.isSymLink() || !folder.isDir() || folder.ownerId() != ::getuid() || (folder.permissions() & others)) {
        if (error)
            *error = QStringLiteral("%1 is not a private folder of this user").arg(own);
        return QString();
    }
    return own;
}

QString socketPath(const QString &programDir, QString *error)
{
    const QString runtime = runtimeFolder(error);
    if (runtime.isEmpty())
        return QString();
    const QString canonical = QDir(programDir).canonicalPath();
    const QString folder = canonical.isEmpty() ? QDir::cleanPath(QDir(programDir).absolutePath()) : canonical;
    const QByteArray digest = QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return runtime + QStringLiteral("/parlomax-line-") + QString::fromLatin1(digest);
}

QString socketNotePath(const QString &programDir)
{
    return QDir(programDir).filePath(QStringLiteral("line-console.socket"));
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

/*
 * Works out where a local socket lies and keeps a one-line note that records its path.
 * runtimeFolder picks the folder, path adds the prefix and a digest of the program folder, and the
 * note functions write, read and remove the file. Failures come back as an empty string or false,
 * so a caller has to test the result.
 */
#include "core/program_socket.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <unistd.h>

namespace ProgramSocket {

QString runtimeFolder(QString *error)
{
    // Read directly: asking Qt's standard paths warns on every start when it is unset.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return runtime;
    const QString own = QDir::tempPath() + QStringLiteral("/parlomax-") + QString::number(::getuid());
    // Only a folder just made here gets its permissions set; one that stood there already is left
    // alone and has to pass the test below.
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

QString path(const QString &programDir, const QString &prefix, QString *error)
{
    const QString runtime = runtimeFolder(error);
    if (runtime.isEmpty())
        return QString();
    const QString canonical = QDir(programDir).canonicalPath();
    // canonicalPath is empty for a folder that does not exist; its cleaned absolute path then
    // stands in.
    const QString folder = canonical.isEmpty() ? QDir::cleanPath(QDir(programDir).absolutePath()) : canonical;
    // Sixteen hex digits give a name of fixed length however deep the program folder lies, as the
    // system limits a socket path to about a hundred bytes.
    const QByteArray digest = QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return runtime + u'/' + prefix + QString::fromLatin1(digest);
}

QString notedPath(const QString &notePath)
{
    QFile note(notePath);
    if (!note.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(note.readLine(4096).trimmed());
}

bool writeNote(const QString &notePath, const QString &socketPath)
{
    QSaveFile note(notePath);
    // Flushed first: on a full disk a commit alone would put an empty note in place.
    return note.open(QIODevice::WriteOnly) && note.write(socketPath.toUtf8() + '\n') >= 0 && note.flush()
        && note.commit();
}

void removeNoteIfOurs(const QString &notePath, const QString &socketPath)
{
    // A note that is missing or unreadable reads as empty, so it does not equal a real socket path
    // and nothing is removed.
    if (notedPath(notePath) == socketPath)
        QFile::remove(notePath);
}

} // namespace ProgramSocket

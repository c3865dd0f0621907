#pragma once
// A full disk under an installed program's folder, made as the machine allows: a small tmpfs
// mounted over the folder and filled by a ballast file where the test may mount one (as root),
// else the preloaded library full_disk_preload, which fails the program's writes that would
// grow a file below the folder while a flag file exists. PARLOMAX_TEST_FULL_DISK=preload picks
// the library where a mount would work too.

#include "installed_program.h"

#include <QDirIterator>
#include <QFile>
#include <QProcess>

class FullDisk {
public:
    enum class Kind { None, Tmpfs, Preload };

    FullDisk() = default;
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;
    ~FullDisk()
    {
        if (m_kind == Kind::Tmpfs)
            QProcess::execute(QStringLiteral("umount"), { QStringLiteral("-l"), m_folder });
    }

    Kind kind() const { return m_kind; }

    // After the install, before the program starts: the program folder moves onto a tmpfs of
    // its size and a little room, or the program's environment loads the library.
    bool prepare(InstalledProgram &installed)
    {
        m_folder = QFileInfo(installed.program()).canonicalFilePath();
        if (qEnvironmentVariable("PARLOMAX_TEST_FULL_DISK") != QLatin1String("preload") && mountTmpfs()) {
            m_kind = Kind::Tmpfs;
            return QProcess::execute(QStringLiteral("cp"),
                       { QStringLiteral("-a"), installedCopy() + QStringLiteral("/."), m_folder + u'/' })
                == 0
                && QDir(installedCopy()).removeRecursively();
        }
        m_flag = installed.root() + QStringLiteral("/disk-full");
        installed.setEnvironment(QStringLiteral("LD_PRELOAD"), QStringLiteral(PARLOMAX_FULL_DISK_PRELOAD));
        installed.setEnvironment(QStringLiteral("PARLOMAX_FULL_DISK_FOLDER"), m_folder);
        installed.setEnvironment(QStringLiteral("PARLOMAX_FULL_DISK_FLAG"), m_flag);
        // A sanitizer runtime loaded after the library is still the one that runs.
        const QString sanitizer = installed.environment().value(QStringLiteral("ASAN_OPTIONS"));
        installed.setEnvironment(QStringLiteral("ASAN_OPTIONS"),
            sanitizer + (sanitizer.isEmpty() ? "" : ":") + QStringLiteral("verify_asan_link_order=0"));
        m_kind = Kind::Preload;
        return true;
    }

    // Fills the disk: no byte more fits.
    bool fill()
    {
        if (m_kind == Kind::Preload) {
            QFile flag(m_flag);
            return flag.open(QIODevice::WriteOnly);
        }
        QFile ballast(ballastPath());
        if (!ballast.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
            return false;
        const QByteArray block(64 * 1024, 'x');
        const QByteArray byte(1, 'x');
        while (ballast.write(block) == block.size()) { }
        while (ballast.write(byte) == 1) { }
        return true;
    }

    // Frees the disk again.
    bool free() { return QFile::remove(m_kind == Kind::Preload ? m_flag : ballastPath()); }

    // Takes every free inode of the tmpfs with empty files: bytes are left, no file more can be
    // made. The preloaded library fails writes only, so it has no such disk.
    bool fillInodes()
    {
        if (m_kind != Kind::Tmpfs || !QDir().mkpath(inodeBallast()))
            return false;
        for (int i = 0;; ++i) {
            QFile file(inodeBallast() + u'/' + QString::number(i));
            if (!file.open(QIODevice::WriteOnly))
                return i > 0;
        }
    }
    bool freeInodes() { return QDir(inodeBallast()).removeRecursively(); }

private:
    QString ballastPath() const { return m_folder + QStringLiteral("/.ballast"); }
    QString inodeBallast() const { return m_folder + QStringLiteral("/.inode-ballast"); }

    static qint64 treeEntries(const QString &folder)
    {
        qint64 entries = 0;
        QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        for (; it.hasNext(); it.next())
            ++entries;
        return entries;
    }

    static qint64 treeSize(const QString &folder)
    {
        qint64 bytes = 0;
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
        while (it.hasNext())
            bytes += QFileInfo(it.next()).size() + 4096;
        return bytes;
    }

    QString installedCopy() const { return m_folder + QStringLiteral(".installed"); }

    // Mounts a tmpfs of the folder's size and a little room over it, its files moved aside to
    // installedCopy(); false, with the folder as it was, where mounting is refused (a
    // container, no privileges).
    bool mountTmpfs()
    {
        const qint64 room = 4 * 1024 * 1024;
        if (!QDir().rename(m_folder, installedCopy()) || !QDir().mkpath(m_folder))
            return false;
        // Room for the files a run makes, and few enough inodes that fillInodes takes them all.
        const qint64 spareInodes = 2000;
        const QString size = QStringLiteral("size=%1k,nr_inodes=%2")
                                 .arg((treeSize(installedCopy()) + room) / 1024)
                                 .arg(treeEntries(installedCopy()) + spareInodes);
        QProcess mount;
        mount.start(QStringLiteral("mount"),
            { QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"), size, QStringLiteral("tmpfs"),
                m_folder });
        if (mount.waitForFinished(30000) && mount.exitStatus() == QProcess::NormalExit && mount.exitCode() == 0)
            return true;
        QDir(m_folder).removeRecursively();
        QDir().rename(installedCopy(), m_folder);
        return false;
    }

    Kind m_kind = Kind::None;
    QString m_folder;
    QString m_flag;
};

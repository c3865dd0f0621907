#pragma once
// A folder the program may read but not write, for as long as it lasts: a read-only bind
// mount where the test runs as root (root writes whatever the permissions say), else the
// folder's write permission taken away.

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <unistd.h>

class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const QString &folder)
        : m_folder(folder)
    {
        if (::geteuid() == 0) {
            m_mounted = mount({ QStringLiteral("--bind"), m_folder, m_folder });
            m_made = m_mounted && mount({ QStringLiteral("-o"), QStringLiteral("remount,bind,ro"), m_folder });
        } else {
            m_permissions = QFile::permissions(m_folder);
            m_made = QFile::setPermissions(m_folder,
                m_permissions
                    & ~(QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther
                        | QFileDevice::WriteUser));
        }
    }
    ~ReadOnlyFolder()
    {
        if (m_mounted)
            QProcess::execute(QStringLiteral("umount"), { m_folder });
        else if (m_made)
            QFile::setPermissions(m_folder, m_permissions);
    }
    ReadOnlyFolder(const ReadOnlyFolder &) = delete;
    ReadOnlyFolder &operator=(const ReadOnlyFolder &) = delete;

    bool made() const { return m_made; }

private:
    static bool mount(const QStringList &arguments)
    {
        QProcess mount;
        mount.start(QStringLiteral("mount"), arguments);
        return mount.waitForFinished(30000) && mount.exitStatus() == QProcess::NormalExit && mount.exitCode() == 0;
    }

    QString m_folder;
    bool m_mounted = false;
    bool m_made = false;
    QFileDevice::Permissions m_permissions;
};

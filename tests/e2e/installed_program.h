#pragma once
// The program installed into a temporary folder, as a person would install it, with the
// environment it runs in offscreen, and the line console run against it.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

struct ConsoleRun {
    int exitCode = -1;
    QString out;
    QString err;
};

class InstalledProgram {
public:
    // The root holds the program folder, the user's configuration and the runtime folder.
    QString root() const { return m_root.path(); }
    QString program() const { return m_program; }
    const QProcessEnvironment &environment() const { return m_environment; }

    bool install()
    {
        m_program = root() + QStringLiteral("/program/");
        for (const char *folder : { "config", "runtime" })
            if (!QDir().mkpath(root() + u'/' + QLatin1String(folder)))
                return false;
        QFile::setPermissions(root() + QStringLiteral("/runtime"),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        if (QProcess::execute(QStringLiteral(PARLOMAX_CMAKE),
                { QStringLiteral("--install"), QStringLiteral(PARLOMAX_BUILD_DIR), QStringLiteral("--prefix"),
                    m_program })
            != 0)
            return false;
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root() + QStringLiteral("/config"));
        m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root() + QStringLiteral("/runtime"));
        // No sound card here, as on CI: the program plays and records on its null devices.
        m_environment.insert(QStringLiteral("PARLOMAX_NULL_SOUND"), QStringLiteral("1"));
        return QFile::exists(m_program + QStringLiteral("parlomax-line"));
    }

    ConsoleRun console(const QStringList &arguments) const
    {
        QProcess process;
        process.setProcessEnvironment(m_environment);
        process.start(m_program + QStringLiteral("parlomax-line"), arguments);
        process.waitForFinished(30000);
        return { process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError()) };
    }

private:
    QTemporaryDir m_root;
    QString m_program;
    QProcessEnvironment m_environment;
};

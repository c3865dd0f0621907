#pragma once
// The program installed into a temporary folder, as a person would install it, with the
// environment it runs in offscreen, and the line console run against it.

#include <QDir>
#include <QFile>
#include <QFileInfo>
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

    // Installs the program folder with the executable of `edition` (1 to 11) as `parlomax`.
    bool install(int edition)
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
        const QString executable = m_program + QStringLiteral("parlomax");
        if (!QFile::remove(executable)
            || !QFile::copy(
                QStringLiteral(PARLOMAX_BUILD_DIR "/editions/parlomax-edition-") + QString::number(edition), executable)
            || !QFileInfo(executable).isExecutable())
            return false;
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root() + QStringLiteral("/config"));
        m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root() + QStringLiteral("/runtime"));
        // No sound card here, as on CI: the program plays and records on its null devices.
        m_environment.insert(QStringLiteral("PARLOMAX_NULL_SOUND"), QStringLiteral("1"));
        return QFile::exists(m_program + QStringLiteral("parlomax-line"));
    }

    // Starts the installed program offscreen, in the root as its working folder.
    bool start(QProcess &process) const
    {
        process.setProcessEnvironment(m_environment);
        process.setWorkingDirectory(root());
        process.start(m_program + QStringLiteral("parlomax"), {});
        return process.waitForStarted();
    }

    // Starts the console without waiting for it (a watch, or a ring that waits for its answer).
    bool startConsole(QProcess &process, const QStringList &arguments,
        const QProcessEnvironment &environment = QProcessEnvironment()) const
    {
        process.setProcessEnvironment(environment.isEmpty() ? m_environment : environment);
        process.start(m_program + QStringLiteral("parlomax-line"), arguments);
        return process.waitForStarted();
    }

    ConsoleRun console(
        const QStringList &arguments, const QProcessEnvironment &environment = QProcessEnvironment()) const
    {
        QProcess process;
        startConsole(process, arguments, environment);
        process.waitForFinished(60000);
        return { process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError()) };
    }

private:
    QTemporaryDir m_root;
    QString m_program;
    QProcessEnvironment m_environment;
};

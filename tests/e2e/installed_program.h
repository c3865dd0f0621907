#pragma once
// The program installed into a temporary folder, as a person would install it, with the
// environment it runs in offscreen, and the line console run against it.

#include "process_run.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

// The environment of a program started offscreen below `root`: the user's configuration in
// root/config and a runtime folder of its own in root/runtime (both made here).
inline QProcessEnvironment offscreenEnvironment(const QString &root)
{
    for (const char *folder : { "config", "runtime" })
        QDir().mkpath(root + u'/' + QLatin1String(folder));
    QFile::setPermissions(
        root + QStringLiteral("/runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/runtime"));
    // No sound card here, as on CI: the program plays and records on its null devices.
    environment.insert(QStringLiteral("PARLOMAX_NULL_SOUND"), QStringLiteral("1"));
    return environment;
}

// Puts into `folder` (made when missing) a stand-in for the command `name` that appends each of
// its arguments, one a line, to `record`, then runs `then` with them when given: first on a
// PATH, it tells whether and how the command was run.
inline bool writeRecordingCommand(
    const QString &folder, const QString &name, const QString &record, const QString &then = QString())
{
    QFile command(folder + u'/' + name);
    if (!QDir().mkpath(folder) || !command.open(QIODevice::WriteOnly))
        return false;
    QByteArray script = "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + record.toUtf8() + "'\n";
    if (!then.isEmpty())
        script += "exec '" + then.toUtf8() + "' \"$@\"\n";
    return command.write(script) == script.size()
        && command.setPermissions(command.permissions() | QFileDevice::ExeOwner);
}

// Every entry below `folder` (links not followed) with its size and time, sorted: two
// snapshots differ when anything below the folder was written.
inline QStringList treeSnapshot(const QString &folder)
{
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo entry(it.next());
        entries.append(QStringLiteral("%1 %2 %3")
                           .arg(entry.filePath().mid(folder.size()))
                           .arg(entry.isDir() ? 0 : entry.size())
                           .arg(entry.lastModified().toMSecsSinceEpoch()));
    }
    entries.sort();
    return entries;
}

// Whether a running program holds the program folder's lock (flock(1) on the folder itself).
inline bool programFolderLocked(const QString &folder)
{
    return QProcess::execute(QStringLiteral("flock"), { QStringLiteral("-n"), folder, QStringLiteral("true") }) == 1;
}

class InstalledProgram {
public:
    // The root holds the program folder, the user's configuration and the runtime folder.
    QString root() const { return m_root.path(); }
    QString program() const { return m_program; }
    const QProcessEnvironment &environment() const { return m_environment; }
    // Sets a variable of that environment (after install, which lays it down).
    void setEnvironment(const QString &name, const QString &value) { m_environment.insert(name, value); }

    // Installs the program folder with the executable of `edition` (1 to 11) as `parlomax`, in
    // root/`folder` (a test that follows the README names it as the README does).
    bool install(int edition, const QString &folder = QStringLiteral("program"))
    {
        m_program = root() + u'/' + folder + u'/';
        m_environment = offscreenEnvironment(root());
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
        return QFile::exists(m_program + QStringLiteral("parlomax-line"));
    }

    // Starts the installed program offscreen, in the root as its working folder.
    bool start(QProcess &process, const QStringList &arguments = {}) const
    {
        process.setProcessEnvironment(m_environment);
        process.setWorkingDirectory(root());
        process.start(m_program + QStringLiteral("parlomax"), arguments);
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
        return finishRun(process, QStringLiteral("parlomax-line ") + arguments.join(u' '), 60000);
    }

private:
    QTemporaryDir m_root;
    QString m_program;
    QProcessEnvironment m_environment;
};

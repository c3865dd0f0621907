#pragma once
// A program a test runs to its end (the line console, xdotool, the clipboard reader, the fax
// backend) has a time limit: on a crowded machine one that never ends would hold the test
// until its watchdog aborts it, saying nothing of what it waited for.

#include <QProcess>
#include <QString>

struct ConsoleRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// The started process to its end within limitMs. Past the limit it is killed, and err says
// what was waited for and for how long; one that did not start or crashed says so in err. The
// exit code is -1 unless the process ended by itself.
inline ConsoleRun finishRun(QProcess &process, const QString &what, int limitMs)
{
    ConsoleRun run;
    if (process.state() == QProcess::Starting)
        process.waitForStarted(limitMs);
    if (process.state() == QProcess::NotRunning && process.error() == QProcess::FailedToStart) {
        run.err = what + QStringLiteral(" did not start: ") + process.errorString();
        return run;
    }
    if (process.state() != QProcess::NotRunning && !process.waitForFinished(limitMs)) {
        const QString said = QString::fromUtf8(process.readAllStandardError().right(600));
        process.kill();
        process.waitForFinished(10000);
        run.err = what + QStringLiteral(" did not end within %1 ms and was stopped").arg(limitMs)
            + (said.isEmpty() ? QString() : QStringLiteral("; it said: ") + said);
        return run;
    }
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    if (process.exitStatus() == QProcess::NormalExit)
        run.exitCode = process.exitCode();
    else
        run.err = what + QStringLiteral(" crashed; it said: ") + run.err;
    return run;
}

// The program started with these arguments and environment, run to its end within limitMs.
inline ConsoleRun runToEnd(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment,
    int limitMs, const QString &what)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    return finishRun(process, what, limitMs);
}

#pragma once
// The installed program with its line 1 watched, and sipp playing a SIP phone against it: the
// steps the README's IP line sections share.

#include "installed_program.h"

#include <QProcess>
#include <QTest>

namespace SipConsole {

// Starts the program and, once its line console answers, `watch 1`; false when either does
// not come up in time.
inline bool startWatchingLineOne(InstalledProgram &installed, QProcess &program, QProcess &watch)
{
    if (!installed.start(program)
        || !QTest::qWaitFor(
            [&installed] {
                return installed.console({ QStringLiteral("watch"), QStringLiteral("99") }).exitCode == 1;
            },
            30000)
        || !installed.startConsole(watch, { QStringLiteral("watch"), QStringLiteral("1") }))
        return false;
    QByteArray said;
    return QTest::qWaitFor([&] { return (said += watch.readAllStandardError()).contains("watching line 1"); }, 10000);
}

// Runs one call of the scenario (a path below the source folder, run from there, as the
// README does) against the port of 127.0.0.1; its output when it failed, else empty.
inline QByteArray runSipp(const QString &scenario, quint16 port, int timeoutSeconds)
{
    QProcess sipp;
    sipp.setProcessChannelMode(QProcess::MergedChannels);
    sipp.setWorkingDirectory(QStringLiteral(PARLOMAX_SOURCE_DIR));
    sipp.start(QStringLiteral("sipp"),
        { QStringLiteral("-sf"), scenario, QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("-m"),
            QStringLiteral("1"), QStringLiteral("-i"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
            QStringLiteral("0"), QStringLiteral("-timeout"), QString::number(timeoutSeconds),
            QStringLiteral("-timeout_error"), QStringLiteral("-nostdin") });
    if (!sipp.waitForFinished((timeoutSeconds + 10) * 1000))
        return "sipp did not end";
    return sipp.exitCode() == 0 ? QByteArray() : sipp.readAll().left(3000);
}

} // namespace SipConsole

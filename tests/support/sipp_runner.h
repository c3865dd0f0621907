#pragma once
// sipp playing one of the scenarios of tests/platform/sip on a port of this machine, for the
// tests of the SIP lines. The including test defines PARLOMAX_SIP_SCENARIOS, that folder.

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTest>

#include <memory>

namespace SippRunner {

inline bool haveSipp()
{
    return !QStandardPaths::findExecutable(QStringLiteral("sipp")).isEmpty();
}

// sipp playing the scenario on a port of 127.0.0.1, bounded by its call count and a global
// timeout; more of sipp's options (its media address, keys, a trace) where given.
inline std::unique_ptr<QProcess> startSipp(const QString &scenario, quint16 port, int calls,
    const QString &source = QStringLiteral("127.0.0.1"), const QString &target = {}, const QStringList &more = {})
{
    auto sipp = std::make_unique<QProcess>();
    sipp->setProcessChannelMode(QProcess::MergedChannels);
    // Scenarios name their media files from the source folder, as the README runs them.
    sipp->setWorkingDirectory(QStringLiteral(PARLOMAX_SIP_SCENARIOS "/../../.."));
    sipp->start(QStringLiteral("sipp"),
        QStringList { QStringLiteral("-sf"), QStringLiteral(PARLOMAX_SIP_SCENARIOS "/") + scenario,
            QStringLiteral("-i"), source, QStringLiteral("-p"), QString::number(port), QStringLiteral("-m"),
            QString::number(calls), QStringLiteral("-timeout"), QStringLiteral("20"), QStringLiteral("-timeout_error"),
            QStringLiteral("-nostdin"), QStringLiteral("-nd") }
            + more + (target.isEmpty() ? QStringList() : QStringList { target }));
    return sipp->waitForStarted() ? std::move(sipp) : nullptr;
}

inline bool sippSucceeded(QProcess &sipp)
{
    if (!QTest::qWaitFor([&sipp] { return sipp.state() == QProcess::NotRunning; }, 30000))
        return false;
    return sipp.exitStatus() == QProcess::NormalExit && sipp.exitCode() == 0;
}

} // namespace SippRunner

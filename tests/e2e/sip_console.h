#pragma once
// The installed program with its line 1 watched, and sipp playing a SIP phone against it: the
// steps the README's IP line sections share.

#include "e2e_support.h"
#include "installed_program.h"
#include "platform/telephony/sim_media.h"
#include "support/sip_tones.h"

#include <QProcess>
#include <QTest>
#include <QUdpSocket>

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

// Starts sipp on one call of the scenario (a path below the source folder, run from there, as
// the README does), from `source`; `place` is the target for a caller ("127.0.0.1:PORT") or
// "-p PORT" for a server.
inline void startSipp(QProcess &sipp, const QString &scenario, const QStringList &place, int timeoutSeconds,
    const QString &source = QStringLiteral("127.0.0.1"))
{
    sipp.setProcessChannelMode(QProcess::MergedChannels);
    sipp.setWorkingDirectory(QStringLiteral(PARLOMAX_SOURCE_DIR));
    QStringList arguments { QStringLiteral("-sf"), scenario, QStringLiteral("-m"), QStringLiteral("1"),
        QStringLiteral("-i"), source, QStringLiteral("-timeout"), QString::number(timeoutSeconds),
        QStringLiteral("-timeout_error"), QStringLiteral("-nostdin") };
    if (!place.contains(QStringLiteral("-p")))
        arguments += { QStringLiteral("-p"), QStringLiteral("0") };
    sipp.start(QStringLiteral("sipp"), arguments + place);
}

// Its output when the run failed, else empty.
inline QByteArray sippFailure(QProcess &sipp, int timeoutSeconds)
{
    if (sipp.state() != QProcess::NotRunning && !sipp.waitForFinished((timeoutSeconds + 10) * 1000))
        return "sipp did not end";
    const bool succeeded = sipp.exitStatus() == QProcess::NormalExit && sipp.exitCode() == 0;
    return succeeded ? QByteArray() : "sipp failed: " + sipp.readAll().left(3000);
}

// One call of the scenario to the port of 127.0.0.1; its output when it failed, else empty.
inline QByteArray runSipp(
    const QString &scenario, quint16 port, int timeoutSeconds, const QString &source = QStringLiteral("127.0.0.1"))
{
    QProcess sipp;
    startSipp(sipp, scenario, { QStringLiteral("127.0.0.1:%1").arg(port) }, timeoutSeconds, source);
    return sippFailure(sipp, timeoutSeconds);
}

// A UDP port free on this machine at the moment, other than `other`; 0 when none is.
inline quint16 freeUdpPort(quint16 other = 0)
{
    for (;;) {
        QUdpSocket probe;
        if (!probe.bind(QHostAddress::AnyIPv4, 0))
            return 0;
        if (probe.localPort() != other)
            return probe.localPort();
    }
}

// telephony.ini with one SIP line on `port`, registering as alice at a registrar on
// 127.0.0.1:`registrarPort`.
inline QByteArray sipLineWithRegistrar(quint16 port, quint16 registrarPort)
{
    return QStringLiteral("[address]\nname=IP Line 1\nprovider=sip.tsp\nport=%1\npeers=127.0.0.1\n"
                          "registrar=127.0.0.1:%2\nuser=alice\npassword=s3cret\n")
        .arg(port)
        .arg(registrarPort)
        .toUtf8();
}

// The program folder's telephony.ini as sipLineWithRegistrar.
inline bool writeSipLineWithRegistrar(const InstalledProgram &installed, quint16 port, quint16 registrarPort)
{
    return E2e::writeFile(
        installed.program() + QStringLiteral("telephony.ini"), sipLineWithRegistrar(port, registrarPort));
}

// Why the message wave does not hold a 440 Hz tone sounding for at least `shortestMs`; empty
// when it does. The line keeps IP recordings at its own gain: the tone is measured at its
// peak there.
inline QString toneMissingFrom(const QString &wave, int shortestMs)
{
    Tel::Media::Wave message;
    if (!Tel::Media::readPrompt(wave, &message))
        return QStringLiteral("cannot read ") + wave;
    const QByteArray samples = Tel::Media::convertPcm(message, Tel::Media::pcmFormat(1, 8000, 16));
    const int peak = SipTones::toneIn(samples, 1).peak;
    if (peak <= 0)
        return QStringLiteral("no tone in ") + wave;
    const int sounding = SipTones::soundingMs(samples, peak);
    if (sounding < shortestMs)
        return QStringLiteral("the tone sounds %1 ms").arg(sounding);
    const int frequency = SipTones::frequencyOf(samples, peak);
    return std::abs(frequency - 440) <= 10 ? QString() : QStringLiteral("the tone is at %1 Hz").arg(frequency);
}

} // namespace SipConsole

#pragma once
// Installed IP phones (edition 7) on this machine, each with one SIP line taking calls from
// 127.0.0.1, driven at the keyboard; their line 1 watched through the console.

#include "console_watch.h"
#include "keyboard_session.h"

#include <QProcess>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QUdpSocket>

namespace IpStation {

inline constexpr int kWaitMs = 60000;

inline quint16 unusedUdpPort()
{
    QUdpSocket probe;
    return probe.bind(QHostAddress::AnyIPv4, 0) ? probe.localPort() : 0;
}

// An installed edition 7 (or the video phone, edition 6, whose line takes video) whose one SIP
// line takes calls from this machine on the port.
inline bool installStation(InstalledProgram &installed, quint16 port, const QStringList &settings = {}, int edition = 7)
{
    if (!port || !installed.install(edition))
        return false;
    QFile file(installed.program() + QStringLiteral("telephony.ini"));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QStringLiteral("[address]\nname=IP Line 1\nprovider=sip.tsp\nport=%1\npeers=127.0.0.1\n%2")
                   .arg(port)
                   .arg(edition == 6 ? QStringLiteral("video=1\n") : QString())
                   .toUtf8());
    file.close();
    const QString configFolder = edition == 6 ? QStringLiteral("parlomaxvideophone") : QStringLiteral("ombrelipphone");
    QSettings ini(installed.root() + QStringLiteral("/config/") + configFolder + QStringLiteral("/settings.ini"),
        QSettings::IniFormat);
    for (const QString &keyValue :
        QStringList { QStringLiteral("options/showtips=0"), QStringLiteral("ipdialer/showsetup=1") } + settings)
        ini.setValue(keyValue.section(u'=', 0, 0), keyValue.section(u'=', 1));
    return true;
}

// True once a line window of the program is active (its row in the device stack).
inline bool lineActive(const InstalledProgram &installed)
{
    const QString connection = QStringLiteral("stack ") + installed.root();
    bool active = false;
    {
        QSqlDatabase voice = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        voice.setDatabaseName(installed.program() + QStringLiteral("voice.mdb"));
        voice.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        QSqlQuery rows(voice);
        active = voice.open() && rows.exec(QStringLiteral("SELECT count(*) FROM tapidevicestack")) && rows.next()
            && rows.value(0).toInt() > 0;
    }
    QSqlDatabase::removeDatabase(connection);
    return active;
}

// Watches line 1 once the line is active and its console answers.
inline bool startWatchOnceActive(const InstalledProgram &installed, QProcess &watch)
{
    if (!QTest::qWaitFor([&] { return lineActive(installed); }, kWaitMs))
        return false;
    if (!QTest::qWaitFor(
            [&] {
                return installed.console({ QStringLiteral("watch"), QStringLiteral("99") }).exitCode == 1;
            },
            kWaitMs))
        return false;
    return startWatch(installed, watch);
}

// The number box stands top left; Tab goes on from it to the dial button, which space presses.
inline bool pressDialButton(KeyboardSession &session, qulonglong dialer, const QString &typed = QString())
{
    return session.focus(dialer) && session.click(dialer, QPoint(80, 62)) && (typed.isEmpty() || session.type(typed))
        && session.key({ QStringLiteral("Tab"), QStringLiteral("space") });
}

// Two stations' programs started, each dialer (found by its title) and each line 1 watched
// once active. Fails at the first step that does not come, *error saying which.
struct StationPair {
    qulonglong callingDialer = 0;
    qulonglong calledDialer = 0;
    QProcess callingWatch;
    QProcess calledWatch;

    bool start(const InstalledProgram &first, KeyboardSession &calling, const InstalledProgram &second,
        KeyboardSession &called, const QString &dialerTitle, QString *error)
    {
        if (!calling.start() || !called.start()) {
            *error = calling.error() + called.error();
            return false;
        }
        callingDialer = calling.waitForWindow(dialerTitle);
        calledDialer = called.waitForWindow(dialerTitle);
        if (!callingDialer || !calledDialer) {
            *error = calling.error() + called.error();
            return false;
        }
        if (!startWatchOnceActive(first, callingWatch) || !startWatchOnceActive(second, calledWatch)) {
            *error = QStringLiteral("a line did not become active, or its console did not answer");
            return false;
        }
        return true;
    }
};

} // namespace IpStation

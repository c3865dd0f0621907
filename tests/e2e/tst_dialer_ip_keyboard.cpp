// Two installed IP phones on this machine, as the README's "Call from the dialer" has them:
// the first dials the second's address from the keyboard, the second rings and its operator
// picks up from the keyboard. A screening station refuses a SIP phone whose identity its phone
// book does not list (603), before its 4-second timer would.

#include "console_watch.h"
#include "keyboard_session.h"

#include <QGuiApplication>
#include <QProcess>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTest>
#include <QUdpSocket>

namespace {

const int kWaitMs = 60000;

quint16 unusedUdpPort()
{
    QUdpSocket probe;
    return probe.bind(QHostAddress::AnyIPv4, 0) ? probe.localPort() : 0;
}

// An installed edition 7 whose one SIP line takes calls from this machine on the port.
bool installStation(InstalledProgram &installed, quint16 port, const QStringList &settings = {})
{
    if (!port || !installed.install(7))
        return false;
    QFile file(installed.program() + QStringLiteral("telephony.ini"));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(
        QStringLiteral("[address]\nname=IP Line 1\nprovider=sip.tsp\nport=%1\npeers=127.0.0.1\n").arg(port).toUtf8());
    file.close();
    QSettings ini(installed.root() + QStringLiteral("/config/ombrelipphone/settings.ini"), QSettings::IniFormat);
    for (const QString &keyValue :
        QStringList { QStringLiteral("options/showtips=0"), QStringLiteral("ipdialer/showsetup=1") } + settings)
        ini.setValue(keyValue.section(u'=', 0, 0), keyValue.section(u'=', 1));
    return true;
}

// True once a line window of the program is active (its row in the device stack).
bool lineActive(const InstalledProgram &installed)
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

bool startWatchOnceActive(const InstalledProgram &installed, QProcess &watch)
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
bool pressDialButton(KeyboardSession &session, qulonglong dialer, const QString &typed = QString())
{
    return session.focus(dialer) && session.click(dialer, QPoint(80, 62)) && (typed.isEmpty() || session.type(typed))
        && session.key({ QStringLiteral("Tab"), QStringLiteral("space") });
}

} // namespace

class TestDialerIpKeyboard : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void oneStationCallsTheOther()
    {
        InstalledProgram first;
        InstalledProgram second;
        const quint16 secondPort = unusedUdpPort();
        QVERIFY(installStation(first, unusedUdpPort()));
        QVERIFY(installStation(second, secondPort));
        KeyboardSession calling(first);
        KeyboardSession called(second);
        QVERIFY2(calling.start(), qPrintable(calling.error()));
        QVERIFY2(called.start(), qPrintable(called.error()));
        const qulonglong callingDialer = calling.waitForWindow(QStringLiteral("Parlomax IP Phone"));
        const qulonglong calledDialer = called.waitForWindow(QStringLiteral("Parlomax IP Phone"));
        QVERIFY2(callingDialer, qPrintable(calling.error()));
        QVERIFY2(calledDialer, qPrintable(called.error()));
        QProcess callingWatch;
        QProcess calledWatch;
        QVERIFY(startWatchOnceActive(first, callingWatch));
        QVERIFY(startWatchOnceActive(second, calledWatch));

        QVERIFY2(pressDialButton(calling, callingDialer, QStringLiteral("127.0.0.1:%1").arg(secondPort)),
            qPrintable(calling.error()));
        QStringList callingSeen;
        QStringList calledSeen;
        QVERIFY2(watchShows(callingWatch, &callingSeen, QStringLiteral("dial 127.0.0.1:%1").arg(secondPort)),
            qPrintable(callingSeen.join(u'\n')));
        QVERIFY2(watchShows(calledWatch, &calledSeen, QStringLiteral("ring")), qPrintable(calledSeen.join(u'\n')));

        QVERIFY2(pressDialButton(called, calledDialer), qPrintable(called.error()));
        QVERIFY2(watchShows(calledWatch, &calledSeen, QStringLiteral("answer")), qPrintable(calledSeen.join(u'\n')));
        QVERIFY2(watchShows(callingWatch, &callingSeen, QStringLiteral("answer")), qPrintable(callingSeen.join(u'\n')));
        QVERIFY(calling.programRunning() && called.programRunning());
        for (QProcess *watch : { &callingWatch, &calledWatch }) {
            watch->kill();
            watch->waitForFinished(10000);
        }
    }

    void screeningRefusesAnUnlistedIdentityAtOnce()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("sipp")).isEmpty())
            QSKIP("sipp is not installed");
        InstalledProgram station;
        const quint16 port = unusedUdpPort();
        QVERIFY(installStation(station, port, { QStringLiteral("general/screencalls=1") }));
        KeyboardSession session(station);
        QVERIFY2(session.start(), qPrintable(session.error()));
        QVERIFY2(session.waitForWindow(QStringLiteral("Parlomax IP Phone")), qPrintable(session.error()));
        QProcess watch;
        QVERIFY(startWatchOnceActive(station, watch));

        // The scenario waits at most 3 s for the 603.
        QProcess sipp;
        sipp.setProcessChannelMode(QProcess::MergedChannels);
        sipp.start(QStringLiteral("sipp"),
            { QStringLiteral("-sf"), QStringLiteral(PARLOMAX_SOURCE_DIR "/tests/platform/sip/screened-caller.xml"),
                QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("-m"), QStringLiteral("1"),
                QStringLiteral("-i"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QStringLiteral("0"),
                QStringLiteral("-timeout"), QStringLiteral("20"), QStringLiteral("-timeout_error"),
                QStringLiteral("-nostdin") });
        QVERIFY(sipp.waitForFinished(30000));
        QVERIFY2(sipp.exitCode() == 0, sipp.readAll().right(2000).constData());
        QStringList seen;
        QVERIFY2(watchShows(watch, &seen, QStringLiteral("disconnect")), qPrintable(seen.join(u'\n')));
        watch.kill();
        watch.waitForFinished(10000);
    }
};

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    TestDialerIpKeyboard test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_dialer_ip_keyboard.moc"

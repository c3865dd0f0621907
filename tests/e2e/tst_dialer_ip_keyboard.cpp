// Two installed IP phones on this machine, as the README's "Call from the dialer" has them:
// the first dials the second's address from the keyboard, the second rings and its operator
// picks up from the keyboard. A screening station refuses a SIP phone whose identity its phone
// book does not list (603), before its 4-second timer would.

#include "ip_station.h"

#include <QGuiApplication>
#include <QStandardPaths>

using namespace IpStation;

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
        StationPair pair;
        QString error;
        QVERIFY2(
            pair.start(first, calling, second, called, QStringLiteral("Parlomax IP Phone"), &error), qPrintable(error));
        const qulonglong callingDialer = pair.callingDialer;
        const qulonglong calledDialer = pair.calledDialer;
        QProcess &callingWatch = pair.callingWatch;
        QProcess &calledWatch = pair.calledWatch;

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

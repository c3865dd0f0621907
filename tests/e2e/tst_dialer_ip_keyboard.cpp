// Two installed IP phones on this machine, as the README's "Call from the dialer" has them:
// the first dials the second's address from the keyboard, the second rings, keeps showing the
// caller's address once the first's identity (naming nobody) has come, and its operator picks
// up from the keyboard. A screening station refuses a SIP phone whose identity its phone book
// does not list (603), before its 4-second timer would. A station whose registrar refuses its
// account says so in the dialer's status line, also after a phone rang it directly, and also
// when the refusal comes after the line activated.

#include "accessibility_bus.h"
#include "ip_station.h"
#include "session_clipboard.h"
#include "sip_console.h"
#include "xwd_screen.h"

#include <QGuiApplication>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace IpStation;

namespace {

// The dialer's trace while debugging: every status it shows and each caller identity it took.
QString dialerTrace(const InstalledProgram &installed)
{
    return QString::fromUtf8(E2e::readFile(installed.program() + QStringLiteral("debugdialer.txt")));
}

// The statuses the dialer showed, in order.
QStringList shownStatuses(const InstalledProgram &installed)
{
    QStringList statuses;
    const QString marker = QStringLiteral(" status: ");
    for (const QString &line : dialerTrace(installed).split(QStringLiteral("\r\n"))) {
        if (const qsizetype at = line.indexOf(marker); at >= 0)
            statuses.append(line.mid(at + marker.size()));
    }
    return statuses;
}

// A station with the dialer's trace on whose SIP line registers at sipp, playing the registrar
// scenario of tests/platform/sip; the line's port in *port.
bool installStationWithRegistrar(InstalledProgram &station, QProcess &registrar, const QString &scenario, quint16 *port)
{
    *port = unusedUdpPort();
    const quint16 registrarPort = SipConsole::freeUdpPort(*port);
    if (!installStation(station, *port, { QStringLiteral("settings/debuglines=1") })
        || !SipConsole::writeSipLineWithRegistrar(station, *port, registrarPort))
        return false;
    SipConsole::startSipp(registrar, QStringLiteral("tests/platform/sip/") + scenario,
        { QStringLiteral("-p"), QString::number(registrarPort) }, 60);
    return registrar.waitForStarted();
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
        QVERIFY(installStation(second, secondPort, { QStringLiteral("settings/debuglines=1") }));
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
        // The number box shows the caller the ring named, and still does once the first
        // station's identity, which names nobody, has been taken.
        const QString caller = calledSeen.filter(QStringLiteral("ring")).constFirst().section(u' ', 1).trimmed();
        QVERIFY2(!caller.isEmpty(), qPrintable(calledSeen.join(u'\n')));
        QVERIFY2(QTest::qWaitFor(
                     [&] { return dialerTrace(second).contains(QStringLiteral("caller identity taken")); }, kWaitMs),
            qPrintable(dialerTrace(second).right(1500)));
        QVERIFY2(called.focus(calledDialer) && called.click(calledDialer, QPoint(80, 62))
                && called.key({ QStringLiteral("ctrl+a"), QStringLiteral("ctrl+c") }),
            qPrintable(called.error()));
        QVERIFY2(SessionClipboard::holds(called, caller, 15000, &error), qPrintable(error));

        QVERIFY2(pressDialButton(called, calledDialer), qPrintable(called.error()));
        QVERIFY2(watchShows(calledWatch, &calledSeen, QStringLiteral("answer")), qPrintable(calledSeen.join(u'\n')));
        QVERIFY2(watchShows(callingWatch, &callingSeen, QStringLiteral("answer")), qPrintable(callingSeen.join(u'\n')));
        QVERIFY(calling.programRunning() && called.programRunning());
        for (QProcess *watch : { &callingWatch, &calledWatch }) {
            watch->kill();
            watch->waitForFinished(10000);
        }
    }

    // A call placed and ended at the keyboard alone, as a screen reader hears it: the focus
    // stays on the one button, named for what a press does, from the dial to the hang-up; Return
    // in the one-line number box dials as the button does.
    void theFocusStaysOnTheDialButtonThroughTheCall_data()
    {
        QTest::addColumn<QStringList>("dialKeys");
        QTest::newRow("Tab to Dial, Space") << QStringList { QStringLiteral("Tab"), QStringLiteral("space") };
        QTest::newRow("Return in the number box") << QStringList { QStringLiteral("Return") };
    }
    void theFocusStaysOnTheDialButtonThroughTheCall()
    {
        QFETCH(QStringList, dialKeys);
        if (QStandardPaths::findExecutable(QStringLiteral("sipp")).isEmpty())
            QSKIP("sipp is not installed");
        InstalledProgram installed;
        QVERIFY(installStation(installed, unusedUdpPort()));
        const quint16 phonePort = unusedUdpPort();
        QProcess phone;
        SipConsole::startSipp(phone, QStringLiteral("tests/platform/sip/answered-echoed-until-told.xml"),
            { QStringLiteral("-rtp_echo"), QStringLiteral("-mp"), QString::number(unusedUdpPort()),
                QStringLiteral("-mi"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(phonePort) },
            120);
        QVERIFY(phone.waitForStarted());
        AccessibilityBus bus;
        QVERIFY2(bus.start(), qPrintable(bus.error()));
        bus.reach(installed);
        KeyboardSession session(installed);
        session.useWindowManager();
        QTemporaryDir screen;
        session.keepScreenIn(screen.path());
        QVERIFY2(session.start(), qPrintable(session.error()));
        const qulonglong dialer = session.waitForWindow(QStringLiteral("Parlomax IP Phone"));
        QVERIFY2(dialer, qPrintable(session.error()));
        QProcess watch;
        QVERIFY(startWatchOnceActive(installed, watch));
        const QString shots = QStringLiteral("/tmp/shots-dialer-keyboard");

        // The number box by a click, as the README's steps start; the rest by keys.
        QVERIFY2(session.focus(dialer) && session.click(dialer, QPoint(80, 62))
                && session.type(QStringLiteral("127.0.0.1:%1").arg(phonePort)) && session.key(dialKeys),
            qPrintable(session.error()));
        QStringList seen;
        QVERIFY2(watchShows(watch, &seen, QStringLiteral("answer")), qPrintable(seen.join(u'\n')));
        QVERIFY2(bus.waitForFocus(QStringLiteral("Hang up")), qPrintable(bus.lastFocus()));
        const QString row = QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-');
        XwdScreen::keep(session.screenFile(), shots, row + QStringLiteral("-focus-on-hang-up"));

        // Space on the focused button hangs up; the focus stays on it, now "Dial" again.
        QVERIFY(session.key({ QStringLiteral("space") }));
        QVERIFY2(watchShows(watch, &seen, QStringLiteral("disconnect")), qPrintable(seen.join(u'\n')));
        QVERIFY2(bus.waitForFocus(QStringLiteral("Dial")), qPrintable(bus.lastFocus()));
        XwdScreen::keep(session.screenFile(), shots, row + QStringLiteral("-focus-on-dial-after-the-call"));
        QVERIFY(session.programRunning());
        watch.kill();
        watch.waitForFinished(10000);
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

    void aRefusedAccountShowsInTheStatusLine()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("sipp")).isEmpty())
            QSKIP("sipp is not installed");
        InstalledProgram station;
        QProcess registrar;
        quint16 port = 0;
        QVERIFY(
            installStationWithRegistrar(station, registrar, QStringLiteral("register-always-challenged.xml"), &port));
        KeyboardSession session(station);
        QVERIFY2(session.start(), qPrintable(session.error()));
        QVERIFY2(session.waitForWindow(QStringLiteral("Parlomax IP Phone")), qPrintable(session.error()));
        QProcess watch;
        QVERIFY(startWatchOnceActive(station, watch));
        const QString refused = QStringLiteral("Registration failed: 401 Unauthorized");
        QVERIFY2(QTest::qWaitFor([&] { return shownStatuses(station).endsWith(refused); }, kWaitMs),
            qPrintable(shownStatuses(station).join(u'\n')));

        // A SIP phone rings the line directly and gives up: the line waits for calls again.
        const QByteArray failure
            = SipConsole::runSipp(QStringLiteral("tests/platform/sip/ring-and-cancel.xml"), port, 20);
        QVERIFY2(failure.isEmpty(), failure.constData());
        QStringList seen;
        QVERIFY2(watchShows(watch, &seen, QStringLiteral("disconnect")), qPrintable(seen.join(u'\n')));
        // The registrar may be asked again meanwhile, and refuse for another reason.
        const auto refusedAfterTheRing = [&] {
            const QStringList statuses = shownStatuses(station);
            const qsizetype ring = statuses.lastIndexOf(QStringLiteral("Incoming Call"));
            return ring >= 0 && ring < statuses.size() - 1
                && statuses.constLast().startsWith(QStringLiteral("Registration failed: "));
        };
        QVERIFY2(QTest::qWaitFor(refusedAfterTheRing, kWaitMs), qPrintable(shownStatuses(station).join(u'\n')));
        QVERIFY(session.programRunning());
        watch.kill();
        watch.waitForFinished(10000);
    }

    // The registrar answers the REGISTER six seconds after it came, when the line has long
    // activated and waits for calls: its refusal takes the place of "Waiting for Incoming Call".
    void aRefusalAfterTheActivationShowsInTheStatusLine_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("refused");
        QTest::newRow("200 granting nothing") << "register-granted-nothing-late.xml"
                                              << "Registration failed: 200 OK granting 0 seconds";
        QTest::newRow("403") << "register-forbidden-late.xml"
                             << "Registration failed: 403 Forbidden";
    }

    void aRefusalAfterTheActivationShowsInTheStatusLine()
    {
        QFETCH(QString, scenario);
        QFETCH(QString, refused);
        if (QStandardPaths::findExecutable(QStringLiteral("sipp")).isEmpty())
            QSKIP("sipp is not installed");
        InstalledProgram station;
        QProcess registrar;
        quint16 port = 0;
        QVERIFY(installStationWithRegistrar(station, registrar, scenario, &port));
        KeyboardSession session(station);
        QVERIFY2(session.start(), qPrintable(session.error()));
        QVERIFY2(session.waitForWindow(QStringLiteral("Parlomax IP Phone")), qPrintable(session.error()));
        QVERIFY2(QTest::qWaitFor([&] { return shownStatuses(station).endsWith(refused); }, kWaitMs),
            qPrintable(shownStatuses(station).join(u'\n')));
        const QByteArray failure = SipConsole::sippFailure(registrar, 60);
        QVERIFY2(failure.isEmpty(), failure.constData());
        QVERIFY(session.programRunning());
    }
};

int main(int argc, char **argv)
{
    if (SessionClipboard::printIfAsked(argc, argv))
        return 0;
    QGuiApplication app(argc, argv);
    TestDialerIpKeyboard test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_dialer_ip_keyboard.moc"

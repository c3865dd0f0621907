// An installed IP phone chats with a SIP station (sipp) from the keyboard: its INVITE names
// the caller from the `ipdialer` identity settings, typed chat reaches the station in an INFO,
// and the station's chat shows in the history as it was typed, braces and backslash included.

#include "core/settings.h"
#include "dialer/chat_boxes.h"
#include "dialer/dialer_form.h"
#include "support/fixture.h"

#include "e2e_support.h"
#include "ip_station.h"
#include "sip_console.h"

#include <QStandardPaths>
#include <QTest>

using namespace IpStation;

namespace {

constexpr int kSippSeconds = 180;

// Where edition 7 lays out the chat input with the panel open, measured offscreen.
QPoint centreOfChatInput()
{
    ProgramFolderFixture mirror(7);
    Settings::write(QStringLiteral("ipdialer"), QStringLiteral("showchat"), QStringLiteral("1"));
    DialerForm dialer;
    return dialer.TextBoxIn->mapTo(&dialer, dialer.TextBoxIn->rect().center());
}

} // namespace

class TestChatKeyboard : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void chatWithAStationThatAnswers()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("sipp")).isEmpty())
            QSKIP("sipp is not installed");
        const QPoint chatInput = centreOfChatInput();
        InstalledProgram installed;
        const quint16 stationPort = unusedUdpPort();
        QVERIFY(installStation(installed, unusedUdpPort(),
            { QStringLiteral("ipdialer/lastlocalip=198.51.100.4"), QStringLiteral("ipdialer/kelmoraid=dan0042"),
                QStringLiteral("ipdialer/kelmorasalutation=Dr."), QStringLiteral("ipdialer/kelmorafirstname=Dana"),
                QStringLiteral("ipdialer/kelmoralastname=Fox"), QStringLiteral("ipdialer/showchat=1"),
                QStringLiteral("settings/debuglines=1") }));
        QProcess station;
        SipConsole::startSipp(station, QStringLiteral("tests/platform/sip/chat-answered.xml"),
            { QStringLiteral("-p"), QString::number(stationPort) }, kSippSeconds);
        QVERIFY(station.waitForStarted());

        KeyboardSession session(installed);
        QVERIFY2(session.start(), qPrintable(session.error()));
        const qulonglong dialer = session.waitForWindow(QStringLiteral("Parlomax IP Phone"));
        QVERIFY2(dialer, qPrintable(session.error()));
        QProcess watch;
        QVERIFY(startWatch(installed, watch));
        QVERIFY2(pressDialButton(session, dialer, QStringLiteral("127.0.0.1:%1").arg(stationPort)),
            qPrintable(session.error()));
        QStringList seen;
        QVERIFY2(watchShows(watch, &seen, QStringLiteral("answer")), qPrintable(seen.join(u'\n')));

        QVERIFY2(session.focus(dialer) && session.click(dialer, chatInput) && session.type(QStringLiteral("see you"))
                && session.key({ QStringLiteral("Return") }),
            qPrintable(session.error()));
        // The dialer traces the chat it puts into the history once the station's INFO arrives.
        const QString trace = installed.program() + QStringLiteral("debug.txt");
        const bool shown = QTest::qWaitFor(
            [&] { return E2e::readFile(trace).contains("user user info dialform:{\\b0 x}"); }, kWaitMs);
        QVERIFY2(shown, (E2e::readFile(trace).right(1500) + "\nsipp: " + station.readAll().right(1500)).constData());

        QVERIFY2(pressDialButton(session, dialer), qPrintable(session.error()));
        const QByteArray failure = SipConsole::sippFailure(station, kSippSeconds);
        QVERIFY2(failure.isEmpty(), failure.constData());
        QVERIFY(session.programRunning());
        watch.kill();
        watch.waitForFinished(10000);
    }
};

QTEST_MAIN(TestChatKeyboard)
#include "tst_chat_keyboard.moc"

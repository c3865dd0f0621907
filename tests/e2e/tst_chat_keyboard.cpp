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

// The installed phone, whose owner set their identity and opened the chat panel, and the
// station it calls: sipp answering on a port of this machine as the scenario says.
struct PhoneAndStation {
    InstalledProgram installed;
    KeyboardSession session { installed };
    qulonglong dialer = 0;
    QProcess station;
    QProcess watch;
    QStringList seen;

    ~PhoneAndStation()
    {
        watch.kill();
        watch.waitForFinished(10000);
    }

    // Starts both and dials the station from the keyboard; false, with the reason in why(),
    // when a step fails.
    bool dial(const QString &scenario)
    {
        const quint16 stationPort = unusedUdpPort();
        if (!installStation(installed, unusedUdpPort(),
                { QStringLiteral("ipdialer/lastlocalip=198.51.100.4"), QStringLiteral("ipdialer/kelmoraid=dan0042"),
                    QStringLiteral("ipdialer/kelmorasalutation=Dr."), QStringLiteral("ipdialer/kelmorafirstname=Dana"),
                    QStringLiteral("ipdialer/kelmoralastname=Fox"), QStringLiteral("ipdialer/showchat=1"),
                    QStringLiteral("settings/debuglines=1") }))
            return fail(QStringLiteral("no installed edition 7"));
        SipConsole::startSipp(station, scenario, { QStringLiteral("-p"), QString::number(stationPort) }, kSippSeconds);
        if (!station.waitForStarted())
            return fail(QStringLiteral("sipp does not start"));
        if (!session.start() || !(dialer = session.waitForWindow(QStringLiteral("Parlomax IP Phone"))))
            return fail(session.error());
        if (!startWatchOnceActive(installed, watch))
            return fail(QStringLiteral("line 1 is not watched"));
        return pressDialButton(session, dialer, QStringLiteral("127.0.0.1:%1").arg(stationPort))
            || fail(session.error());
    }

    bool fail(const QString &why)
    {
        m_why = why;
        return false;
    }
    QByteArray why() const { return m_why.toUtf8(); }

private:
    QString m_why;
};

} // namespace

class TestChatKeyboard : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("sipp")).isEmpty())
            QSKIP("sipp is not installed");
    }

    void chatWithAStationThatAnswers()
    {
        const QPoint chatInput = centreOfChatInput();
        PhoneAndStation call;
        QVERIFY2(call.dial(QStringLiteral("tests/platform/sip/chat-answered.xml")), call.why().constData());
        QVERIFY2(watchShows(call.watch, &call.seen, QStringLiteral("answer")), qPrintable(call.seen.join(u'\n')));

        KeyboardSession &session = call.session;
        QVERIFY2(session.focus(call.dialer) && session.click(call.dialer, chatInput)
                && session.type(QStringLiteral("see you")) && session.key({ QStringLiteral("Return") }),
            qPrintable(session.error()));
        // The dialer traces the chat it puts into the history once the station's INFO arrives.
        const QString trace = call.installed.program() + QStringLiteral("debug.txt");
        const bool shown = QTest::qWaitFor(
            [&] { return E2e::readFile(trace).contains("user user info dialform:{\\b0 x}"); }, kWaitMs);
        QVERIFY2(
            shown, (E2e::readFile(trace).right(1500) + "\nsipp: " + call.station.readAll().right(1500)).constData());

        QVERIFY2(pressDialButton(session, call.dialer), qPrintable(session.error()));
        const QByteArray failure = SipConsole::sippFailure(call.station, kSippSeconds);
        QVERIFY2(failure.isEmpty(), failure.constData());
        QVERIFY(session.programRunning());
    }

    // The identity went with the INVITE; the timer that sets it again a second into the call
    // must not send it a second time when the station answered before the tick.
    void aStationAnsweringAtOnceGetsTheIdentityOnce()
    {
        PhoneAndStation call;
        QVERIFY2(call.dial(QStringLiteral("tests/platform/sip/answered-at-once.xml")), call.why().constData());
        const QByteArray failure = SipConsole::sippFailure(call.station, kSippSeconds);
        QVERIFY2(failure.isEmpty(), failure.constData());
        QVERIFY2(watchShows(call.watch, &call.seen, QStringLiteral("disconnect")), qPrintable(call.seen.join(u'\n')));
        QVERIFY(call.session.programRunning());
    }
};

QTEST_MAIN(TestChatKeyboard)
#include "tst_chat_keyboard.moc"

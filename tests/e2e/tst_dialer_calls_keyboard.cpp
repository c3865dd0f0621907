// The installed answerphone's dialer as the README's "Call from the dialer" drives it: the
// keyboard types the number and presses Dial, the line console's watch shows the dial, and a
// second press ends the call.

#include "console_watch.h"
#include "keyboard_session.h"

#include <QGuiApplication>
#include <QProcess>
#include <QSettings>
#include <QTest>

namespace {

const int kWaitMs = 60000;

} // namespace

class TestDialerCallsKeyboard : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void dialAndHangUpFromTheKeyboard()
    {
        InstalledProgram installed;
        QVERIFY(installed.install(11));
        {
            QSettings ini(
                installed.root() + QStringLiteral("/config/parlomaxanswerphone/settings.ini"), QSettings::IniFormat);
            ini.setValue(QStringLiteral("options/showtips"), QStringLiteral("0"));
            ini.setValue(QStringLiteral("ipdialer/showsetup"), QStringLiteral("1"));
            ini.setValue(QStringLiteral("settings/dialdevice"), QStringLiteral("Simulated Voice Modem 1"));
        }
        KeyboardSession session(installed);
        QVERIFY2(session.start(), qPrintable(session.error()));
        const qulonglong dialer = session.waitForWindow(QStringLiteral("0 Voice, 0 Fax"));
        QVERIFY2(dialer, qPrintable(session.error()));
        QTRY_COMPARE_WITH_TIMEOUT(installed
                                      .console({ QStringLiteral("far-end"), QStringLiteral("1"),
                                          QStringLiteral("answer-after"), QStringLiteral("2") })
                                      .exitCode,
            0, kWaitMs);
        QProcess watch;
        QVERIFY(startWatch(installed, watch));

        // The number box stands top left; Tab goes on to the dial button.
        QVERIFY2(session.focus(dialer) && session.click(dialer, QPoint(80, 62)), qPrintable(session.error()));
        QVERIFY2(session.type(QStringLiteral("5550166")), qPrintable(session.error()));
        QVERIFY2(session.key({ QStringLiteral("Tab"), QStringLiteral("space") }), qPrintable(session.error()));
        QStringList seen;
        QVERIFY2(watchShows(watch, &seen, QStringLiteral("dial 5550166")), qPrintable(seen.join(u'\n')));
        QVERIFY2(watchShows(watch, &seen, QStringLiteral("answer")), qPrintable(seen.join(u'\n')));

        // The button, disabled while the dial started, gave the keyboard away: back to it the
        // same way (a click a little aside, as the pointer stands on the first spot already).
        QVERIFY2(session.click(dialer, QPoint(84, 66)), qPrintable(session.error()));
        QVERIFY2(session.key({ QStringLiteral("Tab"), QStringLiteral("space") }), qPrintable(session.error()));
        QVERIFY2(watchShows(watch, &seen, QStringLiteral("disconnect")), qPrintable(seen.join(u'\n')));
        QVERIFY(session.programRunning());
        watch.kill();
        watch.waitForFinished(10000);
    }
};

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    TestDialerCallsKeyboard test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_dialer_calls_keyboard.moc"

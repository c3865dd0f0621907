// The installed answerphone's dialer as the README's "Call from the dialer" drives it: the
// keyboard types the number and presses Dial, the line console's watch shows the dial, and a
// second press ends the call. The call, and the levels of the speakerphone it goes through, are
// on the answer-phone line whatever device `dialdevice` names.

#include "console_watch.h"
#include "keyboard_session.h"

#include <QGuiApplication>
#include <QProcess>
#include <QSettings>
#include <QTest>

namespace {

const int kWaitMs = 60000;

void writeSettings(const InstalledProgram &installed, const QStringList &keyValues)
{
    QSettings ini(installed.root() + QStringLiteral("/config/parlomaxanswerphone/settings.ini"), QSettings::IniFormat);
    ini.setValue(QStringLiteral("options/showtips"), QStringLiteral("0"));
    ini.setValue(QStringLiteral("ipdialer/showsetup"), QStringLiteral("1"));
    for (const QString &keyValue : keyValues)
        ini.setValue(keyValue.section(u'=', 0, 0), keyValue.section(u'=', 1));
}

bool writeProgramFile(const InstalledProgram &installed, const QString &name, const QByteArray &text)
{
    QFile file(installed.program() + name);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

// Two simulated voice modems; only the first, the answer-phone line, has a speakerphone.
bool writeTwoModems(const InstalledProgram &installed)
{
    QByteArray addresses;
    QByteArray modems;
    for (const char *line : { "1", "2" }) {
        addresses += QByteArray("[address]\nname=Simulated Voice Modem ") + line
            + "\nprovider=unimdm.tsp\naddresstypes=1\nterminals=1\nwaveout=" + line + "\nnumber=555010" + line
            + "\nAC_MONITORDIGITSUPPORT=6\nAC_ADDRESSCAPFLAGS=0\nAC_CALLFEATURES1=-2147483647\n\n";
        modems += QByteArray("[000") + line + "]\nFriendlyName=Simulated Voice Modem " + line
            + "\nManufacturer=Parlomax\nDriverVersion=1.0\nAttachedto=COM" + line + "\n"
            + (qstrcmp(line, "1") == 0 ? "SpeakerPhoneEnable=1\n" : "") + "\n";
    }
    return writeProgramFile(installed, QStringLiteral("telephony.ini"), addresses)
        && writeProgramFile(installed, QStringLiteral("modems.ini"), modems);
}

// Types the number into the dialer's number box (top left) and presses the button after it.
bool dialFromTheKeyboard(KeyboardSession &session, qulonglong dialer, const QString &number)
{
    return session.focus(dialer) && session.click(dialer, QPoint(80, 62)) && session.type(number)
        && session.key({ QStringLiteral("Tab"), QStringLiteral("space") });
}

// The button, disabled while the dial started, gave the keyboard away: back to it the same way
// (a click a little aside, as the pointer stands on the first spot already).
bool pressTheButtonAgain(KeyboardSession &session, qulonglong dialer)
{
    return session.click(dialer, QPoint(84, 66)) && session.key({ QStringLiteral("Tab"), QStringLiteral("space") });
}

} // namespace

class TestDialerCallsKeyboard : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void dialAndHangUpFromTheKeyboard()
    {
        InstalledProgram installed;
        QVERIFY(installed.install(11));
        writeSettings(installed, {});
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

        QVERIFY2(dialFromTheKeyboard(session, dialer, QStringLiteral("5550166")), qPrintable(session.error()));
        QStringList seen;
        QVERIFY2(watchShows(watch, &seen, QStringLiteral("dial 5550166")), qPrintable(seen.join(u'\n')));
        QVERIFY2(watchShows(watch, &seen, QStringLiteral("answer")), qPrintable(seen.join(u'\n')));

        QVERIFY2(pressTheButtonAgain(session, dialer), qPrintable(session.error()));
        QVERIFY2(watchShows(watch, &seen, QStringLiteral("disconnect")), qPrintable(seen.join(u'\n')));
        QVERIFY(session.programRunning());
        watch.kill();
        watch.waitForFinished(10000);
    }

    // Whether dialdevice names the second modem or nothing, the dial goes out on the
    // answer-phone line and the speakerphone that gets the levels is that line's; the second
    // line sees none of it.
    void theAnswerPhoneLineCarriesTheCallAndItsLevels_data()
    {
        QTest::addColumn<QString>("dialDevice");
        QTest::newRow("dialdevice names modem 2") << QStringLiteral("Simulated Voice Modem 2");
        QTest::newRow("no dialdevice") << QString();
    }
    void theAnswerPhoneLineCarriesTheCallAndItsLevels()
    {
        QFETCH(QString, dialDevice);
        InstalledProgram installed;
        QVERIFY(installed.install(11));
        writeSettings(installed,
            dialDevice.isEmpty() ? QStringList() : QStringList { QStringLiteral("settings/dialdevice=") + dialDevice });
        QVERIFY(writeTwoModems(installed));
        KeyboardSession session(installed);
        QVERIFY2(session.start(), qPrintable(session.error()));
        const qulonglong dialer = session.waitForWindow(QStringLiteral("0 Voice, 0 Fax"));
        QVERIFY2(dialer, qPrintable(session.error()));
        QProcess watches[2];
        for (int line = 1; line <= 2; ++line) {
            const QString number = QString::number(line);
            QTRY_COMPARE_WITH_TIMEOUT(
                installed
                    .console({ QStringLiteral("far-end"), number, QStringLiteral("answer-after"), QStringLiteral("1") })
                    .exitCode,
                0, kWaitMs);
            QVERIFY(startWatch(installed, watches[line - 1], line));
        }

        QVERIFY2(dialFromTheKeyboard(session, dialer, QStringLiteral("5550177")), qPrintable(session.error()));
        QStringList seen;
        QVERIFY2(watchShows(watches[0], &seen, QStringLiteral("dial 5550177")), qPrintable(seen.join(u'\n')));
        // Once connected the speakerphone goes on, then takes the microphone's and the
        // speaker's levels (2 of 5 unless set).
        QVERIFY2(watchShows(watches[0], &seen, QStringLiteral("phone hookswitch")), qPrintable(seen.join(u'\n')));
        QVERIFY2(watchShows(watches[0], &seen, QStringLiteral("phone gain 26214")), qPrintable(seen.join(u'\n')));
        QVERIFY2(watchShows(watches[0], &seen, QStringLiteral("phone volume 26214")), qPrintable(seen.join(u'\n')));
        QVERIFY2(pressTheButtonAgain(session, dialer), qPrintable(session.error()));
        QVERIFY2(watchShows(watches[0], &seen, QStringLiteral("disconnect")), qPrintable(seen.join(u'\n')));

        const QString second = QString::fromUtf8(watches[1].readAllStandardOutput());
        QVERIFY2(second.isEmpty(), qPrintable(second));
        QVERIFY(session.programRunning());
        for (QProcess &watch : watches) {
            watch.kill();
            watch.waitForFinished(10000);
        }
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

// The fax settings in the installed edition-4 program, at the keyboard: the advanced strings
// of a modem from Setup > Devices, and the fax setup from Setup > Fax, each stored in the
// settings file as typed and chosen. Started again with line 1 running the default fax
// script on that modem, the program gives the modem the stored strings: when it receives a
// fax, and when it sends a queued one.

#include "core/app_state.h"
#include "core/settings.h"
#include "fax/setup/fax_setup_advanced.h"
#include "fax/setup/fax_setup_form.h"
#include "shell/main_form.h"
#include "support/fax_fixture.h"
#include "support/fixture.h"
#include "support/main_window.h"
#include "telephony_setup/modem_setup_form.h"

#include "e2e_support.h"
#include "keyboard_session.h"
#include "keyboard_steps.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>

using KeyboardSteps::centreIn;

namespace {

const QString kModem1 = QStringLiteral("Simulated Voice Modem 1");

// What the keyboard and the mouse need of the windows, measured on the same windows laid out
// offscreen here: the main window's title, the Down presses from the first entry of the
// Setup menu to an entry, and the points to click where the keyboard does not reach.
struct FaxSetupPaths {
    QString title;
    int downsToDevices = -1;
    int downsToFax = -1;
    QPoint advancedFromBottomRight; // the device list sizes the window: measured from its corner
    QPoint resetString;
    QPoint initString;
    QPoint speakerAlwaysOn;
    QPoint highVolume;
};

int downsTo(const MainForm *main, const QAction *target)
{
    int reachable = 0;
    for (QAction *entry : main->mSetup->actions()) {
        if (entry == target)
            return reachable;
        if (entry->isVisible() && entry->isEnabled() && !entry->isSeparator())
            ++reachable;
    }
    return -1;
}

// The size of a shown window of the session's display, as xdotool reports it.
QSize windowSize(const KeyboardSession &session, qulonglong window)
{
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), session.display());
    tool.setProcessEnvironment(env);
    tool.start(QStringLiteral("xdotool"), { QStringLiteral("getwindowgeometry"), QString::number(window) });
    tool.waitForFinished(10000);
    const QRegularExpressionMatch size
        = QRegularExpression(QStringLiteral("Geometry: (\\d+)x(\\d+)")).match(QString::fromUtf8(tool.readAll()));
    return size.hasMatch() ? QSize(size.captured(1).toInt(), size.captured(2).toInt()) : QSize();
}

FaxSetupPaths measurePaths()
{
    FaxSetupPaths paths;
    ProgramFolderFixture mirror(4);
    MainForm *main = loadMainWindow();
    paths.title = main->windowTitle();
    paths.downsToDevices = downsTo(main, main->mSetupModem);
    paths.downsToFax = downsTo(main, main->mSetupFax);
    {
        ModemSetupForm devices;
        devices.show(); // lays the list and the rows below it out
        const QPoint corner(devices.width(), devices.height());
        paths.advancedFromBottomRight = corner - centreIn(&devices, devices.AdvancedButton);
        FaxSetupAdvanced advanced;
        paths.resetString = centreIn(&advanced, advanced.ResetString);
        paths.initString = centreIn(&advanced, advanced.InitString);
        FaxSetupForm setup;
        paths.speakerAlwaysOn = centreIn(&setup, setup.Speakermode[1]);
        paths.highVolume = centreIn(&setup, setup.Speakervolume[2]);
    }
    unloadMainWindows();
    return paths;
}

} // namespace

class TestFaxSetupKeyboard : public QObject {
    Q_OBJECT
    InstalledProgram m_installed;
    FaxSetupPaths m_paths;

    // Starts the program and opens the Setup entry this many Down presses from the first.
    qulonglong openSetupEntry(KeyboardSession &session, int downs, const QString &dialogTitle)
    {
        if (!session.start())
            return 0;
        const qulonglong main = session.waitForWindow(m_paths.title);
        if (!main || !session.focus(main))
            return 0;
        QStringList keys { QStringLiteral("alt+s") };
        for (int i = 0; i < downs; ++i)
            keys << QStringLiteral("Down");
        keys << QStringLiteral("Return");
        if (!session.key(keys))
            return 0;
        const qulonglong dialog = session.waitForWindow(dialogTitle);
        return dialog && session.focus(dialog) ? dialog : 0;
    }

    // Starts the program offscreen with line 1 running the default fax script on the first
    // modem, and a watch on line 1 once the line is active.
    bool startWithTheFaxLine(QProcess &program, QProcess &watch)
    {
        ScriptModel script;
        DefaultScripts::fillFaxScript(script, QStringLiteral("1"));
        QString error;
        if (!E2e::autoActivateOnLineOne(
                script, m_installed.program() + QStringLiteral("scripts/fax.cfe"), &error, kModem1)) {
            qWarning() << error;
            return false;
        }
        if (!m_installed.start(program))
            return false;
        if (!QTest::qWaitFor(
                [&] {
                    return m_installed.console({ QStringLiteral("watch"), QStringLiteral("99") }).exitCode == 1;
                },
                30000)
            || !QTest::qWaitFor([] { return E2e::rowCount(QStringLiteral("tapidevicestack")) > 0; }, 30000))
            return false;
        if (!m_installed.startConsole(watch, { QStringLiteral("watch"), QStringLiteral("1") }))
            return false;
        QByteArray said;
        return QTest::qWaitFor(
            [&] { return (said += watch.readAllStandardError()).contains("watching line 1"); }, 10000);
    }

    // The watch's events up to and with `last`; empty when it does not come in time.
    static QStringList eventsUntil(QProcess &watch, const QString &last, int timeoutMs = 120000)
    {
        QStringList events;
        const bool seen = QTest::qWaitFor(
            [&] {
                events += QString::fromUtf8(watch.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
                return events.contains(last);
            },
            timeoutMs);
        if (!seen)
            qWarning().noquote() << "the watch saw:" << events.join(u'\n');
        return seen ? events : QStringList();
    }

    // The lines the program gave the modem, in order.
    static QStringList modemLines(const QStringList &events)
    {
        return events.filter(QRegularExpression(QStringLiteral("^modem ")));
    }

    static void stop(QProcess &program, QProcess &watch)
    {
        program.terminate();
        program.waitForFinished(60000);
        watch.waitForFinished(10000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_installed.install(4));
        m_paths = measurePaths();
        QVERIFY(m_paths.downsToDevices >= 0 && m_paths.downsToFax >= 0);
        QVERIFY(E2e::useInstalledProgram(m_installed));
        applyEdition(4); // its settings root
        gProgramDir = m_installed.program();
        Settings::write(QStringLiteral("Options"), QStringLiteral("ShowTips"), QStringLiteral("0"));
    }

    // Each test starts with the modem's default strings, no line run at start, no line left
    // in the device stack by a stopped program, and no fax in box100 (the main window's title
    // counts them).
    void cleanup()
    {
        QDir box(m_installed.program() + QStringLiteral("messages/box100"));
        for (const QString &name : box.entryList({ QStringLiteral("f*") }, QDir::Files))
            QVERIFY(box.remove(name));
        Settings::remove(QStringLiteral("FaxResetString"), kModem1);
        Settings::remove(QStringLiteral("FaxInitString"), kModem1);
        QVERIFY(E2e::execVoice(QStringLiteral("DELETE FROM autorun")));
        QVERIFY(E2e::execVoice(QStringLiteral("DELETE FROM tapidevicestack")));
    }

    // Setup > Devices, the first modem (selected), Advanced: the two strings as typed.
    void advancedStringsFromTheDeviceSetup()
    {
        KeyboardSession session(m_installed);
        const qulonglong devices
            = openSetupEntry(session, m_paths.downsToDevices, QStringLiteral("Tapi Devices Setup"));
        QVERIFY2(devices, qPrintable(session.error()));
        const QSize size = windowSize(session, devices);
        QVERIFY(size.isValid());
        const QPoint advancedButton = QPoint(size.width(), size.height()) - m_paths.advancedFromBottomRight;
        QVERIFY2(session.click(devices, advancedButton), qPrintable(session.error()));
        const qulonglong advanced = session.waitForWindow(QStringLiteral("Advanced Settings for ") + kModem1);
        QVERIFY2(advanced && session.focus(advanced), qPrintable(session.error()));
        // Each box is clicked into: keys sent before a window just shown is active in the
        // program reach the window rather than the box that will get the focus.
        QVERIFY2(session.click(advanced, m_paths.resetString) && session.key({ QStringLiteral("ctrl+a") })
                && session.type(QStringLiteral("AT&F")) && session.click(advanced, m_paths.initString)
                && session.key({ QStringLiteral("ctrl+a") }) && session.type(QStringLiteral("ATE0&C1"))
                && session.key({ QStringLiteral("Return") }),
            qPrintable(session.error()));
        QTRY_COMPARE_WITH_TIMEOUT(
            Settings::read(QStringLiteral("FaxInitString"), kModem1, QString()), QStringLiteral("ATE0&C1"), 30000);
        QCOMPARE(Settings::read(QStringLiteral("FaxResetString"), kModem1, QString()), QStringLiteral("AT&F"));
        QVERIFY(session.waitUntilGone(advanced));
        QVERIFY(session.programRunning());
        session.stop();

        // A fax machine calls line 1: the modem is reset and set up with the stored strings,
        // without the speaker codes of a sending fax, and the fax lands in box100.
        QProcess program;
        QProcess watch;
        QVERIFY(startWithTheFaxLine(program, watch));
        const QString page = m_installed.root() + QStringLiteral("/page.tif");
        QVERIFY(FaxFixture::writeFaxTiff(page, { 1, 1728, 200, false }));
        const ConsoleRun sent = m_installed.console({ QStringLiteral("send-fax"), QStringLiteral("1"), page });
        QVERIFY2(sent.exitCode == 0, qPrintable(sent.err));
        const QStringList events = eventsUntil(watch, QStringLiteral("modem ATA"));
        QCOMPARE(modemLines(events),
            QStringList(
                { QStringLiteral("modem AT&F"), QStringLiteral("modem ATE0&C1"), QStringLiteral("modem ATA") }));
        const QString image = m_installed.program() + QStringLiteral("messages/box100/f0001.tif");
        QString difference;
        QVERIFY2(FaxFixture::sameFaxRows(page, image, &difference), qPrintable(difference));
        // It became a message: its marker is written last.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(image.chopped(3) + QStringLiteral("new")), 30000);
        stop(program, watch);
    }

    // An init string the modem refuses ends the fax before the call is taken up: the machine
    // is not answered as a fax, and box100 gets no image.
    void refusedInitStringReceivesNothing()
    {
        // As the advanced dialog stores it.
        Settings::write(QStringLiteral("FaxInitString"), kModem1, QStringLiteral("ATX9"));
        const QString box = m_installed.program() + QStringLiteral("messages/box100/");
        QProcess program;
        QProcess watch;
        QVERIFY(startWithTheFaxLine(program, watch));
        const QString page = m_installed.root() + QStringLiteral("/page.tif");
        QVERIFY(FaxFixture::writeFaxTiff(page, { 1, 1728, 200, false }));
        const ConsoleRun sent = m_installed.console({ QStringLiteral("send-fax"), QStringLiteral("1"), page });
        QCOMPARE(sent.exitCode, 1);
        // The modem answered the init string with an error: the call was not taken up.
        QCOMPARE(modemLines(eventsUntil(watch, QStringLiteral("modem ATX9"))),
            QStringList({ QStringLiteral("modem AT"), QStringLiteral("modem ATX9") }));
        QCOMPARE(QDir(box).entryList({ QStringLiteral("f*") }, QDir::Files), QStringList());
        stop(program, watch);
    }

    // Setup > Fax: the first modem is chosen, outside line "8" (the sixth field), speaker
    // always on at high volume, Ok.
    void faxSetupFromTheSetupMenu()
    {
        KeyboardSession session(m_installed);
        const qulonglong setup = openSetupEntry(session, m_paths.downsToFax, QStringLiteral("Fax Setup"));
        QVERIFY2(setup, qPrintable(session.error()));
        QStringList toOutsideLine;
        for (int field = 1; field < 6; ++field)
            toOutsideLine << QStringLiteral("Tab");
        toOutsideLine << QStringLiteral("ctrl+a");
        QVERIFY2(session.key(toOutsideLine) && session.type(QStringLiteral("8"))
                && session.click(setup, m_paths.speakerAlwaysOn) && session.click(setup, m_paths.highVolume)
                && session.key({ QStringLiteral("alt+o") }),
            qPrintable(session.error()));
        QVERIFY(session.waitUntilGone(setup));

        QTRY_COMPARE_WITH_TIMEOUT(
            Settings::read(QStringLiteral("settings"), QStringLiteral("faxdevice"), QString()), kModem1, 30000);
        QCOMPARE(Settings::read(QStringLiteral("fax"), QStringLiteral("outsideline"), QString()), QStringLiteral("8"));
        QCOMPARE(Settings::read(QStringLiteral("fax"), QStringLiteral("speakermode"), QString()), QStringLiteral("1"));
        QCOMPARE(
            Settings::read(QStringLiteral("fax"), QStringLiteral("speakervolume"), QString()), QStringLiteral("2"));
        QCOMPARE(Settings::readSection(QStringLiteral("answerphone")).size(), 0);
        const QString unset = QStringLiteral("<unset>");
        QCOMPARE(Settings::read(QStringLiteral("fax"), QStringLiteral("onlyfaxanswer"), unset), unset);
        QCOMPARE(Settings::read(QStringLiteral("fax"), QStringLiteral("onlyfaxrings"), unset), unset);
        QVERIFY(session.programRunning());
        session.stop();

        // A queued fax goes out on the chosen modem: its init string with the speaker always on
        // at high volume, and the number after the outside line.
        QProcess program;
        QProcess watch;
        QVERIFY(startWithTheFaxLine(program, watch));
        const QString pages = m_installed.program() + QStringLiteral("faxout/zrf1.tif");
        QDir().mkpath(m_installed.program() + QStringLiteral("faxout"));
        QVERIFY(FaxFixture::writeFaxTiff(pages));
        QVERIFY(E2e::queueFax(QStringLiteral("5550197"), pages + QStringLiteral("+")));
        const QStringList events = eventsUntil(watch, QStringLiteral("dial 8,5550197"));
        QCOMPARE(modemLines(events),
            QStringList({ QStringLiteral("modem AT"), QStringLiteral("modem ATV1&C1&D2M2L3"),
                QStringLiteral("modem ATDT8,5550197") }));
        stop(program, watch);
    }
};

QTEST_MAIN(TestFaxSetupKeyboard)
#include "tst_fax_setup_keyboard.moc"

// Stopping the installed program with `kill` while a start-up window waits or a window opened
// from the main window's menus is open: the window is cancelled as its Escape key would, a
// greeting being recorded is not saved, and the program ends at once with status 0.

#include "keyboard_session.h"
#include "keyboard_steps.h"
#include "main_menu_path.h"

#include <QTest>

Q_DECLARE_METATYPE(MenuPath)

namespace {

// A stop ends the program within a few seconds.
constexpr int kStoppedWithinMs = 15000;

} // namespace

class TestStopKeyboard : public QObject {
    Q_OBJECT
    InstalledProgram m_installed;

    // Starts the program and opens the menu entry from the main window; the window titled
    // `title` is then shown. 0 with the failure recorded when it is not.
    static qulonglong openFromMainWindow(
        KeyboardSession &session, const QStringList &menuKeys, const MenuPath &path, const QString &title)
    {
        if (!session.start()) {
            QTest::qFail(qPrintable(session.error()), __FILE__, __LINE__);
            return 0;
        }
        const qulonglong main = KeyboardSteps::closeTipOfTheDay(session, path.title);
        QStringList keys = menuKeys;
        for (int i = 0; i < path.downs; ++i)
            keys << QStringLiteral("Down");
        keys << QStringLiteral("Return");
        const qulonglong window = main && session.focus(main) && session.key(keys) ? session.waitForWindow(title) : 0;
        if (!window)
            QTest::qFail(qPrintable(session.error()), __FILE__, __LINE__);
        return window;
    }

    static void verifyStoppedCleanly(KeyboardSession &session)
    {
        QProcess &program = session.program();
        program.terminate(); // SIGTERM, as `kill PID` sends
        QVERIFY2(program.waitForFinished(kStoppedWithinMs), "the program still runs after the stop");
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QVERIFY2(program.exitCode() == 0, program.readAllStandardError().right(600).constData());
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_installed.install(2)); }

    // A stop while the Tip of the Day still waits for its reader.
    void aStopDuringStartUpEndsTheProgram()
    {
        KeyboardSession session(m_installed);
        QVERIFY2(session.start(), qPrintable(session.error()));
        QVERIFY2(session.waitForWindow(QStringLiteral("Tip of the Day")), qPrintable(session.error()));
        verifyStoppedCleanly(session);
    }

    void aStopWithAWindowOpenEndsTheProgram_data()
    {
        QTest::addColumn<QStringList>("menuKeys");
        QTest::addColumn<MenuPath>("path");
        QTest::addColumn<QString>("title");
        QTest::newRow("mailbox list") << QStringList { QStringLiteral("alt+s") }
                                      << measureMenuPath(2, &MainForm::mSetup, &MainForm::mEditMailbox)
                                      << QStringLiteral("Edit a Mailbox");
        QTest::newRow("message overview")
            << QStringList { QStringLiteral("alt+m") }
            << measureMenuPath(2, &MainForm::mMessages, &MainForm::mViewMessages) << QStringLiteral("Message Overview");
        QTest::newRow("messages setup") << QStringList { QStringLiteral("alt+s") }
                                        << measureMenuPath(2, &MainForm::mSetup, &MainForm::mSetupMessages)
                                        << QStringLiteral("Messages Setup");
    }

    void aStopWithAWindowOpenEndsTheProgram()
    {
        QFETCH(QStringList, menuKeys);
        QFETCH(MenuPath, path);
        QFETCH(QString, title);
        QVERIFY(path.downs >= 0);
        KeyboardSession session(m_installed);
        if (!openFromMainWindow(session, menuKeys, path, title))
            return;
        verifyStoppedCleanly(session);
    }

    void aStopWhileAGreetingIsRecordedSavesNothing()
    {
        const MenuPath path = measureMenuPath(2, &MainForm::mEditor, &MainForm::mOpenEditor);
        QVERIFY(path.downs >= 0);
        KeyboardSession session(m_installed);
        const qulonglong editor
            = openFromMainWindow(session, { QStringLiteral("alt+e") }, path, QStringLiteral("Greeting Editor"));
        if (!editor)
            return;
        // File > New with a name of its own, then Edit > Record: closing now asks whether to save.
        QVERIFY2(session.focus(editor) && session.key({ QStringLiteral("alt+f"), QStringLiteral("n") }),
            qPrintable(session.error()));
        const qulonglong chooser = session.waitForWindow(QStringLiteral("New Wave file"));
        QVERIFY2(chooser && session.focus(chooser) && session.type(QStringLiteral("stopped"))
                && session.key({ QStringLiteral("Return") }),
            qPrintable(session.error()));
        const qulonglong named = session.waitForWindow(QStringLiteral("Greeting Editor - stopped.wav"));
        QVERIFY2(named && session.focus(named) && session.key({ QStringLiteral("alt+e"), QStringLiteral("r") }),
            qPrintable(session.error()));
        const QString program = m_installed.program();
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(program + QStringLiteral("temp/rec.wav.recording")).size() > 0, 30000);

        verifyStoppedCleanly(session);
        QVERIFY(!QFile::exists(program + QStringLiteral("uservox/stopped.wav")));
    }
};

QTEST_MAIN(TestStopKeyboard)
#include "tst_stop_keyboard.moc"

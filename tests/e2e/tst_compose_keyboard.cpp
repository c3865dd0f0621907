// A fax composed at the keyboard in the installed edition-4 program: Fax > Send a Fax, the
// number typed with letters the box refuses, a name, a cover, a two-page picture added
// through the file chooser (and a copy of it saved), Fax > Send Fax. The row it queued goes out on line 1, which runs
// the default fax script on the fax device, to the simulated machine that the watch saves.

#include "core/app_state.h"
#include "core/database.h"
#include "core/settings.h"
#include "fax/client/sendfax_1.h"
#include "fax/queue/fax_queue.h"
#include "script/default_scripts.h"
#include "shell/main_form.h"
#include "support/fax_fixture.h"
#include "support/fixture.h"
#include "support/main_window.h"

#include "e2e_support.h"
#include "keyboard_session.h"
#include "keyboard_steps.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QTest>

using KeyboardSteps::presses;
using KeyboardSteps::rightsBetween;
using KeyboardSteps::tabsTo;

namespace {

const QString kModem1 = QStringLiteral("Simulated Voice Modem 1");
constexpr int kFaxEndMs = 180000;

// What the keyboard needs of the windows, measured on the same windows laid out offscreen
// here: the main window's title, the Right presses from its File menu to its Fax menu, and
// the Tab presses in the Send a Fax window from the number to the name, from there to the
// cover choice, from there to the Add button, and from there to the Save button.
struct ComposePaths {
    QString title;
    int rightsToFax = -1;
    int tabsToName = -1;
    int tabsToCover = -1;
    int tabsToAdd = -1;
    int tabsToSave = -1;
};

ComposePaths measurePaths()
{
    ComposePaths paths;
    ProgramFolderFixture mirror(4);
    MainForm *main = loadMainWindow();
    paths.title = main->windowTitle();
    paths.rightsToFax = rightsBetween(main->menuBar(), main->mFile, main->mFax);
    {
        Sendfax_1 window(main);
        window.FaxType = QStringLiteral("new");
        window.LoadFax();
        window.show();
        if (QTest::qWaitForWindowActive(&window)) {
            window.FaxNumber->setFocus();
            paths.tabsToName = tabsTo(window.FaxName);
            paths.tabsToCover = tabsTo(window.CoverPage);
            paths.tabsToAdd = tabsTo(window.AddAttachmentbutton);
            paths.tabsToSave = tabsTo(window.SaveAttachmentButton);
        }
    }
    unloadMainWindows();
    return paths;
}

} // namespace

class TestComposeKeyboard : public QObject {
    Q_OBJECT
    InstalledProgram m_installed;
    ComposePaths m_paths;

    // Starts the program with line 1 running the default fax script on the fax device, and a
    // watch on line 1 that saves what the machine receives; the main window's id.
    qulonglong startWithTheFaxLine(KeyboardSession &session, QProcess &watch, const QString &saved)
    {
        if (!session.start())
            return 0;
        const qulonglong main = session.waitForWindow(m_paths.title);
        if (!main || !QTest::qWaitFor([] { return E2e::rowCount(QStringLiteral("tapidevicestack")) > 0; }, 30000))
            return 0;
        if (!m_installed.startConsole(
                watch, { QStringLiteral("watch"), QStringLiteral("1"), QStringLiteral("--save"), saved }))
            return 0;
        QByteArray said;
        return QTest::qWaitFor(
                   [&] { return (said += watch.readAllStandardError()).contains("watching line 1"); }, 10000)
            ? main
            : 0;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_installed.install(4));
        m_paths = measurePaths();
        QVERIFY(m_paths.rightsToFax > 0);
        QVERIFY(m_paths.tabsToName > 0 && m_paths.tabsToCover > 0 && m_paths.tabsToAdd > 0 && m_paths.tabsToSave > 0);
        QVERIFY(E2e::useInstalledProgram(m_installed));
        applyEdition(4); // its settings root
        gProgramDir = m_installed.program();
        Settings::write(QStringLiteral("Options"), QStringLiteral("ShowTips"), QStringLiteral("0"));
        Settings::write(QStringLiteral("settings"), QStringLiteral("faxdevice"), kModem1);
        ScriptModel script;
        DefaultScripts::fillFaxScript(script, QStringLiteral("1"));
        QString error;
        QVERIFY2(E2e::autoActivateOnLineOne(
                     script, m_installed.program() + QStringLiteral("scripts/fax.cfe"), &error, kModem1),
            qPrintable(error));
    }

    void aFaxComposedAtTheKeyboardIsSent()
    {
        const QString picture = m_installed.root() + QStringLiteral("/picture.tif");
        QVERIFY(FaxFixture::writeFaxTiff(picture));
        KeyboardSession session(m_installed);
        QProcess watch;
        const QString saved = m_installed.root() + QStringLiteral("/received");
        const qulonglong main = startWithTheFaxLine(session, watch, saved);
        QVERIFY2(main, qPrintable(session.error()));

        // Fax > Send a Fax: Alt+F opens File, the first of two menus with that key.
        QStringList toSendAFax { QStringLiteral("alt+f") };
        toSendAFax << presses(QStringLiteral("Right"), m_paths.rightsToFax) << QStringLiteral("Return");
        QVERIFY2(session.focus(main) && session.key(toSendAFax), qPrintable(session.error()));
        const qulonglong compose = session.waitForWindow(QStringLiteral("Send a Fax"));
        QVERIFY2(compose && session.focus(compose), qPrintable(session.error()));

        // The number has the focus: the box keeps the digits and the dash.
        QVERIFY2(session.type(QStringLiteral("555-0196x+"))
                && session.key(presses(QStringLiteral("Tab"), m_paths.tabsToName))
                && session.type(QStringLiteral(" Kim "))
                && session.key(presses(QStringLiteral("Tab"), m_paths.tabsToCover))
                && session.key({ QStringLiteral("Down") })
                && session.key(presses(QStringLiteral("Tab"), m_paths.tabsToAdd))
                && session.key({ QStringLiteral("space") }),
            qPrintable(session.error()));

        // Add: the picture's path typed into the chooser.
        const qulonglong chooser = session.waitForWindow(QStringLiteral("Add Attachment"));
        QVERIFY2(
            chooser && session.focus(chooser) && session.type(picture) && session.key({ QStringLiteral("Return") }),
            qPrintable(session.error()));
        QVERIFY(session.waitUntilGone(chooser));
        const QString page = m_installed.program() + QStringLiteral("faxout/zrf0.tif");
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(page), 30000);

        // Save: a copy of the added page, the one selected, where the typed path says.
        const QString copy = m_installed.root() + QStringLiteral("/copy.tif");
        QVERIFY2(session.focus(compose) && session.key(presses(QStringLiteral("Tab"), m_paths.tabsToSave))
                && session.key({ QStringLiteral("space") }),
            qPrintable(session.error()));
        const qulonglong saver = session.waitForWindow(QStringLiteral("Save Attachment as"));
        QVERIFY2(saver && session.focus(saver) && session.type(copy) && session.key({ QStringLiteral("Return") }),
            qPrintable(session.error()));
        QVERIFY(session.waitUntilGone(saver));
        QTRY_COMPARE_WITH_TIMEOUT(E2e::readFile(copy), E2e::readFile(page), 30000);

        // Fax > Send Fax: Alt+A is also the Add button's, so the menu is reached from File.
        QVERIFY2(session.focus(compose)
                && session.key({ QStringLiteral("alt+f"), QStringLiteral("Right"), QStringLiteral("Return") }),
            qPrintable(session.error()));
        QVERIFY(session.waitUntilGone(compose));

        QList<FaxQueueRow> rows;
        {
            const QSqlDatabase db = Db::open(QStringLiteral("compose rows"), Db::faxPath());
            rows = FaxQueue::allRows(db);
        }
        Db::close(QStringLiteral("compose rows"));
        QCOMPARE(rows.size(), 1);
        const FaxQueueRow &row = rows.constFirst();
        QCOMPARE(row.tofax, QStringLiteral("555-0196 "));
        QCOMPARE(row.toname, QStringLiteral("Kim "));
        QCOMPARE(row.coverpage, QStringLiteral("Confidential!"));
        QCOMPARE(row.attachments, page + QStringLiteral("+ "));
        QCOMPARE(row.faxmailbox, 100);
        QCOMPARE(Settings::read(QStringLiteral("faxnumberhistory"), QStringLiteral("faxnumber1"), QString()),
            QStringLiteral("555-0196"));

        // The device check sends it at once: the cover and the two pages.
        QStringList events;
        QTRY_VERIFY_WITH_TIMEOUT(
            (events += QString::fromUtf8(watch.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts))
                .contains(QStringLiteral("fax-received 3")),
            kFaxEndMs);
        QVERIFY2(events.contains(QStringLiteral("dial 5550196")), qPrintable(events.join(u'\n')));
        QTRY_COMPARE_WITH_TIMEOUT(E2e::faxOutcomes().value(0).status, QStringLiteral("send ok"), 30000);
        QCOMPARE(FaxFixture::pageCount(saved + QStringLiteral("/001.tif")), 3);
        QVERIFY(session.programRunning());
        session.stop();
        QVERIFY(watch.waitForFinished(10000));
    }
};

QTEST_MAIN(TestComposeKeyboard)
#include "tst_compose_keyboard.moc"

// A fax broadcast at the keyboard in the installed edition-4 program: Send a Fax, Fax >
// Broadcast Fax, a list file of three recipients opened (and saved again), two page files
// added, "Confidential!" chosen and its preview viewed and closed with Escape, then Send Fax
// and the no-device message. fax.mdb then holds one row per recipient in list order, each
// naming its own copies of the two pages.

#include "core/app_state.h"
#include "core/database.h"
#include "core/settings.h"
#include "fax/client/frm_fax_broadcast.h"
#include "fax/client/sendfax_1.h"
#include "fax/queue/fax_page_files.h"
#include "fax/queue/fax_queue.h"
#include "shell/main_form.h"
#include "support/fax_fixture.h"
#include "support/fixture.h"
#include "support/main_window.h"

#include "e2e_support.h"
#include "keyboard_session.h"
#include "keyboard_steps.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

using KeyboardSteps::centreIn;
using KeyboardSteps::keyUntilGone;
using KeyboardSteps::presses;
using KeyboardSteps::rightsBetween;
using KeyboardSteps::tabsTo;

namespace {

const QByteArray kList = "\"555-0001\",\"Ann Lee\",\"Lee Co\"\r\n"
                         "\"555-0002\",\"Bob Kim\",\"Kim Co\"\r\n"
                         "\"555-0003\",\"Cy Dunn\",\"Dunn Co\"\r\n";

// What the keyboard and the mouse need of the windows, measured on the same windows laid
// out offscreen here: the main window's title and the Right presses from its File menu to
// its Fax menu; in Send a Fax, in broadcast mode, the subject box and the Tab presses from
// it to the cover choice, from there to Add, back (Shift+Tab) to the attachment list and from
// there to View; in the broadcast window the Open, Save and Ok buttons.
struct BroadcastPaths {
    QString title;
    int rightsToFax = -1;
    QPoint subject;
    int tabsToCover = -1;
    int tabsToAdd = -1;
    int backTabsToList = -1;
    int tabsToView = -1;
    QPoint open;
    QPoint save;
    QPoint ok;
};

BroadcastPaths measurePaths()
{
    BroadcastPaths paths;
    ProgramFolderFixture mirror(4);
    MainForm *main = loadMainWindow();
    paths.title = main->windowTitle();
    paths.rightsToFax = rightsBetween(main->menuBar(), main->mFile, main->mFax);
    {
        Sendfax_1 window(main);
        window.LoadFax();
        window.show();
        if (QTest::qWaitForWindowActive(&window)) {
            for (QWidget *recipient :
                std::initializer_list<QWidget *> { window.Label1, window.FaxNumber, window.Phonebookbutton,
                    window.Label2, window.FaxName, window.Label3, window.FaxCompany, window.AddThoPhoneBookButton })
                recipient->setEnabled(false);
            paths.subject = centreIn(&window, window.FaxSubject);
            window.FaxSubject->setFocus();
            paths.tabsToCover = tabsTo(window.CoverPage);
            paths.tabsToAdd = tabsTo(window.AddAttachmentbutton);
            paths.backTabsToList = tabsTo(window.AttachmentList, Qt::Key_Backtab);
            paths.tabsToView = tabsTo(window.ViewButton);
        }
        frmFaxBroadcast &list = frmFaxBroadcast::load();
        paths.open = centreIn(&list, list.OpenButton);
        paths.save = centreIn(&list, list.SaveButton);
        paths.ok = centreIn(&list, list.OkButton);
        frmFaxBroadcast::unload();
    }
    unloadMainWindows();
    return paths;
}

} // namespace

class TestBroadcastKeyboard : public QObject {
    Q_OBJECT
    InstalledProgram m_installed;
    BroadcastPaths m_paths;

    // Chooses a file in the file dialog of this title: its path typed, then Return.
    bool choose(KeyboardSession &session, qulonglong chooser, const QString &path)
    {
        return chooser && session.focus(chooser) && session.type(path) && session.key({ QStringLiteral("Return") })
            && session.waitUntilGone(chooser);
    }

    // Clicks the button until the window it opens is shown: a click that comes while the
    // program is still closing the dialog before is not seen by the window under it.
    qulonglong clickUntilShown(KeyboardSession &session, qulonglong window, const QPoint &button, const QString &title)
    {
        for (int tries = 0; tries < 10; ++tries) {
            // A pointer already at its place does not move, which a synced move waits for.
            if (!session.click(window, button + QPoint(tries % 2, 0)))
                return 0;
            if (const qulonglong shown = session.waitForWindow(title, 5000))
                return shown;
        }
        return 0;
    }

    // Answers the message box that is up with Return.
    bool answerMessage(KeyboardSession &session)
    {
        return keyUntilGone(session, session.waitForWindow(QStringLiteral("Parlomax")), QStringLiteral("Return"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_installed.install(4));
        m_paths = measurePaths();
        QVERIFY(m_paths.rightsToFax > 0 && m_paths.tabsToCover > 0 && m_paths.tabsToAdd > 0
            && m_paths.backTabsToList > 0 && m_paths.tabsToView > 0);
        QVERIFY(!m_paths.open.isNull() && !m_paths.ok.isNull());
        QVERIFY(E2e::useInstalledProgram(m_installed));
        applyEdition(4);
        gProgramDir = m_installed.program();
        Settings::write(QStringLiteral("Options"), QStringLiteral("ShowTips"), QStringLiteral("0"));
        Settings::write(QStringLiteral("fax"), QStringLiteral("name"), QStringLiteral("North Office"));
    }

    void aFaxIsBroadcastToAListFile()
    {
        const QString list = m_installed.root() + QStringLiteral("/list.txt");
        const QString saved = m_installed.root() + QStringLiteral("/saved.txt");
        const QString picture = m_installed.root() + QStringLiteral("/picture.tif");
        {
            QFile file(list);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(kList) == kList.size());
        }
        QVERIFY(FaxFixture::writeFaxTiff(picture));
        KeyboardSession session(m_installed);
        QVERIFY2(session.start(), qPrintable(session.error()));
        const qulonglong main = session.waitForWindow(m_paths.title);
        QVERIFY2(main, qPrintable(session.error()));

        // Fax > Send a Fax, then its own Fax > Broadcast Fax, the second entry of that menu.
        QStringList toSendAFax { QStringLiteral("alt+f") };
        toSendAFax << presses(QStringLiteral("Right"), m_paths.rightsToFax) << QStringLiteral("Return");
        QVERIFY2(session.focus(main) && session.key(toSendAFax), qPrintable(session.error()));
        const qulonglong compose = session.waitForWindow(QStringLiteral("Send a Fax"));
        QVERIFY2(compose && session.focus(compose), qPrintable(session.error()));
        QVERIFY2(session.click(compose, m_paths.subject)
                && session.key({ QStringLiteral("alt+f"), QStringLiteral("Right"), QStringLiteral("Down"),
                    QStringLiteral("Return") }),
            qPrintable(session.error()));

        // Open list.txt, Save it as saved.txt (the path is shown first), Ok.
        const qulonglong broadcast
            = session.waitForWindow(QStringLiteral("Select the fax numbers you want to broadcast this fax to"));
        QVERIFY2(broadcast
                && choose(session,
                    clickUntilShown(session, broadcast, m_paths.open, QStringLiteral("Select a text file")), list),
            qPrintable(session.error()));
        QVERIFY2(choose(session,
                     clickUntilShown(session, broadcast, m_paths.save, QStringLiteral("Enter or Select a file name")),
                     saved),
            qPrintable(session.error()));
        QVERIFY2(answerMessage(session), qPrintable(session.error()));
        QTRY_COMPARE_WITH_TIMEOUT(E2e::readFile(saved), kList, 30000);
        QVERIFY2(session.click(broadcast, m_paths.ok), qPrintable(session.error()));
        QVERIFY(session.waitUntilGone(broadcast));
        // Now in broadcast mode.

        // The cover, then two pages through Add; then the list's first item, "Cover Page": View.
        QVERIFY2(session.focus(compose) && session.key(presses(QStringLiteral("Tab"), m_paths.tabsToCover))
                && session.key({ QStringLiteral("Down") })
                && session.key(presses(QStringLiteral("Tab"), m_paths.tabsToAdd)),
            qPrintable(session.error()));
        for (const int page : { 0, 1 }) {
            QVERIFY2(session.focus(compose) && session.key({ QStringLiteral("space") })
                    && choose(session, session.waitForWindow(QStringLiteral("Add Attachment")), picture),
                qPrintable(session.error()));
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(FaxPageFiles::pageFilePath(page)), 30000);
        }
        QVERIFY2(session.focus(compose) && session.key(presses(QStringLiteral("shift+Tab"), m_paths.backTabsToList))
                && session.key({ QStringLiteral("Home") })
                && session.key(presses(QStringLiteral("Tab"), m_paths.tabsToView))
                && session.key({ QStringLiteral("space") }),
            qPrintable(session.error()));
        const qulonglong preview = session.waitForWindow(QStringLiteral("Cover Page"));
        QVERIFY2(keyUntilGone(session, preview, QStringLiteral("Escape")), qPrintable(session.error()));

        // Fax > Send Fax; no line sends faxes yet, which the program says.
        QVERIFY2(session.focus(compose)
                && session.key({ QStringLiteral("alt+f"), QStringLiteral("Right"), QStringLiteral("Return") }),
            qPrintable(session.error()));
        QVERIFY(session.waitUntilGone(compose));
        QVERIFY2(answerMessage(session), qPrintable(session.error()));

        QList<FaxQueueRow> rows;
        {
            rows = FaxQueue::allRows(Db::open(QStringLiteral("broadcast rows"), Db::faxPath()));
        }
        Db::close(QStringLiteral("broadcast rows"));
        QCOMPARE(rows.size(), 3);
        const QStringList windowPages = { FaxPageFiles::pageFilePath(0), FaxPageFiles::pageFilePath(1) };
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(rows[i].tofax, QStringLiteral("555-000%1 ").arg(i + 1));
            QCOMPARE(rows[i].coverpage, QStringLiteral("Confidential!"));
            QCOMPARE(rows[i].fromname, QStringLiteral("North Office "));
            const QStringList pages = FaxPageFiles::attachmentPaths(rows[i].attachments);
            QCOMPARE(pages.size(), 2);
            for (int page = 0; page < 2; ++page) {
                QVERIFY(!windowPages.contains(pages[page]));
                QCOMPARE(E2e::readFile(pages[page]), E2e::readFile(windowPages[page]));
            }
        }
        QVERIFY(session.programRunning());
        session.stop();
    }
};

QTEST_MAIN(TestBroadcastKeyboard)
#include "tst_broadcast_keyboard.moc"

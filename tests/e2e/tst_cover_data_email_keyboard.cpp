// Cover data and the e-mail of a fax at the keyboard in the installed edition-4 program: Send
// a Fax filled in (number, name, company, Fine, subject, "Confidential!", two lines of
// comments, one page added), File > Save Coversheet Data; a new Send a Fax filled from that
// file by Load Coversheet Data (and saved again, the same bytes); then its Fax > Email Fax,
// which makes temp/1.eml, deletes the older 3.eml and asks a stand-in xdg-open to open it.

#include "core/app_state.h"
#include "core/settings.h"
#include "fax/client/sendfax_1.h"
#include "fax/queue/fax_page_files.h"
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
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QUrl>

using KeyboardSteps::keyUntilGone;
using KeyboardSteps::presses;
using KeyboardSteps::rightsBetween;
using KeyboardSteps::tabsTo;

namespace {

// The main window's title, the Right presses from its File menu to its Fax menu, and in Send
// a Fax the Tab presses from the number along the boxes a person fills in: the name, the
// company, the resolution (where Down chooses Fine), the subject, the cover choice, the
// comments and the Add button.
struct CoverDataPaths {
    QString title;
    int rightsToFax = -1;
    QList<int> tabs;
};

CoverDataPaths measurePaths()
{
    CoverDataPaths paths;
    ProgramFolderFixture mirror(4);
    MainForm *main = loadMainWindow();
    paths.title = main->windowTitle();
    paths.rightsToFax = rightsBetween(main->menuBar(), main->mFile, main->mFax);
    {
        Sendfax_1 window(main);
        window.LoadFax();
        window.show();
        if (QTest::qWaitForWindowActive(&window)) {
            window.FaxNumber->setFocus();
            for (QWidget *next :
                std::initializer_list<QWidget *> { window.FaxName, window.FaxCompany, window.Resolutionstandard,
                    window.FaxSubject, window.CoverPage, window.FaxComments, window.AddAttachmentbutton }) {
                paths.tabs << tabsTo(next);
                if (next == window.Resolutionstandard)
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
            }
        }
    }
    unloadMainWindows();
    return paths;
}

} // namespace

class TestCoverDataEmailKeyboard : public QObject {
    Q_OBJECT
    InstalledProgram m_installed;
    CoverDataPaths m_paths;
    QString m_opened; // what the stand-in xdg-open was asked to open, a line each

    bool choose(KeyboardSession &session, const QString &title, const QString &path)
    {
        const qulonglong chooser = session.waitForWindow(title);
        return chooser && session.focus(chooser) && session.type(path) && session.key({ QStringLiteral("Return") })
            && session.waitUntilGone(chooser);
    }

    qulonglong openSendAFax(KeyboardSession &session, qulonglong main)
    {
        QStringList toSendAFax { QStringLiteral("alt+f") };
        toSendAFax << presses(QStringLiteral("Right"), m_paths.rightsToFax) << QStringLiteral("Return");
        if (!session.focus(main) || !session.key(toSendAFax))
            return 0;
        const qulonglong compose = session.waitForWindow(QStringLiteral("Send a Fax"));
        return compose && session.focus(compose) ? compose : 0;
    }

    // File > Save Coversheet Data, the second entry of the File menu, into this file. The keys
    // are pressed again while no dialog shows: keys that come while the program is still
    // closing the dialog before are lost.
    bool saveCoverData(KeyboardSession &session, qulonglong compose, const QString &path)
    {
        const QString title = QStringLiteral("Save Cover Data as");
        qulonglong chooser = 0;
        for (int tries = 0; !chooser && tries < 5; ++tries) {
            if (!session.focus(compose)
                || !session.key({ QStringLiteral("alt+f"), QStringLiteral("Down"), QStringLiteral("Return") }))
                return false;
            chooser = session.waitForWindow(title, 5000);
        }
        return chooser && session.focus(chooser) && session.type(path) && session.key({ QStringLiteral("Return") })
            && session.waitUntilGone(chooser);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_installed.install(4));
        m_paths = measurePaths();
        QCOMPARE(m_paths.tabs.size(), 7);
        QVERIFY(!m_paths.tabs.contains(-1) && m_paths.rightsToFax > 0);
        QVERIFY(E2e::useInstalledProgram(m_installed));
        applyEdition(4);
        gProgramDir = m_installed.program();
        Settings::write(QStringLiteral("Options"), QStringLiteral("ShowTips"), QStringLiteral("0"));

        // The desktop's opener, first on the program's PATH, records what it is asked to open.
        const QString bin = m_installed.root() + QStringLiteral("/bin");
        m_opened = m_installed.root() + QStringLiteral("/opened.txt");
        QVERIFY(writeRecordingCommand(bin, QStringLiteral("xdg-open"), m_opened));
        m_installed.setEnvironment(
            QStringLiteral("PATH"), bin + u':' + m_installed.environment().value(QStringLiteral("PATH")));
    }

    void coverDataSavedLoadedAndMailed()
    {
        const QString picture = m_installed.root() + QStringLiteral("/picture.tif");
        QVERIFY(FaxFixture::writeFaxTiff(picture));
        const QString temp = m_installed.program() + QStringLiteral("temp/");
        QVERIFY(QDir().mkpath(temp));
        QFile older(temp + QStringLiteral("3.eml"));
        QVERIFY(older.open(QIODevice::WriteOnly) && older.write("older") == 5);
        older.close();

        KeyboardSession session(m_installed);
        QVERIFY2(session.start(), qPrintable(session.error()));
        const qulonglong main = session.waitForWindow(m_paths.title);
        QVERIFY2(main, qPrintable(session.error()));
        const qulonglong compose = openSendAFax(session, main);
        QVERIFY2(compose, qPrintable(session.error()));

        const QList<int> &tabs = m_paths.tabs;
        const QString tab = QStringLiteral("Tab");
        QVERIFY2(session.type(QStringLiteral("5550147")) && session.key(presses(tab, tabs[0]))
                && session.type(QStringLiteral("Kim")) && session.key(presses(tab, tabs[1]))
                && session.type(QStringLiteral("Lee Co")) && session.key(presses(tab, tabs[2]))
                && session.key({ QStringLiteral("Down") }) && session.key(presses(tab, tabs[3]))
                && session.type(QStringLiteral("Order")) && session.key(presses(tab, tabs[4]))
                && session.key({ QStringLiteral("Down") }) && session.key(presses(tab, tabs[5]))
                && session.type(QStringLiteral("first")) && session.key({ QStringLiteral("Return") })
                && session.type(QStringLiteral("second")) && session.key(presses(tab, tabs[6]))
                && session.key({ QStringLiteral("space") })
                && choose(session, QStringLiteral("Add Attachment"), picture),
            qPrintable(session.error()));
        const QString page = FaxPageFiles::pageFilePath(0);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(page), 30000);

        const QString saved = m_installed.program() + QStringLiteral("coverdata/bob.vcd");
        QVERIFY2(saveCoverData(session, compose, saved), qPrintable(session.error()));
        QTRY_VERIFY_WITH_TIMEOUT(E2e::readFile(saved).endsWith("second\r\n"), 30000);
        const QByteArray file = E2e::readFile(saved);
        QVERIFY2(file.startsWith("5550147\r\nKim\r\nLee Co\r\nfine\r\nOrder\r\nConfidential!\r\n"), file.constData());
        QVERIFY2(file.endsWith("2\r\nCover Page\r\n" + page.toUtf8() + "\r\nfirst\r\nsecond\r\n"), file.constData());
        QVERIFY2(keyUntilGone(session, compose, QStringLiteral("Escape")), qPrintable(session.error()));

        // A new Send a Fax: File > Load Coversheet Data, the first entry; saved again, the file
        // is the same, so every box came back.
        const qulonglong second = openSendAFax(session, main);
        QVERIFY2(second && session.key({ QStringLiteral("alt+f"), QStringLiteral("Return") })
                && choose(session, QStringLiteral("Load Cover Data"), saved),
            qPrintable(session.error()));
        const QString again = m_installed.program() + QStringLiteral("coverdata/again.vcd");
        QVERIFY2(saveCoverData(session, second, again), qPrintable(session.error()));
        QTRY_COMPARE_WITH_TIMEOUT(E2e::readFile(again), file, 30000);

        // Fax > Email Fax, the third entry of the window's Fax menu.
        QVERIFY2(session.focus(second)
                && session.key({ QStringLiteral("alt+f"), QStringLiteral("Right"), QStringLiteral("Down"),
                    QStringLiteral("Down"), QStringLiteral("Return") }),
            qPrintable(session.error()));
        const QString message = temp + QStringLiteral("1.eml");
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(message), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(
            E2e::readFile(m_opened), QUrl::fromLocalFile(message).toString().toUtf8() + '\n', 30000);
        QVERIFY(!QFileInfo::exists(temp + QStringLiteral("3.eml")));

        // The message: a text part of the two comment lines and one image part, the page.
        const QByteArray mail = E2e::readFile(message);
        QList<QByteArray> parts;
        for (const QByteArray &part :
            mail.split('\n').join('\n').replace("------=_Nextpart_000_111_222_333.B01", "\f").split('\f'))
            parts << part;
        QCOMPARE(parts.size(), 4); // the header, the text, the page and the closing "--"
        QVERIFY(parts[0].contains("X-Unsent: 1\r\n"));
        QCOMPARE(parts[3], QByteArray("--\r\n"));
        const auto bodyOf = [](const QByteArray &part) { return part.mid(part.indexOf("\r\n\r\n") + 4); };
        QVERIFY(parts[1].contains("Content-Type: text/plain"));
        QCOMPARE(bodyOf(parts[1]).trimmed().split('\n'), QList<QByteArray>({ "first\r", "second" }));
        QVERIFY(parts[2].contains("Content-Type: image/tif; name=\"zrf0.tif\"\r\n"));
        QCOMPARE(QByteArray::fromBase64(bodyOf(parts[2]).replace("\r\n", "")), E2e::readFile(page));
        QVERIFY(session.programRunning());
        session.stop();
    }
};

QTEST_MAIN(TestCoverDataEmailKeyboard)
#include "tst_cover_data_email_keyboard.moc"

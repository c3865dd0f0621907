// A document printed on the "Parlomax-Fax" queue, as CUPS hands it to the installed backend:
// the edition-4 program opens Send a Fax with the printed pages, a person types the number
// and sends it; with no program running the job waits in CUPS; the edition-2 program says it
// cannot send faxes and keeps the file. Also the queue's installer as the README runs it, with
// a stand-in lpadmin.

#include "../platform/raster_pages.h"

#include "core/app_state.h"
#include "core/database.h"
#include "core/settings.h"
#include "fax/queue/fax_queue.h"
#include "shell/main_form.h"
#include "support/fax_fixture.h"
#include "support/fixture.h"
#include "support/main_window.h"

#include "e2e_support.h"
#include "fax_print_job.h"
#include "keyboard_session.h"

#include <QProcess>
#include <QTest>

#include <sys/stat.h>

namespace {

QString mainWindowTitle(int edition)
{
    ProgramFolderFixture mirror(edition);
    const QString title = loadMainWindow()->windowTitle();
    unloadMainWindows();
    return title;
}

ConsoleRun runScript(const QString &script, const QStringList &arguments, const QProcessEnvironment &environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(script, arguments);
    process.waitForFinished(30000);
    return { process.exitCode(), QString::fromLocal8Bit(process.readAllStandardOutput()),
        QString::fromLocal8Bit(process.readAllStandardError()) };
}

} // namespace

class TestFaxPrinterKeyboard : public QObject {
    Q_OBJECT
    InstalledProgram m_installed;
    QString m_raster;
    QString m_title4;
    QString m_title2;

    QString pageFile() const { return m_installed.program() + QStringLiteral("faxout/zrf0.tif"); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_installed.install(4));
        m_raster = m_installed.root() + QStringLiteral("/memo.ras");
        writeRaster(m_raster, { {}, { 1600, 30, 196, 1 } });
        m_title4 = mainWindowTitle(4);
        m_title2 = mainWindowTitle(2);
        QVERIFY(E2e::useInstalledProgram(m_installed));
        applyEdition(4); // its settings root
        gProgramDir = m_installed.program();
        Settings::write(QStringLiteral("Options"), QStringLiteral("ShowTips"), QStringLiteral("0"));
    }

    void aPrintedDocumentIsFaxed()
    {
        // No program yet: CUPS keeps the job and tries again.
        const ConsoleRun early = E2e::printFaxJob(m_installed, m_raster);
        QCOMPARE(early.exitCode, 6);
        QVERIFY2(early.err.contains(QStringLiteral("ERROR: no program is running in ")), qPrintable(early.err));
        QVERIFY(!QFile::exists(pageFile()));

        KeyboardSession session(m_installed);
        QVERIFY2(session.start(), qPrintable(session.error()));
        QVERIFY2(session.waitForWindow(m_title4), qPrintable(session.error()));
        const ConsoleRun printed = E2e::printFaxJob(m_installed, m_raster);
        QCOMPARE(printed.exitCode, 0);
        QVERIFY2(printed.err.contains(QStringLiteral("INFO: the fax is ") + pageFile()), qPrintable(printed.err));
        QCOMPARE(FaxFixture::pageCount(pageFile()), 2);

        const qulonglong compose = session.waitForWindow(QStringLiteral("Send a Fax"));
        QVERIFY2(compose && session.focus(compose), qPrintable(session.error()));
        // The number has the focus. Fax > Send Fax: Alt+A is also the Add button's, so the
        // menu is reached from File.
        QVERIFY2(session.type(QStringLiteral("5550196"))
                && session.key({ QStringLiteral("alt+f"), QStringLiteral("Right"), QStringLiteral("Return") }),
            qPrintable(session.error()));
        QVERIFY(session.waitUntilGone(compose));

        QList<FaxQueueRow> rows;
        {
            const QSqlDatabase db = Db::open(QStringLiteral("printed rows"), Db::faxPath());
            rows = FaxQueue::allRows(db);
        }
        Db::close(QStringLiteral("printed rows"));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.constFirst().attachments, pageFile() + QStringLiteral("+ "));
        QVERIFY(session.programRunning());
        session.stop();
    }

    // Without fax features the program says so once per job; the printed file stays.
    void anEditionWithoutFaxSaysSo()
    {
        InstalledProgram installed;
        QVERIFY(installed.install(2));
        QVERIFY(E2e::useInstalledProgram(installed));
        applyEdition(2);
        Settings::write(QStringLiteral("Options"), QStringLiteral("ShowTips"), QStringLiteral("0"));
        KeyboardSession session(installed);
        QVERIFY2(session.start(), qPrintable(session.error()));
        QVERIFY2(session.waitForWindow(m_title2), qPrintable(session.error()));
        const ConsoleRun printed = E2e::printFaxJob(installed, m_raster);
        QCOMPARE(printed.exitCode, 0);
        const qulonglong message = session.waitForWindow(QStringLiteral("Parlomax"));
        QVERIFY2(message && session.focus(message) && session.key({ QStringLiteral("Return") }),
            qPrintable(session.error()));
        QVERIFY(session.waitUntilGone(message));
        QCOMPARE(FaxFixture::pageCount(installed.program() + QStringLiteral("faxout/zrf0.tif")), 2);
        QCOMPARE(session.waitForWindow(QStringLiteral("Send a Fax"), 2000), 0ull);
        QVERIFY(session.programRunning());
        session.stop();
    }

    // The installer the README runs copies the backend into CUPS's backend folder for root
    // alone and makes the queue for this program folder; a second run replaces both,
    // --remove deletes them.
    void theQueueIsInstalledAndRemoved()
    {
        QString error;
        const QString readme
            = E2e::readmeSection(QStringLiteral("### Print a document as a fax"), QStringLiteral("#"), &error);
        QVERIFY2(readme.contains(QStringLiteral("\n    sudo ~/parlomax-edition-4/install-fax-printer\n"))
                && readme.contains(QStringLiteral("\"Parlomax-Fax\"")),
            qPrintable(error + readme));

        const QString bin = m_installed.root() + QStringLiteral("/bin");
        const QString calls = m_installed.root() + QStringLiteral("/lpadmin-calls");
        const QString backends = m_installed.root() + QStringLiteral("/backend");
        QVERIFY(E2e::writeFile(
            bin + QStringLiteral("/lpadmin"), QStringLiteral("#!/bin/sh\necho \"$@\" >> '%1'\n").arg(calls).toUtf8()));
        QFile::setPermissions(bin + QStringLiteral("/lpadmin"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PATH"), bin + u':' + environment.value(QStringLiteral("PATH")));
        environment.insert(QStringLiteral("PARLOMAX_CUPS_BACKEND_DIR"), backends);
        const QString installer = m_installed.program() + QStringLiteral("install-fax-printer");
        const QString backend = backends + QStringLiteral("/parlomaxfax");
        const QString queue
            = QStringLiteral("-p Parlomax-Fax -E -v parlomaxfax:%1 -P %1parlomax-fax.ppd\n").arg(m_installed.program());

        for (int run = 1; run <= 2; ++run) {
            const ConsoleRun installed = runScript(installer, {}, environment);
            QVERIFY2(installed.exitCode == 0, qPrintable(installed.err));
            QCOMPARE(
                E2e::readFile(backend), E2e::readFile(m_installed.program() + QStringLiteral("parlomax-fax-backend")));
            struct stat status { };
            QCOMPARE(::stat(QFile::encodeName(backend).constData(), &status), 0);
            QCOMPARE(status.st_mode & 07777, mode_t(0700));
            QCOMPARE(QString::fromUtf8(E2e::readFile(calls)), queue.repeated(run));
        }
        const ConsoleRun removed = runScript(installer, { QStringLiteral("--remove") }, environment);
        QVERIFY2(removed.exitCode == 0, qPrintable(removed.err));
        QVERIFY(!QFile::exists(backend));
        QVERIFY(QString::fromUtf8(E2e::readFile(calls)).endsWith(QStringLiteral("-x Parlomax-Fax\n")));
    }
};

QTEST_MAIN(TestFaxPrinterKeyboard)
#include "tst_fax_printer_keyboard.moc"

// The send log at the keyboard in the installed edition-4 program: three queued faxes (one
// sent with its page file, one failed, one pending with a cover page alone); Send a Fax, then
// Fax > Log; the pending fax viewed (its cover preview, closed with Escape); the sent fax
// selected and deleted after Yes. Its row and page file are gone, the others stay, and the
// log's column widths are written when it closes.

#include "core/app_state.h"
#include "core/database.h"
#include "core/schema.h"
#include "core/settings.h"
#include "fax/client/fax_send_log.h"
#include "fax/client/sendfax_1.h"
#include "fax/queue/fax_page_files.h"
#include "fax/queue/fax_queue.h"
#include "shell/main_form.h"
#include "support/fixture.h"
#include "support/main_window.h"

#include "e2e_support.h"
#include "keyboard_session.h"
#include "keyboard_steps.h"

#include <QApplication>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTreeWidget>

#include <array>

using KeyboardSteps::keyUntilGone;
using KeyboardSteps::presses;
using KeyboardSteps::rightsBetween;

namespace {

const QString kRows = QStringLiteral("log rows");

// What the keyboard and the mouse need, measured on the same windows laid out offscreen: the
// main window's title and the Right presses from its File menu to its Fax menu; in Send a
// Fax the subject box and the Down presses from Send Fax to Log; in the log the row of each
// status.
struct LogPaths {
    QString title;
    int rightsToFax = -1;
    QPoint subject;
    int downsToLog = -1;
    QMap<QString, QPoint> rowOfStatus;
};

int downsTo(const QMenu *menu, const QAction *entry)
{
    int downs = 0;
    for (QAction *action : menu->actions()) {
        if (action == entry)
            return downs;
        if (action->isVisible() && action->isEnabled() && !action->isSeparator())
            ++downs;
    }
    return -1;
}

// A sent fax with one page file, a failed one, and a pending one with a cover page alone.
QList<FaxQueueRow> queueRows(const QString &programDir)
{
    const QList<std::array<const char *, 4>> texts = {
        { "send ok", "Ann Lee ", " ", "faxout/zrf1.tif+" },
        { "send failed,busy", "Bob Kim ", " ", "faxout/zrf2.tif+" },
        { "pending", "Cy Dunn ", "Urgent!", " " },
    };
    QList<FaxQueueRow> rows;
    for (const auto &[status, name, cover, pages] : texts) {
        FaxQueueRow row;
        row.current_status = QString::fromLatin1(status);
        row.toname = QString::fromLatin1(name);
        row.tofax = QStringLiteral("5550196 ");
        row.coverpage = QString::fromLatin1(cover);
        const QString attachments = QString::fromLatin1(pages);
        row.attachments = attachments.trimmed().isEmpty() ? attachments : programDir + attachments;
        row.send_year = QStringLiteral("2026");
        row.send_month = QStringLiteral("12");
        row.send_day = QStringLiteral("1");
        row.send_hour = QStringLiteral("9");
        row.send_minutes = QStringLiteral("5");
        rows << row;
    }
    return rows;
}

bool putRows(const QList<FaxQueueRow> &rows)
{
    bool done = createMissingDatabases();
    {
        const QSqlDatabase db = Db::open(kRows, Db::faxPath());
        for (const FaxQueueRow &row : rows)
            done = FaxQueue::insertRow(db, row) && done;
    }
    Db::close(kRows);
    return done;
}

QList<FaxQueueRow> rowsNow()
{
    QList<FaxQueueRow> rows;
    {
        rows = FaxQueue::allRows(Db::open(kRows, Db::faxPath()));
    }
    Db::close(kRows);
    return rows;
}

LogPaths measurePaths()
{
    LogPaths paths;
    ProgramFolderFixture mirror(4);
    MainForm *main = loadMainWindow();
    paths.title = main->windowTitle();
    paths.rightsToFax = rightsBetween(main->menuBar(), main->mFile, main->mFax);
    if (putRows(queueRows(gProgramDir))) {
        Sendfax_1 compose(main);
        compose.LoadFax();
        paths.subject = compose.FaxSubject->mapTo(&compose, compose.FaxSubject->rect().center());
        if (const QMenu *fax = qobject_cast<QMenu *>(compose.FaxLog->parent()))
            paths.downsToLog = downsTo(fax, compose.FaxLog);
        FaxSendLog log(&compose);
        log.show();
        if (QTest::qWaitForWindowExposed(&log)) {
            for (int row = 0; row < log.FaxList->topLevelItemCount(); ++row) {
                QTreeWidgetItem *item = log.FaxList->topLevelItem(row);
                const QPoint centre = log.FaxList->visualItemRect(item).center();
                paths.rowOfStatus[item->text(0)] = log.FaxList->viewport()->mapTo(&log, centre);
            }
        }
    }
    unloadMainWindows();
    return paths;
}

} // namespace

class TestFaxLogKeyboard : public QObject {
    Q_OBJECT
    InstalledProgram m_installed;
    LogPaths m_paths;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_installed.install(4));
        m_paths = measurePaths();
        QVERIFY(m_paths.rightsToFax > 0 && m_paths.downsToLog > 0);
        QCOMPARE(m_paths.rowOfStatus.size(), 3);
        QVERIFY(E2e::useInstalledProgram(m_installed));
        applyEdition(4);
        gProgramDir = m_installed.program();
        Settings::write(QStringLiteral("Options"), QStringLiteral("ShowTips"), QStringLiteral("0"));
    }

    void aSentFaxIsDeletedFromTheLog()
    {
        const QString sentPage = gProgramDir + QStringLiteral("faxout/zrf1.tif");
        const QString failedPage = gProgramDir + QStringLiteral("faxout/zrf2.tif");
        QVERIFY(E2e::writeFile(sentPage, "II* sent") && E2e::writeFile(failedPage, "II* failed"));
        QVERIFY(putRows(queueRows(gProgramDir)));
        KeyboardSession session(m_installed);
        QVERIFY2(session.start(), qPrintable(session.error()));
        const qulonglong main = session.waitForWindow(m_paths.title);
        QVERIFY2(main, qPrintable(session.error()));

        // Fax > Send a Fax, then its own Fax > Log.
        QStringList toSendAFax { QStringLiteral("alt+f") };
        toSendAFax << presses(QStringLiteral("Right"), m_paths.rightsToFax) << QStringLiteral("Return");
        QVERIFY2(session.focus(main) && session.key(toSendAFax), qPrintable(session.error()));
        const qulonglong compose = session.waitForWindow(QStringLiteral("Send a Fax"));
        QStringList toLog { QStringLiteral("alt+f"), QStringLiteral("Right") };
        toLog << presses(QStringLiteral("Down"), m_paths.downsToLog) << QStringLiteral("Return");
        QVERIFY2(compose && session.focus(compose) && session.click(compose, m_paths.subject) && session.key(toLog),
            qPrintable(session.error()));
        const qulonglong log = session.waitForWindow(QStringLiteral("Send Log"));
        QVERIFY2(log, qPrintable(session.error()));

        // The pending fax: its cover page, closed with Escape.
        QVERIFY2(session.focus(log) && session.click(log, m_paths.rowOfStatus[QStringLiteral("pending")])
                && session.key({ QStringLiteral("alt+f"), QStringLiteral("Return") }),
            qPrintable(session.error()));
        const qulonglong preview = session.waitForWindow(QStringLiteral("Cover Page"));
        QVERIFY2(keyUntilGone(session, preview, QStringLiteral("Escape")), qPrintable(session.error()));

        // The sent fax: Fax > Delete, Yes.
        QVERIFY2(session.focus(log) && session.click(log, m_paths.rowOfStatus[QStringLiteral("send ok")])
                && session.key({ QStringLiteral("alt+f"), QStringLiteral("Down"), QStringLiteral("Down"),
                    QStringLiteral("Return") }),
            qPrintable(session.error()));
        QVERIFY2(keyUntilGone(session, session.waitForWindow(QStringLiteral("Parlomax")), QStringLiteral("Return")),
            qPrintable(session.error()));
        QTRY_COMPARE_WITH_TIMEOUT(rowsNow().size(), 2, 30000);
        QStringList left;
        for (const FaxQueueRow &row : rowsNow())
            left << row.current_status;
        QCOMPARE(left, QStringList({ "send failed,busy", "pending" }));
        QVERIFY(!QFile::exists(sentPage));
        QVERIFY(QFile::exists(failedPage));

        QVERIFY2(keyUntilGone(session, log, QStringLiteral("Escape")), qPrintable(session.error()));
        QTRY_COMPARE_WITH_TIMEOUT(
            Settings::read(QStringLiteral("faxsendlog"), QStringLiteral("columnwidth2"), QString()),
            QStringLiteral("2500"), 30000);
        QVERIFY(session.programRunning());
        session.stop();
    }
};

QTEST_MAIN(TestFaxLogKeyboard)
#include "tst_fax_log_keyboard.moc"

// A fax broadcast from the Send a Fax window: the broadcast switch, one row per recipient
// naming fresh copies of the window's page files, a refused row, and the list window's life.

#include "core/app_state.h"
#include "core/database.h"
#include "core/schema.h"
#include "fax/client/frm_fax_broadcast.h"
#include "fax/client/sendfax_1.h"
#include "fax/queue/fax_queue.h"
#include "fax/queue/fax_submission.h"
#include "support/fixture.h"
#include "widgets/file_dialog.h"
#include "widgets/message_box.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <memory>

namespace {

const QString kConnection = QStringLiteral("broadcast test");

QList<FaxQueueRow> queuedRows()
{
    QList<FaxQueueRow> rows;
    {
        rows = FaxQueue::allRows(Db::open(kConnection, Db::faxPath()));
    }
    Db::close(kConnection);
    return rows;
}

// A compose window with the page files zrf0 and zrf1, cover "Urgent!", and the three
// recipients of list.txt accepted in the broadcast window.
std::unique_ptr<Sendfax_1> broadcastWindow(const ProgramFolderFixture &fixture)
{
    for (const char *page : { "faxout/zrf0.tif", "faxout/zrf1.tif" })
        fixture.writeFile(QString::fromLatin1(page), QByteArray("II* ") + page);
    fixture.writeFile(QStringLiteral("list.txt"), "\"555-0001\",\"Ann\",\"A Co\"\r\n 555-0002 , Bob\r\n555-0003\r\n");
    auto window = std::make_unique<Sendfax_1>();
    window->FaxType = QStringLiteral("new");
    window->LoadFax();
    window->CoverPage->setCurrentText(QStringLiteral("Urgent!"));
    for (const char *page : { "faxout/zrf0.tif", "faxout/zrf1.tif" })
        window->AttachmentList->addTopLevelItem(
            new QTreeWidgetItem(QStringList { fixture.path(QString::fromLatin1(page)) }));
    FileDialog::Hook::setNextFile(fixture.path(QStringLiteral("list.txt")));
    frmFaxBroadcast::setTestDriver([](frmFaxBroadcast &list) {
        list.pressOpen();
        list.pressOk();
    });
    window->mBroadcast->trigger();
    return window;
}

} // namespace

class TestBroadcastSubmission : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { resetAllGlobals(); }

    // Three recipients in list order, each with its own copies of zrf0 and zrf1 from the lowest
    // free numbers (zrf2 is taken); a row the database refuses shows its reason and the next
    // recipient goes on; the window's own files stay unnamed.
    void oneRowPerRecipient_data()
    {
        QTest::addColumn<bool>("refuseSecond");
        QTest::newRow("all queued") << false;
        QTest::newRow("second refused") << true;
    }

    void oneRowPerRecipient()
    {
        QFETCH(bool, refuseSecond);
        ProgramFolderFixture fixture(4);
        QVERIFY(createMissingDatabases());
        fixture.writeFile(QStringLiteral("faxout/zrf2.tif"), "taken");
        if (refuseSecond) {
            {
                QVERIFY(Db::exec(Db::open(kConnection, Db::faxPath()),
                    QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON faxes WHEN NEW.tofax = '555-0002 ' "
                                   "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END")));
            }
            Db::close(kConnection);
        }
        const auto window = broadcastWindow(fixture);
        QVERIFY(!window->Label1->isEnabled());
        QVERIFY(!window->FaxNumber->isEnabled() && !window->AddThoPhoneBookButton->isEnabled());
        QVERIFY(frmFaxBroadcast::loaded() && frmFaxBroadcast::loaded()->isHidden());

        window->mSendFax_Click();
        QCOMPARE(Msg::Hook::shownTexts().size(), refuseSecond ? 1 : 0);
        if (refuseSecond)
            QVERIFY(Msg::Hook::shownTexts().first().contains(QStringLiteral("refused by the test")));
        QVERIFY(!window->cancel);
        QVERIFY(!frmFaxBroadcast::loaded());
        QCOMPARE(gSendFaxSql.count(), 3);
        QVERIFY(gSendFaxSql[2].contains(QStringLiteral("'555-0002 ','Bob ',' '")));

        struct Expected {
            const char *tofax;
            const char *toname;
            int firstPage;
        };
        QList<Expected> expected = { { "555-0001 ", "Ann ", 3 }, { "555-0002 ", "Bob ", 5 }, { "555-0003 ", " ", 7 } };
        if (refuseSecond)
            expected.removeAt(1);
        const QList<FaxQueueRow> rows = queuedRows();
        QCOMPARE(rows.size(), expected.size());
        for (int i = 0; i < rows.size(); ++i) {
            QCOMPARE(rows[i].tofax, QString::fromLatin1(expected[i].tofax));
            QCOMPARE(rows[i].toname, QString::fromLatin1(expected[i].toname));
            QCOMPARE(rows[i].coverpage, QStringLiteral("Urgent!"));
            const int first = expected[i].firstPage;
            QCOMPARE(rows[i].attachments,
                fixture.path(QStringLiteral("faxout/zrf%1.tif+").arg(first))
                    + fixture.path(QStringLiteral("faxout/zrf%1.tif+ ").arg(first + 1)));
            QCOMPARE(
                fixture.readFile(QStringLiteral("faxout/zrf%1.tif").arg(first)), QByteArray("II* faxout/zrf0.tif"));
            QCOMPARE(
                fixture.readFile(QStringLiteral("faxout/zrf%1.tif").arg(first + 1)), QByteArray("II* faxout/zrf1.tif"));
        }
    }

    // Without a free page number the submission stops with its message: nothing is queued and
    // the window stays open in broadcast mode, its list kept.
    void noFreePageNumber()
    {
        ProgramFolderFixture fixture(4);
        QVERIFY(createMissingDatabases());
        const auto window = broadcastWindow(fixture);
        // A faxout that is a file gives no number, as a full one does.
        QVERIFY(QDir(fixture.path(QStringLiteral("faxout"))).removeRecursively());
        fixture.writeFile(QStringLiteral("faxout"), "not a folder");
        window->AttachmentList->clear();
        window->CoverPage->setCurrentIndex(0);
        fixture.writeFile(QStringLiteral("page.tif"), "II* page");
        window->AttachmentList->addTopLevelItem(
            new QTreeWidgetItem(QStringList { fixture.path(QStringLiteral("page.tif")) }));
        window->mSendFax_Click();
        QCOMPARE(Msg::Hook::shownTexts(),
            QStringList({ "you have to many faxes in your faxout directory. Please remove some of the files" }));
        QVERIFY(window->cancel);
        QVERIFY(frmFaxBroadcast::loaded());
        QVERIFY(!window->Label1->isEnabled());
        QVERIFY(queuedRows().isEmpty());
    }

    // Cancel, or Ok on an empty list, gives the list up and brings the recipient boxes back;
    // an accepted list outlives a compose window closed without sending and is shown again,
    // changed rows and all, by the next one.
    void theSwitchAndTheListsLife()
    {
        ProgramFolderFixture fixture(4);
        QVERIFY(createMissingDatabases());
        {
            const auto window = broadcastWindow(fixture);
            frmFaxBroadcast::setTestDriver([](frmFaxBroadcast &list) { list.pressOk(); });
            window->mBroadcast->trigger();
            QVERIFY(!window->FaxName->isEnabled());
            window->mExit->trigger();
        }
        QVERIFY(frmFaxBroadcast::loaded());
        auto next = std::make_unique<Sendfax_1>();
        next->LoadFax();
        QVERIFY(next->Label1->isEnabled());
        int rowsShown = 0;
        frmFaxBroadcast::setTestDriver([&rowsShown](frmFaxBroadcast &list) {
            rowsShown = list.rowCount();
            list.ListView1->setCurrentItem(list.ListView1->topLevelItem(0));
            list.pressDelete();
            list.pressCancel();
        });
        next->mBroadcast->trigger();
        QCOMPARE(rowsShown, 3);
        QVERIFY(!next->Label1->isEnabled());
        QCOMPARE(frmFaxBroadcast::loaded()->rowCount(), 2);

        frmFaxBroadcast::setTestDriver([](frmFaxBroadcast &list) {
            for (int row = list.rowCount() - 1; row >= 0; --row) {
                list.ListView1->setCurrentItem(list.ListView1->topLevelItem(row));
                list.pressDelete();
            }
            list.pressOk();
        });
        next->mBroadcast->trigger();
        QVERIFY(!frmFaxBroadcast::loaded());
        QVERIFY(next->Label1->isEnabled() && next->FaxCompany->isEnabled());

        // A list cancelled on its first showing is given up at once.
        frmFaxBroadcast::setTestDriver([](frmFaxBroadcast &list) { list.pressCancel(); });
        next->mBroadcast->trigger();
        QVERIFY(!frmFaxBroadcast::loaded());
        QVERIFY(next->Phonebookbutton->isEnabled());
    }
};

QTEST_MAIN(TestBroadcastSubmission)
#include "tst_broadcast_submission.moc"

/*
 * Exercises the compose window from loading through editing to queueing a fax, in a temporary
 * program folder. A window is given its FaxType, and for a reopened fax its FaxID, before LoadFax
 * fills it; the tests then type, press buttons or call the send command. Files the user would
 * choose and answers to questions are queued in hooks ahead of the click that asks for them.
 * Results are read from the shown messages, from the attachment list, from the page files in
 * faxout and from the queue, which is opened on a connection of its own.
 */
#include "core/app_state.h"
#include "core/conversions.h"
#include "core/database.h"
#include "core/routines.h"
#include "core/schema.h"
#include "core/settings.h"
#include "core/timer.h"
#include "fax/client/cover_pages.h"
#include "fax/client/sendfax_1.h"
#include "fax/engine/fax_controls.h"
#include "fax/queue/fax_page_files.h"
#include "fax/queue/fax_queue.h"
#include "fax/queue/fax_submission.h"
#include "phonebook/phone_book_table.h"
#include "phonebook/windows/phonebook_form.h"
#include "support/fax_fixture.h"
#include "support/fixture.h"
#include "widgets/file_dialog.h"
#include "widgets/message_box.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>
#include <QUrl>

#include <memory>

namespace {

const QString kConnection = QStringLiteral("compose test");

// The attachment list as its texts, top to bottom. Pages appear as full paths, while the chosen
// cover appears as the words "Cover Page" in the same list.
QStringList items(const Sendfax_1 &window)
{
    QStringList list;
    for (int i = 0; i < window.AttachmentList->topLevelItemCount(); ++i)
        list << window.AttachmentList->topLevelItem(i)->text(0);
    return list;
}

// FaxType has to be set before LoadFax, which acts on it. A resubmit also needs FaxID at that
// point, so that test builds its window by hand. The caller owns the window.
std::unique_ptr<Sendfax_1> newFax(const QString &faxType = QStringLiteral("new"))
{
    auto window = std::make_unique<Sendfax_1>();
    window->FaxType = faxType;
    window->LoadFax();
    return window;
}

QList<FaxQueueRow> queuedRows()
{
    QList<FaxQueueRow> rows;
    {
        // The rows are copied out and the temporary handle is gone before the connection is
        // closed, as Qt requires.
        rows = FaxQueue::allRows(Db::open(kConnection, Db::faxPath()));
    }
    Db::close(kConnection);
    return rows;
}

// Creates page files under chosen numbers. Gaps in the numbers matter, because new pages take the
// lowest free ones.
void makePages(const ProgramFolderFixture &fixture, const QList<int> &numbers)
{
    for (const int number : numbers)
        fixture.writeFile(QStringLiteral("faxout/zrf%1.tif").arg(number), "II* page");
}

} // namespace

class TestSendfax1 : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this after every test function, also after a failed one, so a fixed clock set
    // by one test cannot leak into the next.
    void cleanup() { Conv::setClock(nullptr); }

    void captionsAndNames()
    {
        ProgramFolderFixture fixture(4);
        const auto window = newFax();
        QCOMPARE(window->windowTitle(), QStringLiteral("Send a Fax"));
        QCOMPARE(window->FaxName->accessibleName(), QStringLiteral("FaxName"));
        QCOMPARE(window->FaxName->maxLength(), 40);
        QCOMPARE(window->SendDY->maxLength(), 4);
        QStringList tips;
        for (QAction *action : window->Toolbar1->actions())
            tips << action->text() + u'|' + action->toolTip();
        QCOMPARE(
            tips.first(), QStringLiteral("Load Cover|This loads coversheet data from a previous saved  coversheet"));
        // actions() includes separators, so the 8 counts them as well as the buttons.
        QCOMPARE(tips.size(), 8);
        // The list's column stays 50 twips inside the list; Timer1 acts once, half a second in.
        QCOMPARE(window->AttachmentList->columnWidth(0), window->AttachmentList->width() - 3);
        QCOMPARE(std::make_pair(window->Timer1->Interval(), window->Timer1->Enabled()), std::make_pair(500, true));
        // Fires the timer at once, so the test does not wait the 500 ms. A timer that acts once
        // must have switched itself off by then.
        window->Timer1->fire();
        QVERIFY(!window->Timer1->Enabled());
    }

    // Only digits and ! # * , - reach the number box, and a longer remembered number does not
    // complete what is typed.
    void numberKeys()
    {
        ProgramFolderFixture fixture(4);
        // The remembered number is the text typed below plus a final 7. If the box completed
        // inline, it would show that 7 after the last comma.
        Settings::write(
            QStringLiteral("faxnumberhistory"), QStringLiteral("faxnumber1"), QStringLiteral("555-0196!#*,7"));
        const auto window = newFax();
        QCOMPARE(window->FaxNumber->count(), 1);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
        // Key events go to the box under test, so it must be shown, active and focused first, as
        // in real use.
        window->FaxNumber->setFocus();
        // The keyboard's keys go to the box, which hands them to its editor unfiltered.
        QTest::keyClicks(window->FaxNumber, QStringLiteral("555-0196x+ a!#*,"));
        QCOMPARE(window->FaxNumber->currentText(), QStringLiteral("555-0196!#*,"));
        // Backspace must remove the typed comma. With a completed and selected "7" behind it, the
        // key would have removed just that selection.
        QTest::keyClick(window->FaxNumber, Qt::Key_Backspace);
        QCOMPARE(window->FaxNumber->currentText(), QStringLiteral("555-0196!#*"));
    }

    void anAddressIsQueuedAsTyped_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        // Letters, dots and ":" get through here although numberKeys shows an "x" being dropped
        // after "555-0196". What the box accepts thus depends on the text already in it.
        QTest::newRow("address and port") << "192.0.2.10:5062"
                                          << "192.0.2.10:5062";
        QTest::newRow("host name") << "fax.example.com"
                                   << "fax.example.com";
        QTest::newRow("sip URI") << "sip:fax@pbx.example.com;transport=tcp"
                                 << "sip:fax@pbx.example.com;transport=tcp";
        QTest::newRow("number keys after an address are dropped") << "192.0.2.10#,!"
                                                                  << "192.0.2.10";
        // It is the fourth dot that is dropped; the 7 after it is still taken and joins the last
        // number, so 10 becomes 107.
        QTest::newRow("a fifth number is dropped") << "192.0.2.10.7"
                                                   << "192.0.2.107";
    }
    // The keys of an address reach the box, and Send queues the text as it shows.
    void anAddressIsQueuedAsTyped()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        ProgramFolderFixture fixture(4);
        QVERIFY(createMissingDatabases());
        makePages(fixture, { 0 });
        const auto window = newFax();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
        window->FaxNumber->setFocus();
        QTest::keyClicks(window->FaxNumber, typed);
        QCOMPARE(window->FaxNumber->currentText(), shown);
        // The page goes straight into the list, without the file dialog, to get past the check
        // that a fax needs a cover or an attachment.
        window->AttachmentList->addTopLevelItem(
            new QTreeWidgetItem(QStringList { fixture.path(QStringLiteral("faxout/zrf0.tif")) }));
        window->mSendFax_Click();
        // The joined messages are printed on failure, so a refusal shows its reason in the test
        // output.
        QVERIFY2(Msg::Hook::shownTexts().isEmpty(), qPrintable(Msg::Hook::shownTexts().join(u'|')));
        const QList<FaxQueueRow> rows = queuedRows();
        QCOMPARE(rows.size(), 1);
        // The queue keeps the number with one blank added at its end; the text before it must be
        // what the box shows.
        QCOMPARE(rows.first().tofax, shown + QLatin1Char(' '));
    }

    // A text with a letter, ":" or "@" that is no address (one the phone book or the history
    // put in the box) is refused with its reason; a number with blanks or dots still goes.
    void textThatIsNoAddressKeepsTheWindow()
    {
        ProgramFolderFixture fixture(4);
        QVERIFY(createMissingDatabases());
        makePages(fixture, { 0 });
        const auto window = newFax();
        window->AttachmentList->addTopLevelItem(
            new QTreeWidgetItem(QStringList { fixture.path(QStringLiteral("faxout/zrf0.tif")) }));
        // setEditText goes round the key filter, as the phone book and the history do, so the send
        // command has to check the text again. The message quotes it without its outer blanks.
        window->FaxNumber->setEditText(QStringLiteral(" 5550196x "));
        window->mSendFax_Click();
        QCOMPARE(Msg::Hook::shownTexts(),
            QStringList({ "5550196x is neither a fax number nor a station's address such as 192.0.2.10 or "
                          "fax.example.com" }));
        QVERIFY(window->cancel);
        QVERIFY(queuedRows().isEmpty());
        // Parentheses, a blank and a dot do not make it an address, since there is no letter, ":"
        // or "@". The refused window still holds its page, so it can be sent without adding it
        // again.
        window->FaxNumber->setEditText(QStringLiteral("(555) 555.0196"));
        window->mSendFax_Click();
        QCOMPARE(queuedRows().size(), 1);
    }

    // "Cover Page" is the first item exactly while a cover is chosen.
    void coverChoice()
    {
        ProgramFolderFixture fixture(4);
        Msg::Hook::setNextAnswer(Msg::Yes);
        const auto window = newFax();
        window->CoverPage->setCurrentText(QStringLiteral("Confidential!"));
        // Changing from one cover to another must not add a second "Cover Page"; the list is
        // compared after both choices.
        window->CoverPage->setCurrentText(QStringLiteral("Urgent!"));
        QCOMPARE(items(*window), QStringList({ "Cover Page" }));
        // Index 0 is "No Coverpage", so choosing it takes the item out of the list.
        window->CoverPage->setCurrentIndex(0);
        QVERIFY(items(*window).isEmpty());

        // Now the other direction: deleting the list item has to set the cover box back. The item
        // is made current first because the delete button works on the current item.
        window->CoverPage->setCurrentText(QStringLiteral("Urgent!"));
        window->AttachmentList->setCurrentItem(window->AttachmentList->topLevelItem(0));
        window->DeleteAttachmentbutton->click();
        QCOMPARE(window->CoverPage->currentText(), QStringLiteral("No Coverpage"));
        QVERIFY(items(*window).isEmpty());
    }

    // A reopened "For Your Information" fax: "Cover Page" and fresh copies of its two pages; a
    // row that is gone empties the list and resets the cover, nothing else.
    void resubmit()
    {
        ProgramFolderFixture fixture(4);
        QVERIFY(createMissingDatabases());
        // The fax uses pages 0 and 2. With 0 to 4 and 6 taken, the first copy becomes zrf5 and the
        // second skips 6 and becomes zrf7.
        makePages(fixture, { 0, 1, 2, 3, 4, 6 });
        FaxQueueRow row;
        row.tofax = QStringLiteral("555-0196 ");
        row.coverpage = QStringLiteral("For Your Information");
        row.resolution = QStringLiteral("fine");
        row.send_hour = QStringLiteral("9");
        row.comments = QStringLiteral("one\r\ntwo ");
        // attachmentsText puts the paths into the form the queue stores, so the test does not
        // build the separators itself.
        row.attachments = FaxPageFiles::attachmentsText(
            { fixture.path(QStringLiteral("faxout/zrf0.tif")), fixture.path(QStringLiteral("faxout/zrf2.tif")) });
        {
            QVERIFY(FaxQueue::insertRow(Db::open(kConnection, Db::faxPath()), row));
        }
        Db::close(kConnection);
        const qint32 faxid = queuedRows().first().faxid;

        auto window = std::make_unique<Sendfax_1>();
        window->FaxType = QStringLiteral("resubmit");
        window->FaxID = QString::number(faxid);
        window->LoadFax();
        QCOMPARE(items(*window),
            QStringList({ "Cover Page", fixture.path(QStringLiteral("faxout/zrf5.tif")),
                fixture.path(QStringLiteral("faxout/zrf7.tif")) }));
        QCOMPARE(window->CoverPage->currentText(), QStringLiteral("For Your Information"));
        QCOMPARE(window->FaxNumber->currentText(), QStringLiteral("555-0196 "));
        QVERIFY(window->ResolutionFine->isChecked());
        // The queue holds "9", and the window shows it with two digits.
        QCOMPARE(window->SendTH->text(), QStringLiteral("09"));
        QCOMPARE(window->commentsText(), QStringLiteral("one\r\ntwo "));

        // The queue has a single row, so the next id is sure to be unknown.
        window->FaxID = QString::number(faxid + 1);
        window->LoadFax();
        QVERIFY(items(*window).isEmpty());
        QCOMPARE(window->CoverPage->currentText(), QStringLiteral("No Coverpage"));
        // The number still comes from the load before: a missing row does not clear the other
        // fields.
        QCOMPARE(window->FaxNumber->currentText(), QStringLiteral("555-0196 "));
    }

    // Add: the ten-item limit, an empty file, a file that is no fax, and a fax picture made
    // the next free page file.
    void addAttachment()
    {
        ProgramFolderFixture fixture(4);
        // The fax controls must exist before a picture is added, as turning it into a page file is
        // their work.
        FaxControls::create();
        makePages(fixture, { 0, 1, 2, 3, 4, 6 });
        fixture.writeFile(QStringLiteral("empty.tif"), QByteArray());
        fixture.writeFile(QStringLiteral("text.tif"), "no picture");
        QVERIFY(FaxFixture::writeFaxTiff(fixture.path(QStringLiteral("letter.tif"))));
        const auto window = newFax();
        // The three files wait in the dialog hook and are handed out in this order, one to each
        // click below.
        for (const char *file : { "empty.tif", "text.tif", "letter.tif" })
            FileDialog::Hook::setNextFile(fixture.path(QString::fromLatin1(file)));
        for (int i = 0; i < 3; ++i)
            window->AddAttachmentbutton->click();
        // Two messages for three clicks: the real fax picture is added silently. The empty file
        // has a text of its own, apart from the one for a file that is no picture.
        QCOMPARE(Msg::Hook::shownTexts(),
            QStringList(
                { "You cannot use an empty file as an attachment", "The file you selected was not a valid tif file" }));
        // The list shows the new page file and not letter.tif itself. zrf5 is the first free
        // number, as 0 to 4 exist.
        QCOMPARE(items(*window), QStringList({ fixture.path(QStringLiteral("faxout/zrf5.tif")) }));
        QCOMPARE(FileDialog::Hook::requests().first().title, QStringLiteral("Add Attachment"));

        window->CoverPage->setCurrentText(QStringLiteral("Urgent!"));
        // The page added above, "Cover Page" and these 8 make 10 items, so the cover counts toward
        // the limit.
        for (int i = 0; i < 8; ++i)
            window->AttachmentList->addTopLevelItem(new QTreeWidgetItem(QStringList { QStringLiteral("page") }));
        Msg::Hook::clear();
        window->AddAttachmentbutton->click();
        QCOMPARE(Msg::Hook::shownTexts(), QStringList({ "You can have a maximum of 10 attachments" }));
        // Still the three requests from before: the limit is checked before the dialog opens.
        QCOMPARE(FileDialog::Hook::requests().size(), 3);
        FaxControls::destroy();
    }

    // View opens a page file by its file URL; a page that is gone says so; "Cover Page" shows
    // the chosen cover's preview of what the window holds.
    void viewAPage()
    {
        ProgramFolderFixture fixture(4);
        QStringList opened;
        setUrlOpener([&opened](const QString &url) { opened << url; });
        QStringList previews;
        // The showing flag is recorded from inside the preview, where it is -1; after the preview
        // is hidden it must be 0 again.
        CoverUrg::setTestDriver([&previews](CoverUrg &preview) {
            previews << preview.From_Name->text() + u'|' + preview.To_Name->text() + u'|' + preview.Pages->text() + u'|'
                    + preview.Comment->text() + u'|' + QString::number(gCoverUrgShowing);
            preview.hide();
        });
        // Only zrf0 is created, so the zrf1 item added below names a missing file.
        makePages(fixture, { 0 });
        const auto window = newFax();
        window->CoverPage->setCurrentText(QStringLiteral("Urgent!"));
        window->FromName->setText(QStringLiteral("North Office"));
        window->FaxName->setText(QStringLiteral("Kim"));
        window->setCommentsText(QStringLiteral("one\ntwo"));
        for (const char *page : { "faxout/zrf0.tif", "faxout/zrf1.tif" })
            window->AttachmentList->addTopLevelItem(
                new QTreeWidgetItem(QStringList { fixture.path(QString::fromLatin1(page)) }));
        for (int item = 0; item < 3; ++item) { // "Cover Page", zrf0, zrf1
            window->AttachmentList->setCurrentItem(window->AttachmentList->topLevelItem(item));
            window->ViewButton->click();
        }
        QCOMPARE(
            opened, QStringList({ QUrl::fromLocalFile(fixture.path(QStringLiteral("faxout/zrf0.tif"))).toString() }));
        QCOMPARE(Msg::Hook::shownTexts(), QStringList({ "File does not exist." }));
        QCOMPARE(previews, QStringList({ "North Office|Kim|?|one\ntwo|-1" }));
        QCOMPARE(gCoverUrgShowing, 0);
        // The preview's box holds the comment with "\n", while the shared text keeps "\r\n", the
        // form the queue uses too.
        QCOMPARE(gCoverComments, QStringLiteral("one\r\ntwo"));
    }

    // Save copies the selected page file; an existing file is replaced only when the user
    // agrees, and "Cover Page", a cancelled dialog or the page itself as the copy change nothing.
    void saveAPage()
    {
        ProgramFolderFixture fixture(4);
        makePages(fixture, { 0 });
        const QString page = fixture.path(QStringLiteral("faxout/zrf0.tif"));
        const QString old = fixture.path(QStringLiteral("old.tif"));
        const auto window = newFax();
        window->CoverPage->setCurrentText(QStringLiteral("Urgent!"));
        window->AttachmentList->addTopLevelItem(new QTreeWidgetItem(QStringList { page }));
        struct Case {
            int item; // 0 "Cover Page", 1 the page
            QString chosen; // "" cancels the dialog
            Msg::Answer replace;
            QByteArray oldAfter;
        };
        // In order: the dialog is cancelled, the user refuses to replace, "Cover Page" is
        // selected, the user agrees, and the page is chosen as its own copy. Only the fourth may
        // change old.tif.
        const QList<Case> cases = { { 1, QString(), Msg::Yes, "old" }, { 1, old, Msg::No, "old" },
            { 0, old, Msg::Yes, "old" }, { 1, old, Msg::Yes, "II* page" }, { 1, page, Msg::Yes, "old" } };
        for (const Case &c : cases) {
            // Written again for every case, so a replaced file from one case cannot pass for the
            // result of another.
            fixture.writeFile(QStringLiteral("old.tif"), "old");
            Msg::Hook::clear();
            window->AttachmentList->setCurrentItem(window->AttachmentList->topLevelItem(c.item));
            FileDialog::Hook::setNextFile(c.chosen);
            Msg::Hook::setNextAnswer(c.replace);
            window->SaveAttachmentButton->click();
            QCOMPARE(fixture.readFile(QStringLiteral("old.tif")), c.oldAfter);
            // Matters most in the last case: opening the page for writing as its own copy would
            // empty it before it was read.
            QCOMPARE(fixture.readFile(QStringLiteral("faxout/zrf0.tif")), QByteArray("II* page"));
            // A cancelled dialog says nothing; each of the other four cases shows exactly one
            // message.
            QCOMPARE(Msg::Hook::shownTexts().size(), c.chosen.isEmpty() ? 0 : 1);
        }
        QVERIFY(Msg::Hook::shownTexts().constFirst().endsWith(
            QStringLiteral(" already exists.\nDo you want to replace it?")));
        FileDialog::Hook::setNextFile(fixture.path(QStringLiteral("new.tif")));
        window->SaveAttachmentButton->click();
        QCOMPARE(fixture.readFile(QStringLiteral("new.tif")), QByteArray("II* page"));
        // Kept now, because the failing save below adds a request of its own and this one is
        // compared at the end.
        const FileDialog::OpenRequest asked = FileDialog::Hook::requests().constLast();
        // A copy that cannot be written says so and leaves nothing behind.
        Msg::Hook::clear();
        FileDialog::Hook::setNextFile(fixture.path(QStringLiteral("missing/new.tif")));
        window->SaveAttachmentButton->click();
        QCOMPARE(Msg::Hook::shownTexts().size(), 1);
        QVERIFY(Msg::Hook::shownTexts().constFirst().startsWith(
            QStringLiteral("The page could not be saved as ") + fixture.path(QStringLiteral("missing/new.tif"))));
        // The missing folder must not be created on the way to the failed copy.
        QVERIFY(!QFileInfo::exists(fixture.path(QStringLiteral("missing"))));
        QCOMPARE(
            std::make_tuple(asked.title, asked.fileName, asked.filter, asked.initialDir, asked.defaultExt, asked.save),
            std::make_tuple(QStringLiteral("Save Attachment as"), QStringLiteral("*.tif"),
                QStringLiteral("Tiff Files(*.tif)|*.tif"), gProgramDir + QStringLiteral("coverdata"),
                QStringLiteral("tif"), true));
    }

    // The checks keep the window, each with its message, in order.
    void checksKeepTheWindow()
    {
        ProgramFolderFixture fixture(4);
        QVERIFY(createMissingDatabases());
        const auto window = newFax();
        // The first press has no number, the second no cover or page, the third a page that does
        // not exist. Each press stops at its first failed check, so the messages also show the
        // order of the checks.
        window->mSendFax_Click();
        window->FaxNumber->setEditText(QStringLiteral("555-0196"));
        window->mSendFax_Click();
        window->AttachmentList->addTopLevelItem(
            new QTreeWidgetItem(QStringList { fixture.path(QStringLiteral("faxout/zrf9.tif")) }));
        window->mSendFax_Click();
        window->AttachmentList->clear();
        window->CoverPage->setCurrentIndex(0);
        makePages(fixture, { 0 });
        window->AttachmentList->addTopLevelItem(
            new QTreeWidgetItem(QStringList { fixture.path(QStringLiteral("faxout/zrf0.tif")) }));
        // With a page that exists and no cover, the question about the subject is the one check
        // left; answering No keeps the window and queues nothing.
        window->FaxSubject->setText(QStringLiteral("  Offer "));
        Msg::Hook::setNextAnswer(Msg::No);
        window->mSendFax_Click();
        QCOMPARE(Msg::Hook::shownTexts(),
            QStringList({ "You need to enter a fax number", "you need to send at least a cover page or 1 attachment",
                fixture.path(QStringLiteral("faxout/zrf9.tif")) + " does not exist",
                "The subject will not be faxed if you don't select a coverpage, continue?" }));
        QCOMPARE(window->FaxSubject->text(), QStringLiteral("Offer"));
        QVERIFY(window->cancel);
        QVERIFY(queuedRows().isEmpty());
        // The length of the one page file: "II* page" is 8 bytes. The size has been added up even
        // though the send was refused.
        QCOMPARE(window->NetWorkBytesToSend, 8);
    }

    // A sent fax: one row at the test clock, the history and the SEND FAX text; cancel false.
    void sendQueuesOneRow()
    {
        ProgramFolderFixture fixture(4);
        QVERIFY(createMissingDatabases());
        gUserMailbox = QStringLiteral("100");
        // The clock is fixed at 7 March 2024, 09:05, so the row's send time can be compared.
        // cleanup() puts the real clock back.
        Conv::setClock([] { return QDateTime(QDate(2024, 3, 7), QTime(9, 5)); });
        makePages(fixture, { 0 });
        const auto window = newFax();
        window->FaxNumber->setEditText(QStringLiteral("555-0196"));
        window->FaxName->setText(QStringLiteral(" Kim "));
        window->CoverPage->setCurrentText(QStringLiteral("Confidential!"));
        window->AttachmentList->addTopLevelItem(
            new QTreeWidgetItem(QStringList { fixture.path(QStringLiteral("faxout/zrf0.tif")) }));
        window->setCommentsText(QStringLiteral("one\ntwo"));
        window->mSendFax_Click();
        QVERIFY2(Msg::Hook::shownTexts().isEmpty(), qPrintable(Msg::Hook::shownTexts().join(u'|')));
        QVERIFY(!window->cancel);
        const QList<FaxQueueRow> rows = queuedRows();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().tofax, QStringLiteral("555-0196 "));
        // Outer blanks are cut and one blank is added, so " Kim " becomes "Kim ". The comment
        // below gets the same closing blank, and its "\n" is stored as "\r\n".
        QCOMPARE(rows.first().toname, QStringLiteral("Kim "));
        QCOMPARE(rows.first().coverpage, QStringLiteral("Confidential!"));
        QCOMPARE(rows.first().comments, QStringLiteral("one\r\ntwo "));
        QCOMPARE(rows.first().attachments, fixture.path(QStringLiteral("faxout/zrf0.tif+ ")));
        // The minute is stored without padding: 09:05 gives "5", not "05".
        QCOMPARE(rows.first().send_minutes, QStringLiteral("5"));
        QCOMPARE(rows.first().faxmailbox, 100);
        // The history keeps the number as typed, without the blank the queue adds.
        QCOMPARE(Settings::read(QStringLiteral("faxnumberhistory"), QStringLiteral("faxnumber1"), QString()),
            QStringLiteral("555-0196"));
        // The parts are counted from 1. The text breaks off just after the opening quote of the
        // next value, which is what the comparison of its end expects.
        QCOMPARE(gSendFaxSql.count(), 1);
        QVERIFY(gSendFaxSql[1].endsWith(QStringLiteral("'pending','?','")));
    }

    // A refused row is no sent fax: the database's reason is shown and the window stays.
    void refusedInsertKeepsTheWindow()
    {
        ProgramFolderFixture fixture(4);
        QVERIFY(createMissingDatabases());
        {
            // Without its table the insert fails in the database itself, after the window's own
            // checks have passed; the number and the cover below are there to satisfy those
            // checks.
            QVERIFY(Db::exec(Db::open(kConnection, Db::faxPath()), QStringLiteral("DROP TABLE faxes")));
        }
        Db::close(kConnection);
        const auto window = newFax();
        window->FaxNumber->setEditText(QStringLiteral("555-0196"));
        window->CoverPage->setCurrentText(QStringLiteral("Urgent!"));
        window->mSendFax_Click();
        QCOMPARE(Msg::Hook::shownTexts().size(), 1);
        // The table name comes from the database's own error, so finding it shows that the reason
        // is passed on and not replaced by a general text.
        QVERIFY2(Msg::Hook::shownTexts().first().contains(QStringLiteral("faxes")),
            qPrintable(Msg::Hook::shownTexts().first()));
        QVERIFY(window->cancel);
    }

    // Add to phone book: the two checks, the row with its blanks, and a number already there
    // with or without the blank; the pick fills the recipient from the chosen row, trimmed.
    void phoneBookCommands()
    {
        ProgramFolderFixture fixture(4);
        QVERIFY(createMissingDatabases());
        const auto window = newFax();
        // Four presses: no number, a number without a name, both given, and the same again. The
        // third adds the entry without a message, so the fourth finds the number already there.
        window->AddThoPhoneBookButton->click();
        window->FaxNumber->setEditText(QStringLiteral(" 555-0147 "));
        window->AddThoPhoneBookButton->click();
        window->FaxName->setText(QStringLiteral(" Lee "));
        window->AddThoPhoneBookButton->click();
        window->AddThoPhoneBookButton->click();
        {
            PhoneBook::PhoneBookFile book;
            PhoneBook::PhoneEntry bare;
            // Stored without the closing blank that the window adds, so the next press has to find
            // a number in this form as well.
            bare[PhoneBook::Field::Fax] = QStringLiteral("5550199");
            QVERIFY(book.insert(bare));
        }
        window->FaxNumber->setEditText(QStringLiteral("5550199"));
        window->AddThoPhoneBookButton->click();
        QCOMPARE(Msg::Hook::shownTexts(),
            QStringList({ "Please enter a fax number", "Please enter a name",
                "This faxnumber already exists in the phonebook", "This faxnumber already exists in the phonebook" }));
        PhoneBook::PhoneBookFile book;
        // Looked up with the blank, since that is how the window stored it.
        const std::optional<PhoneBook::PhoneEntry> added
            = book.findByKey(PhoneBook::LookupKey::Fax, QStringLiteral("555-0147 "));
        QVERIFY(added);
        using PhoneBook::Field;
        // The whole name goes into the last name, and the fields left empty hold one blank each.
        QCOMPARE(QStringList({ added->text(Field::FirstName), added->text(Field::LastName), added->text(Field::Company),
                     added->text(Field::Phone) }),
            QStringList({ " ", "Lee ", " ", " " }));

        QStringList seen;
        PhonebookForm::setTestDriver([&seen](PhonebookForm &form) {
            seen << form.OkButton->text() << (form.urlButton->isHidden() ? "url hidden" : "url shown");
            // The book also holds the bare entry without a name, so the row is found by its text
            // and not by a fixed place.
            for (int row = 0; row < form.model().rowCount(); ++row) {
                if (form.model().row(row).text.startsWith(u"Lee"))
                    form.selectRow(row);
            }
            form.pressOk();
        });
        // Both fields are emptied first, so what they hold after the pick can come only from the
        // chosen row.
        window->FaxNumber->setEditText(QString());
        window->FaxName->clear();
        window->Phonebookbutton->click();
        QCOMPARE(seen, QStringList({ "&Select", "url hidden" }));
        QCOMPARE(window->FaxNumber->currentText(), QStringLiteral("555-0147"));
        // The name is made of last name, comma and first name; the first name is blank, so
        // trimming leaves "Lee,".
        QCOMPARE(window->FaxName->text(), QStringLiteral("Lee,"));
    }

    // A workstation cannot hand the fax on yet: it says so and keeps the window.
    void workstationSaysNoConnection()
    {
        ProgramFolderFixture fixture(1);
        const auto window = newFax();
        window->FaxNumber->setEditText(QStringLiteral("555-0196"));
        // The number and the cover satisfy the earlier checks, so the missing connection is what
        // stops the send.
        window->CoverPage->setCurrentText(QStringLiteral("Urgent!"));
        window->mSendFax_Click();
        QCOMPARE(Msg::Hook::shownTexts(),
            QStringList({ "The fax could not be handed to the Fax Server: there is no connection." }));
        QVERIFY(window->cancel);
        // The window is not shown in this test, so isVisible() would be false in either case.
        // isVisibleTo() asks whether the button would appear with its window.
        QVERIFY(!window->Phonebookbutton->isVisibleTo(window.get()));
    }
};

QTEST_MAIN(TestSendfax1)
#include "tst_sendfax_1.moc"

/*
 * Tests the cover data file both through the compose window and directly on bytes. The window
 * tests queue a file name for the dialog, press a toolbar action and compare the boxes, the
 * attachment list and the comments with what the file should give. The name has to be queued
 * before the press, because the action asks for it at once. The last test passes bytes through
 * CoverDataFile's read and write without a window and checks that the result is stable.
 */
#include "fax/client/cover_data_file.h"
#include "fax/client/sendfax_1.h"
#include "support/fixture.h"
#include "widgets/file_dialog.h"
#include "widgets/message_box.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

#include <memory>

namespace {

// Gives the first column of the top-level rows in list order, so a comparison also catches rows
// that were reordered.
QStringList items(const Sendfax_1 &window)
{
    QStringList list;
    for (int i = 0; i < window.AttachmentList->topLevelItemCount(); ++i)
        list << window.AttachmentList->topLevelItem(i)->text(0);
    return list;
}

// After LoadFax the attachment list already holds one row, "Cover Page", which the expected row
// lists and the written count include.
std::unique_ptr<Sendfax_1> newFax()
{
    auto window = std::make_unique<Sendfax_1>();
    window->LoadFax();
    return window;
}

// The key is the object name of an action below the toolbar. It must exist, since the result of
// findChild is used without a check. The handler has finished when trigger returns, so callers can
// compare right away.
void press(Sendfax_1 &window, const char *key)
{
    window.Toolbar1->findChild<QAction *>(QString::fromLatin1(key))->trigger();
}

// Only builds the path; the tests here write no such page file. The rows load all the same.
QString page(const ProgramFolderFixture &fixture, int number)
{
    return fixture.path(QStringLiteral("faxout/zrf%1.tif").arg(number));
}

// Loads a file of these lines (each ended by CR LF) into the window.
void load(Sendfax_1 &window, const ProgramFolderFixture &fixture, const QStringList &lines)
{
    // Each call overwrites the same file, so a case sees its own lines only. The text must fit
    // Latin-1.
    fixture.writeFile(QStringLiteral("coverdata/in.vcd"), (lines.join(QStringLiteral("\r\n")) + "\r\n").toLatin1());
    FileDialog::Hook::setNextFile(fixture.path(QStringLiteral("coverdata/in.vcd")));
    press(window, "mloadcoversheet");
}

QStringList header(const QString &coverLine, const QString &countLine)
{
    return { "1", "2", "3", "standard", "5", coverLine, "7", "8", "9", "10", "0", countLine };
}

} // namespace

class TestCoverDataFile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Every box goes into the file in its line, and a new window filled from the file holds
    // what the first one held; a comment comes back ending in a line break.
    void saveThenLoad()
    {
        ProgramFolderFixture fixture(4);
        const auto first = newFax();
        first->FaxNumber->setEditText(QStringLiteral("5550147"));
        first->FaxName->setText(QStringLiteral("Kim"));
        first->FaxCompany->setText(QStringLiteral("Lee Co"));
        first->ResolutionFine->setChecked(true);
        first->FaxSubject->setText(QStringLiteral("Order €5"));
        first->CoverPage->setCurrentText(QStringLiteral("For Your Information"));
        first->FromFax->setText(QStringLiteral("5550100"));
        first->FromPhone->setText(QStringLiteral("5550101"));
        first->FromName->setText(QStringLiteral("Bob"));
        first->FromCompany->setText(QStringLiteral("North"));
        first->UseCallingCard->setChecked(true);
        // Added out of numeric order, so that sorting the rows on save or load would fail the
        // test.
        for (const int number : { 3, 1 })
            first->AttachmentList->addTopLevelItem(new QTreeWidgetItem(QStringList { page(fixture, number) }));
        first->setCommentsText(QStringLiteral("first\nsecond"));
        FileDialog::Hook::setNextFile(fixture.path(QStringLiteral("coverdata/bob.vcd")));
        press(*first, "msavecoversheet");

        // value() gives an empty request when no dialog was asked for, so the comparisons below
        // fail instead of reading past the end.
        const FileDialog::OpenRequest asked = FileDialog::Hook::requests().value(0);
        QCOMPARE(QStringList({ asked.title, asked.fileName, asked.filter, asked.initialDir, asked.defaultExt }),
            QStringList({ "Save Cover Data as", "*.vcd", "ZededAvoz Cover Data File(*.vcd)|*.vcd",
                fixture.path(QStringLiteral("coverdata")), "vcd" }));
        QVERIFY(asked.save);
        // The literal is split after \x80 because a hex escape takes in every hex digit that
        // follows, and the 5 would become part of it. The count is 3: the "Cover Page" row and the
        // two pages. The comment's bare LF is written as CR LF.
        QCOMPARE(fixture.readFile(QStringLiteral("coverdata/bob.vcd")),
            QByteArray("5550147\r\nKim\r\nLee Co\r\nfine\r\nOrder \x80"
                       "5\r\nFor Your Information\r\n5550100\r\n5550101\r\nBob\r\nNorth\r\n1\r\n3\r\nCover Page\r\n")
                + page(fixture, 3).toUtf8() + "\r\n" + page(fixture, 1).toUtf8() + "\r\nfirst\r\nsecond\r\n");

        const auto second = newFax();
        FileDialog::Hook::setNextFile(fixture.path(QStringLiteral("coverdata/bob.vcd")));
        press(*second, "mloadcoversheet");
        QCOMPARE(FileDialog::Hook::requests().value(1).title, QStringLiteral("Load Cover Data"));
        QVERIFY(!FileDialog::Hook::requests().value(1).save);
        // Pointers to members let one loop compare the same box in both windows. The fax number is
        // a combo box and is compared on its own below.
        for (QLineEdit *Sendfax_1::*box : { &Sendfax_1::FaxName, &Sendfax_1::FaxCompany, &Sendfax_1::FaxSubject,
                 &Sendfax_1::FromFax, &Sendfax_1::FromPhone, &Sendfax_1::FromName, &Sendfax_1::FromCompany })
            QCOMPARE((second.get()->*box)->text(), (first.get()->*box)->text());
        QCOMPARE(second->FaxNumber->currentText(), QStringLiteral("5550147"));
        QVERIFY(second->ResolutionFine->isChecked());
        QCOMPARE(second->CoverPage->currentText(), QStringLiteral("For Your Information"));
        QVERIFY(second->UseCallingCard->isChecked());
        QCOMPARE(items(*second), items(*first));
        QCOMPARE(second->commentsText(), QStringLiteral("first\r\nsecond\r\n"));
        QVERIFY(Msg::Hook::shownTexts().isEmpty());
    }

    // What a file may change: a cover the list lacks leaves the choice; a count that is no
    // number loads no rows and takes the rest as comments; rows outside faxout are skipped and
    // ten rows at most are added; a short file changes the boxes of its lines only; a cancelled
    // dialog changes nothing.
    void loadedValues()
    {
        ProgramFolderFixture fixture(4);
        QStringList twelvePages;
        // Two pages more than the ten rows a load may add.
        for (int number = 0; number < 12; ++number)
            twelvePages << page(fixture, number);
        struct Case {
            const char *name;
            // An empty list stands for a cancelled dialog.
            QStringList lines;
            QString cover;
            QStringList rows;
            QString comments;
            QString subject;
        };
        const QString before = QStringLiteral("before");
        // A file that reaches its count line replaces the attachment list, so even "Cover Page"
        // goes when the count is 0 or unusable. In "rows outside faxout" the count 14 covers the
        // foreign path, twelve pages and "Cover Page". The foreign path is skipped, pages 0 to 9
        // fill the ten rows, and pages 10 and 11 and "Cover Page" are dropped. All 14 lines are
        // still consumed, so only c becomes the comment.
        const QList<Case> cases = {
            { "cover the list lacks", header("Overdue!", "0") << "c", "Urgent!", {}, "c\r\n", "5" },
            { "cover with outer blanks", header("  Confidential!  ", "0"), "Confidential!", {}, "", "5" },
            { "count no number", header("Urgent!", "x") << page(fixture, 4) << "c", "Urgent!", {},
                page(fixture, 4) + "\r\nc\r\n", "5" },
            { "count beyond 16 bits", header("Urgent!", "70000") << page(fixture, 4), "Urgent!", {},
                page(fixture, 4) + "\r\n", "5" },
            { "count past any integer", header("Urgent!", "9e999") << page(fixture, 4), "Urgent!", {},
                page(fixture, 4) + "\r\n", "5" },
            { "rows outside faxout",
                header("Urgent!", "14") << "/etc/hostname" << twelvePages << "Cover Page"
                                        << "c",
                "Urgent!", twelvePages.mid(0, 10), "c\r\n", "5" },
            { "short file", { "1", "2", "3", "standard", "5" }, "Urgent!", { "Cover Page", before }, before, "5" },
            { "cancelled", {}, "Urgent!", { "Cover Page", before }, before, before },
        };
        for (const Case &test : cases) {
            const auto window = newFax();
            // Every box starts with a known value, so an untouched box can be told from one the
            // file has set.
            window->CoverPage->setCurrentText(QStringLiteral("Urgent!"));
            window->AttachmentList->addTopLevelItem(new QTreeWidgetItem(QStringList { before }));
            window->setCommentsText(before);
            window->FaxSubject->setText(before);
            window->FromName->setText(before);
            // No file name is queued here, so the dialog returns as if cancelled.
            if (test.lines.isEmpty())
                press(*window, "mloadcoversheet");
            else
                load(*window, fixture, test.lines);
            QCOMPARE(window->CoverPage->currentText(), test.cover);
            QCOMPARE(items(*window), test.rows);
            QCOMPARE(window->commentsText(), test.comments);
            QCOMPARE(window->FaxSubject->text(), test.subject);
            QCOMPARE(window->FromName->text(), test.lines.size() >= 9 ? QStringLiteral("9") : before);
        }
        QVERIFY(Msg::Hook::shownTexts().isEmpty());
    }

    // A file read and written again gives the same bytes, whatever line ends it came with.
    void writtenBack()
    {
        const QByteArray lf("n\nname\ncompany\nfine\ns\nUrgent!\nf\np\nfn\nfc\n1\n1\nCover Page\none\n\ntwo");
        const QByteArray written = CoverDataFile::write(CoverDataFile::read(lf).data);
        QCOMPARE(written,
            QByteArray("n\r\nname\r\ncompany\r\nfine\r\ns\r\nUrgent!\r\nf\r\np\r\nfn\r\nfc\r\n1\r\n1\r\nCover "
                       "Page\r\none\r\n\r\ntwo\r\n"));
        // The first pass turns the line ends into CR LF and adds the last one; a second pass must
        // find nothing left to change.
        QCOMPARE(CoverDataFile::write(CoverDataFile::read(written).data), written);
        QCOMPARE(CoverDataFile::read(QByteArray()).lines, 0);
    }
};

QTEST_MAIN(TestCoverDataFile)
#include "tst_cover_data_file.moc"

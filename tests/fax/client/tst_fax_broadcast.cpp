// The broadcast list window and its one-recipient dialog: row keys, Add, Edit, Delete, the
// phone book pick, Open and Save of list files, Ok's check, and the layout of edition 1.

#include "core/app_state.h"
#include "core/schema.h"
#include "fax/client/frm_edit_fax_broadcast.h"
#include "fax/client/frm_fax_broadcast.h"
#include "phonebook/phone_book_table.h"
#include "phonebook/windows/phonebook_form.h"
#include "support/fixture.h"
#include "widgets/file_dialog.h"
#include "widgets/message_box.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <map>

namespace {

QStringList keys(const frmFaxBroadcast &list)
{
    QStringList all;
    for (int row = 0; row < list.rowCount(); ++row)
        all << list.rowKey(row);
    return all;
}

// The dialog's driver: types the three values and presses Ok, or Cancel for a null number.
void answerDialog(const char *number, const char *name = "", const char *company = "")
{
    frmEditFaxBroadcast::setTestDriver([=](frmEditFaxBroadcast &dialog) {
        if (!number) {
            dialog.pressCancel();
            return;
        }
        dialog.FaxNumber->setText(QString::fromLatin1(number));
        dialog.FaxNAme->setText(QString::fromLatin1(name));
        dialog.FaxCompany->setText(QString::fromLatin1(company));
        dialog.pressOk();
        if (dialog.isVisible())
            dialog.pressCancel();
    });
}

std::map<QString, int> buttonLefts(int edition)
{
    ProgramFolderFixture fixture(edition);
    frmFaxBroadcast &list = frmFaxBroadcast::load();
    std::map<QString, int> lefts;
    for (QPushButton *button : list.findChildren<QPushButton *>())
        lefts[button->objectName()] = button->x();
    lefts[QStringLiteral("width")] = list.Phonebookbutton->width();
    frmFaxBroadcast::unload();
    return lefts;
}

} // namespace

class TestFaxBroadcast : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { resetAllGlobals(); }

    // Keys go on from the window's counter, also after a delete; Edit keeps a row's key and
    // place; the dialog trims the number and refuses an empty one; Cancel changes nothing.
    void addEditDelete()
    {
        ProgramFolderFixture fixture(4);
        frmFaxBroadcast &list = frmFaxBroadcast::load();
        QCOMPARE(list.windowTitle(), QStringLiteral("Select the fax numbers you want to broadcast this fax to"));
        QStringList captions;
        answerDialog(" 555-0101 ", " Kim ", "Kim Co");
        list.pressAdd();
        answerDialog("555-0102", "Lee");
        list.pressAdd();
        QCOMPARE(keys(list), QStringList({ "L0", "L1" }));
        QCOMPARE(list.recipients().first(), BroadcastRecipient({ "555-0101", " Kim ", "Kim Co" }));

        list.ListView1->setCurrentItem(list.ListView1->topLevelItem(0));
        list.pressDelete();
        answerDialog("555-0103");
        list.pressAdd();
        QCOMPARE(keys(list), QStringList({ "L1", "L2" }));

        frmEditFaxBroadcast::setTestDriver([&captions](frmEditFaxBroadcast &dialog) {
            captions << dialog.windowTitle() << dialog.FaxNumber->text() + u'|' + dialog.FaxNAme->text();
            dialog.FaxNumber->setText(QStringLiteral("  "));
            dialog.pressOk();
            dialog.FaxNumber->setText(QStringLiteral("555-0199"));
            dialog.pressOk();
        });
        list.ListView1->setCurrentItem(list.ListView1->topLevelItem(0));
        list.pressEdit();
        answerDialog(nullptr);
        list.ListView1->setCurrentItem(list.ListView1->topLevelItem(1));
        list.pressEdit();
        list.pressAdd();
        QCOMPARE(captions, QStringList({ "Edit a Fax Number", "555-0102|Lee" }));
        QCOMPARE(Msg::Hook::shownTexts(), QStringList({ "You must enter a fax number" }));
        QCOMPARE(keys(list), QStringList({ "L1", "L2" }));
        QCOMPARE(list.recipients(), QList<BroadcastRecipient>({ { "555-0199", "Lee", "" }, { "555-0103", "", "" } }));

        // The dialog's number box takes only a fax number's keys.
        frmEditFaxBroadcast dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QTest::keyClicks(dialog.FaxNumber, QStringLiteral("5a5 +5-0#*!,9"));
        QCOMPARE(dialog.FaxNumber->text(), QStringLiteral("555-0#*!,9"));
        QCOMPARE(dialog.FaxNAme->maxLength(), 40);
    }

    // Three columns a third of the list wide less 25 twips each, with their keys; edition 1
    // hides the phone book button and the next five buttons close its gap.
    void layout()
    {
        {
            ProgramFolderFixture fixture(4);
            frmFaxBroadcast &list = frmFaxBroadcast::load();
            for (int column = 0; column < 3; ++column)
                QCOMPARE(list.ListView1->columnWidth(column), (list.ListView1->width() * 15 / 3 - 25) / 15);
            QCOMPARE(list.ListView1->headerItem()->data(2, Qt::UserRole).toString(), QStringLiteral("companyname"));
            QCOMPARE(list.ListView1->headerItem()->text(0), QStringLiteral("Fax Number"));
            QVERIFY(list.OkButton->isDefault());
            frmFaxBroadcast::unload();
        }
        const std::map<QString, int> full = buttonLefts(4);
        const std::map<QString, int> workstation = buttonLefts(1);
        const int w = full.at(QStringLiteral("width"));
        const std::map<QString, int> shift = { { "OpenButton", 5 * w / 6 }, { "SaveButton", 4 * w / 6 },
            { "EditButton", 3 * w / 6 }, { "DeleteAttachmentbutton", 2 * w / 6 }, { "OkButton", w / 6 },
            { "CancelButton", 0 }, { "HelpButton", 0 }, { "AddAttachmentbutton", 0 } };
        for (const auto &[name, by] : shift)
            QCOMPARE(full.at(name) - workstation.at(name), by);
        ProgramFolderFixture fixture(1);
        QVERIFY(frmFaxBroadcast::load().Phonebookbutton->isHidden());
    }

    // Open appends a file's rows (twice opened, twice listed); Save shows the path, then writes
    // the rows; an empty list saves nothing and Ok wants a number in every row.
    void openSaveAndOk()
    {
        ProgramFolderFixture fixture(4);
        fixture.writeFile(QStringLiteral("list.txt"), "\"5550147\",\"Lee, K\",\"Lee Co\"\r\n\r\n,Nobody\r\n");
        frmFaxBroadcast &list = frmFaxBroadcast::load();
        list.pressSave();
        QVERIFY(FileDialog::Hook::requests().isEmpty());
        for (int i = 0; i < 2; ++i) {
            FileDialog::Hook::setNextFile(fixture.path(QStringLiteral("list.txt")));
            list.pressOpen();
        }
        FileDialog::Hook::setNextFile(QString());
        list.pressOpen();
        QCOMPARE(keys(list), QStringList({ "L0", "L1", "L2", "L3" }));
        QCOMPARE(list.recipients().first(), BroadcastRecipient({ "5550147", "Lee", "K,Lee Co" }));
        const FileDialog::OpenRequest open = FileDialog::Hook::requests().first();
        QCOMPARE(std::make_tuple(open.title, open.fileName, open.filter, open.initialDir, open.defaultExt),
            std::make_tuple(QStringLiteral("Select a text file"), QStringLiteral("*.txt"),
                QStringLiteral("text files(*.txt)|*.txt"), gProgramDir, QStringLiteral("txt")));

        list.show();
        list.pressOk();
        QCOMPARE(Msg::Hook::shownTexts(), QStringList({ "You must have a fax number in each entry" }));
        QVERIFY(list.cancel);
        QVERIFY(list.isVisible());
        for (int row : { 3, 1 }) {
            list.ListView1->setCurrentItem(list.ListView1->topLevelItem(row));
            list.pressDelete();
        }
        list.pressOk();
        QVERIFY(!list.cancel);
        QVERIFY(!list.isVisible());

        Msg::Hook::clear();
        const QString saved = fixture.path(QStringLiteral("saved.txt"));
        FileDialog::Hook::setNextFile(saved);
        list.pressSave();
        QCOMPARE(FileDialog::Hook::requests().constLast().title, QStringLiteral("Enter or Select a file name"));
        QCOMPARE(Msg::Hook::shownTexts(), QStringList({ saved }));
        QCOMPARE(fixture.readFile(QStringLiteral("saved.txt")),
            QByteArray("\"5550147\",\"Lee\",\"K,Lee Co\"\r\n\"5550147\",\"Lee\",\"K,Lee Co\"\r\n"));
    }

    // Rows picked in the phone book are taken trimmed, in list order, even when it is closed
    // with Close; the phone book asks for a choice of several with "&Select".
    void phoneBookPick()
    {
        ProgramFolderFixture fixture(4);
        QVERIFY(createMissingDatabases());
        {
            PhoneBook::PhoneBookFile book;
            for (const char *name : { "Adams", "Baker", "Clark" }) {
                PhoneBook::PhoneEntry entry;
                entry[PhoneBook::Field::LastName] = QString::fromLatin1(name) + u' ';
                entry[PhoneBook::Field::Company] = QString::fromLatin1(name) + QStringLiteral(" Co ");
                entry[PhoneBook::Field::Fax] = QStringLiteral(" 555-") + QString::fromLatin1(name).left(1) + u' ';
                QVERIFY(book.insert(entry));
            }
        }
        QString okCaption;
        PhonebookForm::setTestDriver([&okCaption](PhonebookForm &book) {
            okCaption = book.OkButton->text();
            book.selectRow(2);
            book.selectRow(0);
            book.pressClose();
        });
        frmFaxBroadcast &list = frmFaxBroadcast::load();
        answerDialog("1");
        list.pressAdd();
        list.pressPhoneBook();
        QCOMPARE(okCaption, QStringLiteral("&Select"));
        QCOMPARE(keys(list), QStringList({ "L0", "L1", "L2" }));
        QCOMPARE(list.recipients().mid(1),
            QList<BroadcastRecipient>({ { "555-A", "Adams,", "Adams Co" }, { "555-C", "Clark,", "Clark Co" } }));
    }
};

QTEST_MAIN(TestFaxBroadcast)
#include "tst_fax_broadcast.moc"

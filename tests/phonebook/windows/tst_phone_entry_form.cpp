// The entry dialog as the operator uses it: what it loads, what its number boxes let through,
// what Ok stores or refuses, and that an edit is never lost unreported.

#include "core/database.h"
#include "core/routines.h"
#include "core/schema.h"
#include "phonebook/phone_book.h"
#include "phonebook/phone_book_table.h"
#include "phonebook/windows/phone_entry_form.h"
#include "support/fixture.h"
#include "widgets/message_box.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using PhoneBook::Field;
using PhoneBook::PhoneBookFile;
using PhoneBook::PhoneEntry;

namespace {

// Opens the entry dialog over a fixture folder, fills its boxes, presses its buttons and reads the
// phone_book table back through separate PhoneBookFile objects. The global gPhoneEntryId decides
// what Ok does: empty means a new row, an id means an edit of that row. The constructor already
// loads the row, so the id and the row must be in place before the form is made. Message boxes do
// not wait for a person: a hook collects their texts, and the tests compare those with what the
// operator should have been told.
const QString kNoFile = QStringLiteral("the file voice.mdb does not exist");

// Goes past the dialog, so a test can start from a row the dialog itself would not write, such as
// one with most columns Null. Fields not named in the list stay without a value. The result is the
// new phone_id, or -1 when the insert gives none.
qint64 addRow(std::initializer_list<std::pair<Field, QString>> texts)
{
    PhoneEntry entry;
    for (const auto &[field, text] : texts)
        entry[field] = text;
    PhoneBookFile book;
    return book.insert(entry).value_or(-1);
}

// Opens the book afresh for the read, so the result is what reached the table and not what the
// dialog still holds.
std::optional<PhoneEntry> row(qint64 id)
{
    PhoneBookFile book;
    return book.read(id);
}

int rowCount()
{
    PhoneBookFile book;
    return Db::scalar(book.database(), QStringLiteral("SELECT count(*) FROM phone_book")).toInt();
}

// The row the last Ok inserted.
std::optional<PhoneEntry> lastRow()
{
    PhoneBookFile book;
    // The highest phone_id is taken as the newest row. On an empty table max() is Null, which
    // converts to 0, so after a refused insert the id looked for is 0; okRefusesOrStores does not
    // look at the result in that case.
    return book.read(Db::scalar(book.database(), QStringLiteral("SELECT max(phone_id) FROM phone_book")).toLongLong());
}

// A folder with voice.mdb in the edition, and the message boxes answering through the hook.
struct Folder {
    explicit Folder(int edition = 2)
        : folder(edition)
    {
        // The fixture member is constructed before this body runs, so the databases are created
        // with the folder already in place.
        createMissingDatabases();
        Msg::Hook::setEnabled(true);
        // The hook's list outlives a single test, so texts collected earlier are dropped before
        // this test counts its own.
        Msg::Hook::clear();
    }
    // Done in the destructor because a failed QCOMPARE returns from the test at once; the hook is
    // switched off on that way out too.
    ~Folder() { Msg::Hook::setEnabled(false); }
    ProgramFolderFixture folder;
};

} // namespace

class TestPhoneEntryForm : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls init before every test function and again before every data row, so rows of
    // one table do not hand their globals on to the next.
    void init() { resetAllGlobals(); }

    void boxesCarryTheirNamesCaptionsAndLimits()
    {
        Folder folder;
        PhoneEntryForm form;
        QCOMPARE(form.windowTitle(), QStringLiteral("Phonebook Entry"));
        // The column table drives the check: it gives the object name, caption and limit of the
        // box for each column. A box renamed in the form but not in the table is not found here,
        // and the failure message names it.
        for (const PhoneBook::ColumnInfo &info : PhoneBook::columns()) {
            QWidget *box = form.findChild<QWidget *>(QLatin1String(info.box));
            QVERIFY2(box, info.box);
            QCOMPARE(box->accessibleName(), QLatin1String(info.caption));
            if (auto *line = qobject_cast<QLineEdit *>(box))
                QCOMPARE(line->maxLength(), info.limit);
            // A caller's longer text keeps only the limit.
            form.setBoxText(info.field, QString(250, u'7'));
            // A limit of 0 means none, so such a box must give back all 250 characters; with a
            // limit of 50 it would give back 50.
            QCOMPARE(form.boxText(info.field).size(), qsizetype(info.limit ? info.limit : 250));
        }
        QCOMPARE(form.salutation->count(), 7);
        QCOMPARE(form.salutation->itemText(0), QStringLiteral("Dr."));
        QCOMPARE(form.salutation->itemText(6), QStringLiteral("Sir."));
        QVERIFY(form.OkButton->isDefault());
        // The box is ticked but hidden, so the operator cannot change it; the tests that store a
        // row accordingly expect usehandle 1.
        QVERIFY(form.UseHandle->isChecked() && form.UseHandle->isHidden());
        QVERIFY(!form.MailButton->accessibleName().isEmpty() && !form.RunInterNetButton->accessibleName().isEmpty());
    }

    void okRefusesOrStores_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::addColumn<QString>("lastName");
        QTest::addColumn<QString>("handle");
        QTest::addColumn<QString>("message"); // "" when stored
        QTest::addColumn<QString>("handleBox"); // the box after Ok
        QTest::addColumn<QString>("storedLastName");
        QTest::addColumn<QString>("storedHandle");

        const QString noSpaces = QStringLiteral("You cannot have spaces in the Directory ID");
        QTest::newRow("blank last name") << false << "   " << "" << "You must enter a last name." << "" << ""
                                         << "";
        QTest::newRow("apostrophe") << false << "O'Brien" << "" << "" << "" << "O'Brien" << "";
        QTest::newRow("id trimmed") << false << "Lee" << " ab12 " << "" << "ab12" << "Lee" << "ab12";
        // The outer blanks are cut even though the entry is refused: " ab 12 " leaves "ab 12" in
        // the box, and the blank inside is what Ok objects to.
        QTest::newRow("blank inside id") << false << "Lee" << " ab 12 " << noSpaces << "ab 12" << "" << "";
        QTest::newRow("insert trims") << false << " Lee " << "" << "" << "" << "Lee" << "";
        // An insert and an update differ here. The same " Lee " is stored as "Lee" for a new row,
        // but with both blanks for an existing one; the Directory ID is trimmed in both cases.
        QTest::newRow("update keeps blanks") << true << " Lee " << "" << "" << "" << " Lee " << "";
        QTest::newRow("update trims the id") << true << "Lee" << " ab12 " << "" << "ab12" << "Lee" << "ab12";
        QTest::newRow("update refuses blank") << true << " " << "" << "You must enter a last name." << "" << "Old"
                                              << "";
    }

    void okRefusesOrStores()
    {
        QFETCH(bool, existing);
        QFETCH(QString, lastName);
        QFETCH(QString, handle);
        QFETCH(QString, message);
        QFETCH(QString, handleBox);
        QFETCH(QString, storedLastName);
        QFETCH(QString, storedHandle);
        // Edition 7 shows the Directory ID for new and existing rows alike, so both kinds of data
        // row use a box the operator could reach.
        Folder folder(7);
        const qint64 id = existing ? addRow({ { Field::LastName, "Old" } }) : -1;
        gPhoneEntryId = existing ? QString::number(id) : QString();

        PhoneEntryForm form;
        form.LastNAme->setText(lastName);
        form.Handle->setText(handle);
        form.pressOk();

        QCOMPARE(Msg::Hook::shownTexts(), message.isEmpty() ? QStringList() : QStringList { message });
        // The form is never shown, and a dialog that has not been closed has the result 0, which
        // equals Rejected. For a refused entry this therefore says that Ok did not accept, not
        // that the dialog was cancelled.
        QCOMPARE(form.result(), message.isEmpty() ? int(QDialog::Accepted) : int(QDialog::Rejected));
        QCOMPARE(form.Handle->text(), handleBox);
        // Trimming the last name happens on the way to the table only: the box keeps " Lee " as
        // typed, while the Directory ID box above is rewritten.
        QCOMPARE(form.LastNAme->text(), lastName);
        const std::optional<PhoneEntry> stored = existing ? row(id) : lastRow();
        // An edit leaves one row whether it is stored or refused, which also shows that an update
        // does not insert. A new entry leaves no row when refused and one when stored.
        QCOMPARE(rowCount(), existing || !message.isEmpty() ? (existing ? 1 : 0) : 1);
        // An empty expected name marks the refusals that leave no row to look at. The refused
        // update expects "Old" instead, so its row is still checked for being untouched.
        if (!storedLastName.isEmpty()) {
            QVERIFY(stored);
            QCOMPARE(stored->text(Field::LastName), storedLastName);
            QCOMPARE(stored->text(Field::Handle), storedHandle);
            // A refused update leaves the row as addRow wrote it, without a usehandle, so the
            // value is checked only after a store.
            if (message.isEmpty())
                QCOMPARE(stored->usehandle, std::optional<int>(1));
        }
    }

    void numberBoxesTakeOnlyTypedDigits()
    {
        Folder folder;
        PhoneEntryForm form;
        for (QLineEdit *box :
            { form.PhoneNumber, form.DirectPhone, form.FaxNumber, form.Homephone, form.MobilePhone, form.Pager }) {
            form.type(box->objectName(), QStringLiteral("+44 (20) 555-0123 ext"));
            // Typing "+44 (20) 555-0123 ext" leaves the digits 44, 20, 555 and 0123, joined to
            // 44205550123.
            QCOMPARE(box->text(), QStringLiteral("44205550123"));
            // Backspace is no digit but must still get through the filter, or a mistyped number
            // could not be corrected. It takes the final 3 away, and the pager value stored at the
            // end is this shortened one.
            QTest::keyClick(box, Qt::Key_Backspace);
            QCOMPARE(box->text(), QStringLiteral("4420555012"));
        }
        // The clipboard shortcuts do nothing in them; the mouse's paste and a caller's text pass.
        QGuiApplication::clipboard()->setText(QStringLiteral("+44"));
        // The loop left 4420555012 in this box; it is emptied so that anything the shortcuts put
        // in would show.
        form.PhoneNumber->clear();
        QTest::keyClick(form.PhoneNumber, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(form.PhoneNumber, Qt::Key_Insert, Qt::ShiftModifier);
        QCOMPARE(form.PhoneNumber->text(), QString());
        // Calling paste() sends no key press, so the key filter does not see it and the plus sign
        // stays.
        form.PhoneNumber->paste();
        QCOMPARE(form.PhoneNumber->text(), QStringLiteral("+44"));
        form.FaxNumber->setText(QStringLiteral("(020) 555"));
        QCOMPARE(form.FaxNumber->text(), QStringLiteral("(020) 555"));
        // The address boxes have no filter.
        form.type(QStringLiteral("IPAddress"), QStringLiteral("10.0.0.7"));
        form.type(QStringLiteral("Handle"), QStringLiteral("ann-42"));
        QCOMPARE(form.IPAddress->text(), QStringLiteral("10.0.0.7"));
        QCOMPARE(form.Handle->text(), QStringLiteral("ann-42"));
        // Numbers are stored as the boxes hold them, without normalisation.
        form.LastNAme->setText(QStringLiteral("Lee"));
        form.pressOk();
        QVERIFY(lastRow());
        // The three boxes were filled in three ways, by paste, by setText and by typing, and each
        // text must reach its column unchanged, with plus sign and brackets where the box had
        // them.
        QCOMPARE(lastRow()->text(Field::Phone), QStringLiteral("+44"));
        QCOMPARE(lastRow()->text(Field::Fax), QStringLiteral("(020) 555"));
        QCOMPARE(lastRow()->text(Field::Pager), QStringLiteral("4420555012"));
    }

    void theDirectoryIdShowsWhereItIsUsed_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<bool>("existing");
        QTest::addColumn<bool>("shown");
        QTest::newRow("edition 2, new") << 2 << false << true;
        // The one combination that hides the box: an existing row in edition 2. A new row in the
        // same edition still shows it.
        QTest::newRow("edition 2, edit") << 2 << true << false;
        QTest::newRow("edition 6, edit") << 6 << true << true;
        QTest::newRow("edition 7, edit") << 7 << true << true;
        QTest::newRow("edition 7, new") << 7 << false << true;
    }

    void theDirectoryIdShowsWhereItIsUsed()
    {
        QFETCH(int, edition);
        QFETCH(bool, existing);
        QFETCH(bool, shown);
        Folder folder(edition);
        gPhoneEntryId = existing ? QString::number(addRow({ { Field::LastName, "Lee" } })) : QString();
        PhoneEntryForm form;
        // isHidden is asked instead of isVisible because the form has not been shown yet; until
        // then isVisible is false for every child, whatever the form decided.
        QCOMPARE(!form.Handle->isHidden(), shown);
        QCOMPARE(!form.Label2->isHidden(), shown);
        QVERIFY(form.UseHandle->isHidden());
        // A picture of each row's dialog for a person to look at.
        const QString shots = qEnvironmentVariable("PARLOMAX_SCREENSHOT");
        if (!shots.isEmpty()) {
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            // The data tag becomes the file name with its blanks replaced, so "edition 2, new" is
            // saved as edition_2,_new.png.
            form.grab().save(shots + u'/' + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_')
                + QStringLiteral(".png"));
        }
    }

    // Every column loads trimmed and saves back; Nulls come back as empty texts.
    void anEditLoadsEveryColumnAndStoresEmptyTextsForNulls()
    {
        Folder folder;
        // The blanks after "Smith " and before " Wales" are there to be trimmed on loading, and
        // the line break in the comment must survive it.
        const qint64 full = addRow({ { Field::LastName, "Smith " }, { Field::Country, " Wales" },
            { Field::Salutation, "Dr." }, { Field::Comment, "two\nlines" }, { Field::Phone, "0123" } });
        gPhoneEntryId = QString::number(full);
        {
            PhoneEntryForm form;
            QCOMPARE(form.LastNAme->text(), QStringLiteral("Smith"));
            QCOMPARE(form.Country->text(), QStringLiteral("Wales"));
            QCOMPARE(form.salutation->currentText(), QStringLiteral("Dr."));
            QCOMPARE(form.Comment->toPlainText(), QStringLiteral("two\nlines"));
            form.Country->setText(QStringLiteral("Cymru"));
            form.pressOk();
        }
        QCOMPARE(row(full)->text(Field::Country), QStringLiteral("Cymru"));
        // The phone box was not touched, so this shows that Ok writes the loaded texts back
        // unharmed along with the one that changed.
        QCOMPARE(row(full)->text(Field::Phone), QStringLiteral("0123"));

        const qint64 bare = addRow({ { Field::LastName, "Lee" } });
        gPhoneEntryId = QString::number(bare);
        {
            PhoneEntryForm form;
            for (const PhoneBook::ColumnInfo &info : PhoneBook::columns()) {
                if (info.field != Field::LastName)
                    QCOMPARE(form.boxText(info.field), QString());
            }
            form.pressOk();
        }
        const std::optional<PhoneEntry> stored = row(bare);
        // has_value is asked because it tells a stored empty text from a Null, which a comparison
        // with an empty string might not.
        for (const PhoneBook::ColumnInfo &info : PhoneBook::columns())
            QVERIFY2((*stored)[info.field].has_value(), info.column);
        QCOMPARE(stored->text(Field::FirstName), QString(""));
        QCOMPARE(stored->usehandle, std::optional<int>(1));
        // Two rows were added and both were then edited; a count of 2 shows that neither edit
        // inserted a row of its own.
        QCOMPARE(rowCount(), 2);
    }

    // An edit whose row was deleted after the load is reported, the dialog stays open with
    // the boxes as typed, and nothing is written; Cancel leaves.
    void anEditOfADeletedRowIsReportedNotLost()
    {
        Folder folder;
        gPhoneEntryId = QString::number(addRow({ { Field::LastName, "Lee" } }));
        PhoneEntryForm form;
        bool stayedOpen = false;
        // The form above has already loaded the row, so the driver can delete it behind the
        // dialog's back and then press Ok on boxes that looked valid.
        PhoneEntryForm::setTestDriver([&](PhoneEntryForm &dialog) {
            {
                PhoneBookFile book;
                QVERIFY(book.remove(gPhoneEntryId.toLongLong()));
            }
            dialog.FirstName->setText(QStringLiteral("Ann"));
            dialog.pressOk();
            // Read inside the driver, between Ok and Cancel, because after showModal returns the
            // dialog is closed in any case.
            stayedOpen = dialog.isVisible();
            dialog.pressCancel();
        });
        QCOMPARE(form.showModal(), int(QDialog::Rejected));
        QVERIFY(stayedOpen);
        QCOMPARE(Msg::Hook::shownTexts(),
            QStringList { QStringLiteral("The phone book entry could not be saved: the entry no longer exists") });
        QCOMPARE(form.FirstName->text(), QStringLiteral("Ann"));
        QCOMPARE(rowCount(), 0);
    }

    void failuresAreReportedAndTheBoxesKept_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::addColumn<bool>("withoutFile"); // else the table is gone
        QTest::addColumn<QString>("message");
        QTest::newRow("insert, no file") << false << true
                                         << QStringLiteral("The phone book entry could not be saved: ") + kNoFile;
        QTest::newRow("insert fails") << false << false
                                      << QStringLiteral("The phone book entry could not be saved: no such table");
        QTest::newRow("update fails") << true << false
                                      << QStringLiteral("The phone book entry could not be saved: no such table");
    }

    void failuresAreReportedAndTheBoxesKept()
    {
        QFETCH(bool, existing);
        QFETCH(bool, withoutFile);
        QFETCH(QString, message);
        Folder folder;
        gPhoneEntryId = existing ? QString::number(addRow({ { Field::LastName, "Lee" } })) : QString();
        // The form is made while the file and table are still whole, so the load succeeds and the
        // one message expected below comes from the save.
        PhoneEntryForm form;
        if (withoutFile) {
            QVERIFY(QFile::remove(Db::voicePath()));
        } else {
            PhoneBookFile book;
            QVERIFY(Db::exec(book.database(), QStringLiteral("DROP TABLE phone_book")));
        }
        form.LastNAme->setText(QStringLiteral(" Lee "));
        form.PhoneNumber->setText(QStringLiteral("0123"));
        form.pressOk();
        QCOMPARE(Msg::Hook::shownTexts().size(), 1);
        // Only the beginning is compared, since after "no such table" the database engine adds
        // wording of its own.
        QVERIFY2(Msg::Hook::shownTexts().first().startsWith(message), qPrintable(Msg::Hook::shownTexts().first()));
        QCOMPARE(form.result(), int(QDialog::Rejected));
        QCOMPARE(form.LastNAme->text(), QStringLiteral(" Lee "));
        QCOMPARE(form.PhoneNumber->text(), QStringLiteral("0123"));
        // With the file removed, the failed save must not have created a new one; with only the
        // table dropped, the file must still be there.
        QVERIFY(!QFile::exists(Db::voicePath()) == withoutFile);
    }

    void aFileThatCannotBeOpenedAtLoadIsReported()
    {
        // The bare fixture is used instead of Folder because Folder would create voice.mdb, and
        // this test needs it to be missing. The hook is therefore switched on and off by hand.
        ProgramFolderFixture folder;
        Msg::Hook::setEnabled(true);
        gPhoneEntryId = QStringLiteral("1");
        PhoneEntryForm form;
        QCOMPARE(Msg::Hook::shownTexts(), QStringList { QStringLiteral("The phone book could not be opened: ") + kNoFile });
        QCOMPARE(form.LastNAme->text(), QString());
        Msg::Hook::setEnabled(false);
    }

    void mailAndWebOpenTheBoxText_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("website");
        QTest::addColumn<QStringList>("opened");
        QTest::newRow("both") << "ann@example.org" << "www.example.org"
                              << QStringList { "mailto:ann@example.org", "www.example.org" };
        QTest::newRow("empty boxes") << "" << "" << QStringList();
        // Nothing is trimmed or escaped: " a@b " keeps its blanks behind mailto:, and the web
        // address keeps its query part.
        QTest::newRow("as typed") << " a@b " << "https://example.org/x?y=1"
                                  << QStringList { "mailto: a@b ", "https://example.org/x?y=1" };
    }

    void mailAndWebOpenTheBoxText()
    {
        QFETCH(QString, email);
        QFETCH(QString, website);
        QFETCH(QStringList, opened);
        Folder folder;
        QStringList urls;
        setUrlOpener([&urls](const QString &url) { urls << url; });
        PhoneEntryForm form;
        form.EMail->setText(email);
        form.Website->setText(website);
        form.pressMail();
        form.pressWeb();
        // The opener refers to the local list urls, so it is taken out before that list goes out
        // of scope.
        setUrlOpener(nullptr);
        QCOMPARE(urls, opened);
    }

    void theCommentTakesAtMost200Characters()
    {
        Folder folder;
        PhoneEntryForm form;
        form.Comment->setPlainText(QString(190, u'a'));
        QTextCursor end = form.Comment->textCursor();
        // setPlainText leaves the cursor at the start, so without this move the typed letters
        // would go in front of the others.
        end.movePosition(QTextCursor::End);
        form.Comment->setTextCursor(end);
        QTest::keyClicks(form.Comment, QString(15, u'b'));
        // Of the 15 typed letters only 10 fit, as 190 + 10 = 200. Using a second letter shows that
        // the old text stayed and the new one was cut.
        QCOMPARE(form.Comment->toPlainText(), QString(190, u'a') + QString(10, u'b'));
        // A paste in the middle keeps the text before and after it and drops its overflow.
        QTextCursor middle = form.Comment->textCursor();
        // The text is now full at 200 characters, so XYZ at position 5 has no room at all.
        // Dropping characters from the end instead would push out the last three b's and fail the
        // comparison.
        middle.setPosition(5);
        form.Comment->setTextCursor(middle);
        form.Comment->insertPlainText(QStringLiteral("XYZ"));
        QCOMPARE(form.Comment->toPlainText(), QString(190, u'a') + QString(10, u'b'));
        form.Comment->setPlainText(QString(250, u'c'));
        QCOMPARE(form.Comment->toPlainText().size(), 200);
    }
};

// The macro also makes the application object that widgets and the clipboard need. The moc output
// is included after the class because the class is defined in this source file and not in a
// header.
QTEST_MAIN(TestPhoneEntryForm)
#include "tst_phone_entry_form.moc"

// The phone book window: which rows each letter tab lists and how they read, the column
// widths, the three sources, Add, Edit and Delete through the entry dialog, what Ok and Close
// hand back, and the web call link.

#include "core/database.h"
#include "core/odbc_workspace.h"
#include "core/schema.h"
#include "core/settings.h"
#include "phonebook/phone_book.h"
#include "phonebook/phone_book_table.h"
#include "phonebook/windows/phone_entry_form.h"
#include "phonebook/windows/phonebook_form.h"
#include "script/sqlite_odbc_source.h"
#include "support/fixture.h"
#include "support/phonebook_window.h"
#include "widgets/message_box.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTreeView>

using PhoneBook::Field;

namespace {

// Writes rows and settings into a fixture folder, opens the phone book window on them and compares
// the listed names, cells, keys, widths and message texts. The window reads its source while it is
// constructed, so rows, source and stored widths must be written first. A row changed behind its
// back shows only after another tab was chosen or a button made the list reload. Add and Edit pass
// through the entry dialog, where a test driver plays the operator and gPhoneEntryId carries the
// id of the row to edit.
const QString kLoadFailed = QStringLiteral("could not load phone book. Please go to Setup/Phone Book to correct this");

qint64 addRow(std::initializer_list<std::pair<Field, std::optional<QString>>> texts)
{
    PhoneBook::PhoneEntry entry;
    for (const auto &[field, text] : texts)
        entry[field] = text;
    PhoneBook::PhoneBookFile book;
    return book.insert(entry).value_or(-1);
}

// The tests use three values: "0" for the program's own phone_book table, "1" for an external ODBC
// table and "2" for the address book. It has to be set before a form is made.
void setSource(const QString &book)
{
    Settings::write(QStringLiteral("ODBC"), QStringLiteral("Book"), book);
}

struct Folder {
    explicit Folder(int edition = 2)
        : folder(edition)
    {
        createMissingDatabases();
        Msg::Hook::setEnabled(true);
        Msg::Hook::clear();
    }
    ~Folder() { Msg::Hook::setEnabled(false); }
    ProgramFolderFixture folder;
};

// The rows of the tab test, with the compose window's way of writing a row.
void addLetterRows()
{
    // The order of these inserts matters, because the ids count up from 1 and tests name them:
    // Smith is 5 and so has the key p5, adams is p6, and editing Zed expects the id 7.
    addRow({ { Field::LastName, "O'Neil" }, { Field::FirstName, "Pat" } });
    addRow({ { Field::LastName, "9Lives" } });
    // The blank in front is kept in the table. The list shows the name without it, but the sorting
    // and the letter tabs go by the stored text.
    addRow({ { Field::LastName, " Blank" }, { Field::FirstName, "Bea" } });
    addRow({ { Field::FirstName, "Nobody" } });
    // Blanks sit in four different places of this row: the name must be shown without them, while
    // the company, fax and phone cells must keep them.
    addRow({ { Field::FirstName, " " }, { Field::LastName, "Smith " }, { Field::Company, "Co " },
        { Field::Fax, "555 " }, { Field::Phone, " " } });
    addRow({ { Field::LastName, "adams" }, { Field::FirstName, "Ann" }, { Field::IpAddress, "10.0.0.7" } });
    addRow({ { Field::LastName, "Zed" }, { Field::FirstName, "" } });
}

// The width the widest cell of the column needs.
int widthItsCellsNeed(const QTreeView *list, int column)
{
    // Asking the view for each cell takes in the fonts and margins of the machine the test runs
    // on, so no pixel number needs to be written down. A list without rows gives 0.
    int needed = 0;
    for (int row = 0; row < list->model()->rowCount(); ++row)
        needed = std::max(needed, list->sizeHintForIndex(list->model()->index(row, column)).width());
    return needed;
}

} // namespace

class TestPhonebookForm : public QObject {
    Q_OBJECT

private slots:
    void init() { resetAllGlobals(); }

    void eachTabListsItsLetters_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QStringList>("texts");
        // The order is that of the stored last names with case ignored: the missing name, then "
        // Blank" because of its leading blank, then the digit, then adams before O'Neil. Were case
        // to count, adams would come last.
        QTest::newRow("All") << 0
                             << QStringList { ", Nobody", "Blank, Bea", "9Lives,", "adams, Ann", "O'Neil, Pat", "Smith,",
                                    "Zed," };
        // "Blank, Bea" is not here although B lies in this range, because its stored name begins
        // with a blank. It and the rows for Nobody and 9Lives are listed under All only.
        QTest::newRow("A - D") << 1 << QStringList { "adams, Ann" };
        QTest::newRow("E - H") << 2 << QStringList();
        QTest::newRow("I - M") << 3 << QStringList();
        QTest::newRow("N - R") << 4 << QStringList { "O'Neil, Pat" };
        QTest::newRow("S - Z") << 5 << QStringList { "Smith,", "Zed," };
    }

    void eachTabListsItsLetters()
    {
        QFETCH(int, tab);
        QFETCH(QStringList, texts);
        Folder folder;
        addLetterRows();
        PhonebookForm form;
        form.chooseTab(tab);
        QCOMPARE(listedNames(form), texts);
        // The data tag doubles as the expected caption, so renaming a row of the table changes
        // what the tab must be called.
        QCOMPARE(form.PhoneTab->tabText(tab), QString::fromLatin1(QTest::currentDataTag()));
        // Two of the tabs have no rows, and an empty tab must not be taken for a failed load.
        QVERIFY(Msg::Hook::shownTexts().isEmpty());
    }

    void rowsCarryTheirCellsAsReadAndTheirKey()
    {
        Folder folder(7);
        addLetterRows();
        PhonebookForm form;
        form.chooseTab(5);
        const PhoneListRow &smith = form.model().row(0);
        // Company, fax and phone come first, with their blanks as stored. The third cell is a
        // single blank and not an empty text.
        QCOMPARE(smith.cells, (std::array<QString, 5> { "Co ", "555 ", " ", "", "" }));
        QCOMPARE(smith.key, QStringLiteral("p5"));
        // The name and the five cells make six columns; in edition 2 the list has five columns.
        QCOMPARE(form.model().columnCount(), 6);
        QCOMPARE(form.model().headerData(5, Qt::Horizontal).toString(), QStringLiteral("Use ID"));
        // The shown tab chosen again reads nothing anew.
        {
            PhoneBook::PhoneBookFile book;
            QVERIFY(book.remove(5));
        }
        // Row 5 is gone from the table, yet two rows stay listed, because choosing the tab that is
        // already shown does not read again. Going to tab 0 and back does, and leaves Zed alone.
        form.chooseTab(5);
        QCOMPARE(form.model().rowCount(), 2);
        form.chooseTab(0);
        form.chooseTab(5);
        QCOMPARE(listedNames(form), QStringList { "Zed," });
    }

    void columnWidthsComeFromTheSettings_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QList<int>>("pixels");
        // The list is 600 pixels, 9000 twips wide; 0: as wide as the column's cells need.
        QTest::newRow("none stored") << 2 << QStringList() << QList<int> { 113, 113, 113, 113, 113 };
        // 9000 twips on 600 pixels make 15 twips a pixel. 49 falls under the least accepted width
        // and "abc" is no number, so both columns get the usual 113. 50 is accepted but narrower
        // than the cells, so the column grows to fit them. 3000.5 and 2999.6 both come to 200
        // pixels.
        QTest::newRow("49 is not stored")
            << 2 << QStringList { "49", "50", "abc", "3000.5", "2999.6" } << QList<int> { 113, 0, 113, 200, 200 };
        // Here 1500 / 15 = 100, and the other columns get 93 because six share the list instead of
        // five. Both usual widths are 7 pixels below an even share: 120 - 7 = 113 and 100 - 7 =
        // 93.
        QTest::newRow("six columns") << 7 << QStringList { "", "1500" } << QList<int> { 93, 100, 93, 93, 93, 93 };
    }

    void columnWidthsComeFromTheSettings()
    {
        QFETCH(int, edition);
        QFETCH(QStringList, stored);
        QFETCH(QList<int>, pixels);
        Folder folder(edition);
        for (int i = 0; i < stored.size(); ++i) {
            // An empty entry is not written at all, so that column has no setting rather than an
            // empty one.
            if (!stored.at(i).isEmpty())
                Settings::write("phonebookcolumnsize", QStringLiteral("column%1").arg(i + 1), stored.at(i));
        }
        addLetterRows();
        PhonebookForm form;
        // A picture of each row's window for a person to look at.
        const QString shots = qEnvironmentVariable("PARLOMAX_SCREENSHOT");
        if (!shots.isEmpty()) {
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            form.grab().save(shots + QStringLiteral("/phonebook_")
                + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_') + QStringLiteral(".png"));
        }
        QList<int> widths;
        for (int i = 0; i < form.model().columnCount(); ++i) {
            widths << form.PhoneList->header()->sectionSize(i);
            // 0 is only a mark in the table; the measured width replaces it here, so the check of
            // the stored twips further down uses the real number as well.
            if (pixels.at(i) == 0)
                pixels[i] = widthItsCellsNeed(form.PhoneList, i);
        }
        QCOMPARE(widths, pixels);
        QCOMPARE(form.urlButton->isHidden(), edition != 7);
        // Close stores the widths in twips.
        form.pressClose();
        for (int i = 0; i < pixels.size(); ++i) {
            // A column of 113 pixels is stored as 113 * 15 = 1695, which gives 113 pixels again at
            // the next opening. The setting names count from column1, one above the index.
            QCOMPARE(Settings::read("phonebookcolumnsize", QStringLiteral("column%1").arg(i + 1), ""),
                QString::number(pixels.at(i) * 15));
        }
    }

    // Widths stored at a close when the rows were short: a longer row added later reads whole,
    // and a column wider than its cells keeps the width it was given.
    void storedWidthsGrowWithLongerRows()
    {
        Folder folder;
        addRow({ { Field::LastName, "Lee" }, { Field::Company, "Acme" }, { Field::Fax, "555" } });
        {
            PhonebookForm first;
            // One column is made narrower than usual and one wider, and closing stores both, as
            // 900 and 2250 twips. The second window then has a width that must grow and one that
            // must hold.
            first.PhoneList->header()->resizeSection(0, 60);
            first.PhoneList->header()->resizeSection(2, 150);
            first.pressClose();
        }
        const int storedFax = 150;
        const QString longCompany = QStringLiteral("Northern Lighthouse Refurbishment and Maintenance Company");
        addRow({ { Field::LastName, "Ashworth-Montgomery" }, { Field::Company, longCompany }, { Field::Fax, "1" } });
        PhonebookForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const QHeaderView *header = form.PhoneList->header();
        for (int column = 0; column < form.model().columnCount(); ++column)
            QVERIFY2(header->sectionSize(column) >= widthItsCellsNeed(form.PhoneList, column),
                qPrintable(QString::number(column)));
        // The first window was closed with the company column at its usual 113 pixels, so that
        // width is now a stored one. It must still give way to the long company name.
        QVERIFY(header->sectionSize(1) > 113);
        // The fax texts need far less than 150 pixels, and the column must not shrink to them.
        QCOMPARE(header->sectionSize(2), storedFax);
        const QString shots = qEnvironmentVariable("PARLOMAX_SCREENSHOT");
        if (!shots.isEmpty())
            form.grab().save(shots + QStringLiteral("/phonebook_longer_row.png"));
    }

    void okHandsBackTheSelectedKeyAndCloseNothing()
    {
        Folder folder;
        addLetterRows();
        PhonebookForm form;
        form.pressOk();
        QCOMPARE(form.SelectedItem, QString());
        // Under All, row 3 is adams after Nobody, Blank and 9Lives. It was inserted sixth, hence
        // the key p6.
        form.selectRow(3);
        form.pressOk();
        QCOMPARE(form.SelectedItem, QStringLiteral("p6"));
        QCOMPARE(form.result(), int(QDialog::Accepted));
        // Close takes back the key that Ok handed out but leaves the row selected, so a caller can
        // still read selectedRows afterwards.
        form.pressClose();
        QCOMPARE(form.SelectedItem, QString());
        QCOMPARE(form.selectedRows().size(), 1);
    }

    void severalRowsAreReadAfterClose()
    {
        Folder folder;
        addLetterRows();
        PhonebookForm form;
        form.setMultipleSelection(true);
        PhonebookForm::setTestDriver([](PhonebookForm &window) {
            // The rows are selected out of order on purpose: 5, 1, 3 must come back as 1, 3, 5, in
            // the order of the list.
            for (const int row : { 5, 1, 3 })
                window.selectRow(row);
            window.pressClose();
        });
        form.showModal();
        QStringList names;
        for (const PhoneListRow &row : form.selectedRows())
            names << row.text;
        QCOMPARE(names, (QStringList { "Blank, Bea", "adams, Ann", "Smith," }));
        QCOMPARE(form.SelectedItem, QString());
    }

    void addAndEditGoThroughTheEntryDialog()
    {
        Folder folder;
        addLetterRows();
        PhonebookForm form;
        form.chooseTab(5);
        PhoneEntryForm::setTestDriver([](PhoneEntryForm &entry) {
            // Add has to empty the global before the dialog is made, or the dialog would load an
            // existing row and Ok would overwrite it.
            QVERIFY(gPhoneEntryId.isEmpty());
            entry.LastNAme->setText(QStringLiteral("Young"));
            entry.FirstName->setText(QStringLiteral("Yvette"));
            entry.pressOk();
        });
        form.pressAdd();
        // The list was read again on the same tab, and the new row stands where the sorting puts
        // it, not at the end.
        QCOMPARE(listedNames(form), (QStringList { "Smith,", "Young, Yvette", "Zed," }));

        form.selectRow(2);
        PhoneEntryForm::setTestDriver([](PhoneEntryForm &entry) {
            QCOMPARE(gPhoneEntryId, QStringLiteral("7"));
            QCOMPARE(entry.LastNAme->text(), QStringLiteral("Zed"));
            entry.LastNAme->setText(QStringLiteral("Adler"));
            entry.pressOk();
        });
        form.pressEdit();
        // Zed became Adler, which belongs under A - D, so the row leaves this tab as soon as the
        // list is read again.
        QCOMPARE(listedNames(form), (QStringList { "Smith,", "Young, Yvette" }));
    }

    void deleteAsksEachTime()
    {
        Folder folder;
        addLetterRows();
        PhonebookForm form;
        form.chooseTab(5);
        // Without a selected row no question is asked, so the count of two questions below belongs
        // to the two later presses.
        form.pressDelete(); // nothing selected
        QVERIFY(Msg::Hook::shownTexts().isEmpty());
        form.selectRow(0);
        // The answer is set before the press, because the hook replies while pressDelete is still
        // running.
        Msg::Hook::setNextAnswer(Msg::No);
        form.pressDelete();
        QCOMPARE(listedNames(form), (QStringList { "Smith,", "Zed," }));
        form.selectRow(0);
        Msg::Hook::setNextAnswer(Msg::Yes);
        form.pressDelete();
        QCOMPARE(listedNames(form), QStringList { "Zed," });
        QCOMPARE(Msg::Hook::shownTexts(), (QStringList { "Are You Sure?", "Are You Sure?" }));

        // A delete that fails says so; the list then cannot be read either.
        {
            PhoneBook::PhoneBookFile book;
            QVERIFY(Db::exec(book.database(), QStringLiteral("DROP TABLE phone_book")));
        }
        Msg::Hook::clear();
        form.selectRow(0);
        Msg::Hook::setNextAnswer(Msg::Yes);
        form.pressDelete();
        // The three texts are the question, the failure of the delete and the failure of the
        // reload that follows it. The list is empty afterwards rather than showing rows that can
        // no longer be read.
        QCOMPARE(Msg::Hook::shownTexts().size(), 3);
        QVERIFY2(Msg::Hook::shownTexts().at(1).startsWith(
                     QStringLiteral("The phone book entry could not be deleted: no such table")),
            qPrintable(Msg::Hook::shownTexts().at(1)));
        QCOMPARE(Msg::Hook::shownTexts().at(2), kLoadFailed);
        QCOMPARE(form.model().rowCount(), 0);
    }

    void theAddressBookListsNothingAndAMissingTableIsReported()
    {
        Folder folder;
        addLetterRows();
        setSource(QStringLiteral("2"));
        {
            PhonebookForm form;
            // The program's own table has seven rows at this point, so an empty list shows that
            // the address book setting does not fall back on them.
            QCOMPARE(form.model().rowCount(), 0);
            QVERIFY(!form.PhoneAddButton->isEnabled() && !form.PhoneEditButton->isEnabled()
                && !form.PhoneDeleteButton->isEnabled());
            QVERIFY(Msg::Hook::shownTexts().isEmpty());
        }
        setSource(QStringLiteral("0"));
        {
            PhoneBook::PhoneBookFile book;
            QVERIFY(Db::exec(book.database(), QStringLiteral("DROP TABLE phone_book")));
        }
        PhonebookForm form;
        QCOMPARE(Msg::Hook::shownTexts(), QStringList { kLoadFailed });
        QCOMPARE(form.model().rowCount(), 0);
        // Choosing another tab tries the table again and reports again, which makes two messages:
        // one from the opening and one from this tab.
        form.chooseTab(1); // still usable
        QCOMPARE(Msg::Hook::shownTexts().size(), 2);
    }

    void anExternalSourceIsReadOnlyAndKeyless_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QStringList>("texts"); // empty: the load message
        const QStringList labels { "First", "Last", "Firm", "Tel", "Fax" };
        QTest::newRow("listed") << "contacts" << labels << QStringList { "Ng,", "Oakes, Olga" };
        // Table and column names are matched without their outer blanks and without regard to
        // case, so " CONTACTS " finds contacts and "LAST " finds Last.
        QTest::newRow("names trimmed, case ignored")
            << " CONTACTS " << QStringList { " first", "LAST ", "Firm", "Tel", "Fax" }
            << QStringList { "Ng,", "Oakes, Olga" };
        // An empty label means that the source has no such column. The first name is then left
        // out, and Olga Oakes is listed as "Oakes,".
        QTest::newRow("an empty label") << "contacts" << QStringList { "", "Last", "", "", "" }
                                        << QStringList { "Ng,", "Oakes," };
        QTest::newRow("wrong table") << "contacts; DROP TABLE contacts" << labels << QStringList();
        QTest::newRow("wrong column") << "contacts" << QStringList { "First", "Last", "Firm", "Tel", "Phone" }
                                      << QStringList();
        // The last name is the one label that cannot be left empty; without it the source is not
        // listed.
        QTest::newRow("no last name") << "contacts" << QStringList { "First", "", "", "", "" } << QStringList();
    }

    void anExternalSourceIsReadOnlyAndKeyless()
    {
        QFETCH(QString, table);
        QFETCH(QStringList, labels);
        QFETCH(QStringList, texts);
        Folder folder(7);
        SqliteOdbcSource source;
        // The test needs the ODBC driver of the machine, so where it is not installed the row is
        // skipped and does not count as failed.
        if (!source.setUp(QStringLiteral("Contacts")))
            QSKIP("The SQLite3 ODBC driver is not installed");
        {
            const QSqlDatabase db = Db::create(QStringLiteral("external"), source.databaseFile());
            QVERIFY(Db::exec(db, "CREATE TABLE contacts (First TEXT, Last TEXT, Firm TEXT, Tel TEXT, Fax TEXT)"));
            QVERIFY(Db::exec(db,
                "INSERT INTO contacts VALUES ('Olga', 'Oakes', 'Oak Ltd', '0123', '0456'), "
                "(NULL, 'Ng', NULL, NULL, NULL), ('Al', 'Brown', NULL, NULL, NULL)"));
        }
        // This connection only prepared the table. It is closed before the window reads the same
        // database through ODBC.
        Db::close(QStringLiteral("external"));
        QVERIFY(gODBCWorkspace.create("ODBCWorkSpace", "admin"));
        setSource(QStringLiteral("1"));
        Settings::write("ODBC", "connectstring", source.byDataSource());
        Settings::write("ODBC", "table", table);
        // The labels are numbered from label0, in the order first name, last name, company, phone,
        // fax.
        for (int i = 0; i < labels.size(); ++i)
            Settings::write("ODBC", QStringLiteral("label%1").arg(i), labels.at(i));

        PhonebookForm form;
        // N - R keeps Ng and Oakes and leaves Brown out, which shows that the letter tabs work on
        // the external table too.
        form.chooseTab(4);
        gODBCWorkspace.close();
        QVERIFY(!form.PhoneAddButton->isEnabled() && !form.PhoneEditButton->isEnabled()
            && !form.PhoneDeleteButton->isEnabled());
        if (texts.isEmpty()) {
            // One message comes from the opening of the window and the second from choosing the
            // tab, as each of them tries to load.
            QCOMPARE(Msg::Hook::shownTexts(), (QStringList { kLoadFailed, kLoadFailed }));
            QCOMPARE(form.model().rowCount(), 0);
            return;
        }
        QVERIFY(Msg::Hook::shownTexts().isEmpty());
        QCOMPARE(listedNames(form), texts);
        const PhoneListRow &oakes = form.model().row(1);
        // The row with empty labels reads no company, fax or phone, so the cells are compared only
        // where the company column is named.
        if (labels.at(2) == QLatin1String("Firm"))
            QCOMPARE(oakes.cells, (std::array<QString, 5> { "Oak Ltd", "0456", "0123", "", "" }));
        // An external row has no phone_id to make a key from, so Ok hands back an empty text even
        // though the row is selected.
        QVERIFY(oakes.key.isEmpty());
        form.selectRow(1);
        form.pressOk();
        QCOMPARE(form.SelectedItem, QString());
        // The source is as it was.
        const QSqlDatabase db = Db::open(QStringLiteral("external"), source.databaseFile());
        QCOMPARE(Db::scalar(db, "SELECT count(*) FROM contacts").toInt(), 3);
    }

    void theWebLinkNamesBothDirectoryIds_data()
    {
        QTest::addColumn<QString>("handle");
        QTest::addColumn<QStringList>("own"); // id, salutation, first name, last name
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("link"); // "" leaves the clipboard as it was
        const QString site = QStringLiteral("https://www.parlomax.example/ventamo/call_me.asp?ID=");
        // A Directory ID of one blank counts as missing, just as an empty one would.
        QTest::newRow("no directory id") << " " << QStringList { "me1", "", "", "" } << "You must enter a Directory ID"
                                         << "";
        QTest::newRow("no own id") << "ann42" << QStringList { "", "Dr.", "Jo", "Bloggs" }
                                   << "You need to set up your own ID first. Please go to Setup to do this"
                                   << "";
        // First and last name are joined by a blank even when both are empty, and that lone blank
        // is what %20 stands for here.
        QTest::newRow("no own name") << "ann42" << QStringList { "me1", "", "", "" } << ""
                                     << site + "me1&Callerid=ann42&Name=%20";
        // The blanks around " ann42 " and " Dr. " are cut before the parts are joined, so the name
        // becomes "Dr. Jo Bloggs" with single blanks.
        QTest::newRow("full name") << " ann42 " << QStringList { "me1", " Dr. ", "Jo", "Bloggs" } << ""
                                   << site + "me1&Callerid=ann42&Name=Dr.%20Jo%20Bloggs";
        // Each of these characters has a meaning of its own in a link: an & left as it is would
        // end the Callerid value after "a", and a # would cut off the rest. An empty salutation
        // adds no blank in front of the name.
        QTest::newRow("characters of a link") << "a&b#c" << QStringList { "m+1", "", "Jo?", "100%" } << ""
                                              << site + "m%2B1&Callerid=a%26b%23c&Name=Jo%3F%20100%25";
    }

    void theWebLinkNamesBothDirectoryIds()
    {
        QFETCH(QString, handle);
        QFETCH(QStringList, own);
        QFETCH(QString, message);
        QFETCH(QString, link);
        Folder folder(7);
        addRow({ { Field::LastName, "Lee" }, { Field::Handle, handle } });
        // The keys stand in the same order as the texts in own: id, salutation, first name, last
        // name.
        const char *keys[] = { "kelmoraid", "kelmorasalutation", "kelmorafirstname", "kelmoralastname" };
        for (int i = 0; i < 4; ++i)
            Settings::write("ipdialer", QLatin1String(keys[i]), own.at(i));
        // A known text is put on the clipboard first, so that a refusal can be seen to have left
        // it alone.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        PhonebookForm form;
        form.pressWebLink(); // nothing selected
        QVERIFY(Msg::Hook::shownTexts().isEmpty());
        form.selectRow(0);
        form.pressWebLink();
        QCOMPARE(QGuiApplication::clipboard()->text(), link.isEmpty() ? QStringLiteral("before") : link);
        QCOMPARE(Msg::Hook::shownTexts().size(), 1);
        // A link that was made is reported as well, in a box whose text has four lines; only the
        // number of lines is checked, not the wording.
        if (!message.isEmpty())
            QCOMPARE(Msg::Hook::shownTexts().first(), message);
        else
            QCOMPARE(Msg::Hook::shownTexts().first().split(QStringLiteral("\r\n")).size(), 4);
    }
};

QTEST_MAIN(TestPhonebookForm)
#include "tst_phonebook_form.moc"

// The phone book setup: the stored choice it loads, the preset data source, the field
// picker over an external table, what Ok stores (passwords sealed) and what it refuses, and
// the phone book window reading the external table it set up.

#include "core/database.h"
#include "core/odbc_workspace.h"
#include "core/secret_box.h"
#include "core/settings.h"
#include "phonebook/windows/book_setup_form.h"
#include "phonebook/windows/phonebook_field_form.h"
#include "phonebook/windows/phonebook_form.h"
#include "script/sqlite_odbc_source.h"
#include "support/fixture.h"
#include "support/phonebook_window.h"
#include "widgets/message_box.h"

#include <QComboBox>
#include <QDirIterator>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace {

// Takes the phone book setup window through its load, its field picker and its Ok, over a real
// ODBC data source backed by a SQLite file. initTestCase sets up the data sources once; a Setup in
// each test then rebuilds the table, the key and the program folder, and has to exist before the
// form, which reads its settings as it loads. Results are read back with stored, and the connect
// text is opened with ConnectSecret. Most tests skip themselves when the driver is not installed.
const QStringList kPresetColumns { "FirstName", "LastName", "ODBCCompany", "ODBCPhone", "ODBCFax" };

// The default text differs from an empty one, so a key written as empty, such as the driver of a
// preset source, is not taken for a missing key.
QString stored(const QString &key)
{
    return Settings::read(QStringLiteral("ODBC"), key, QStringLiteral("(not stored)"));
}

QStringList fieldLabels(const BookSetupForm &setup)
{
    QStringList texts;
    for (const QLabel *label : setup.FieldLabel)
        texts << label->text();
    return texts;
}

// Sets the labels directly, without the picker, so tests can use column names that the table
// lacks.
void setColumns(BookSetupForm &setup, const QStringList &texts)
{
    for (int i = 0; i < texts.size(); ++i)
        setup.setFieldColumn(i, texts.at(i));
}

// "Dravnet" and "Other" on the SQLite3 ODBC driver, over one file. The driver manager reads
// its ini files once, so they are set up once for the whole test.
SqliteOdbcSource *gSource = nullptr;
// Stays false until initTestCase has set up the data sources; each Setup copies it into haveOdbc.
bool gHaveOdbc = false;

// A program folder, the message hook, and the table persons of three rows in the file of the
// data sources.
struct Setup {
    Setup()
    {
        Msg::Hook::setEnabled(true);
        Msg::Hook::clear();
        // A fixed key lets a test seal a text and open it again within one Setup; the destructor
        // takes it away again.
        SecretBox::setFixedKeyForTesting(QByteArray(SecretBox::KeyBytes, '\7'));
        haveOdbc = gHaveOdbc;
        // The folder, the message hook and the key are ready by now, so a test that needs no data
        // source can still run.
        if (!haveOdbc)
            return;
        {
            // The handle lives in a block of its own so that it is gone before the connection is
            // closed below; Qt expects no handle to be in use when a connection is removed.
            const QSqlDatabase db = Db::create(QStringLiteral("external"), gSource->databaseFile());
            // The database file outlives each test, so the table of the previous one is dropped
            // first.
            Db::exec(db, "DROP TABLE IF EXISTS persons");
            Db::exec(db, "CREATE TABLE persons (ID INTEGER, FirstName TEXT, LastName TEXT, ODBCCompany TEXT, "
                         "ODBCPhone TEXT, ODBCFax TEXT)");
            // The last names are stored as Oakes, Brown, Adams, the reverse of the alphabet, so a
            // sorted list cannot come from the order of the rows. The Nulls give each person
            // either a phone or a fax, not both.
            Db::exec(db, "INSERT INTO persons VALUES (1, 'Olga', 'Oakes', 'Oak Ltd', '0123', NULL), "
                         "(2, 'Al', 'Brown', NULL, NULL, '0456'), (3, 'Zoe', 'Adams', NULL, '0789', NULL)");
        }
        Db::close(QStringLiteral("external"));
        gODBCWorkspace.create("ODBCWorkSpace", "admin");
    }
    // The body runs before the members are destroyed, so the workspace is closed while the program
    // folder still exists.
    ~Setup()
    {
        gODBCWorkspace.close();
        SecretBox::setFixedKeyForTesting({});
        Msg::Hook::setEnabled(false);
    }
    ProgramFolderFixture folder;
    bool haveOdbc = false;
};

} // namespace

class TestBookSetupForm : public QObject {
    Q_OBJECT

    SqliteOdbcSource m_source;

private slots:
    // The second data source is added only once the first is in place. gSource has to be set
    // before the first Setup that finds ODBC available, as that one asks it for the database file.
    void initTestCase()
    {
        gHaveOdbc = m_source.setUp(QStringLiteral("Dravnet"));
        if (gHaveOdbc)
            m_source.addDataSource(QStringLiteral("Other"));
        gSource = &m_source;
    }
    void init() { resetAllGlobals(); }

    void thePresetSourceIsOfferedAndStored()
    {
        Setup setup;
        if (!setup.haveOdbc)
            QSKIP("The SQLite3 ODBC driver is not installed");
        BookSetupForm form;
        QVERIFY(form.UseInternal->isChecked());
        // With the internal book chosen the external controls are disabled; choosing the external
        // one below enables them.
        QVERIFY(!form.Frame1->isEnabled() && !form.OD_Table->isEnabled() && !form.ChangeField[4]->isEnabled());
        // Two data sources on one driver: the driver is listed once.
        QCOMPARE(form.OD_cboDSNList->count(), 3);
        // The three entries counted above are the two data sources and the "(None)" choice,
        // whereas both sources share this single driver.
        QCOMPARE(form.OD_cboDrivers->count(), 1);
        form.UseExternal->setChecked(true);
        QVERIFY(form.Frame2->isEnabled() && form.OD_Table->isEnabled() && form.ChangeField[4]->isEnabled());
        QCOMPARE(form.OD_cboDSNList->currentText(), QStringLiteral("Dravnet"));
        QCOMPARE(form.OD_Table->text(), QStringLiteral("persons"));
        QCOMPARE(fieldLabels(form), kPresetColumns);
        // A picture of the setup for a person to look at.
        const QString shots = qEnvironmentVariable("PARLOMAX_SCREENSHOT");
        // The window is put on screen only when the variable names a folder; an ordinary run goes
        // straight on to Ok.
        if (!shots.isEmpty()) {
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            form.grab().save(shots + QStringLiteral("/book_setup_external.png"));
        }
        form.pressOk();
        QVERIFY(form.isHidden());
        QCOMPARE(stored("Book"), QStringLiteral("1"));
        QCOMPARE(stored("DSN"), QStringLiteral("Dravnet"));
        QCOMPARE(stored("table"), QStringLiteral("persons"));
        // A named data source brings its own driver, so the driver key is written but empty.
        QCOMPARE(stored("driver"), QString());
        for (int i = 0; i < kPresetColumns.size(); ++i)
            QCOMPARE(stored(QStringLiteral("label%1").arg(i)), kPresetColumns.at(i));
        // The stored text is sealed and has to be opened before comparing. The user and password
        // parts are present even when blank.
        QCOMPARE(ConnectSecret::open(stored("connectstring")), QStringLiteral("ODBC;DSN=Dravnet;UID=;PWD=;"));
        QVERIFY(Msg::Hook::shownTexts().isEmpty());
    }

    // What the load restores of the stored choice, and what Ok then writes for Book.
    void theLoadRestoresOnlyAListedExternalSource_data()
    {
        QTest::addColumn<QString>("book");
        QTest::addColumn<QString>("dataSource");
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("okWrites");
        // Only this row restores the stored table and labels. The others show the presets again,
        // and Ok writes the option on screen: for the vanished source a stored 1 turns into 0.
        QTest::newRow("external, listed") << "1" << "Other" << "UseExternal" << "people" << "1";
        QTest::newRow("external, vanished") << "1" << "GoneAway" << "UseInternal" << "persons" << "0";
        QTest::newRow("internal, external keys stored") << "0" << "Other" << "UseInternal" << "persons" << "0";
        QTest::newRow("address book") << "2" << "Other" << "UseOutLook" << "persons" << "2";
    }

    void theLoadRestoresOnlyAListedExternalSource()
    {
        QFETCH(QString, book);
        QFETCH(QString, dataSource);
        QFETCH(QString, option);
        QFETCH(QString, table);
        QFETCH(QString, okWrites);
        Setup setup;
        if (!setup.haveOdbc)
            QSKIP("The SQLite3 ODBC driver is not installed");
        // Some labels are empty on purpose: an empty stored label must come back empty and not be
        // replaced by the preset column name.
        const QStringList labels { "", "Last", "", "", "Fax" };
        Settings::write("ODBC", "Book", book);
        Settings::write("ODBC", "DSN", dataSource);
        Settings::write("ODBC", "UID", "clerk");
        // The password is stored unsealed here, to see what the load and Ok make of such a value.
        Settings::write("ODBC", "PWD", "plain-from-before");
        Settings::write("ODBC", "table", "people");
        for (int i = 0; i < labels.size(); ++i)
            Settings::write("ODBC", QStringLiteral("label%1").arg(i), labels.at(i));
        BookSetupForm form;
        // The option's text in the data row is the object name of its radio button.
        QVERIFY(form.findChild<QRadioButton *>(option)->isChecked());
        QCOMPARE(form.OD_Table->text(), table);
        const bool restored = option == QLatin1String("UseExternal");
        QCOMPARE(form.OD_txtUID->text(), restored ? QStringLiteral("clerk") : QString());
        QCOMPARE(fieldLabels(form), restored ? labels : kPresetColumns);
        form.pressOk();
        // The vanished source ends as 0, so a single Ok is enough to turn a stored external choice
        // into the internal one.
        QCOMPARE(stored("Book"), okWrites);
        // Only an external Ok writes the external keys; a clear password is sealed then.
        QCOMPARE(stored("table"), QStringLiteral("people"));
        QCOMPARE(SecretBox::isSealed(stored("PWD")), restored);
    }

    void okRefusesAnExternalChoiceWithoutItsColumns_data()
    {
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QString>("message"); // empty: stored
        // The phone and the fax are both given, so the missing last name is the only reason to
        // refuse; the next row turns this round.
        QTest::newRow("no last name") << QStringList { "First", "", "", "Tel", "Fax" }
                                      << "you need to specify a field for the last name";
        QTest::newRow("neither phone nor fax") << QStringList { "First", "Last", "Firm", "", "" }
                                               << "You need to specify a field for at least the phone or the fax";
        QTest::newRow("a fax alone") << QStringList { "", "Last", "", "", "Fax" } << "";
    }

    void okRefusesAnExternalChoiceWithoutItsColumns()
    {
        QFETCH(QStringList, labels);
        QFETCH(QString, message);
        Setup setup;
        // There is no skip here: the column check is tested without the driver too.
        BookSetupForm form;
        form.UseExternal->setChecked(true);
        setColumns(form, labels);
        form.pressOk();
        if (message.isEmpty()) {
            QVERIFY(Msg::Hook::shownTexts().isEmpty());
            QCOMPARE(stored("Book"), QStringLiteral("1"));
            return;
        }
        QCOMPARE(Msg::Hook::shownTexts(), QStringList { message });
        // The key is still missing after a refusal, so the check comes before Book is written.
        QCOMPARE(stored("Book"), QStringLiteral("(not stored)"));
    }

    void theConnectTextFollowsTheBoxes_data()
    {
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("text");
        // Without a data source the DSN part stays but is empty, and the driver and server are
        // named instead. The database part is added at the end, and only when its box is filled.
        QTest::newRow("no database") << "" << "ODBC;DSN=;Driver=SQLite3;Server=db1;UID=u;PWD=p;";
        QTest::newRow("a database") << "f.db" << "ODBC;DSN=;Driver=SQLite3;Server=db1;UID=u;PWD=p;Database=f.db;";
    }

    void theConnectTextFollowsTheBoxes()
    {
        QFETCH(QString, database);
        QFETCH(QString, text);
        Setup setup;
        if (!setup.haveOdbc)
            QSKIP("The SQLite3 ODBC driver is not installed");
        BookSetupForm form;
        form.UseExternal->setChecked(true);
        // The data source is cleared first, because the preset one would otherwise supply the DSN
        // part.
        form.chooseDataSource(QStringLiteral("(None)"));
        form.OD_cboDrivers->setCurrentIndex(0);
        form.OD_txtServer->setText(QStringLiteral("db1"));
        form.OD_txtUID->setText(QStringLiteral("u"));
        form.OD_txtPWD->setText(QStringLiteral("p"));
        form.OD_txtDatabase->setText(database);
        form.pressOk();
        QCOMPARE(ConnectSecret::open(stored("connectstring")), text);
        // The setting keeps the wording of the list, "(None)", while the connect text above has an
        // empty DSN.
        QCOMPARE(stored("DSN"), QStringLiteral("(None)"));
        QCOMPARE(stored("driver"), QStringLiteral("SQLite3"));
    }

    // Change: the two refusals, the picker over the table's columns, and its failure.
    void theFieldPickerListsTheTablesColumns()
    {
        Setup setup;
        if (!setup.haveOdbc)
            QSKIP("The SQLite3 ODBC driver is not installed");
        BookSetupForm form;
        form.UseExternal->setChecked(true);
        const QString before = form.FieldLabel[2]->text();

        // Blanks alone count as no table, so the press ends in a message.
        form.OD_Table->setText(QStringLiteral("  "));
        form.pressChange(2);
        QCOMPARE(Msg::Hook::shownTexts(), QStringList { "You need to enter a Table" });

        // A table the source lacks: the message comes once the picker is on screen.
        Msg::Hook::clear();
        // The whole text is taken as one table name. That persons still lists its columns further
        // down shows the second half was not run.
        form.OD_Table->setText(QStringLiteral("persons; DROP TABLE persons"));
        bool shown = false;
        // The driver only notes whether the picker is visible and presses nothing; pressChange
        // still returns, with the label as it was.
        PhonebookFieldForm::setTestDriver([&shown](PhonebookFieldForm &picker) { shown = picker.isVisible(); });
        form.pressChange(2);
        QVERIFY(shown);
        QCOMPARE(Msg::Hook::shownTexts(),
            QStringList { "You selected an incorrect DSN and/or table. Please correct and try again." });
        QCOMPARE(form.FieldLabel[2]->text(), before);

        // The table, trimmed: its columns in order; Ok without a choice, Cancel, then Ok.
        Msg::Hook::clear();
        form.OD_Table->setText(QStringLiteral("persons "));
        QStringList columns;
        QString caption;
        PhonebookFieldForm::setTestDriver([&](PhonebookFieldForm &picker) {
            caption = picker.windowTitle();
            for (int i = 0; i < picker.FieldList->count(); ++i)
                columns << picker.FieldList->item(i)->text();
            // Ok without a chosen field shows a message and leaves the picker open, so Cancel is
            // needed to end it.
            picker.pressOk();
            picker.pressCancel();
        });
        form.pressChange(2);
        QCOMPARE(caption, QStringLiteral("Select a field for Company Name : "));
        QCOMPARE(columns, (QStringList { "ID", "FirstName", "LastName", "ODBCCompany", "ODBCPhone", "ODBCFax" }));
        QCOMPARE(Msg::Hook::shownTexts(), QStringList { "You need to select a field" });
        QCOMPARE(form.FieldLabel[2]->text(), before);
        // The index of the pressed button stays in Tag as text, even after a cancelled choice.
        QCOMPARE(form.Tag, QStringLiteral("2"));
        PhonebookFieldForm::setTestDriver([](PhonebookFieldForm &picker) {
            picker.chooseField(QStringLiteral("ID"));
            picker.pressOk();
        });
        form.pressChange(2);
        // The same button is pressed again, this time with a choice made, so the label at index 2
        // changes from the preset column to ID.
        QCOMPARE(form.FieldLabel[2]->text(), QStringLiteral("ID"));
    }

    // The password is stored sealed only, and the window reads the external table with it.
    void thePasswordIsNeverStoredInClear()
    {
        Setup setup;
        if (!setup.haveOdbc)
            QSKIP("The SQLite3 ODBC driver is not installed");
        {
            BookSetupForm form;
            form.UseExternal->setChecked(true);
            form.OD_txtPWD->setText(QStringLiteral("pw-7Kq"));
            form.pressOk();
        }
        QCOMPARE(stored("Book"), QStringLiteral("1"));
        int read = 0;
        // Both places where settings or data could land are searched with their subfolders, not
        // only the key that should hold the password.
        for (const QString &root : { setup.folder.configHome(), setup.folder.programDir() }) {
            QDirIterator each(root, QDir::Files, QDirIterator::Subdirectories);
            while (each.hasNext()) {
                QFile file(each.next());
                QVERIFY(file.open(QIODevice::ReadOnly));
                QVERIFY2(!file.readAll().contains("pw-7Kq"), qPrintable(file.fileName()));
                ++read;
            }
        }
        // Without any file the loop above would pass without checking anything.
        QVERIFY(read > 0);
        QCOMPARE(ConnectSecret::open(stored("connectstring")), QStringLiteral("ODBC;DSN=Dravnet;UID=;PWD=pw-7Kq;"));

        PhonebookForm window;
        // The window reads through the settings just stored: the preset columns give last and
        // first name, sorted by last name although the table holds Oakes first.
        QCOMPARE(listedNames(window), (QStringList { "Adams, Zoe", "Brown, Al", "Oakes, Olga" }));
        // With the external table as its source the window offers no adding, editing or deleting.
        QVERIFY(!window.PhoneAddButton->isEnabled() && !window.PhoneEditButton->isEnabled()
            && !window.PhoneDeleteButton->isEnabled());
        QVERIFY(Msg::Hook::shownTexts().isEmpty());
    }
};

QTEST_MAIN(TestBookSetupForm)
#include "tst_book_setup_form.moc"

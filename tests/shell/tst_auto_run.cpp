// The auto-run list and its entry editor, driven as the operator uses them: rows in
// voice.mdb, the messages shown, and the start-up settings stored when the list closes.

#include "core/app_state.h"
#include "core/database.h"
#include "core/schema.h"
#include "core/settings.h"
#include "shell/frm_auto_run.h"
#include "shell/frm_edit_autorun.h"
#include "support/fixture.h"
#include "telephony/port_table.h"
#include "widgets/file_dialog.h"
#include "widgets/message_box.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <memory>

namespace {

// One Autorun record without its autorunID, so expected rows can be written down without knowing
// their ids. The two flags are kept as the stored 0 or 1.
struct Row {
    QString filename;
    QString tapidevice;
    int autoload;
    int autoactivate;
    // Comparing all four fields lets a test check the whole table with one QCOMPARE of two lists.
    bool operator==(const Row &) const = default;
};

const QString kConnection = QStringLiteral("tst_auto_run");

// Rows go in one by one in list order, and the tests rely on that order. QVERIFY returns from this
// helper alone: after a failed insert the calling test is marked as failed but runs on.
void insertRows(const QList<Row> &rows)
{
    {
        const QSqlDatabase db = Db::open(kConnection, Db::voicePath());
        for (const Row &row : rows)
            QVERIFY(Db::exec(db,
                QStringLiteral(
                    "INSERT INTO Autorun (filename, tapidevice, autoload, autoactivate) VALUES (?, ?, ?, ?)"),
                { row.filename, row.tapidevice, row.autoload, row.autoactivate }));
    }
    Db::close(kConnection);
}

// Sorting by autorunID gives the rows in the order they were added, so the result can be compared
// with a literal list.
QList<Row> storedRows()
{
    QList<Row> rows;
    {
        // The query and the handle both end with this block, before the connection is closed under
        // them.
        const QSqlDatabase db = Db::open(kConnection, Db::voicePath());
        QSqlQuery query = Db::select(
            db, QStringLiteral("SELECT filename, tapidevice, autoload, autoactivate FROM Autorun ORDER BY autorunID"));
        while (query.next())
            rows.append({ query.value(0).toString(), query.value(1).toString(), query.value(2).toInt(),
                query.value(3).toInt() });
    }
    Db::close(kConnection);
    return rows;
}

// A device without a comment is usable; the tests pass "not compatible" to make one that the
// editor must not offer.
void addDevice(const QString &name, qint16 portIndex, const QString &comment = QString())
{
    PortRecord device;
    device.AddressName = name;
    device.PortIndex = portIndex;
    device.Comment = comment;
    gPortTable.append(device);
}

// A program folder with voice.mdb as installed, three devices (one unusable) and scripts.
struct AutoRunFixture {
    // As a member, the folder is ready before the constructor body fills it and is removed after
    // the destructor body has run.
    ProgramFolderFixture folder;
    // The edition sets the line limit the tests count on: the default 2 allows four lines, 11
    // allows one.
    AutoRunFixture(int edition = 2)
        : folder(edition)
    {
        QVERIFY(createMissingDatabases());
        // The port table is global, so it is emptied before filling and again in the destructor;
        // otherwise devices of one test would show up in the next.
        gPortTable.clear();
        gPortTable.append(noDeviceRow());
        addDevice(QStringLiteral("Line 1"), 1);
        addDevice(QStringLiteral("Line 2"), 2, QStringLiteral("not compatible"));
        // The apostrophes in this device name and in "night's.cfe" would break any SQL text that
        // has values pasted into it, so storing them checks that as well.
        addDevice(QStringLiteral("O'Hara Modem"), 3);
        folder.writeFile(QStringLiteral("scripts/main.cfe"), "script");
        folder.writeFile(QStringLiteral("scripts/night's.cfe"), "script");
    }
    ~AutoRunFixture() { gPortTable.clear(); }
    QString script(const QString &name) const { return folder.path(QStringLiteral("scripts/") + name); }
};

QStringList column(const QTreeWidget *list, int index)
{
    QStringList texts;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        texts.append(list->topLevelItem(i)->text(index));
    return texts;
}

// Returns "unset" for a start-up key that was never written, which tells it apart from a stored
// "0".
QString setting(const QString &key)
{
    return Settings::read(QStringLiteral("startup"), key, QStringLiteral("unset"));
}

} // namespace

// The tests work on real rows in a fresh voice.mdb and read them back through storedRows, so what
// the list shows and what is stored are checked apart. Forms are created after the fixture and the
// rows, as the list is filled when it is constructed.
class TestAutoRun : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this after each test function, also a failed one, so no automatic dialog
    // handling is carried into the next test.
    void cleanup() { stopAutoCloseModalDialogs(); }

    // Start-up opens every row, so the list shows every row, even past the line limit.
    void listShowsEveryRowButAddingStopsAtTheLineLimit()
    {
        AutoRunFixture fixture;
        const QString script = fixture.script(QStringLiteral("main.cfe"));
        // Five rows against a limit of four: the list must show all five, while Add must refuse a
        // sixth.
        insertRows({ { script, QStringLiteral("Line 1"), 1, 0 }, { script, QStringLiteral("Line 1"), 1, 0 },
            { script, QStringLiteral("Line 1"), 1, 0 }, { script, QStringLiteral("Line 1"), 1, 0 },
            { script, QStringLiteral("O'Hara Modem"), 1, 1 } });
        frmAutoRun list;
        QCOMPARE(list.AutoRunList->topLevelItemCount(), 5);
        // Each item carries its record id as "A" plus the number, so the fifth row inserted into a
        // new table holds "A5".
        QCOMPARE(list.AutoRunList->topLevelItem(4)->data(0, Qt::UserRole).toString(), QStringLiteral("A5"));

        bool editorOpened = false;
        // No dialog is expected here, so the handler would stay waiting. The unique_ptr owns the
        // waiting object and deletes it when the test ends, before the bool it refers to is gone.
        std::unique_ptr<QObject> wait(onNextModalDialog([&editorOpened](QDialog *dialog) {
            editorOpened = true;
            dialog->reject();
        }));
        list.AddButton->click();
        QVERIFY(!editorOpened);
        QCOMPARE(Msg::Hook::shownTexts(), QStringList { QStringLiteral("You can only run 4 ports") });
        QCOMPARE(Msg::Hook::shown().first().title, QStringLiteral("Parlomax"));
    }

    // With a limit of one, a single row already fills the list, and the message must name that
    // limit and not a fixed four.
    void lineLimitOfAOneLineEdition()
    {
        AutoRunFixture fixture(11);
        insertRows({ { fixture.script(QStringLiteral("main.cfe")), QStringLiteral("Line 1"), 1, 1 } });
        frmAutoRun list;
        list.AddButton->click();
        QCOMPARE(Msg::Hook::shownTexts(), QStringList { QStringLiteral("You can only run 1 ports") });
    }

    // A device name missing from the port table is shown as "Unkown", and so is the "no device"
    // choice. The flags 1,1 then 0,1 then 1,0 read down the columns as yes, no, yes for loading
    // and yes, yes, no for activating.
    void listShowsDevicesAndFlagsInLowerCase()
    {
        AutoRunFixture fixture;
        const QString script = fixture.script(QStringLiteral("main.cfe"));
        insertRows({ { script, QStringLiteral("Line 1"), 1, 1 }, { script, QStringLiteral("Gone Board"), 0, 1 },
            { script, QStringLiteral("Use No Tapi Device"), 1, 0 } });
        frmAutoRun list;
        QCOMPARE(list.windowTitle(), QStringLiteral("Setup Auto-Activate & AutoLoad"));
        QCOMPARE(column(list.AutoRunList, 0), QStringList({ script, script, script }));
        QCOMPARE(column(list.AutoRunList, 1),
            QStringList({ QStringLiteral("Line 1"), QStringLiteral("Unkown"), QStringLiteral("Unkown") }));
        QCOMPARE(column(list.AutoRunList, 2), QStringList({ "yes", "no", "yes" }));
        QCOMPARE(column(list.AutoRunList, 3), QStringList({ "yes", "yes", "no" }));
        QCOMPARE(list.AutoRunList->accessibleName(), QStringLiteral("AutoRunList"));
    }

    void addingAnEntryStoresTheChosenScriptDeviceAndBoxes()
    {
        AutoRunFixture fixture;
        const QString script = fixture.script(QStringLiteral("night's.cfe"));
        frmAutoRun list;
        QStringList devices;
        QString caption;
        onNextModalDialog([&](QDialog *dialog) {
            auto *editor = qobject_cast<frmEditAutorun *>(dialog);
            QVERIFY(editor);
            caption = editor->windowTitle();
            QVERIFY(editor->CheckAutoLoad->isChecked());
            QVERIFY(editor->CheckAutoActivate->isChecked());
            for (int i = 0; i < editor->DeviceSelectBox->count(); ++i)
                devices.append(editor->DeviceSelectBox->itemText(i));
            FileDialog::Hook::setNextFile(script);
            editor->SelectButton->click();
            editor->DeviceSelectBox->setCurrentIndex(1);
            editor->CheckAutoLoad->click(); // unticked; Auto Activate stays ticked
            editor->OkButton->click();
        });
        list.AddButton->click();

        QCOMPARE(caption, QStringLiteral("Add New Auto Load & Auto Activate"));
        QCOMPARE(devices, QStringList({ QStringLiteral("Line 1"), QStringLiteral("O'Hara Modem") }));
        // value(0) gives an empty request if the file dialog was never opened, so the comparisons
        // below fail cleanly instead of reading past the end.
        const FileDialog::OpenRequest asked = FileDialog::Hook::requests().value(0);
        QCOMPARE(asked.title, QStringLiteral("Select a Script File"));
        QCOMPARE(asked.filter, QStringLiteral("Call Flow File(*.cfe)|*.cfe"));
        QCOMPARE(asked.initialDir, fixture.folder.path(QStringLiteral("scripts")));
        // The outer parentheses keep the commas inside the braces from being read as further macro
        // arguments.
        QCOMPARE(storedRows(), (QList<Row> { { script, QStringLiteral("O'Hara Modem"), 0, 1 } }));
        QCOMPARE(column(list.AutoRunList, 0), QStringList { script });
        QVERIFY(Msg::Hook::shown().isEmpty());
    }

    // The editor is opened with show() and not as a modal dialog, so each click returns at once
    // and the test can go on in a straight line. OK is tried first without a script and then with
    // a path to no file; each try gives its own message and stores nothing.
    void editorRefusesAMissingScriptAndStaysOpen()
    {
        AutoRunFixture fixture;
        frmEditAutorun editor;
        editor.NewAutoRun();
        editor.show();
        editor.OkButton->click();
        FileDialog::Hook::setNextFile(fixture.script(QStringLiteral("gone.cfe")));
        editor.SelectButton->click();
        editor.OkButton->click();
        editor.SelectButton->click(); // cancelled: the box keeps the path
        QCOMPARE(Msg::Hook::shownTexts(),
            QStringList(
                { QStringLiteral("You need to select a script"), QStringLiteral("This Scriptfile does not exist") }));
        QVERIFY(editor.isVisible());
        // The flag must still say cancelled after both refusals, so a caller would not take the
        // entry as accepted.
        QCOMPARE(editor.cancel, kTrue);
        QCOMPARE(editor.SCriptBox->text(), fixture.script(QStringLiteral("gone.cfe")));
        QVERIFY(storedRows().isEmpty());
    }

    void editingKeepsTheStoredBoxesAndReplacesAMissingDevice()
    {
        AutoRunFixture fixture;
        const QString first = fixture.script(QStringLiteral("main.cfe"));
        const QString second = fixture.script(QStringLiteral("night's.cfe"));
        insertRows({ { first, QStringLiteral("Line 1"), 1, 1 }, { second, QStringLiteral("Gone Board"), 0, 1 } });
        frmAutoRun list;
        // Edit works on the current item, so the second row is selected first; the first row must
        // come through unchanged.
        list.AutoRunList->setCurrentItem(list.AutoRunList->topLevelItem(1));
        bool loadUnticked = false;
        QString device;
        onNextModalDialog([&](QDialog *dialog) {
            auto *editor = qobject_cast<frmEditAutorun *>(dialog);
            QVERIFY(editor);
            QCOMPARE(editor->windowTitle(), QStringLiteral("Edit an Auto-Activate & Auto Load"));
            QCOMPARE(editor->SCriptBox->text(), second);
            // True when the stored 0,1 is shown as it is: Auto Load unticked beside a ticked Auto
            // Activate. Opening the editor must not apply the rule that ticking Auto Activate
            // ticks Auto Load.
            loadUnticked = !editor->CheckAutoLoad->isChecked() && editor->CheckAutoActivate->isChecked();
            device = editor->DeviceSelectBox->currentText();
            editor->OkButton->click();
        });
        list.EditButton->click();
        QVERIFY(loadUnticked);
        QCOMPARE(device, QStringLiteral("Line 1"));
        QCOMPARE(storedRows(),
            (QList<Row> { { first, QStringLiteral("Line 1"), 1, 1 }, { second, QStringLiteral("Line 1"), 0, 1 } }));
        QCOMPARE(column(list.AutoRunList, 1), QStringList({ QStringLiteral("Line 1"), QStringLiteral("Line 1") }));
    }

    // The script is chosen only through the file dialog: the box says it takes no typing, to
    // the eye and to a screen reader, and still gives its path, named "Script".
    void scriptBoxIsReadOnly()
    {
        AutoRunFixture fixture;
        frmEditAutorun editor;
        FileDialog::Hook::setNextFile(fixture.script(QStringLiteral("main.cfe")));
        editor.SelectButton->click();
        editor.show();
        // The box gets the focus first, so the keys fail to change it because it is read-only and
        // not because they went elsewhere.
        editor.SCriptBox->setFocus();
        QTest::keyClicks(editor.SCriptBox, QStringLiteral("typed"));
        QCOMPARE(editor.SCriptBox->text(), fixture.script(QStringLiteral("main.cfe")));
        QAccessibleInterface *box = QAccessible::queryAccessibleInterface(editor.SCriptBox);
        QVERIFY(box);
        // Qt reports editable and readOnly as separate states, and a screen reader may use either,
        // so both are checked.
        QVERIFY(!box->state().editable);
        QVERIFY(box->state().readOnly);
        QCOMPARE(box->text(QAccessible::Name), QStringLiteral("Script"));
        QCOMPARE(box->text(QAccessible::Value), fixture.script(QStringLiteral("main.cfe")));
        QVERIFY(box->textInterface());
        QCOMPARE(box->textInterface()->text(0, box->textInterface()->characterCount()),
            fixture.script(QStringLiteral("main.cfe")));
        // A read-only box looks the same as an editable one by default; painting its base in the
        // window colour is what shows the difference.
        const QPalette &colours = editor.SCriptBox->palette();
        QCOMPARE(colours.color(QPalette::Base), colours.color(QPalette::Window));
    }

    // Both boxes start ticked, so the first two clicks clear them. The third click ticks Auto
    // Activate, which must bring Auto Load back with it, since a script has to be loaded before it
    // can be activated.
    void tickingAutoActivateTicksAutoLoad()
    {
        AutoRunFixture fixture;
        frmEditAutorun editor;
        editor.show();
        editor.CheckAutoActivate->click();
        editor.CheckAutoLoad->click();
        QVERIFY(!editor.CheckAutoActivate->isChecked());
        QVERIFY(!editor.CheckAutoLoad->isChecked());
        editor.CheckAutoActivate->click();
        QVERIFY(editor.CheckAutoLoad->isChecked());
    }

    void noUsableDeviceDisablesOk()
    {
        AutoRunFixture fixture;
        // The table is rebuilt before the editor is constructed, because OK is checked straight
        // after that. It holds the "no device" row and one incompatible device, and neither counts
        // as usable.
        gPortTable.clear();
        gPortTable.append(noDeviceRow());
        addDevice(QStringLiteral("Line 2"), 2, QStringLiteral("not compatible"));
        frmEditAutorun editor;
        QVERIFY(!editor.OkButton->isEnabled());
    }

    // No row is selected by the test, so Delete acts on the first one. After No both rows remain;
    // after Yes the row with flags 1,1 is gone and the one with 1,0 is left, which the last column
    // then shows as "no".
    void deleteAsksFirst()
    {
        AutoRunFixture fixture;
        const QString script = fixture.script(QStringLiteral("main.cfe"));
        insertRows({ { script, QStringLiteral("Line 1"), 1, 1 }, { script, QStringLiteral("Line 1"), 1, 0 } });
        frmAutoRun list;
        Msg::Hook::setNextAnswer(Msg::No);
        list.DeleteButton->click();
        QCOMPARE(storedRows().size(), 2);
        Msg::Hook::setNextAnswer(Msg::Yes);
        list.DeleteButton->click();
        QCOMPARE(storedRows(), (QList<Row> { { script, QStringLiteral("Line 1"), 1, 0 } }));
        QCOMPARE(
            Msg::Hook::shownTexts(), QStringList({ QStringLiteral("Are you sure?"), QStringLiteral("Are you sure?") }));
        QCOMPARE(column(list.AutoRunList, 3), QStringList { QStringLiteral("no") });
    }

    // The leading number of the text is kept and the rest dropped, so "7s" gives "7". Text without
    // a number and negative values become "0", while "2.5" keeps its decimals.
    void closingStoresTheNormalisedDelay_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("number") << "12"
                                << "12";
        QTest::newRow("leading number") << "7s"
                                        << "7";
        QTest::newRow("decimal") << "2.5"
                                 << "2.5";
        QTest::newRow("empty") << ""
                               << "0";
        QTest::newRow("letters") << "abc"
                                 << "0";
        QTest::newRow("negative") << "-5"
                                  << "0";
    }

    void closingStoresTheNormalisedDelay()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        AutoRunFixture fixture;
        auto list = std::make_unique<frmAutoRun>();
        list->AutoRunDelay->setText(typed);
        // Destroying the list is what stores the settings, even though it was never shown; reading
        // them before this reset would find the old values.
        list.reset();
        QCOMPARE(setting(QStringLiteral("autorundelay")), stored);
        // An empty list has no row to activate, so the flag is written as "0" and not left unset.
        QCOMPARE(setting(QStringLiteral("autorundelayactivate")), QStringLiteral("0"));

        frmAutoRun again;
        QCOMPARE(again.AutoRunDelay->text(), stored);
    }

    // Close, Escape and the close box end the dialog alike; every listed row counts, the
    // fifth included.
    void everyWayOfClosingStoresTheDelayAndTheActivationFlag_data()
    {
        QTest::addColumn<int>("way");
        QTest::newRow("Close") << 0;
        QTest::newRow("Escape") << 1;
        QTest::newRow("close box") << 2;
    }

    void everyWayOfClosingStoresTheDelayAndTheActivationFlag()
    {
        QFETCH(int, way);
        AutoRunFixture fixture;
        const QString script = fixture.script(QStringLiteral("main.cfe"));
        // The fifth row alone has autoactivate set, so a count that stopped at the four-line limit
        // would store "0" instead of "1".
        insertRows({ { script, QStringLiteral("Line 1"), 1, 0 }, { script, QStringLiteral("Line 1"), 1, 0 },
            { script, QStringLiteral("Line 1"), 1, 0 }, { script, QStringLiteral("Line 1"), 1, 0 },
            { script, QStringLiteral("Line 1"), 1, 1 } });
        auto list = std::make_unique<frmAutoRun>();
        list->AutoRunDelay->setText(QStringLiteral("30"));
        // exec() blocks, so the closing action is queued first and runs once the dialog's event
        // loop has started. Passing the list as context drops the call if the list is destroyed
        // earlier.
        QTimer::singleShot(0, list.get(), [&list, way] {
            if (way == 0)
                list->CloseButton->click();
            else if (way == 1)
                QTest::keyClick(list.get(), Qt::Key_Escape);
            else
                list->close();
        });
        list->exec();
        QVERIFY(!list->isVisible());
        // The list is destroyed before the settings are read, so the checks hold whether they are
        // stored on closing or on destruction.
        list.reset();
        QCOMPARE(setting(QStringLiteral("autorundelay")), QStringLiteral("30"));
        QCOMPARE(setting(QStringLiteral("autorundelayactivate")), QStringLiteral("1"));
    }

    // The databases are not created here, so the list cannot be read. The delay is still stored on
    // closing, but the activation flag must keep its earlier "1": an unread list is not an empty
    // one, which would have stored "0".
    void aMissingDatabaseIsReportedAndNotCreated()
    {
        ProgramFolderFixture folder;
        Settings::write(QStringLiteral("startup"), QStringLiteral("autorundelayactivate"), QStringLiteral("1"));
        auto unreadList = std::make_unique<frmAutoRun>();
        unreadList->AutoRunDelay->setText(QStringLiteral("9"));
        unreadList.reset();
        QCOMPARE(setting(QStringLiteral("autorundelay")), QStringLiteral("9"));
        QCOMPARE(setting(QStringLiteral("autorundelayactivate")), QStringLiteral("1"));
        // The first list has already reported the missing database; clearing that message lets the
        // counts below belong to the second list.
        Msg::Hook::clear();

        frmAutoRun list;
        QCOMPARE(list.AutoRunList->topLevelItemCount(), 0);
        QCOMPARE(Msg::Hook::shownTexts(),
            QStringList { QStringLiteral("The auto-run list could not be read from ") + folder.path("voice.mdb") });
        QVERIFY(!QFile::exists(folder.path(QStringLiteral("voice.mdb"))));
        // With no rows to act on, Edit and Delete must do nothing, not even ask "Are you sure?",
        // so the count stays at the one read error.
        list.EditButton->click();
        list.DeleteButton->click();
        QCOMPARE(Msg::Hook::shown().size(), 1);
    }
};

QTEST_MAIN(TestAutoRun)
#include "tst_auto_run.moc"

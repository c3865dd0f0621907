// The three dialogs behind the panel's "Press Button" rows, driven as the operator does in
// real modal loops over a line window: the SQL action dialog, the text-to-speech dialog and
// the external caller-ID dialog, with the slots, exchange values, use counts and messages
// they leave.

#include "editor_window.h"
#include "script/sqlite_odbc_source.h"
#include "support/fixture.h"

#include "core/app_state.h"
#include "core/debug_log.h"
#include "core/secret_box.h"
#include "editor/frm_external_cid_dk280.h"
#include "editor/frm_tts.h"
#include "editor/panel_editors.h"
#include "editor/script_editor.h"
#include "editor/sql_form.h"
#include "editor/user_variables_form.h"
#include "line_window/line_window.h"
#include "platform/audio/audio_output.h"
#include "script/action_types.h"
#include "widgets/message_box.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>

#include <functional>
#include <memory>

namespace {

// The statement loadedSqlForm uses unless told otherwise. An insert needs neither a field nor a
// variable, so Ok accepts it while both of those boxes are empty.
const QString kInsert = QStringLiteral("insert into calls values (1)");

// Three configured data sources: two share the SQLite3 driver, and one has a name that
// sorts before "(None)".
bool configureDataSources(SqliteOdbcSource &odbc)
{
    // setUp has to come first, because the two extra sections are appended to the odbc.ini that
    // lies beside its database file. A false here makes the tests that need the lists skip instead
    // of fail.
    if (!odbc.setUp(QStringLiteral("Orders")))
        return false;
    QFile file(QFileInfo(odbc.databaseFile()).dir().filePath(QStringLiteral("odbc.ini")));
    // The leading newline puts [!Sales] on a line of its own even if the existing file ends
    // without one. '!' is 0x21 and '(' is 0x28, so a plain sort would place "!Sales" ahead of
    // "(None)".
    const QByteArray more = QStringLiteral("\n[!Sales]\nDriver=SQLite3\nDatabase=%1\n\n[Zeta]\nDriver=Another Driver\n")
                                .arg(odbc.databaseFile())
                                .toUtf8();
    // A short write counts as failure too. The file closes as it goes out of scope, so the
    // sections are flushed before a dialog reads them.
    return file.open(QIODevice::Append) && file.write(more) == more.size();
}

// Keeps the list's own order, so a comparison with the result checks the sorting and the pinned
// entry as well as the contents.
QStringList entries(const QComboBox *list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts.append(list->itemText(i));
    return texts;
}

// One text per button, its object name followed by "+" when enabled and "-" when disabled. The
// expected lists in the play test depend on this order, with StopButton last.
QStringList buttonStates(const frmTTS &dialog)
{
    QStringList states;
    for (const QPushButton *button : { dialog.PLayButton, dialog.CmdOk, dialog.cmdCancel, dialog.HelpButton,
             dialog.InsertVarButton, dialog.StopButton })
        states.append(button->objectName() + (button->isEnabled() ? QStringLiteral("+") : QStringLiteral("-")));
    return states;
}

using SqlEdit = std::function<void(SQLForm &)>;

} // namespace

// Lets a std::function travel through a QTest data column. It has to stand at global scope and
// ahead of the first addColumn or QFETCH that uses the type.
Q_DECLARE_METATYPE(SqlEdit)

class TestPanelEditors : public QObject {
    Q_OBJECT

    SqliteOdbcSource m_odbc;
    // A member and not a local of initTestCase: HOME and XDG_RUNTIME_DIR point into this folder
    // for the whole run, and it is deleted together with the object.
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<ProgramFolderFixture> m_folder;
    // Set once in initTestCase. The tests that compare the source and driver lists, or the connect
    // text built from them, skip when it is false.
    bool m_haveOdbc = false;

    // A shown line window with an action of the type at its root, and that action's record.
    std::unique_ptr<ScriptFrm> windowWith(qint16 type)
    {
        // A null window is passed on to the caller, which has to check it before use.
        auto window = newAnsweringWindow();
        if (window)
            window->InsertAction(type);
        return window;
    }

    // Looks the record up by the key of the selected node, so it relies on InsertAction leaving
    // the new action selected. The reference leads into the script's own table, which is why the
    // tests see what a dialog writes without fetching the record again.
    static ScriptAction &shown(ScriptFrm &window)
    {
        return window.script().Actions[window.script().Actions.indexOfKey(window.editor().SelectedNodeKey)];
    }

    // Actions count from 1, and index 1 is the root's record. The external caller-ID settings are
    // edited on it, so those tests insert no action.
    static ScriptAction &root(ScriptFrm &window) { return window.script().Actions[1]; }

    // indexOfVariable gives 0 for an unknown name, as variables count from 1. The -1 keeps a
    // missing variable from passing for one with no uses.
    static qint32 useCount(ScriptFrm &window, const QString &name)
    {
        const int index = window.script().indexOfVariable(name);
        return index ? window.script().Variables[index].UseCount : -1;
    }

    // The SQL dialog as the handlings load it, over the exchange values given.
    static std::unique_ptr<SQLForm> loadedSqlForm(const QString &connect, const QString &query = kInsert)
    {
        // The form reads the exchange values while it is constructed, so they must be set before
        // make_unique. Field and variable are cleared so that nothing an earlier test left there
        // gets into the dialog.
        gSQLConnect = connect;
        gSQLQuery = query;
        gSQLFieldToGet.clear();
        gSQLVarStored.clear();
        return std::make_unique<SQLForm>();
    }

private slots:
    void initTestCase()
    {
        // Only the outcome is recorded: without the driver the speech, caller-ID and other SQL
        // tests can still run.
        m_haveOdbc = configureDataSources(m_odbc);
        // The speech engine must never reach for the account's sound server.
        m_home = std::make_unique<QTemporaryDir>();
        QVERIFY(m_home->isValid());
        QVERIFY(QDir(m_home->path()).mkpath(QStringLiteral("runtime")));
        // Both variables must be set before the first dialog creates a speech engine. The runtime
        // folder was made just now and is empty, so there is no server socket in it to find.
        qputenv("HOME", QFile::encodeName(m_home->path()));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_home->filePath(QStringLiteral("runtime"))));
        Audio::setNullDevice(true);
    }

    // A new program folder for each test, so files written by one are not found by the next.
    void init() { m_folder = std::make_unique<ProgramFolderFixture>(); }
    void cleanup()
    {
        // Takes back the key the unreadable-password test fixes. cleanup also runs after a failed
        // check, so the key cannot carry over to a later test.
        SecretBox::setFixedKeyForTesting({});
        m_folder.reset();
    }

    // The lists: "(None)" pinned first, data sources sorted, each driver once.
    void listsTheConfiguredSourcesAndTheirDrivers()
    {
        if (!m_haveOdbc)
            QSKIP("the SQLite3 ODBC driver is not installed");
        auto dialog = loadedSqlForm(QString());
        // Four entries from three sources: "(None)" is added by the dialog and stays ahead of
        // "!Sales", which would otherwise sort first. Orders and !Sales both name SQLite3, yet the
        // driver list shows it once.
        QCOMPARE(entries(dialog->cboDSNList), QStringList({ "(None)", "!Sales", "Orders", "Zeta" }));
        QCOMPARE(entries(dialog->cboDrivers), QStringList({ "Another Driver", "SQLite3" }));
        QCOMPARE(dialog->cboDSNList->currentIndex(), 0);
        QVERIFY(dialog->cboDrivers->isEnabled());
        QVERIFY(dialog->txtServer->isEnabled());
        // A data source brings its own driver and server, so choosing one locks both boxes; with
        // "(None)" at index 0 they are open.
        dialog->chooseDataSource(QStringLiteral("Orders"));
        QVERIFY(!dialog->cboDrivers->isEnabled());
        QVERIFY(!dialog->txtServer->isEnabled());
    }

    // Each row loads a stored connect text, applies an edit and names what Ok must write. The
    // result has two shapes: with a data source, Driver and Server are left out; without one, DSN
    // stays empty and both are written, even when they are empty.
    void buildsTheConnectText_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<SqlEdit>("edit");
        QTest::addColumn<QString>("written");
        const SqlEdit none = [](SQLForm &) {};
        QTest::newRow("nothing chosen") << QString() << none << "ODBC;DSN=;Driver=;Server=;UID=;PWD=;";
        QTest::newRow("data source, no database")
            << "ODBC;DSN=Orders;UID=ann;PWD=;" << none << "ODBC;DSN=Orders;UID=ann;PWD=;";
        QTest::newRow("data source and database") << "ODBC;DSN=Orders;UID=;PWD=pw;Database=calls.db;" << none
                                                  << "ODBC;DSN=Orders;UID=;PWD=pw;Database=calls.db;";
        // Starts from a stored data source. Going to "(None)" changes the shape of the result:
        // DSN=Orders becomes an empty DSN, and the driver and server typed afterwards appear in
        // it.
        QTest::newRow("driver and server typed") << "ODBC;DSN=Orders;UID=;PWD=;" << SqlEdit([](SQLForm &dialog) {
            dialog.chooseDataSource(QStringLiteral("(None)"));
            dialog.cboDrivers->setCurrentText(QStringLiteral("SQLite3"));
            dialog.txtServer->setText(QStringLiteral("db host"));
        }) << "ODBC;DSN=;Driver=SQLite3;Server=db host;UID=;PWD=;";
        // "dsn" is not taken for DSN, so the dialog loads as if no source were named and Orders is
        // lost, while UID=a and PWD=b are still read.
        QTest::newRow("keys are case-sensitive")
            << "ODBC;dsn=Orders;UID=a;PWD=b;" << none << "ODBC;DSN=;Driver=;Server=;UID=a;PWD=b;";
        // Made on another machine: the dialog shows what is here, and Ok writes that.
        QTest::newRow("data source not configured here")
            << "ODBC;DSN=GoneAway;UID=u;PWD=p;" << none << "ODBC;DSN=;Driver=;Server=;UID=u;PWD=p;";
        // "Old Driver" belongs to none of the configured sources and is dropped on its own; the
        // server s1 beside it is kept.
        QTest::newRow("driver not used here") << "ODBC;DSN=;Driver=Old Driver;Server=s1;UID=;PWD=;" << none
                                              << "ODBC;DSN=;Driver=;Server=s1;UID=;PWD=;";
    }

    void buildsTheConnectText()
    {
        if (!m_haveOdbc)
            QSKIP("the SQLite3 ODBC driver is not installed");
        QFETCH(QString, stored);
        QFETCH(SqlEdit, edit);
        QFETCH(QString, written);
        auto dialog = loadedSqlForm(stored);
        // The fallback is checked before Ok as well: an unknown source leaves the dialog at
        // "(None)" with both boxes open, and its name is not added to the list.
        if (stored.contains(QStringLiteral("GoneAway"))) {
            QCOMPARE(dialog->cboDSNList->currentText(), QStringLiteral("(None)"));
            QVERIFY(dialog->cboDrivers->isEnabled());
            QVERIFY(dialog->txtServer->isEnabled());
            QCOMPARE(dialog->txtServer->text(), QString());
            QCOMPARE(dialog->cboDSNList->findText(QStringLiteral("GoneAway")), -1);
        }
        edit(*dialog);
        dialog->pressOk();
        QCOMPARE(Msg::Hook::shownTexts(), QStringList());
        // Tag is how the dialog reports its end: "ok" after an accepted Ok, still empty after a
        // refusal.
        QCOMPARE(dialog->Tag, QStringLiteral("ok"));
        QCOMPARE(gSQLConnect, written);
    }

    // Ok's checks in their order; a refusal shows only its own message and writes nothing.
    void refusesAtOk_data()
    {
        // An empty refusal means that Ok must accept the input. The message texts are compared
        // letter for letter, so they have to match the dialog's wording exactly.
        QTest::addColumn<bool>("statementOnly");
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("variable");
        QTest::addColumn<SqlEdit>("edit");
        QTest::addColumn<QString>("refusal");
        const SqlEdit none = [](SQLForm &) {};
        const QString kinds = QStringLiteral("You can only perform an Insert, Select, Update or Delete Query");
        const QString noVariable
            = QStringLiteral("If you do a select query you need to select a variable to store the information in");
        const QString noField = QStringLiteral(
            "If you do a selecte query you need to select which field you want to get the information from");
        const QString changesOnly = QStringLiteral("You can only perform an Insert, Update or Delete Query");
        // Case does not matter for the kind of statement. The field " name " is accepted and, as
        // the test compares it unchanged, stored with its blanks.
        QTest::newRow("select in mixed case") << false << "SeLeCt name from t"
                                              << " name "
                                              << "v" << none << "";
        // The statement is not trimmed first: its first six characters are " selec", which is no
        // known kind.
        QTest::newRow("leading blank") << false << " select name from t"
                                       << "name"
                                       << "v" << none << kinds;
        // Only the start of the statement decides: the first six characters of "selectx" are
        // "select", and the "x" after them is not looked at.
        QTest::newRow("six characters count") << false << "selectx"
                                              << "f"
                                              << "v" << none << "";
        QTest::newRow("not a kind") << false << "drop table t"
                                    << "f"
                                    << "v" << none << kinds;
        // Both boxes are empty, but only the variable's message appears, which fixes the order of
        // the two checks.
        QTest::newRow("variable before field") << false << "select a from t"
                                               << ""
                                               << "" << none << noVariable;
        // Blanks alone count as an empty field, although blanks around a name are kept.
        QTest::newRow("field of blanks") << false << "select a from t"
                                         << "   "
                                         << "v" << none << noField;
        QTest::newRow("update ignores the rows") << false << "update t set a=1"
                                                 << ""
                                                 << "" << none << "";
        // Field and variable are filled in, so the refusal can come only from the mode, and its
        // text leaves Select out of the list.
        QTest::newRow("statement only: select") << true << "select a from t"
                                                << "f"
                                                << "v" << none << changesOnly;
        QTest::newRow("statement only: delete") << true << "delete from t"
                                                << ""
                                                << "" << none << "";
        // ';' separates the entries of the connect text. Written as it is, "ann;PWD=x" would read
        // back as the user ann followed by a password entry x.
        QTest::newRow("';' in a value") << false << kInsert << ""
                                        << "" << SqlEdit([](SQLForm &dialog) {
                                               dialog.txtUID->setText(QStringLiteral("ann;PWD=x"));
                                           })
                                        << "A connection value cannot contain ;";
        QTest::newRow("';' in the server")
            << false << kInsert << ""
            << "" << SqlEdit([](SQLForm &dialog) { dialog.txtServer->setText(QStringLiteral("a;b")); })
            << "A connection value cannot contain ;";
        // Such a password could not be told from a protected one once it stands in the connect
        // text.
        QTest::newRow("password looking protected")
            << false << kInsert << ""
            << "" << SqlEdit([](SQLForm &dialog) { dialog.txtPWD->setText(QStringLiteral("$sbox1$abc")); })
            << "A password cannot begin with $sbox1$";
    }

    void refusesAtOk()
    {
        QFETCH(bool, statementOnly);
        QFETCH(QString, statement);
        QFETCH(QString, field);
        QFETCH(QString, variable);
        QFETCH(SqlEdit, edit);
        QFETCH(QString, refusal);
        // "old" is itself no accepted kind of statement. It loads without complaint, because the
        // checks run at Ok, and serves as a marker that a refusal leaves the exchange value alone.
        auto dialog = loadedSqlForm(QStringLiteral("ODBC;DSN=;Driver=;Server=;UID=;PWD=;"), QStringLiteral("old"));
        if (statementOnly)
            dialog->setStatementOnly();
        dialog->SqlQuery->setText(statement);
        dialog->FieldToGet->setText(field);
        dialog->VarStored->setText(variable);
        edit(*dialog);
        dialog->pressOk();
        if (refusal.isEmpty()) {
            QCOMPARE(Msg::Hook::shownTexts(), QStringList());
            QCOMPARE(dialog->Tag, QStringLiteral("ok"));
            QCOMPARE(gSQLQuery, statement);
            QCOMPARE(gSQLFieldToGet, field);
            QCOMPARE(gSQLVarStored, variable);
        } else {
            QCOMPARE(Msg::Hook::shownTexts(), QStringList { refusal });
            QCOMPARE(dialog->Tag, QString());
            QCOMPARE(gSQLQuery, QStringLiteral("old"));
            // After a refusal the typed statement is still in the box, so the operator can correct
            // it.
            QCOMPARE(dialog->SqlQuery->text(), statement);
        }
    }

    void statementOnlyModeHidesTheRowsAndMovesTheButtons()
    {
        auto dialog = loadedSqlForm(QString());
        dialog->setStatementOnly();
        QVERIFY(dialog->isStatementOnly());
        // isHidden is asked instead of isVisible because the dialog is not shown here: a child of
        // an unshown window reports itself not visible even when nothing has hidden it.
        for (const QWidget *row : std::initializer_list<const QWidget *> {
                 dialog->Label2, dialog->FieldToGet, dialog->Label3, dialog->VarStored, dialog->Varbutton })
            QVERIFY(row->isHidden());
        QVERIFY(!dialog->InsertVarButton->isHidden());
        // Integer division, so the expected positions are cut and not rounded: 2900 / 15 gives
        // 193, and the height 4000 / 15 gives 266.
        for (const QPushButton *button : { dialog->CmdOk, dialog->cmdCancel, dialog->HelpButton })
            QCOMPARE(button->y(), 2900 / 15);
        QCOMPARE(dialog->height(), 4000 / 15);
    }

    // A password this machine cannot open: an empty box and a message; the stored value is
    // kept unless another one is typed.
    void anUnreadablePasswordIsKeptUnlessOneIsTyped()
    {
        // Sealing under one key and loading under another stands in for a script brought over from
        // a different machine.
        SecretBox::setFixedKeyForTesting(QByteArray(SecretBox::KeyBytes, 'a'));
        QString sealed;
        QVERIFY(SecretBox::seal(QStringLiteral("secret"), sealed));
        SecretBox::setFixedKeyForTesting(QByteArray(SecretBox::KeyBytes, 'b'));
        const QString stored = QStringLiteral("ODBC;DSN=;Driver=;Server=;UID=ann;PWD=%1;").arg(sealed);

        auto kept = loadedSqlForm(stored);
        QCOMPARE(kept->txtPWD->text(), QString());
        QCOMPARE(Msg::Hook::shownTexts().size(), 1);
        QVERIFY(Msg::Hook::shownTexts().first().contains(QStringLiteral("cannot be read on this machine")));
        // Ok with the box still empty must write the sealed text back exactly; an empty PWD here
        // would lose a password that the other machine can still open.
        kept->pressOk();
        QCOMPARE(gSQLConnect, stored);

        // Loaded again from the same stored text, so the typed password alone makes the difference
        // between the two results.
        auto typed = loadedSqlForm(stored);
        typed->txtPWD->setText(QStringLiteral("new"));
        typed->pressOk();
        QCOMPARE(gSQLConnect, QStringLiteral("ODBC;DSN=;Driver=;Server=;UID=ann;PWD=new;"));
    }

    // The whole press on a real window: Insert Var appends at the end, Browse chooses the
    // variable; Ok rewrites the four slots and moves one use from the old variable to the
    // new one. Cancel changes nothing.
    void sqlQuerySettingsOkAndCancel()
    {
        auto window = windowWith(ActionSqlQuery);
        QVERIFY(window);
        // The slots below are filled directly, which counts no uses. Old therefore starts with the
        // one use that slot 4 stands for, and Name with none.
        window->script().replaceVariables({ { "Old", "", 1 }, { "Name", "", 0 } });
        ScriptAction &record = shown(*window);
        record.Param[1] = QStringLiteral("ODBC;DSN=;Driver=;Server=;UID=u;PWD=p;");
        record.Param[2] = QStringLiteral("select a from t where b=1");
        record.Param[3] = QStringLiteral("a");
        record.Param[4] = QStringLiteral("Old");
        // A copy is needed: record is a reference and would change along with what it is compared
        // to.
        const ScriptAction before = record;

        // The drivers must be installed before the edit call, which runs the dialog's modal loop
        // and returns once a driver has closed it. The list opened by Insert Var is answered by a
        // driver of its own.
        Uservariablesform::setTestDriver([](Uservariablesform &list) { list.pressCancel(); });
        SQLForm::setTestDriver([](SQLForm &dialog) {
            dialog.SqlQuery->setText(QStringLiteral("select name from t"));
            dialog.pressInsertVar(); // cancelled: the text stays
            dialog.pressCancel();
        });
        QVERIFY(!PanelEditors::editSqlQuery(*window, record));
        QCOMPARE(record, before);
        QCOMPARE(useCount(*window, QStringLiteral("Old")), 1);

        // What the second dialog shows on opening, to prove that the text typed before Cancel did
        // not survive in the exchange values.
        QString shownQuery;
        Uservariablesform::setTestDriver([](Uservariablesform &list) {
            list.selectName(QStringLiteral("Name"));
            list.pressOk();
        });
        SQLForm::setTestDriver([&shownQuery](SQLForm &dialog) {
            shownQuery = dialog.SqlQuery->text();
            dialog.SqlQuery->setText(QStringLiteral("select name from t where id="));
            // The caret goes to the front to show that it is ignored: "...where id=" becomes
            // "...where id=~Name~".
            dialog.SqlQuery->setCursorPosition(0);
            dialog.pressInsertVar();
            // The same list driver answers both Insert Var and Browse, so Name is chosen twice.
            // Its count still ends at 1: the use belongs to the variable slot, not to the ~Name~
            // in the statement.
            dialog.pressBrowse();
            dialog.FieldToGet->setText(QStringLiteral("name"));
            dialog.pressOk();
        });
        QVERIFY(PanelEditors::editSqlQuery(*window, record));
        QCOMPARE(shownQuery, before.Param[2]);
        QCOMPARE(record.Param[1], before.Param[1]);
        QCOMPARE(record.Param[2], QStringLiteral("select name from t where id=~Name~"));
        QCOMPARE(record.Param[3], QStringLiteral("name"));
        QCOMPARE(record.Param[4], QStringLiteral("Name"));
        QCOMPARE(useCount(*window, QStringLiteral("Old")), 0);
        QCOMPARE(useCount(*window, QStringLiteral("Name")), 1);

        // Deleting the action gives back the one use Ok took, and no more.
        Msg::Hook::setNextAnswer(Msg::Yes);
        // From here on record refers to an action that is gone, so the checks below go by variable
        // name only.
        window->editor().deleteAction();
        QCOMPARE(useCount(*window, QStringLiteral("Old")), 0);
        QCOMPARE(useCount(*window, QStringLiteral("Name")), 0);
    }

    void textToSpeechOnANewActionCancelled()
    {
        auto window = windowWith(ActionPlayGreeting);
        QVERIFY(window);
        ScriptAction &record = shown(*window);
        // Slots 5 to 8 hold text, voice, rate and volume; emptied, they look like those of an
        // action whose speech was never set.
        for (int slot = 5; slot <= 8; ++slot)
            record.Param[slot].clear();
        QStringList seen;
        frmTTS::setTestDriver([&seen](frmTTS &dialog) {
            seen << dialog.TextToSpeak->toPlainText() << QString::number(dialog.VoiceCB->currentIndex())
                 << QString::number(dialog.RateSldr->value()) << QString::number(dialog.VolumeSldr->value());
            dialog.pressCancel();
        });
        QVERIFY(!PanelEditors::editTextToSpeech(*window, record));
        QCOMPARE(seen, QStringList({ "", "0", "0", "100" }));
        QCOMPARE(record.Param[5], QString());
        QCOMPARE(record.Param[6], QString());
        QCOMPARE(record.Param[7], QString());
        // A cancelled dialog still leaves its default volume in slot 8, while text, voice and rate
        // stay empty. A false result therefore does not mean that the record is unchanged.
        QCOMPARE(record.Param[8], QStringLiteral("100"));
    }

    void textToSpeechOkStoresPlainNumbers()
    {
        auto window = windowWith(ActionPlayGreeting);
        QVERIFY(window);
        ScriptAction &record = shown(*window);
        // Out of every range: the first voice and the slider ends are shown.
        record.Param[5] = QStringLiteral("Hello\r\n~Name~");
        record.Param[6] = QStringLiteral("9999");
        // The rate slider ends at 10, so 25 is shown as 10.
        record.Param[7] = QStringLiteral("25");
        record.Param[8] = QStringLiteral("60.5");
        // ~Name~ in the text names no variable of this list; it passes through the dialog as plain
        // text.
        window->script().replaceVariables({ { "Caller", "", 0 } });
        Uservariablesform::setTestDriver([](Uservariablesform &list) {
            list.selectName(QStringLiteral("Caller"));
            list.pressOk();
        });
        QStringList seen;
        frmTTS::setTestDriver([&seen](frmTTS &dialog) {
            seen << dialog.TextToSpeak->toPlainText() << QString::number(dialog.VoiceCB->currentIndex())
                 << QString::number(dialog.RateSldr->value()) << QString::number(dialog.VolumeSldr->value());
            dialog.RateSldr->setValue(-3);
            // Appended at the end wherever the caret stands.
            dialog.TextToSpeak->moveCursor(QTextCursor::Start);
            dialog.pressInsertVar();
            dialog.pressOk();
        });
        QVERIFY(PanelEditors::editTextToSpeech(*window, record));
        // 60.5 goes to the even neighbour.
        QCOMPARE(seen, QStringList({ "Hello\n~Name~", "0", "10", "60" }));
        // The text box works with "\n" alone, so the line break is turned back into "\r\n" on Ok.
        // ~Caller~ lands after ~Name~ although the caret stood at the start.
        QCOMPARE(record.Param[5], QStringLiteral("Hello\r\n~Name~~Caller~"));
        QCOMPARE(record.Param[6], QStringLiteral("0"));
        QCOMPARE(record.Param[7], QStringLiteral("-3"));
        QCOMPARE(record.Param[8], QStringLiteral("60"));
    }

    // Play locks the dialog until the end of the stream; the voice's events are traced while
    // debugging; Escape does nothing while Cancel is disabled.
    void playLocksTheDialogUntilTheEndOfTheStream()
    {
        auto window = windowWith(ActionPlayGreeting);
        QVERIFY(window);
        gDebugOn = 1;
        ScriptAction &record = shown(*window);
        // The states are gathered in the driver and compared after the dialog has closed. A
        // failing QCOMPARE inside the lambda would return from the lambda only and leave the modal
        // dialog open.
        QStringList idle, speaking, afterEscape, ended, afterBlank;
        frmTTS::setTestDriver([&](frmTTS &dialog) {
            // Blanks alone are nothing to speak: Play must not lock the dialog, as no end of
            // stream would come to unlock it.
            dialog.TextToSpeak->setPlainText(QStringLiteral("   "));
            dialog.pressPlay();
            afterBlank = buttonStates(dialog);
            dialog.TextToSpeak->setPlainText(QStringLiteral("Good morning. Thank you for calling."));
            idle = buttonStates(dialog);
            dialog.pressPlay();
            speaking = buttonStates(dialog);
            QTest::keyClick(&dialog, Qt::Key_Escape);
            // Called directly as well, so that a close request reaching the dialog by another way
            // than the key is also covered.
            dialog.reject();
            afterEscape = buttonStates(dialog);
            // The extra entry makes afterEscape differ from the locked list, so a dialog that did
            // close shows up in the comparison below.
            if (!dialog.isVisible() || !dialog.cancel)
                afterEscape << QStringLiteral("closed");
            // Runs the event loop until the end of the stream enables the buttons. The text is
            // short because QTRY_VERIFY gives up after five seconds.
            QTRY_VERIFY(dialog.PLayButton->isEnabled());
            ended = buttonStates(dialog);
            dialog.reject();
        });
        QVERIFY(!PanelEditors::editTextToSpeech(*window, record));
        const QStringList allEnabled
            = { "PLayButton+", "CmdOk+", "cmdCancel+", "HelpButton+", "InsertVarButton+", "StopButton+" };
        QCOMPARE(afterBlank, allEnabled);
        QCOMPARE(idle, allEnabled);
        const QStringList locked
            = { "PLayButton-", "CmdOk-", "cmdCancel-", "HelpButton-", "InsertVarButton-", "StopButton+" };
        QCOMPARE(speaking, locked);
        QCOMPARE(afterEscape, locked);
        QCOMPARE(ended, allEnabled);

        QFile trace(DebugLogFile(QStringLiteral("ttsform")));
        QVERIFY(trace.open(QIODevice::ReadOnly));
        const QString lines = QString::fromUtf8(trace.readAll());
        QVERIFY2(lines.contains(QStringLiteral(" start of stream")), qPrintable(lines));
        QVERIFY(lines.contains(QStringLiteral(" word")));
        QVERIFY(lines.contains(QStringLiteral(" sentence")));
    }

    void stopEndsThePreview()
    {
        auto window = windowWith(ActionPlayGreeting);
        QVERIFY(window);
        // Set here and not assumed, since the play test turns debugging on; the check for a
        // missing trace at the end depends on it.
        gDebugOn = 0;
        ScriptAction &record = shown(*window);
        bool unlocked = false;
        frmTTS::setTestDriver([&](frmTTS &dialog) {
            dialog.TextToSpeak->setPlainText(QStringLiteral("A long text that would take many seconds to speak."));
            dialog.pressPlay();
            dialog.pressStop();
            // Stop does not have to unlock at once, so the event loop runs meanwhile. qWaitFor
            // only reports a timeout, so pressOk is reached either way and the result is checked
            // after the dialog has closed.
            unlocked = QTest::qWaitFor([&dialog] { return dialog.CmdOk->isEnabled(); });
            dialog.pressOk();
        });
        QVERIFY(PanelEditors::editTextToSpeech(*window, record));
        QVERIFY(unlocked);
        QVERIFY(!QFile::exists(DebugLogFile(QStringLiteral("ttsform"))));
    }

    // The limit lies between 5 and 6. "7x" passes because its leading number counts, and it is
    // stored as typed; text without a leading number is refused like one that is too small.
    void externalCallerIdWaitingTime_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("5") << "5" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("letters") << "ab" << false;
        QTest::newRow("6") << "6" << true;
        QTest::newRow("99") << "99" << true;
        QTest::newRow("7x") << "7x" << true;
    }

    void externalCallerIdWaitingTime()
    {
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        auto window = newAnsweringWindow();
        QVERIFY(window);
        ScriptAction &record = root(*window);
        record.Param[2] = QStringLiteral("10");
        bool stayedOpen = false;
        frmExternalCIDDK280::setTestDriver([&](frmExternalCIDDK280 &dialog) {
            dialog.MaxWaitTime->setText(typed);
            dialog.pressOk();
            // A dialog still visible after Ok has refused the value. It then needs Cancel, or its
            // modal loop would not end and the edit call would not return.
            stayedOpen = dialog.isVisible();
            if (stayedOpen)
                dialog.pressCancel();
        });
        QCOMPARE(PanelEditors::editExternalCallerId(*window, record), accepted);
        QCOMPARE(stayedOpen, !accepted);
        QCOMPARE(record.Param[2], accepted ? typed : QStringLiteral("10"));
        QCOMPARE(Msg::Hook::shownTexts(),
            accepted ? QStringList() : QStringList { "The maximum waiting time must be at least 6 seconds" });
    }

    // Edit opens the SQL dialog in statement-only mode; a cancelled edit puts the exchange
    // values back, so Ok here writes the statement it started with.
    void externalCallerIdStatement()
    {
        auto window = newAnsweringWindow();
        QVERIFY(window);
        ScriptAction &record = root(*window);
        record.Param[2] = QStringLiteral("8");
        record.Param[3] = QStringLiteral("ODBC;DSN=;Driver=;Server=;UID=a;PWD=b;");
        record.Param[4] = QStringLiteral("update calls set seen=1");
        const ScriptAction before = record;
        // A marker in an exchange value this dialog has no use for; it must still be there after
        // both the cancelled and the accepted edit.
        gSQLFieldToGet = QStringLiteral("field");

        QStringList duringEdit;
        // This driver runs nested: pressEditSql in the outer dialog's driver opens the SQL dialog
        // and returns after this one has closed it, so duringEdit is complete before afterCancel
        // is filled.
        SQLForm::setTestDriver([&duringEdit](SQLForm &dialog) {
            duringEdit << (dialog.isStatementOnly() ? "statement only" : "full") << dialog.SqlQuery->text();
            dialog.SqlQuery->setText(QStringLiteral("select 1"));
            dialog.txtUID->setText(QStringLiteral("other"));
            dialog.pressOk(); // refused in this mode
            duringEdit << Msg::Hook::shownTexts();
            dialog.pressCancel();
        });
        QStringList afterCancel;
        frmExternalCIDDK280::setTestDriver([&afterCancel](frmExternalCIDDK280 &dialog) {
            dialog.pressEditSql();
            // Read between the two dialogs: the exchange values must again hold slots 3 and 4 of
            // the record, not "select 1" or the user "other".
            afterCancel << gSQLConnect << gSQLQuery;
            dialog.pressOk();
        });
        QVERIFY(PanelEditors::editExternalCallerId(*window, record));
        QCOMPARE(duringEdit,
            QStringList({ "statement only", "update calls set seen=1",
                "You can only perform an Insert, Update or Delete Query" }));
        QCOMPARE(afterCancel, QStringList({ before.Param[3], before.Param[4] }));
        QCOMPARE(record, before);

        SQLForm::setTestDriver([](SQLForm &dialog) {
            dialog.SqlQuery->setText(QStringLiteral("delete from calls"));
            dialog.txtUID->setText(QStringLiteral("other"));
            dialog.pressOk();
        });
        frmExternalCIDDK280::setTestDriver([](frmExternalCIDDK280 &dialog) {
            dialog.pressEditSql();
            dialog.MaxWaitTime->setText(QStringLiteral("12"));
            dialog.pressOk();
        });
        QVERIFY(PanelEditors::editExternalCallerId(*window, record));
        QCOMPARE(record.Param[2], QStringLiteral("12"));
        // Only the user changes, from a to other; the password b goes through the SQL dialog and
        // back untouched.
        QCOMPARE(record.Param[3], QStringLiteral("ODBC;DSN=;Driver=;Server=;UID=other;PWD=b;"));
        QCOMPARE(record.Param[4], QStringLiteral("delete from calls"));
        QCOMPARE(gSQLFieldToGet, QStringLiteral("field"));
    }
};

// Supplies main with a QApplication, which the dialogs need. The moc output is included below
// because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(TestPanelEditors)
#include "tst_panel_editors.moc"

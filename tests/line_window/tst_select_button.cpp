// The ".." button of the property panel as the operator uses it: a double click on a row
// opens its dialog in a real modal loop, a driver chooses or cancels, and the test reads the
// action's slots, the variables' use counts and whether the panel was drawn again.

#include "editor_window.h"
#include "support/fixture.h"

#include "core/app_state.h"
#include "core/database.h"
#include "editor/frm_external_cid_dk280.h"
#include "editor/frm_tts.h"
#include "editor/node_option_form.h"
#include "editor/property_rows.h"
#include "editor/script_editor.h"
#include "editor/select_button.h"
#include "editor/sql_form.h"
#include "editor/user_variables_form.h"
#include "line_window/line_window.h"
#include "messages/windows/select_mailbox_form.h"
#include "script/action_types.h"
#include "widgets/message_box.h"
#include "widgets/voice_file_form.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTreeWidget>

#include <memory>

namespace {

// A data role used by nothing but doubleClickRow(). It sets this on the panel's first item; when
// the panel is drawn again its items are new and lack the mark, which tells a redraw apart from an
// edit that left the rows standing.
constexpr int kMarkRole = Qt::UserRole + 77;

// What the operator does in whichever dialog opens; each dialog it met is recorded by caption.
struct Operator {
    // Each driver tests this after it has recorded what the dialog showed and before it touches
    // choice, so a cancelled run still fills opened and, where the driver keeps one, preset.
    bool cancel = false;
    // In the three dialogs that take typed input this is the text itself: the wait time of the
    // caller ID settings, the text to speak, or the SQL query.
    QString choice; // an option, a mailbox, a variable, a file below uservox, or days "Sat,Sun"
    QStringList opened;
    // The caller ID, speech and SQL drivers add nothing here, so this list can be shorter than
    // opened and the two must not be paired by index.
    QStringList preset; // what each dialog showed chosen when it opened

    // The drivers are static hooks that capture this object's address, so the Operator must stay
    // where it is and outlive any dialog a test opens. A test that needs other behaviour sets its
    // own driver after this has run, which replaces the one for that form.
    void install()
    {
        VoiceFileForm::setTestDriver([this](VoiceFileForm &chooser) {
            opened.append(chooser.windowTitle());
            preset.append(chooser.filetypebox->currentText());
            if (cancel)
                return chooser.pressCancel();
            // gProgramDir is joined without a slash, so it has to end in one. For the choice
            // "default/get1digit.wav" the next two lines open the folder up to the last slash,
            // ending in "uservox/default", and click "get1digit.wav"; for "hello.wav" the folder
            // is "uservox" itself.
            const QString path = gProgramDir + QStringLiteral("uservox/") + choice;
            chooser.chooseFolder(path.left(path.lastIndexOf(u'/')));
            chooser.clickFile(path.mid(path.lastIndexOf(u'/') + 1));
            chooser.pressOk();
        });
        SelectMailboxForm::setTestDriver([this](SelectMailboxForm &list) {
            opened.append(list.windowTitle());
            // With no current row the index is -1, and value() then answers an empty string where
            // plain indexing would be out of range.
            preset.append(list.rowNumbers().value(list.List->currentRow()));
            if (cancel)
                return list.pressCancel();
            list.selectMailbox(choice);
            list.pressOk();
        });
        Uservariablesform::setTestDriver([this](Uservariablesform &dialog) {
            opened.append(dialog.windowTitle());
            preset.append(dialog.selectedName());
            if (cancel)
                return dialog.pressCancel();
            dialog.selectName(choice);
            dialog.pressOk();
        });
        frmExternalCIDDK280::setTestDriver([this](frmExternalCIDDK280 &dialog) {
            opened.append(dialog.windowTitle());
            if (cancel)
                return dialog.pressCancel();
            dialog.MaxWaitTime->setText(choice);
            dialog.pressOk();
        });
        frmTTS::setTestDriver([this](frmTTS &dialog) {
            opened.append(dialog.windowTitle());
            if (cancel)
                return dialog.pressCancel();
            dialog.TextToSpeak->setPlainText(choice);
            // A fixed rate, so the spoken text's row can expect "-3" in slot 7 along with the text
            // in slot 5.
            dialog.RateSldr->setValue(-3);
            dialog.pressOk();
        });
        SQLForm::setTestDriver([this](SQLForm &dialog) {
            opened.append(dialog.windowTitle());
            if (cancel)
                return dialog.pressCancel();
            dialog.SqlQuery->setText(choice);
            dialog.pressOk();
        });
        NodeOptionForm::setTestDriver([this](NodeOptionForm &dialog) {
            opened.append(dialog.windowTitle());
            // One form serves two kinds of choice: a list with a single selection, and the day
            // list with ticks. Which one is in use is told by whether the single-selection list is
            // hidden, and the driver must branch on it before it reads or presses anything.
            if (dialog.NodeOptions->isHidden()) {
                preset.append(ticks(dialog));
                if (cancel)
                    return dialog.pressCancel();
                const QStringList days = dayEntries();
                // Sets every entry, ticked or not, so days ticked on opening do not survive.
                // Entries are matched by their first three letters: with "Sat,Sun" the last two of
                // the seven are ticked and Monday to Friday are cleared.
                for (int i = 0; i < days.size(); ++i)
                    dialog.tick(i, choice.split(u',').contains(days[i].left(3)));
                return dialog.pressOk();
            }
            QStringList items;
            for (int i = 0; i < dialog.NodeOptions->count(); ++i)
                items.append(dialog.NodeOptions->item(i)->text());
            // Records the offered entries and the selected one together, for example
            // "fixed,variable [variable]". Empty brackets mean that the list opened with nothing
            // selected.
            preset.append(items.join(u',') + QStringLiteral(" [") + dialog.selectedOption() + u']');
            if (cancel)
                return dialog.pressCancel();
            // A choice that is not in the list gives -1, and the selection is then left as the
            // dialog opened it. The "none selected" row depends on this: its empty choice matches
            // no entry, so Ok is pressed with nothing selected.
            const int at = int(items.indexOf(choice));
            if (at >= 0)
                dialog.selectOption(at);
            dialog.pressOk();
        });
    }

    static QStringList dayEntries() { return PropertyChoice::dayEntries(); }

    // Names the ticked days in the order of the list, not in the order of the stored digits, so
    // the digits "462" read back as "Mon,Wed,Fri". No tick gives an empty string.
    static QString ticks(const NodeOptionForm &dialog)
    {
        QStringList ticked;
        const QList<bool> marks = dialog.ticked();
        for (int i = 0; i < marks.size(); ++i) {
            if (marks[i])
                ticked.append(dialog.NodeCheckOptions->item(i)->text().left(3));
        }
        return ticked.join(u',');
    }
};

// "n=text" entries into a record's slots.
void setSlots(ScriptAction &record, const QStringList &assignments)
{
    for (const QString &each : assignments) {
        // Splits at the first equals sign alone, so the text may hold more of them:
        // "3=ODBC;DSN=Calls;UID=;PWD=;" puts "ODBC;DSN=Calls;UID=;PWD=;" into slot 3. An entry
        // such as "2=" empties its slot. Slots that are not named keep their text.
        const qsizetype equals = each.indexOf(u'=');
        record.Param[each.left(equals).toInt()] = each.mid(equals + 1);
    }
}

} // namespace

// Each test first builds a window with windowWith() or windowForRow(), which also installs the
// operator's drivers, then sets what the operator does, and presses a row with doubleClickRow().
// Data-driven tests compare the whole record with a copy taken beforehand, so a change to a slot
// that was not expected fails as well.
class TestSelectButton : public QObject {
    Q_OBJECT

private:
    // Holds the program folder with its prompts and databases. It is built in init() and dropped
    // in cleanup(), so nothing a test stores there reaches the next one.
    std::unique_ptr<ProgramFolderFixture> m_folder;
    // The installed drivers point at this member. init() resets it by assignment, which clears the
    // records but keeps the address they hold.
    Operator m_operator;

    // A new answering script with an action of the type at the root, its slots set and the
    // panel drawn from them; the variables A (used once) and B (unused) exist.
    std::unique_ptr<ScriptFrm> windowWith(qint16 type, const QStringList &slotTexts = {})
    {
        auto window = newAnsweringWindow();
        if (!window)
            return nullptr;
        // The answer phone is the root; its caller-ID row shows when the switchboard feeds it.
        gExternalCallerIdSource = 0;
        // The new window already has its answer phone, so inserting another would test the wrong
        // action. For other types the code below works on the selected node, so it relies on the
        // inserted action being the selected one.
        if (type != ActionAnswerPhone)
            window->InsertAction(type);
        // The list is copied, extended and handed back as a whole. The counts are plain starting
        // values, not worked out from the slots: A stands at 1 even when no slot names it, which
        // is why a row that moves no count expects 1 and 0.
        QList<ScriptVariable> variables(window->script().Variables.begin(), window->script().Variables.end());
        variables << ScriptVariable { QStringLiteral("A"), QString(), 1 }
                  << ScriptVariable { QStringLiteral("B"), QString(), 0 };
        window->script().replaceVariables(variables);
        // The slots are written straight into the record, behind the panel's back. The redraw that
        // follows is needed because the slots decide which rows exist: a play greeting shows "File
        // Name" for "file" but "Variable Name" for "variable".
        setSlots(edited(*window), slotTexts);
        window->editor().RedrawNodeInfo(window->editor().SelectedNodeKey);
        // Comes before the window is handed out, so a driver that a test sets for itself
        // afterwards wins over the operator's.
        m_operator.install();
        return window;
    }

    // Answers a reference into the script's own table, found anew by the selected key on each
    // call. A test that needs the state before a press must copy the record, since the reference
    // would show the change too. The key has to exist in the table.
    static ScriptAction &edited(ScriptFrm &window)
    {
        return window.script().Actions[window.script().Actions.indexOfKey(window.editor().SelectedNodeKey)];
    }

    // The name must be one of the script's variables; the index found is used without a check.
    static qint32 useCount(ScriptFrm &window, const QString &name)
    {
        return window.script().Variables[window.script().indexOfVariable(name)].UseCount;
    }

    // Marks the panel, double-clicks the row and answers whether the panel was drawn again;
    // false with a failure when the panel has no such row.
    static bool doubleClickRow(ScriptFrm &window, const QString &label, bool *redrawn)
    {
        // Labels are in LV1 and values in LV2, and both hold a property on the same row number. An
        // unknown label gives -1, for which topLevelItem() answers null, so the check may follow
        // the lookup.
        const int row = int(column(window.LV1).indexOf(label));
        QTreeWidgetItem *value = window.LV2->topLevelItem(row);
        if (row < 0 || !value)
            return false;
        // Must be set before the clicks, because the press may replace the items.
        window.LV1->topLevelItem(0)->setData(0, kMarkRole, true);
        // The first click of a double click selects the row, the second presses the button.
        const QPoint at = window.LV2->visualItemRect(value).center();
        QTest::mouseClick(window.LV2->viewport(), Qt::LeftButton, {}, at);
        // The dialog runs its modal loop inside this call and the driver closes it, so on return
        // the choice is already stored and the caller can read the slots at once.
        QTest::mouseDClick(window.LV2->viewport(), Qt::LeftButton, {}, at);
        // Fetched again because a redraw may have destroyed the item that was marked. A panel left
        // without rows counts as redrawn too.
        QTreeWidgetItem *first = window.LV1->topLevelItem(0);
        *redrawn = !first || !first->data(0, kMarkRole).toBool();
        return true;
    }

    // The number becomes the second row of the mailbox list; the new database already offers "100"
    // as the first, which the tests on unknown numbers and on double clicks depend on.
    void addMailbox(const QString &number)
    {
        const QString connection = QStringLiteral("testmailboxes");
        {
            // The inner braces end the life of this handle before the connection is closed. Qt
            // keeps a connection in use, and warns on its removal, while a QSqlDatabase copy of it
            // is still alive.
            const QSqlDatabase db = Db::open(connection, Db::voicePath());
            QVERIFY(
                Db::exec(db, QStringLiteral("INSERT INTO UserInfo (mailboxnr, Firstname, Lastname) VALUES (?, ?, ?)"),
                    { number, QStringLiteral("Ann"), QStringLiteral("Lee") }));
        }
        Db::close(connection);
    }

    // Every row of the button's dispatch: the slots before, what is chosen, the dialog's
    // caption, the slots after, the counts of A and B after, when the panel is drawn again
    // ("chosen": after a choice; "always": also after a cancelled chooser; "never": the rows
    // that always show "Press Button") and the slots a cancelled dialog still sets.
    static void addDispatchRows()
    {
        // The same rows feed the choosing and the cancelling test. Each test fetches the columns
        // it needs by name, so a renamed column has to be renamed in both.
        QTest::addColumn<int>("type");
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QList<int>>("counts");
        QTest::addColumn<QString>("redraw");
        QTest::addColumn<QStringList>("afterCancel");
        // init() writes this file and "hello.wav" below uservox; a row that chooses another file
        // would need it written there first.
        const QString get1digit = QStringLiteral("default/get1digit.wav");
        const QString wave = QStringLiteral("Select a Wave file");
        const QString mailbox = QStringLiteral("Select a Mailbox");
        const QString variables = QStringLiteral("User Variables");
        // The yes/no rows start from "yes", so choosing "no" is seen as a change in the slot.
        const QString yesNoChoice = QStringLiteral("no");
        // Counts are listed as A, then B, and start at 1 and 0 as windowWith() sets them.
        const QList<int> unchanged { 1, 0 };
        // Choosing B where A was stored takes one use from A and gives one to B.
        const QList<int> moved { 0, 1 };
        // Switching a type away from "variable" empties the slot that named A, so A loses its use
        // and B gains none.
        const QList<int> released { 0, 0 };
        // Builds the rows whose panel is drawn again after a choice. The last argument marks those
        // that are redrawn even when the chooser is cancelled; a cancelled dialog is expected to
        // leave their slots alone.
        auto row = [](const char *name, int type, QStringList before, const char *label, QString choice,
                       QString caption, QStringList after, QList<int> counts, bool redrawnWhenCancelled = false) {
            QTest::newRow(name) << type << before << QString::fromLatin1(label) << choice << caption << after << counts
                                << QString::fromLatin1(redrawnWhenCancelled ? "always" : "chosen") << QStringList();
        };
        // Builds the rows that open a settings dialog. They never redraw the panel and move no
        // variable count, but they may name slots that are set even when the dialog is cancelled.
        auto editorRow = [](const char *name, int type, QStringList before, const char *label, QString choice,
                             QString caption, QStringList after, QStringList afterCancel = {}) {
            QTest::newRow(name) << type << before << QString::fromLatin1(label) << choice << caption << after
                                << QList<int> { 1, 0 } << QStringLiteral("never") << afterCancel;
        };
        // The answer phone's external caller ID, a play greeting's spoken text (slot 8 gets its
        // volume before the dialog opens) and an SQL query.
        editorRow("external caller id", ActionAnswerPhone,
            { "2=8", "3=ODBC;DSN=Calls;UID=;PWD=;", "4=UPDATE t SET a = 1" }, "External Caller ID", "10",
            "External Caller ID Settings", { "2=10" });
        editorRow("spoken text", ActionPlayGreeting, { "1=text to speech", "6=0" }, "Settings", "Hello",
            "Text To Speech", { "5=Hello", "7=-3", "8=100" }, { "8=100" });
        // The after list holds changed slots alone. It is laid over a copy of the record, so slots
        // 3 and 4, with "a" and "A", are still checked to be as they were.
        editorRow("sql query", ActionSqlQuery, { "1=ODBC;DSN=Sales;UID=u;PWD=p;", "2=SELECT a FROM t", "3=a", "4=A" },
            "Settings", "SELECT b FROM t", "Edit SQL Action",
            // No data source "Sales" here: Ok writes the connection the dialog showed.
            { "1=ODBC;DSN=;Driver=;Server=;UID=u;PWD=p;", "2=SELECT b FROM t" });
        // Play greeting.
        row("greeting type", 2, { "1=variable", "2=A" }, "Greeting Type", "file", "Select the Greeting Type",
            { "1=file", "2=" }, released);
        // Ok with no entry selected stores the empty choice: the operator then picks a type.
        row("greeting type, none selected", 2, { "1=File", "2=x.wav" }, "Greeting Type", QString(),
            "Select the Greeting Type", { "1=", "2=" }, unchanged);
        // Slot 2 is listed although it keeps its value: the variable's type changes how A is
        // treated, not which variable is meant, so unlike a new greeting type it must neither
        // empty the slot nor release A.
        row("variable type", 2, { "1=variable", "2=A", "3=normal" }, "Variable Type", "mailbox",
            "Select the Variable Type", { "3=mailbox", "2=A" }, unchanged);
        row("terminate on digit", 2, { "4=yes" }, "Terminate on Digit", yesNoChoice, "Terminate on Digit", { "4=no" },
            unchanged);
        row("greeting file", 2, { "1=file", "2=old.wav" }, "File Name", get1digit, wave, { "2=default/get1digit.wav" },
            unchanged);
        // This row writes slot 9 and must leave the variable in slot 2. The file lies directly in
        // uservox, so the stored name has no folder part.
        row("default greeting", 2, { "1=variable", "2=A" }, "Default Greeting", "hello.wav", wave,
            { "9=hello.wav", "2=A" }, unchanged);
        row("greeting variable", 2, { "1=variable", "2=A" }, "Variable Name", "B", variables, { "2=B" }, moved);
        row("greeting mailbox", 2, { "1=mailbox", "2=100" }, "Mailbox Number", "200", mailbox, { "2=200" }, unchanged);
        // Get 1 digit.
        row("digit greeting", 3, {}, "Greeting Name", get1digit, wave, { "1=default/get1digit.wav" }, unchanged);
        row("digit invalid greeting", 3, {}, "Invalid Greeting Name", get1digit, wave, { "2=default/get1digit.wav" },
            unchanged);
        // Leave message.
        row("message mailbox greeting", 8, { "1=yes" }, "Play Mailbox Greeting", yesNoChoice, "Play Mailbox Greeting",
            { "1=no" }, unchanged);
        // Slot 4 holds either a mailbox number or a variable's name, depending on slot 3. Changing
        // slot 3 therefore has to empty it, or "A" would be left to be read as a mailbox.
        row("message mailbox type", 8, { "3=variable", "4=A" }, "Mailbox Type", "fixed", "Select the Mailbox Type",
            { "3=fixed", "4=" }, released);
        row("message mailbox", 8, { "3=fixed", "4=100" }, "Mailbox Number", "200", mailbox, { "4=200" }, unchanged);
        row("message variable", 8, { "3=variable", "4=A" }, "Variable Name", "B", variables, { "4=B" }, moved);
        row("play options", 8, { "5=yes" }, "Play Options", yesNoChoice, "Play Options", { "5=no" }, unchanged);
        row("concatenate", 8, { "7=yes" }, "Concatenate Messages", yesNoChoice, "Concatenate Messages", { "7=no" },
            unchanged);
        // Process mailbox: a fixed number was never a variable, so no count moves.
        row("process mailbox type", 9, { "1=fixed", "2=100" }, "Mailbox Type", "variable", "Select the Mailbox Type",
            { "1=variable", "2=" }, unchanged);
        row("process mailbox", 9, { "1=fixed", "2=100" }, "Mailbox Number", "200", mailbox, { "2=200" }, unchanged);
        row("process variable", 9, { "1=variable", "2=A" }, "Variable Name", "B", variables, { "2=B" }, moved);
        row("get digits variable", 10, { "2=A" }, "Variable Name", "B", variables, { "2=B" }, moved);
        // Ask and check mailbox number, password.
        row("ask mailbox greeting", 11, {}, "Greeting Name", get1digit, wave, { "1=default/get1digit.wav" }, unchanged);
        row("ask mailbox variable", 11, { "2=A" }, "Variable Name", "B", variables, { "2=B" }, moved);
        row("password greeting", 12, {}, "Greeting Name", get1digit, wave, { "1=default/get1digit.wav" }, unchanged,
            true);
        row("password mailbox type", 12, { "2=variable", "3=A" }, "Mailbox Type", "fixed", "Select the Mailbox Type",
            { "2=fixed", "3=" }, released);
        row("password mailbox", 12, { "2=fixed", "3=100" }, "Mailbox Number", "200", mailbox, { "3=200" }, unchanged);
        row("password variable", 12, { "2=variable", "3=A" }, "Variable Name", "B", variables, { "3=B" }, moved);
        // Date/time select, time stamp, record greeting.
        row("days", 13, { "1=26" }, "On Days", "Sat,Sun", "Select the days", { "1=71" }, unchanged);
        row("time stamp variable", 14, { "1=A" }, "Variable Name", "B", variables, { "1=B" }, moved);
        row("time stamp file type", 14, { "2=write to log" }, "File Type", "write to message",
            "Select where to write the timestamp to ", { "2=write to message" }, unchanged);
        row("record file type", 15, { "1=variable", "2=A" }, "File Type", "file", "Select the File Type",
            { "1=file", "2=" }, released);
        // Cancelling here still redraws the panel, as it does for the password greeting and the no
        // digits greeting, while the other file rows are left standing.
        row("record greeting", 15, { "1=file", "2=x.wav" }, "Greeting Name", get1digit, wave,
            { "2=default/get1digit.wav" }, unchanged, true);
        row("record variable", 15, { "1=variable", "2=A" }, "Variable Name", "B", variables, { "2=B" }, moved);
        // Variables.
        row("set variable", 16, { "2=A" }, "Variable Name", "B", variables, { "2=B" }, moved);
        row("change variable", 17, { "2=A" }, "Variable Name", "B", variables, { "2=B" }, moved);
        row("select variable", 18, { "3=A" }, "Variable Name", "B", variables, { "3=B" }, moved);
        // Go to label: the script's labels are "B" and "A".
        row("label", 20, { "1=B" }, "Label Name", "A", "Select the Label you want to jump to", { "1=A" }, unchanged);
        // Play digits, receive fax, modem transfer.
        row("no digits greeting", 21, {}, "No Digits Greeting Name", get1digit, wave, { "1=default/get1digit.wav" },
            unchanged, true);
        row("play digits variable", 21, { "2=A" }, "Variable Name", "B", variables, { "2=B" }, moved);
        row("fax mailbox type", 22, { "1=fixed", "2=100" }, "Mailbox Type", "variable", "Select the Mailbox Type",
            { "1=variable", "2=" }, unchanged);
        row("fax mailbox", 22, { "1=fixed", "2=100" }, "Mailbox Number", "200", mailbox, { "2=200" }, unchanged);
        row("fax variable", 22, { "1=variable", "2=A" }, "Variable Name", "B", variables, { "2=B" }, moved);
        row("modem transfer message", 24, {}, "Message to Play", get1digit, wave, { "3=default/get1digit.wav" },
            unchanged);
    }

    // Like windowWith(), but a go-to-label action also gets labels to choose from. A null result
    // means that the window or one of the label nodes could not be made, and the caller's QVERIFY
    // reports it.
    std::unique_ptr<ScriptFrm> windowForRow(int type, const QStringList &before)
    {
        auto window = windowWith(qint16(type), before);
        if (window && type == ActionGoToLabel) {
            // Labels in the action table: "B" before "A", one without a name, and one whose
            // node was deleted.
            ScriptModel &script = window->script();
            // Four cases in one table: two usable names out of alphabetical order, a name that is
            // a single space, and a record without a node. The expected list "B,A" shows that the
            // table's order is kept and the last two cases are left out.
            for (const char *name : { "B", " ", "A", "Gone" }) {
                ScriptAction label;
                label.Type = ActionLabel;
                // The count grows with each append, so the four keys differ from one another.
                label.Key = NodeKey(9000 + script.Actions.count());
                label.ParentKey = script.Actions[1].Key;
                label.Param[1] = QString::fromLatin1(name);
                const int index = script.Actions.append(label);
                // The record named "Gone" is appended but gets no node, which leaves it in the
                // table as a deleted label would be.
                if (label.Param[1] != u"Gone" && !script.addNodeOfRecord(index))
                    return nullptr;
            }
        }
        return window;
    }

private Q_SLOTS:
    // Qt Test runs this before each test function and again before each data row, so a row never
    // sees the slots, mailboxes or dialogs recorded by the one before.
    void init()
    {
        m_folder = std::make_unique<ProgramFolderFixture>();
        m_operator = Operator();
        m_folder->writeFile(QStringLiteral("uservox/default/get1digit.wav"), "RIFF");
        m_folder->writeFile(QStringLiteral("uservox/hello.wav"), "RIFF");
        // The tables must exist before the mailbox is inserted on the next line.
        QVERIFY(createMissingDatabases());
        addMailbox(QStringLiteral("200"));
    }
    void cleanup() { m_folder.reset(); }

    void choosingOnEveryRow_data() { addDispatchRows(); }
    void choosingOnEveryRow()
    {
        QFETCH(int, type);
        QFETCH(QStringList, before);
        QFETCH(QString, label);
        QFETCH(QString, choice);
        QFETCH(QString, caption);
        QFETCH(QStringList, after);
        QFETCH(QList<int>, counts);
        auto window = windowForRow(type, before);
        QVERIFY(window);
        m_operator.choice = choice;
        // A copy of the record before the press with the expected slots laid over it. Comparing
        // whole records also catches a write to a slot the row does not mention.
        ScriptAction expected = edited(*window);
        setSlots(expected, after);
        bool redrawn = false;
        // On failure the message lists the labels the panel did show, which tells a misspelt label
        // from a row hidden by the slots.
        QVERIFY2(doubleClickRow(*window, label, &redrawn), qPrintable(column(window->LV1).join(u'|')));
        // A list of exactly one caption, so a second dialog, or none, fails as well as a wrong
        // one.
        QCOMPARE(m_operator.opened, QStringList { caption });
        QCOMPARE(edited(*window), expected);
        QCOMPARE(useCount(*window, QStringLiteral("A")), counts.at(0));
        QCOMPARE(useCount(*window, QStringLiteral("B")), counts.at(1));
        QFETCH(QString, redraw);
        // After a choice "chosen" and "always" both expect a redraw; the two differ in the
        // cancelling test alone.
        QCOMPARE(redrawn, redraw != u"never");
    }

    // Cancelling any dialog changes no count and no slot but the spoken text's volume; only
    // the file rows marked for it draw the panel again.
    void cancellingOnEveryRow_data() { addDispatchRows(); }
    void cancellingOnEveryRow()
    {
        QFETCH(int, type);
        QFETCH(QStringList, before);
        QFETCH(QString, label);
        QFETCH(QString, caption);
        QFETCH(QString, redraw);
        QFETCH(QStringList, afterCancel);
        auto window = windowForRow(type, before);
        QVERIFY(window);
        m_operator.cancel = true;
        // For most rows nothing is laid over the copy. The spoken text's row adds "8=100", since
        // that slot is filled before its dialog opens.
        ScriptAction expected = edited(*window);
        setSlots(expected, afterCancel);
        bool redrawn = false;
        QVERIFY(doubleClickRow(*window, label, &redrawn));
        QCOMPARE(m_operator.opened, QStringList { caption });
        QCOMPARE(edited(*window), expected);
        QCOMPARE(useCount(*window, QStringLiteral("A")), 1);
        QCOMPARE(useCount(*window, QStringLiteral("B")), 0);
        // "chosen" and "never" both expect the panel to stand here; it is drawn again for the rows
        // marked "always" alone.
        QCOMPARE(redrawn, redraw == u"always");
    }

    // The chooser opens at the stored prompt and lists the line's media files there.
    void theChooserAsksForTheLinesMedia_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("fileType");
        QTest::addColumn<QStringList>("files");
        QTest::newRow("video line") << "h323.tsp"
                                    << "Select a Video file"
                                    << "Video file(*.avi)" << QStringList { "clip.avi" };
        QTest::newRow("voice line") << "d41mt.tsp"
                                    << "Select a Wave file"
                                    << "Voice file(*.wav)" << QStringList { "get1digit.wav" };
        QTest::newRow("no device") << ""
                                   << "Select a Wave file"
                                   << "Voice file(*.wav)" << QStringList { "get1digit.wav" };
    }
    void theChooserAsksForTheLinesMedia()
    {
        QFETCH(QString, provider);
        QFETCH(QString, title);
        QFETCH(QString, fileType);
        QFETCH(QStringList, files);
        // Both kinds of media now lie in the same folder and the stored prompt is the video in all
        // three rows, so what is listed depends on the line's provider and not on the folder or
        // the stored name.
        m_folder->writeFile(QStringLiteral("uservox/default/clip.avi"), "RIFF");
        auto window = windowWith(ActionGet1Digit, { QStringLiteral("1=default/clip.avi") });
        QVERIFY(window);
        window->script().LineDevice.ProviderFile = provider;
        QStringList listed;
        // Replaces the operator's chooser driver, which does not look at the file list. It still
        // records into m_operator, so the checks below read as in the other tests.
        VoiceFileForm::setTestDriver([&](VoiceFileForm &chooser) {
            m_operator.opened.append(chooser.windowTitle());
            m_operator.preset.append(chooser.filetypebox->currentText());
            for (int i = 0; i < chooser.filebox->count(); ++i)
                listed.append(chooser.filebox->item(i)->text());
            chooser.pressCancel();
        });
        bool redrawn = false;
        QVERIFY(doubleClickRow(*window, QStringLiteral("Greeting Name"), &redrawn));
        QCOMPARE(m_operator.opened, QStringList { title });
        QCOMPARE(m_operator.preset, QStringList { fileType });
        QCOMPARE(listed, files);
    }

    // The stored name is relative to the prompt folder; the chooser opens at the file.
    void theChooserOpensAtTheStoredFile()
    {
        auto window = windowWith(ActionModemTransfer, { QStringLiteral("3=default/get1digit.wav") });
        QVERIFY(window);
        QString folder;
        QString name;
        VoiceFileForm::setTestDriver([&](VoiceFileForm &chooser) {
            folder = chooser.Directory->text();
            name = chooser.Filename->text();
            chooser.pressCancel();
        });
        bool redrawn = false;
        QVERIFY(doubleClickRow(*window, QStringLiteral("Message to Play"), &redrawn));
        // cleanPath() removes doubled separators and dots, so the comparison does not hang on how
        // the program folder is spelt.
        QCOMPARE(folder, QDir::cleanPath(gProgramDir + QStringLiteral("uservox/default")));
        QCOMPARE(name, QStringLiteral("get1digit.wav"));
    }

    // What each list shows chosen when it opens, from the row's shown value.
    void listsOpenAtTheShownValue_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("preset");
        QTest::newRow("option found") << int(ActionLeaveMessage) << QStringList { "3=variable" } << "Mailbox Type"
                                      << "fixed,variable [variable]";
        // Options are compared by case: "File" is not "file", so nothing is selected.
        QTest::newRow("option not found") << int(ActionPlayGreeting) << QStringList { "1=File" } << "Greeting Type"
                                          << "variable,file,mailbox,text to speech []";
        // A yes/no list never opens without a selection: an empty slot falls to "yes", and so does
        // "No" in the next row, whose capital keeps it from matching "no".
        QTest::newRow("yes/no empty") << int(ActionPlayGreeting) << QStringList { "4=" } << "Terminate on Digit"
                                      << "yes,no [yes]";
        QTest::newRow("yes/no other") << int(ActionPlayGreeting) << QStringList { "4=No" } << "Terminate on Digit"
                                      << "yes,no [yes]";
        // The stored label is "A", yet the list opens at its first entry, "B".
        QTest::newRow("labels in table order") << int(ActionGoToLabel) << QStringList { "1=A" } << "Label Name"
                                               << "B,A [B]";
        // The digits may be stored in any order: 4, 6 and 2 are Wednesday, Friday and Monday, and
        // the ticks are read in the list's order.
        QTest::newRow("days") << int(ActionDateTimeSelect) << QStringList { "1=462" } << "On Days"
                              << "Mon,Wed,Fri";
        // Sunday is digit 1 but stands last in the list, so "12" reads as "Mon,Sun".
        QTest::newRow("Sunday and Monday") << int(ActionDateTimeSelect) << QStringList { "1=12" } << "On Days"
                                           << "Mon,Sun";
        QTest::newRow("mailbox") << int(ActionProcessMailbox) << QStringList { "1=fixed", "2=200" } << "Mailbox Number"
                                 << "200";
        // Numbers are matched as text: "0200" is not "200", and the list falls back to its first
        // row.
        QTest::newRow("unknown mailbox") << int(ActionProcessMailbox) << QStringList { "1=fixed", "2=0200" }
                                         << "Mailbox Number"
                                         << "100";
        QTest::newRow("variable") << int(ActionGetDigits) << QStringList { "2=B" } << "Variable Name"
                                  << "B";
    }
    void listsOpenAtTheShownValue()
    {
        QFETCH(int, type);
        QFETCH(QStringList, before);
        QFETCH(QString, label);
        QFETCH(QString, preset);
        auto window = windowForRow(type, before);
        QVERIFY(window);
        // The drivers record what the dialog showed before they cancel, so the preset is read
        // without storing anything.
        m_operator.cancel = true;
        bool redrawn = false;
        QVERIFY(doubleClickRow(*window, label, &redrawn));
        QCOMPARE(m_operator.preset, QStringList { preset });
    }

    // Ok on a choice that is already stored, or on no choice at all.
    void okWithoutAChange_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("choice");
        QTest::addColumn<bool>("redrawn");
        QTest::addColumn<QList<int>>("counts");
        const QList<int> unchanged { 1, 0 };
        // Choosing the type already stored must not empty slot 2 or release A; the record and the
        // counts stay and the panel is not drawn again.
        QTest::newRow("mailbox type kept")
            << int(ActionReceiveFax) << QStringList { "1=variable", "2=A" } << "Mailbox Type"
            << "variable" << false << unchanged;
        QTest::newRow("file type kept") << int(ActionTimeStamp) << QStringList { "2=write to log" } << "File Type"
                                        << "write to log" << false << unchanged;
        // Unlike the mailbox type, this row redraws the panel even when the type is the same, but
        // slot 2 must still keep "A".
        QTest::newRow("greeting type kept")
            << int(ActionPlayGreeting) << QStringList { "1=variable", "2=A" } << "Greeting Type"
            << "variable" << true << unchanged;
        QTest::newRow("variable type kept")
            << int(ActionPlayGreeting) << QStringList { "1=variable", "3=normal" } << "Variable Type"
            << "normal" << true << unchanged;
        QTest::newRow("same label") << int(ActionGoToLabel) << QStringList { "1=B" } << "Label Name"
                                    << "B" << false << unchanged;
        QTest::newRow("same mailbox written again")
            << int(ActionProcessMailbox) << QStringList { "1=fixed", "2=200" } << "Mailbox Number"
            << "200" << true << unchanged;
        // The use taken from A and the use given to A must cancel out, so its count ends at 1, not
        // 0 or 2.
        QTest::newRow("same variable") << int(ActionGetDigits) << QStringList { "2=A" } << "Variable Name"
                                       << "A" << true << unchanged;
    }
    void okWithoutAChange()
    {
        QFETCH(int, type);
        QFETCH(QStringList, before);
        QFETCH(QString, label);
        QFETCH(QString, choice);
        QFETCH(bool, redrawn);
        QFETCH(QList<int>, counts);
        auto window = windowForRow(type, before);
        QVERIFY(window);
        m_operator.choice = choice;
        const ScriptAction expected = edited(*window);
        bool wasRedrawn = false;
        QVERIFY(doubleClickRow(*window, label, &wasRedrawn));
        QCOMPARE(m_operator.opened.size(), 1);
        QCOMPARE(edited(*window), expected);
        QCOMPARE(wasRedrawn, redrawn);
        QCOMPARE(useCount(*window, QStringLiteral("A")), counts.at(0));
        QCOMPARE(useCount(*window, QStringLiteral("B")), counts.at(1));
    }

    void daysNeedAtLeastOne()
    {
        auto window = windowWith(ActionDateTimeSelect, { QStringLiteral("1=246") });
        QVERIFY(window);
        // The panel's text for "246" ends in a comma, whereas the operator's own reading of the
        // ticks does not.
        QCOMPARE(PropertyRows::dayList(edited(*window).Param[1]), QStringLiteral("Mon,Wed,Fri,"));
        // First showing: every tick taken off, Ok; Retry; the second showing keeps no tick;
        // Saturday and Sunday then, Ok.
        int showing = 0;
        QStringList seen;
        // Called once per showing. The ticks are recorded before they are changed, so the second
        // entry of seen tells what the reopened dialog kept: an empty string, meaning the cleared
        // ticks and not the stored days.
        NodeOptionForm::setTestDriver([&](NodeOptionForm &dialog) {
            seen.append(Operator::ticks(dialog));
            // In the first showing the condition is false for all seven entries, which clears
            // them. In the second it holds for indexes 5 and 6, Saturday and Sunday.
            for (int i = 0; i < 7; ++i)
                dialog.tick(i, showing == 1 && i >= 5);
            ++showing;
            dialog.pressOk();
        });
        // Set before the click, because the message comes up while the double click is still
        // running and has to be answered there.
        Msg::Hook::setNextAnswer(Msg::Retry);
        bool redrawn = false;
        QVERIFY(doubleClickRow(*window, QStringLiteral("On Days"), &redrawn));
        QCOMPARE(seen, (QStringList { QStringLiteral("Mon,Wed,Fri"), QString() }));
        QCOMPARE(Msg::Hook::shownTexts(), QStringList { QStringLiteral("You need to select at least 1 day") });
        QCOMPARE(Msg::Hook::shown().first().buttons, Msg::RetryCancel);
        // Saturday is 7 and Sunday is 1, written in the order of the list, hence "71" and not
        // "17".
        QCOMPARE(edited(*window).Param[1], QStringLiteral("71"));
        QVERIFY(redrawn);
    }

    void daysGivenUp_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Cancel in the message") << "message";
        QTest::newRow("Retry, then Cancel in the list") << "list";
    }
    void daysGivenUp()
    {
        QFETCH(QString, how);
        auto window = windowWith(ActionDateTimeSelect, { QStringLiteral("1=246") });
        QVERIFY(window);
        int showing = 0;
        NodeOptionForm::setTestDriver([&](NodeOptionForm &dialog) {
            // The counter is raised on both paths: the first showing clears the days and presses
            // Ok, the second cancels. It ends at 1 when the message itself is cancelled and at 2
            // after Retry.
            if (showing++ == 1)
                return dialog.pressCancel();
            for (int i = 0; i < 7; ++i)
                dialog.tick(i, false);
            dialog.pressOk();
        });
        Msg::Hook::setNextAnswer(how == u"message" ? Msg::Cancel : Msg::Retry);
        bool redrawn = false;
        QVERIFY(doubleClickRow(*window, QStringLiteral("On Days"), &redrawn));
        QCOMPARE(showing, how == u"message" ? 1 : 2);
        // Giving up on either path leaves the stored days as they were, although the ticks in the
        // dialog had been cleared.
        QCOMPARE(edited(*window).Param[1], QStringLiteral("246"));
        QVERIFY(!redrawn);
    }

    void everyDayInItsOrder()
    {
        // The list runs from Monday to Sunday while the digits count from Sunday as 1, so Monday
        // gives 2, Saturday 7 and the last entry 1.
        QCOMPARE(PropertyChoice::dayDigits(QList<bool>(7, true)), QStringLiteral("2345671"));
        QCOMPARE(PropertyChoice::dayDigits({ true, true, true, true, true, false, false }), QStringLiteral("23456"));
    }

    void noLabelsToJumpTo()
    {
        // Uses windowWith() and not windowForRow(), which would add labels.
        auto window = windowWith(ActionGoToLabel);
        QVERIFY(window);
        const ScriptAction expected = edited(*window);
        bool redrawn = false;
        QVERIFY(doubleClickRow(*window, QStringLiteral("Label Name"), &redrawn));
        // The message takes the place of the list; an empty list is not opened.
        QVERIFY(m_operator.opened.isEmpty());
        QCOMPARE(Msg::Hook::shownTexts(), QStringList { QStringLiteral("There are no Label Actions in this script") });
        QCOMPARE(Msg::Hook::shown().first().buttons, Msg::OkOnly);
        QCOMPARE(edited(*window), expected);
    }

    // A row edited in place, or a label its type does not route, opens nothing.
    void pressesThatOpenNothing_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("label");
        QTest::newRow("typed row") << int(ActionDelay) << "Seconds Delay";
        QTest::newRow("typed row of a routed type") << int(ActionGetDigits) << "Number of Digits";
        QTest::newRow("description") << int(ActionGetDigits) << "Description";
    }
    void pressesThatOpenNothing()
    {
        QFETCH(int, type);
        QFETCH(QString, label);
        auto window = windowWith(qint16(type));
        QVERIFY(window);
        const ScriptAction expected = edited(*window);
        // The button's handler works from the selected row, so the row is selected here without a
        // mouse click.
        window->LV1->setCurrentItem(window->LV1->topLevelItem(int(column(window->LV1).indexOf(label))));
        // Called directly, so the test covers the handler's own lookup of type and label, whether
        // or not the panel would show the button for such a row.
        PropertyChoice::SelectButton_Click(*window);
        QVERIFY(m_operator.opened.isEmpty());
        QVERIFY(Msg::Hook::shown().isEmpty());
        QCOMPARE(edited(*window), expected);
    }

    void onlyTheFirstRecordOfTheKeyIsEdited()
    {
        auto window = windowWith(ActionGetDigits, { QStringLiteral("2=A") });
        QVERIFY(window);
        // Copied before the append, which may move the records and leave a reference into the
        // table dangling.
        ScriptAction twin = edited(*window);
        const int twinIndex = window->script().Actions.append(twin);
        m_operator.choice = QStringLiteral("B");
        bool redrawn = false;
        QVERIFY(doubleClickRow(*window, QStringLiteral("Variable Name"), &redrawn));
        // The lookup by key that edited() uses finds the original record, and the next line checks
        // that the twin with the same key still names "A".
        QCOMPARE(edited(*window).Param[2], QStringLiteral("B"));
        QCOMPARE(window->script().Actions[twinIndex], twin);
    }

    // Every routed row is one the panel offers the button for, on the slot the panel shows.
    void routesMatchThePanelsRows()
    {
        for (const PropertyChoice::Dispatch &entry : PropertyChoice::dispatchTable()) {
            const PropertyRows::Row *row = PropertyRows::find(entry.type, QString::fromLatin1(entry.label));
            QVERIFY2(row && row->click, entry.label);
            // A panel row with slot 0 is exempt from the match; for other rows the routed slot
            // must be the one shown, or a choice would be stored where the operator does not see
            // it.
            QVERIFY2(row->slot == 0 || row->slot == entry.slot, entry.label);
            // Compares addresses, not contents: the lookup must come back to this very entry. A
            // second entry with the same type and label would fail here, as one of the two could
            // not be found.
            QCOMPARE(PropertyChoice::findDispatch(entry.type, QString::fromLatin1(entry.label)), &entry);
        }
    }

    void mailboxListRows()
    {
        const QString sixteen(16, u'f');
        const QString seventeen(17, u'f');
        // The columns line up by padding: sixteen characters and a space put "Lee" at position 17,
        // and its three letters with fourteen spaces put the number at 34. The longer first name
        // below must not push the last name beyond 17.
        QCOMPARE(SelectMailboxForm::rowText(sixteen, QStringLiteral("Lee"), QStringLiteral("100")),
            sixteen + u' ' + QStringLiteral("Lee") + QString(14, u' ') + QStringLiteral("100"));
        QCOMPARE(SelectMailboxForm::rowText(seventeen, QStringLiteral("Lee"), QStringLiteral("100")).indexOf(u'L'), 17);

        // An empty list: Ok can do nothing, Cancel answers "-1".
        QVERIFY(QFile::remove(Db::voicePath()));
        // Used without a window around it and after the voice database was removed, so there is
        // nothing to fill the list from.
        SelectMailboxForm list;
        list.ShowOptions(QStringLiteral("select"));
        QCOMPARE(list.windowTitle(), QStringLiteral("Select a Mailbox"));
        list.FillMailboxList();
        QVERIFY(!list.OkButton->isEnabled());
        // MailboxNumber must stay empty, which keeps an Ok that did nothing apart from the "-1" of
        // a cancelled list.
        list.pressOk();
        QVERIFY(list.MailboxNumber.isEmpty());
        list.reject();
        QCOMPARE(list.MailboxNumber, QStringLiteral("-1"));
    }

    // A click on the row shows the button beside it; pressing the button opens the list.
    void pressingTheButtonItself()
    {
        auto window = windowWith(ActionGetDigits, { QStringLiteral("2=A") });
        QVERIFY(window);
        m_operator.choice = QStringLiteral("B");
        const int row = int(column(window->LV1).indexOf(QStringLiteral("Variable Name")));
        QTest::mouseClick(window->LV2->viewport(), Qt::LeftButton, {},
            window->LV2->visualItemRect(window->LV2->topLevelItem(row)).center());
        // One click must do no more than show the button; the next check makes sure that no dialog
        // came up with it.
        QVERIFY(window->SelectButton->isVisible());
        QVERIFY(m_operator.opened.isEmpty());
        QTest::mouseClick(window->SelectButton, Qt::LeftButton);
        QCOMPARE(m_operator.opened, QStringList { QStringLiteral("User Variables") });
        QCOMPARE(edited(*window).Param[2], QStringLiteral("B"));
        // The button goes away once the choice is made.
        QVERIFY(window->SelectButton->isHidden());
    }

    void mailboxDoubleClickChooses()
    {
        auto window = windowWith(ActionReceiveFax, { QStringLiteral("1=fixed"), QStringLiteral("2=100") });
        QVERIFY(window);
        // The driver presses no Ok, so the double click alone must both choose and close the list.
        // Row 1 is the second row, mailbox "200", while the slot starts at "100".
        SelectMailboxForm::setTestDriver([](SelectMailboxForm &list) { list.doubleClickRow(1); });
        bool redrawn = false;
        QVERIFY(doubleClickRow(*window, QStringLiteral("Mailbox Number"), &redrawn));
        QCOMPARE(edited(*window).Param[2], QStringLiteral("200"));
    }
};

// Makes the main function with a QApplication, which the widgets need. The moc output is included
// below because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestSelectButton)
#include "tst_select_button.moc"

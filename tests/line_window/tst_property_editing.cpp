// Editing a script in its line window as the operator does: the property rows of every
// action, typed values with their checks, clicks in the panel and the tree, the toolbar, and
// the variables and notes dialogs.

#include "editor_window.h"
#include "support/fixture.h"

#include "core/app_state.h"
#include "editor/node_option_form.h"
#include "editor/notes_form.h"
#include "editor/script_editor.h"
#include "editor/user_variables_form.h"
#include "fax/engine/line_fax_cancel.h"
#include "line_window/line_window.h"
#include "script/action_types.h"
#include "widgets/message_box.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

#include <memory>

namespace {

// "c" for a row tagged "click", "-" for one edited in place.
QString tags(const QTreeWidget *list)
{
    // Characters follow row order, so "-ccc" reads as the Description row edited in place and the
    // next three clicked. A row without a tag yields an empty string and so counts as "-".
    QString marks;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        marks += list->topLevelItem(i)->data(0, Qt::UserRole).toString() == u"click" ? u'c' : u'-';
    return marks;
}

} // namespace

// Each test builds its own window, changes the script or the panel, and compares the two. The
// labels in LV1 and the values in LV2 are paired by row number, so the helpers find a label in one
// list and use its index in the other. Functions ending in _data fill the table for the test of
// the same name, which then runs once per row.
class TestPropertyEditing : public QObject {
    Q_OBJECT

private:
    // Made in init and dropped in cleanup, which QTest runs around every data row too. A window is
    // local to its test function, so it is gone before the folder is.
    std::unique_ptr<ProgramFolderFixture> m_folder;

    // A new answering script, shown, with an action of the type inserted at its root (the
    // pickers tick their first entry); the panel shows the new action.
    std::unique_ptr<ScriptFrm> windowWith(qint16 type)
    {
        // A null window is handed on as it is, so callers check it before use. A negative type
        // inserts nothing and leaves the panel on what the new script selected.
        auto window = newAnsweringWindow();
        if (window && type >= 0)
            window->InsertAction(type);
        return window;
    }

    static ScriptAction &shown(ScriptFrm &window)
    {
        // Returns a reference into the window's own script, so writing through it changes the
        // script behind the panel's back; call redraw to see the change. The selected key has to
        // belong to an action, as the index is used unchecked. The lookup is repeated on each
        // call, so it follows a changed selection.
        return window.script().Actions[window.script().Actions.indexOfKey(window.editor().SelectedNodeKey)];
    }

    static void redraw(ScriptFrm &window)
    {
        // The key is copied first, so the argument stays intact even if the redraw assigns the
        // member again.
        const QString key = window.editor().SelectedNodeKey;
        window.editor().RedrawNodeInfo(key);
    }

    // Clicks the value of a row, types over it and presses Return; the refusal shown, if any.
    static QString typeInto(ScriptFrm &window, const QString &label, const QString &text)
    {
        // A missing label gives -1, for which topLevelItem returns null. The texts "no row" and
        // "no editor" come back in place of a refusal, so the caller's comparison fails with the
        // cause in its output.
        const int row = int(column(window.LV1).indexOf(label));
        QTreeWidgetItem *item = window.LV2->topLevelItem(row);
        if (!item)
            return QStringLiteral("no row ") + label;
        // The hook's list keeps earlier messages, and one test may type several times, so only
        // growth past this count is put down to this edit.
        const int shownBefore = int(Msg::Hook::shown().size());
        // visualItemRect is in viewport coordinates, so the click goes to the viewport and not to
        // the list itself. The line editor is looked up there as well.
        QTest::mouseClick(window.LV2->viewport(), Qt::LeftButton, {}, window.LV2->visualItemRect(item).center());
        auto *editor = window.LV2->viewport()->findChild<QLineEdit *>();
        if (!editor)
            return QStringLiteral("no editor");
        // Without this the keys would be added to the old value. It also makes an empty text a
        // real edit, since keyClicks then sends nothing and Return submits an empty line.
        editor->clear();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        // Two passes, so that events posted while the first one runs are also handled before the
        // messages are counted.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        // An empty result means the value raised no message. If an edit raised several, the last
        // one is returned.
        return Msg::Hook::shown().size() > shownBefore ? Msg::Hook::shown().last().text : QString();
    }

    static QString valueOf(const ScriptFrm &window, const QString &label)
    {
        // Relies on LV2 having an item at each row that LV1 has.
        const int row = int(column(window.LV1).indexOf(label));
        return row < 0 ? QStringLiteral("no row") : window.LV2->topLevelItem(row)->text(0);
    }

private Q_SLOTS:
    void init() { m_folder = std::make_unique<ProgramFolderFixture>(); }
    void cleanup()
    {
        // The handler is set on LineFax and not on a window, so it is cleared here to keep one
        // from carrying over into the next test.
        LineFax::setCancelHandler(nullptr);
        m_folder.reset();
    }

    void everyActionAtTheRoot_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QString>("marks");
        // Adds the Description row in front of labels and values, so the table leaves it out. The
        // marks do include it: type 2 lists three labels but four marks, "-ccc". The description
        // starts empty except for the SQL query action.
        auto row = [](int type, QStringList labels, QStringList values, const char *marks) {
            labels.prepend(QStringLiteral("Description"));
            values.prepend(type == ActionSqlQuery ? QStringLiteral("Do SQL Query") : QString());
            QTest::addRow("type %d", type) << type << labels << values << QString::fromLatin1(marks);
        };
        row(2, { "Greeting Type", "File Name", "Terminate on Digit" }, { "file", "", "yes" }, "-ccc");
        row(3, { "Greeting Name", "Invalid Greeting Name", "No. of retries", "Secs. to wait after playing greeting" },
            { "", "", "3", "0" }, "-cc--");
        row(4, { "Number to Dial", "No Answer Time(Secs)" }, { "", "5" }, "---");
        row(5, { "Number to Dial" }, { "" }, "--");
        row(7, { "Seconds Delay" }, { "1" }, "--");
        // Read against the labels, "-c-ccc-c" says that Description, Message Length and Silence
        // Detection are typed in place, and the other five rows are clicked.
        row(8,
            { "Play Mailbox Greeting", "Message Length", "Mailbox Type", "Mailbox Number", "Play Options",
                "Silence Detection(Seconds)", "Concatenate Messages" },
            { "yes", "30", "fixed", "100", "no", "5", "no" }, "-c-ccc-c");
        row(9, { "Mailbox Type", "Mailbox Number" }, { "fixed", "" }, "-cc");
        row(10, { "Number of Digits", "Variable Name" }, { "", "" }, "--c");
        row(11, { "Greeting Name", "Variable Name" }, { "", "" }, "-cc");
        row(12, { "Greeting Name", "Mailbox Type", "Variable Name" }, { "", "", "" }, "-ccc");
        row(13, { "On Days", "Between", "And Between" }, { "Mon,", "09:00", "12:00" }, "-c--");
        row(14, { "Variable Name", "File Type" }, { "", "write to log" }, "-cc");
        row(15, { "File Type", "Greeting Name" }, { "file", "" }, "-cc");
        // Both values start as a single blank here, unlike the empty ones of type 17 below.
        row(16, { "Set to Value", "Variable Name" }, { " ", " " }, "--c");
        row(17, { "Change with Value", "Variable Name" }, { "", "" }, "--c");
        row(18, { "Value Between", "And Between", "Variable Name" }, { "", "", "" }, "---c");
        row(19, { "Label Name" }, { "" }, "--");
        row(20, { "Label Name" }, { "" }, "-c");
        row(21, { "No Digits Greeting Name", "Variable Name", "Pause After Each x Chars", "Seconds Pause" },
            { "", "", "", "" }, "-cc--");
        row(22, { "Mailbox Type", "Mailbox Number" }, { "fixed", "100" }, "-cc");
        row(23, { "Settings" }, { "Press Button" }, "-c");
        row(24, { "Number to Dial", "On Busy/No Answer/Rejected Dial", "Message to Play", "Number of Times to Play" },
            { "", "!,", "", "1" }, "---c-");
    }
    void everyActionAtTheRoot()
    {
        QFETCH(int, type);
        QFETCH(QStringList, labels);
        QFETCH(QStringList, values);
        QFETCH(QString, marks);
        auto window = windowWith(qint16(type));
        QVERIFY(window);
        // Checked first, so that an insert which did not select its action shows up as a wrong
        // type and not as a puzzling difference in the rows.
        QCOMPARE(shown(*window).Type, type);
        QCOMPARE(column(window->LV1), labels);
        QCOMPARE(column(window->LV2), values);
        QCOMPARE(tags(window->LV2), marks);
    }

    // Rows that depend on a field, the display forms and the two corrections of a redraw.
    void variants_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QStringList>("params"); // slot=value
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QStringList>("stored"); // slot=value after the redraw
        // Adds the Description row, here with an empty value. Slots that params does not name keep
        // what the insert gave them, and an empty stored list means that no slot is checked after
        // the redraw.
        auto add = [](const char *name, int type, QStringList params, QStringList labels, QStringList values,
                       QStringList stored = {}) {
            labels.prepend(QStringLiteral("Description"));
            values.prepend(QString());
            QTest::newRow(name) << type << params << labels << values << stored;
        };
        // The value in slot 1 decides which rows follow: "variable" brings three rows, fed from
        // slots 2, 3 and 9, where "file" below brings just the file name from slot 2.
        add("greeting variable", 2, { "1=variable", "2=V", "3=file", "4=yes", "9=dflt" },
            { "Greeting Type", "Variable Name", "Variable Type", "Default Greeting", "Terminate on Digit" },
            { "variable", "V", "file", "dflt", "yes" });
        add("greeting file", 2, { "1=file", "2=a.wav", "4=no" }, { "Greeting Type", "File Name", "Terminate on Digit" },
            { "file", "a.wav", "no" });
        add("greeting mailbox", 2, { "1=mailbox", "2=100", "4=no" },
            { "Greeting Type", "Mailbox Number", "Terminate on Digit" }, { "mailbox", "100", "no" });
        add("greeting speech", 2, { "1=text to speech", "2=hello", "4=no" },
            { "Greeting Type", "Settings", "Terminate on Digit" }, { "text to speech", "Press Button", "no" });
        // The greeting type is matched with its exact case: in this spelling the Settings row of
        // the case above is gone, though the value is still shown as stored.
        add("greeting other case", 2, { "1=Text To Speech", "4=no" }, { "Greeting Type", "Terminate on Digit" },
            { "Text To Speech", "no" });
        add("greeting empty", 2, { "1=", "4=no" }, { "Greeting Type", "Terminate on Digit" }, { "", "no" });
        add("record greeting file", 15, { "1=file", "2=g" }, { "File Type", "Greeting Name" }, { "file", "g" });
        add("record greeting variable", 15, { "1=variable", "2=g" }, { "File Type", "Variable Name" },
            { "variable", "g" });
        // Again an exact match. "FIXED" is treated as not fixed, so slot 2 appears under Variable
        // Name and not under Mailbox Number.
        add("mailbox FIXED is not fixed", 9, { "1=FIXED", "2=7" }, { "Mailbox Type", "Variable Name" },
            { "FIXED", "7" });
        add("password mailbox fixed", 12, { "1=g", "2=fixed", "3=7" },
            { "Greeting Name", "Mailbox Type", "Mailbox Number" }, { "g", "fixed", "7" });
        add("fax mailbox variable", 22, { "1=variable", "2=Box" }, { "Mailbox Type", "Variable Name" },
            { "variable", "Box" });
        // These rows do not go through add, so they list Description themselves. Each value reads
        // as less than 5, with the empty one and "abc" counting as 0, and the redraw writes 5 back
        // into slot 4 as well as showing it.
        for (const char *low : { "", "0", "4.9", "abc" }) {
            QTest::newRow(qPrintable(QStringLiteral("no answer time '%1'").arg(QLatin1String(low))))
                << 4 << QStringList { QStringLiteral("4=") + QLatin1String(low) }
                << QStringList { "Description", "Number to Dial", "No Answer Time(Secs)" }
                << QStringList { "", "", "5" } << QStringList { "4=5" };
        }
        // The number at the start, 12, is high enough, so the text is left alone, including the
        // word after it.
        add("no answer time kept as typed", 4, { "4=12 seconds" }, { "Number to Dial", "No Answer Time(Secs)" },
            { "", "12 seconds" }, { "4=12 seconds" });
        // Two empty slots are treated differently. Play Options is corrected in the script to
        // "no", while silence detection merely displays 0 and its slot 6 stays empty.
        add("play options empty", 8, { "3=", "4=Box", "5=", "6=" },
            { "Play Mailbox Greeting", "Message Length", "Mailbox Type", "Variable Name", "Play Options",
                "Silence Detection(Seconds)", "Concatenate Messages" },
            { "yes", "30", "", "Box", "no", "0", "no" }, { "5=no", "6=" });
        // Each digit is one day, shown in the order stored and followed by a comma: 7 gives "Sat,"
        // and 1 gives "Sun,", so "71" is not sorted.
        add("days in the field's order", 13, { "1=71" }, { "On Days", "Between", "And Between" },
            { "Sat,Sun,", "09:00", "12:00" }, { "1=71" });
        // The 8 and the x stand for no day and are passed over, leaving the 1.
        add("days skip other characters", 13, { "1=8x1" }, { "On Days", "Between", "And Between" },
            { "Sun,", "09:00", "12:00" });
        // Only the display is normalised: the panel shows 2.5 while slot 5 still holds "2.50".
        add("seconds to wait in number form", 3, { "5=2.50" },
            { "Greeting Name", "Invalid Greeting Name", "No. of retries", "Secs. to wait after playing greeting" },
            { "", "", "3", "2.5" }, { "5=2.50" });
    }
    void variants()
    {
        QFETCH(int, type);
        QFETCH(QStringList, params);
        QFETCH(QStringList, labels);
        QFETCH(QStringList, values);
        QFETCH(QStringList, stored);
        auto window = windowWith(qint16(type));
        QVERIFY(window);
        // Splits at the first equals sign: "4=no" puts "no" in slot 4, and "1=" empties slot 1.
        for (const QString &param : params)
            shown(*window).Param[param.section(u'=', 0, 0).toInt()] = param.section(u'=', 1);
        // The slots were written directly, so until now the panel still shows the values from the
        // insert.
        redraw(*window);
        QCOMPARE(column(window->LV1), labels);
        QCOMPARE(column(window->LV2), values);
        for (const QString &param : stored)
            QCOMPARE(shown(*window).Param[param.section(u'=', 0, 0).toInt()], param.section(u'=', 1));
    }

    void externalCallerIdRowOnlyFromTheSwitchboard()
    {
        for (int source : { -1, 0 }) {
            // A global setting, so it is put in place before the window is built and its panel
            // drawn. Value 0 adds the third row; -1 leaves it out.
            gExternalCallerIdSource = source;
            auto window = windowWith(-1);
            QVERIFY(window);
            redraw(*window);
            const QStringList expected = source == 0
                ? QStringList { "Description", "Number of Rings", "External Caller ID" }
                : QStringList { "Description", "Number of Rings" };
            QCOMPARE(column(window->LV1), expected);
            if (source == 0) {
                QCOMPARE(column(window->LV2).last(), QStringLiteral("Press Button"));
                QCOMPARE(tags(window->LV2), QStringLiteral("--c"));
            }
        }
    }

    void typedValues_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<int>("slot");
        QTest::addColumn<QString>("stored"); // the slot after the edit
        QTest::addColumn<QString>("shownText"); // the value item after the edit
        // The slot and the shown text are given separately because an accepted value may be stored
        // in another form than the panel shows.
        auto ok = [](const char *name, int type, const char *label, const char *typed, int slot, const char *stored,
                      const char *shownText) {
            QTest::newRow(name) << type << label << typed << QString() << slot << stored << shownText;
        };
        // The last three columns are fillers, as the test returns after checking a refusal and
        // does not read them.
        auto no = [](const char *name, int type, const char *label, const char *typed, const char *refusal) {
            QTest::newRow(name) << type << label << typed << refusal << 0 << QString() << QString();
        };
        ok("rings", 0, "Number of Rings", "3", 1, "3", "3");
        no("rings in words", 0, "Number of Rings", "three", "Number of Rings must be numerical");
        no("rings empty", 0, "Number of Rings", "", "Number of Rings must be numerical");
        no("retries", 3, "No. of retries", "x", "Number of retries must be numerical");
        // This row corrects quietly and does not refuse: 45 is cut to 30, letters become 0 and
        // "007" becomes 7. A negative number passes unchanged.
        ok("wait above 30", 3, "Secs. to wait after playing greeting", "45", 5, "30", "30");
        ok("wait in letters", 3, "Secs. to wait after playing greeting", "abc", 5, "0", "0");
        ok("wait leading zeros", 3, "Secs. to wait after playing greeting", "007", 5, "7", "7");
        ok("wait negative", 3, "Secs. to wait after playing greeting", "-2", 5, "-2", "-2");
        ok("transfer number", 4, "Number to Dial", "0123", 1, "0123", "0123");
        // Typing a value that is too low is refused, whereas a redraw raises one already in the
        // script to 5. The upper limit itself is allowed: 50 passes and 50.5 does not.
        no("no answer below 5", 4, "No Answer Time(Secs)", "4", "Min. no answer time is 5 seconds");
        no("no answer above 50", 4, "No Answer Time(Secs)", "50.5", "Max no answer time is 50 seconds");
        ok("no answer 50", 4, "No Answer Time(Secs)", "50", 4, "50", "50");
        // Blanks around the number are dropped from the slot but stay in the panel as typed. The
        // set, change and select values further down behave the same way.
        ok("no answer with blanks", 4, "No Answer Time(Secs)", " 20 ", 4, "20", " 20 ");
        ok("dial number", 5, "Number to Dial", "555", 1, "555", "555");
        no("delay", 7, "Seconds Delay", "abc", "Seconds Delay must be numerical");
        no("message length", 8, "Message Length", "x", "Maximum Message Length must be numerical");
        // Zero means off and is exempt from the minimum of 3. Letters count as 0, so "abc" is
        // accepted and stored as typed. Of the other numbers, -1 and 2 are too low, 10 is the
        // highest accepted and 11 is refused.
        ok("silence off", 8, "Silence Detection(Seconds)", "0", 6, "0", "0");
        ok("silence letters read 0", 8, "Silence Detection(Seconds)", "abc", 6, "abc", "abc");
        ok("silence 10", 8, "Silence Detection(Seconds)", "10", 6, "10", "10");
        no("silence 2", 8, "Silence Detection(Seconds)", "2",
            "Silence detection should be at least 3 seconds. Set to 0 to disable");
        no("silence -1", 8, "Silence Detection(Seconds)", "-1",
            "Silence detection should be at least 3 seconds. Set to 0 to disable");
        no("silence 11", 8, "Silence Detection(Seconds)", "11", "Silence detection cannot be more than 10 seconds");
        ok("digits", 10, "Number of Digits", "4", 1, "4", "4");
        // Hours and minutes are padded to two digits, in the slot and in the panel alike. The
        // colon is required, so "0930" is refused, and so is an hour of 25.
        ok("between", 13, "Between", "7:5", 2, "07:05", "07:05");
        no("between without colon", 13, "Between", "0930", "Between Time must be in 24 hours format");
        no("and between", 13, "And Between", "25:00", "And Between Time must be in 24 hours format");
        ok("set value trimmed", 16, "Set to Value", " a b ", 1, "a b", " a b ");
        ok("change value", 17, "Change with Value", " 2.5 ", 1, "2.5", " 2.5 ");
        no("change value in words", 17, "Change with Value", "five", "Value for Incr./Decr. must be numerical");
        ok("select bound", 18, "And Between", " x ", 2, "x", " x ");
        // Two blanks count as an empty name.
        no("label blank", 19, "Label Name", "  ", "The Name of Label must be at least 1 character and be unique");
        ok("pause", 21, "Seconds Pause", "2", 4, "2", "2");
        ok("on busy", 24, "On Busy/No Answer/Rejected Dial", "555", 2, "555", "555");
        no("times in words", 24, "Number of Times to Play", "x",
            "Number of Times to play the Message must be numerical");
        // The limits are 1 and 20 inclusive: 0 and 21 are refused, 20 is accepted. Text that is no
        // number gets a message of its own.
        no("times 0", 24, "Number of Times to Play", "0",
            "Number of Times to play the Message must be between 1 and 20");
        no("times 21", 24, "Number of Times to Play", "21",
            "Number of Times to play the Message must be between 1 and 20");
        ok("times 20", 24, "Number of Times to Play", "20", 4, "20", "20");
    }
    void typedValues()
    {
        QFETCH(int, type);
        QFETCH(QString, label);
        QFETCH(QString, typed);
        QFETCH(QString, refusal);
        QFETCH(int, slot);
        QFETCH(QString, stored);
        QFETCH(QString, shownText);
        // In this table type 0 means no insert, for the Number of Rings row that a new script
        // already shows. It is turned into -1 because windowWith would insert an action of type 0.
        auto window = windowWith(type == 0 ? -1 : qint16(type));
        QVERIFY(window);
        // A copy and not a reference, since it has to keep the state from before the edit for the
        // comparison below.
        const ScriptAction before = shown(*window);
        const QString oldText = valueOf(*window, label);
        QCOMPARE(typeInto(*window, label, typed), refusal);
        if (!refusal.isEmpty()) {
            // A refusal shows a plain message with just an OK button, puts the old text back in
            // the row and leaves the action as it was.
            QCOMPARE(Msg::Hook::shown().last().buttons, Msg::OkOnly);
            QCOMPARE(Msg::Hook::shown().last().icon, Msg::NoIcon);
            QCOMPARE(valueOf(*window, label), oldText);
            QVERIFY(shown(*window) == before);
            return;
        }
        QCOMPARE(shown(*window).Param[slot], stored);
        QCOMPARE(valueOf(*window, label), shownText);
    }

    void labelNamesAreUnique()
    {
        auto window = windowWith(ActionLabel);
        QVERIFY(window);
        // The first label gets its name straight in the script; the second one, inserted next, is
        // the one typed into.
        shown(*window).Param[1] = QStringLiteral("Main");
        // Back to the root, so that the second label is inserted from there and not from the first
        // label.
        window->ScriptWindow->setCurrentItem(window->ScriptWindow->topLevelItem(0));
        window->InsertAction(ActionLabel);
        const QString refusal = QStringLiteral("The Name of Label must be at least 1 character and be unique");
        QCOMPARE(typeInto(*window, QStringLiteral("Label Name"), QStringLiteral("Main")), refusal);
        // The blank in front does not make the name different, so names are compared trimmed. Case
        // does count: "main" is accepted beside "Main".
        QCOMPARE(typeInto(*window, QStringLiteral("Label Name"), QStringLiteral(" Main")), refusal);
        QCOMPARE(typeInto(*window, QStringLiteral("Label Name"), QStringLiteral("main")), QString());
        QCOMPARE(shown(*window).Param[1], QStringLiteral("main"));
        // Its own name again.
        QCOMPARE(typeInto(*window, QStringLiteral("Label Name"), QStringLiteral("main")), QString());
    }

    void descriptionRenamesTheNode()
    {
        auto window = windowWith(-1);
        QVERIFY(window);
        QTreeWidgetItem *root = window->ScriptWindow->topLevelItem(0);
        // The last child of the root is the End action, as the caption compared below confirms.
        QTreeWidgetItem *end = root->child(root->childCount() - 1);
        window->ScriptWindow->setCurrentItem(end);
        // Moving the tree's current item is followed by an explicit SelectNode, because typeInto
        // and shown work on the action that the editor has selected.
        window->editor().SelectNode(end);
        QCOMPARE(typeInto(*window, QStringLiteral("Description"), QStringLiteral("Bye")), QString());
        QCOMPARE(shown(*window).Description, QStringLiteral("Bye"));
        // The node's text is the caption of the action type with the description directly after
        // it.
        QCOMPARE(end->text(0), ScriptEditor::ActionCaption(ActionEnd) + QStringLiteral("Bye"));
    }

    void escapeRevertsWithoutTheHandler()
    {
        auto window = windowWith(ActionDelay);
        QVERIFY(window);
        // Row 0 is Description and row 1 is Seconds Delay. The click is done by hand because
        // typeInto always ends with Return.
        QTreeWidgetItem *item = window->LV2->topLevelItem(1);
        QTest::mouseClick(window->LV2->viewport(), Qt::LeftButton, {}, window->LV2->visualItemRect(item).center());
        auto *editor = window->LV2->viewport()->findChild<QLineEdit *>();
        QVERIFY(editor);
        editor->clear();
        // With Return this text would be refused with a message, so an empty message list shows
        // that Escape skipped the check.
        QTest::keyClicks(editor, QStringLiteral("abc"));
        QTest::keyClick(editor, Qt::Key_Escape);
        QCoreApplication::processEvents();
        QVERIFY(Msg::Hook::shown().isEmpty());
        QCOMPARE(item->text(0), QStringLiteral("1"));
        QCOMPARE(shown(*window).Param[1], QStringLiteral("1"));
    }

    void selectButtonBesideATaggedRow()
    {
        auto window = windowWith(ActionGetDigits);
        QVERIFY(window);
        int pressed = 0;
        // Counts presses, which tells showing the button apart from pressing it.
        window->editor().setSelectButtonHandler([&pressed] { ++pressed; });
        QTreeWidget *values = window->LV2;
        // Row 2 is tagged and row 1 is edited in place, so this action offers both kinds of row.
        QTreeWidgetItem *third = values->topLevelItem(2);
        QTest::mouseClick(values->viewport(), Qt::LeftButton, {}, values->visualItemRect(third).center());
        QVERIFY(window->SelectButton->isVisible());
        // Positions are in twips: for row 2 the button starts 430 below the top of the value list
        // and 300 in from its right edge.
        QCOMPARE(window->twips(window->SelectButton).Top, window->twips(values).Top + 430);
        QCOMPARE(window->twips(window->SelectButton).Left, window->twips(values).right() - 300);
        // A click on a value also moves the current row of the label list.
        QCOMPARE(window->LV1->currentItem(), window->LV1->topLevelItem(2));
        QVERIFY(!values->viewport()->findChild<QLineEdit *>());
        // A single click on a tagged row just brings up the button; the handler has not run yet.
        QCOMPARE(pressed, 0);
        // A double click presses it at once; an untagged row hides it and edits.
        QTest::mouseDClick(values->viewport(), Qt::LeftButton, {}, values->visualItemRect(third).center());
        QCOMPARE(pressed, 1);
        QTest::mouseClick(
            values->viewport(), Qt::LeftButton, {}, values->visualItemRect(values->topLevelItem(1)).center());
        QVERIFY(window->SelectButton->isHidden());
        QVERIFY(values->viewport()->findChild<QLineEdit *>());
    }

    void anActiveLineEditsNothing()
    {
        auto window = windowWith(ActionGetDigits);
        QVERIFY(window);
        int pressed = 0;
        window->editor().setSelectButtonHandler([&pressed] { ++pressed; });
        // Kept before the line is activated, because the check made then moves the selection to
        // other nodes.
        const QString shownKey = window->editor().SelectedNodeKey;
        QVERIFY2(prepareLine(*window, true), qPrintable(Msg::Hook::shownTexts().join(u'|')));
        // The check before the activation walked the tree: show the action again.
        window->editor().RedrawNodeInfo(shownKey);
        QTreeWidget *values = window->LV2;
        // Covers one row edited in place and one tagged row, each with a single and a double
        // click. The label list still follows the click; the button, the editor and the handler
        // stay out of it.
        for (int row : { 1, 2 }) {
            const QPoint at = values->visualItemRect(values->topLevelItem(row)).center();
            QTest::mouseClick(values->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(values->viewport(), Qt::LeftButton, {}, at);
            QCOMPARE(window->LV1->currentItem(), window->LV1->topLevelItem(row));
        }
        QVERIFY(window->SelectButton->isHidden());
        QVERIFY(!values->viewport()->findChild<QLineEdit *>());
        QCOMPARE(pressed, 0);
        QWidget *tree = window->ScriptWindow->viewport();
        // A full click, press and release, since on an inactive line it is the release that opens
        // the menu.
        QTest::mouseClick(tree, Qt::RightButton, {}, QPoint(5, 5));
        QVERIFY(!window->editor().button(QStringLiteral("mAction"))->menu()->isVisible());
    }

    void rightReleaseInTheTreeOpensTheActionMenu()
    {
        auto window = windowWith(ActionDelay);
        QVERIFY(window);
        // The inserted action, not the root, so the right button is used over a node other than
        // the current one.
        QTreeWidgetItem *selected = window->ScriptWindow->currentItem();
        QTreeWidgetItem *root = window->ScriptWindow->topLevelItem(0);
        QWidget *tree = window->ScriptWindow->viewport();
        const QPoint onRoot = window->ScriptWindow->visualItemRect(root).center();
        // Press and release are sent apart to show that the press alone does not open the menu.
        QTest::mousePress(tree, Qt::RightButton, {}, onRoot);
        QMenu *menu = window->editor().button(QStringLiteral("mAction"))->menu();
        QVERIFY(!menu->isVisible());
        QTest::mouseRelease(tree, Qt::RightButton, {}, onRoot);
        // Waits with a retry, as the menu need not be up by the time the release returns.
        QTRY_VERIFY(menu->isVisible());
        // The node under the pointer was not selected.
        QCOMPARE(window->ScriptWindow->currentItem(), selected);
        // Closes the popup before the window goes, so that it is not left open at the end of the
        // test.
        menu->hide();
    }
};

// Supplies main with an application object for the widgets. The moc file is included after it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestPropertyEditing)
#include "tst_property_editing.moc"

// Inserting actions into a new answering script the way the operator does: select a node,
// choose an action type, answer the digit or day picker.

#include "support/answering_script.h"
#include "support/fixture.h"

#include "core/app_state.h"
#include "editor/node_option_form.h"
#include "editor/script_editor.h"
#include "line_window/line_window.h"
#include "script/action_types.h"
#include "script/script_file.h"
#include "telephony/port_table.h"
#include "widgets/message_box.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QTest>
#include <QTreeWidget>

#include <memory>

namespace {

// An expected record, keys named by node number.
struct Expected {
    // Turned into the record's key by key(): 3 stands for "ID 3".
    int number;
    int type;
    QString description;
    // Node number of the parent; 1 is the script's root.
    int parent;
    int canInsert;
    int canDelete;
    // Pairs of parameter slot and text. Slots left out are expected to hold what a new
    // ScriptAction holds.
    QList<std::pair<int, QString>> params = {};
};

QString key(int number)
{
    return QStringLiteral("ID %1").arg(number);
}

// The action first, then its children in save order; numbers by creation order from 3.
struct TypeCase {
    // Also names the data row of everyTypeAtTheRoot().
    const char *name;
    qint16 type;
    QList<int> ticks; // picker entries ticked
    QList<Expected> records;
};

// The inserted action is node 3 because a new script already has the root as 1 and the root's end
// node as 2.
Expected action(int type, int canInsert, QList<std::pair<int, QString>> params = {})
{
    return { 3, type, QString(), 1, canInsert, kTrue, std::move(params) };
}

// A branch takes insertions but cannot be deleted by itself; its description is a single space,
// not an empty text.
Expected branch(int number, int type, int parent)
{
    return { number, type, QStringLiteral(" "), parent, kTrue, kFalse };
}

// End nodes refuse both insertion and deletion, which is why the edit buttons go grey when one is
// selected.
Expected end(int number, int parent, const QString &description = QStringLiteral(" "))
{
    return { number, ActionEnd, description, parent, kFalse, kFalse };
}

// In the Get 1 Digit row this text is on the end node of each branch, while the next one is on the
// end node of the action itself.
const QString kLine = QStringLiteral("Hangup the line");
const QString kPhone = QStringLiteral("Hangup the phone");

const QList<TypeCase> &typeCases()
{
    // Numbers follow creation, records follow save order. For Get 1 Digit with entries 0, 1 and 12
    // ticked, the action is 3, its own end node 4, the branches 5 to 8 from the last to the first,
    // and their end nodes 9 to 12 in the same order. Saved, that reads 3, 8, 12, 7, 11, 6, 10, 5,
    // 9, 4. The list is static, so references into it stay valid between calls.
    static const QList<TypeCase> cases = {
        { "Play Greeting", 2, {}, { action(2, kTrue, { { 1, "file" }, { 3, "normal" }, { 4, "yes" } }) } },
        { "Get 1 Digit", 3, { 0, 1, 12 },
            { action(3, kFalse,
                  { { 1, "default/get1digit.wav" }, { 2, "default/get1digitinvalid.wav" }, { 3, "3" }, { 4, "12N" },
                      { 5, "0" } }),
                branch(8, 301, 3), end(12, 8, kLine), branch(7, 302, 3), end(11, 7, kLine), branch(6, 300, 3),
                end(10, 6, kLine), branch(5, 313, 3), end(9, 5, kLine), end(4, 3, kPhone) } },
        { "Supervised Transfer", 4, {},
            { action(4, kFalse, { { 4, "5" } }), branch(7, 400, 3), end(10, 7), branch(6, 401, 3), end(9, 6),
                branch(5, 402, 3), end(8, 5), end(4, 3, kPhone) } },
        { "Dial Number", 5, {}, { action(5, kTrue) } },
        { "Delay", 7, {}, { action(7, kTrue, { { 1, "1" } }) } },
        { "Leave Message", 8, {},
            { action(8, kTrue,
                  { { 1, "yes" }, { 2, "30" }, { 3, "fixed" }, { 4, "100" }, { 5, "no" }, { 6, "5" }, { 7, "no" } }),
                branch(4, 800, 3), end(5, 4) } },
        { "Process Mailbox", 9, {}, { action(9, kTrue, { { 1, "fixed" } }), branch(4, 900, 3), end(5, 4) } },
        { "Get Digits", 10, {}, { action(10, kTrue) } },
        { "Ask & Check Mailbox Number", 11, {},
            { action(11, kFalse, { { 1, "default/askcheckmailbox.wav" } }), branch(5, 1100, 3), end(7, 5),
                branch(4, 1101, 3), end(6, 4) } },
        { "Ask & Check Password", 12, {},
            { action(12, kTrue, { { 1, "default/askcheckpassword.wav" } }), branch(5, 1200, 3), end(7, 5),
                branch(4, 1201, 3), end(6, 4) } },
        { "Date/Time Select", 13, { 0, 1, 2, 3, 4 },
            { action(13, kTrue, { { 1, "23456" }, { 2, "09:00" }, { 3, "12:00" } }), branch(4, 1300, 3), end(5, 4) } },
        { "TimeStamp", 14, {}, { action(14, kTrue, { { 2, "write to log" } }) } },
        { "Record Greeting", 15, {}, { action(15, kTrue, { { 1, "file" } }) } },
        { "Set Variable Value", 16, {}, { action(16, kTrue, { { 1, " " }, { 2, " " } }) } },
        { "Change Variable Value", 17, {}, { action(17, kTrue) } },
        { "Variable Select", 18, {}, { action(18, kTrue), branch(4, 1800, 3), end(5, 4) } },
        { "Label", 19, {}, { action(19, kTrue) } },
        { "Go To Label", 20, {}, { action(20, kTrue) } },
        { "Play Digits", 21, {}, { action(21, kTrue, { { 1, "default/playdigitsnodigits.wav" } }) } },
        { "Receive Fax", 22, {},
            { action(22, kTrue, { { 1, "fixed" }, { 2, "100" } }), branch(4, 2200, 3), end(5, 4) } },
        { "SQL Query", 23, {}, { { 3, ActionSqlQuery, QStringLiteral("Do SQL Query"), 1, kTrue, kTrue } } },
        { "Modem Transfer", 24, {},
            { action(24, kFalse, { { 2, "!," }, { 4, "1" } }), branch(8, 2400, 3), end(12, 8), branch(7, 2401, 3),
                end(11, 7), branch(6, 2402, 3), end(10, 6), branch(5, 2403, 3), end(9, 5), end(4, 3, kPhone) } },
    };
    return cases;
}

// Bare file names in uservox/default/; the parameters hold them with "default/" in front.
const QStringList kDefaultPrompts = { "get1digit.wav", "get1digitinvalid.wav", "askcheckmailbox.wav",
    "askcheckpassword.wav", "playdigitsnodigits.wav" };

} // namespace

// Inserts actions through the window's InsertAction() and compares the resulting script, tree
// order, selection and edit buttons with what is expected. Since the digit and day picker opens
// inside that call, a test installs a driver for the picker first, and queues the answers to
// message boxes as well. Tests in which nothing may be inserted compare a snapshot() from before
// with one from after. Qt Test runs init() and cleanup() around each data row, so every row starts
// with its own program folder and port table.
class TestActionBuilders : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ProgramFolderFixture> m_folder;
    // Counted only by the driver that pickOnOk() installs; drivers set directly by a test leave it
    // alone.
    int m_pickerShowings = 0;

    static void select(ScriptFrm &window, int number)
    {
        window.ScriptWindow->setCurrentItem(window.editor().node(key(number)));
    }

    // The button is dereferenced without a check, so the name must be one that the editor knows.
    static bool enabled(ScriptFrm &window, const char *button)
    {
        return window.editor().button(QString::fromLatin1(button))->isEnabled();
    }

    // Every picker showing ticks these entries and presses OK.
    void pickOnOk(const QList<int> &ticks)
    {
        // The driver runs after this method has returned, so the list is captured by value.
        NodeOptionForm::setTestDriver([this, ticks](NodeOptionForm &picker) {
            ++m_pickerShowings;
            for (const int entry : ticks)
                picker.tick(entry);
            picker.pressOk();
        });
    }

    // Everything a failed or cancelled insertion must leave as it was.
    static QString snapshot(ScriptFrm &window)
    {
        // The next node number is included so that a cancelled insertion which used up a number is
        // noticed. The keys are joined in their order, so a mere reordering shows too. The
        // selection is left out, because a cancelled insertion does move it.
        const ScriptModel &model = window.script();
        QStringList parts { QString::number(model.NextNodeNumber), model.ActionList.keys().join(u','),
            QString::number(model.Actions.count()), QString::number(window.ScriptWindow->topLevelItem(0)->childCount()),
            QString::number(window.ActionList->count()) };
        return parts.join(u'|');
    }

private Q_SLOTS:
    void init()
    {
        // cleanup() has already released the previous folder, so two fixtures never exist at once.
        m_folder = std::make_unique<ProgramFolderFixture>();
        BuildPortTable();
        m_pickerShowings = 0;
    }
    void cleanup()
    {
        gPortTable.clear();
        m_folder.reset();
    }

    void everyTypeAtTheRoot_data()
    {
        // The row carries an index into typeCases() rather than the case itself, which would need
        // a registered metatype.
        QTest::addColumn<int>("row");
        for (int row = 0; row < typeCases().size(); ++row)
            QTest::newRow(typeCases().at(row).name) << row;
    }
    void everyTypeAtTheRoot()
    {
        QFETCH(int, row);
        const TypeCase &typeCase = typeCases().at(row);
        // The default prompts are entered as parameters only if their files exist, so all of them
        // are created before the insertion.
        for (const QString &prompt : kDefaultPrompts)
            m_folder->writeFile(QStringLiteral("uservox/default/") + prompt, "RIFF");
        pickOnOk(typeCase.ticks);
        auto window = newAnsweringScript();
        const QList<ScriptVariable> variablesBefore = window->script().Variables.rows();
        window->InsertAction(typeCase.type);

        // Saved, the script is the root, the new piece and the root's end node.
        const QList<ScriptAction> saved = ScriptFile::contentOf(window->script()).Actions;
        // Two more than the case lists: the root in front and the root's end node behind.
        QCOMPARE(saved.size(), typeCase.records.size() + 2);
        QCOMPARE(saved.first().Key, key(1));
        QCOMPARE(saved.last().Key, key(2));
        for (int i = 0; i < typeCase.records.size(); ++i) {
            const Expected &expected = typeCase.records.at(i);
            // Starts from a default record and fills in only what the case names, so a parameter
            // set unexpectedly makes the comparison fail.
            ScriptAction wanted;
            wanted.Type = qint16(expected.type);
            wanted.Key = key(expected.number);
            wanted.Description = expected.description;
            for (const auto &[slot, value] : expected.params)
                wanted.Param[slot] = value;
            wanted.ParentKey = key(expected.parent);
            wanted.CanInsert = qint16(expected.canInsert);
            wanted.CanDelete = qint16(expected.canDelete);
            QVERIFY2(
                saved.at(i + 1) == wanted, qPrintable(QStringLiteral("record %1 (%2)").arg(i + 1).arg(wanted.Key)));
        }
        // One number is used per record: Get 1 Digit has ten, so the next number is 13.
        QCOMPARE(window->script().NextNodeNumber, 3 + typeCase.records.size());
        // An empty tick list also states that the type opens no picker at all.
        QCOMPARE(m_pickerShowings, typeCase.ticks.isEmpty() ? 0 : 1);

        // The new action is selected and sets the edit buttons; no use count moves.
        QCOMPARE(window->editor().selectedKey(), key(3));
        QCOMPARE(window->editor().SelectedNodeKey, key(3));
        // Get 1 Digit, for example, takes no insertions, so both the insert and the paste button
        // must be off while it is selected.
        const bool insertable = typeCase.records.first().canInsert == kTrue;
        QCOMPARE(enabled(*window, "mAction"), insertable);
        QCOMPARE(enabled(*window, "mpaste"), insertable);
        QVERIFY(enabled(*window, "deleteaction") && enabled(*window, "mcopy"));
        QCOMPARE(window->script().Variables.rows(), variablesBefore);
        // SQL Query is the one type here that starts with a description, so only its caption has
        // text added.
        QCOMPARE(window->editor().node(key(3))->text(0),
            ScriptEditor::ActionCaption(typeCase.type) + typeCase.records.first().description);
    }

    void placementFollowsTheSelectedNode()
    {
        auto window = newAnsweringScript();
        const ScriptModel &model = window->script();
        select(*window, 1);
        // With the root selected the new action becomes its first child, ahead of end node 2. It
        // is then selected itself, which decides where the next one goes.
        window->InsertAction(ActionSqlQuery); // 3
        window->InsertAction(ActionSqlQuery); // 4: after 3, which has no children
        QCOMPARE(model.Tree.childrenOf(key(1)), (QStringList { key(3), key(4), key(2) }));
        QCOMPARE(model.ActionList.keys(), (QStringList { key(1), key(3), key(4), key(2) }));

        // Leave Message 5 with its branch 6: a new action goes after it, its key before the branch's.
        window->InsertAction(ActionLeaveMessage);
        // The Leave Message action took 5, its branch 6 and the branch's end node 7.
        window->InsertAction(ActionDialNumber); // 8
        QCOMPARE(model.Tree.childrenOf(key(1)), (QStringList { key(3), key(4), key(5), key(8), key(2) }));
        QCOMPARE(model.Actions[model.Tree.tagOf(key(8))].ParentKey, key(1));
        // The key list is not a walk through the tree: 8 comes straight after 5, although in the
        // tree it follows the whole of 5 with its branch.
        QCOMPARE(model.ActionList.keys().mid(3, 4), (QStringList { key(5), key(8), key(6), key(7) }));

        // At a branch: first under it, before its end node.
        select(*window, 6);
        window->InsertAction(ActionGetDigits); // 9
        // Node 7 is the branch's end node and has to stay last.
        QCOMPARE(model.Tree.childrenOf(key(6)), (QStringList { key(9), key(7) }));
        QCOMPARE(model.Actions[model.Tree.tagOf(key(9))].ParentKey, key(6));

        // At an action with branches that takes insertions: first child, before its branches.
        select(*window, 1);
        window->InsertAction(ActionAskCheckPassword); // 10 with branches 12 and 11
        window->InsertAction(ActionLabel); // 15
        // Leave Message also has CanInsert set, yet the action inserted there went after it, so
        // that flag alone does not decide the placement.
        QCOMPARE(model.Tree.childrenOf(key(10)), (QStringList { key(15), key(12), key(11) }));
        QCOMPARE(model.ActionList.keys().mid(1, 3), (QStringList { key(10), key(15), key(12) }));
    }

    void codesWithoutBuilderSelectTheLastNode_data()
    {
        QTest::addColumn<int>("code");
        // 9999 is the type of end nodes, 6 falls in a gap of the numbering and 25 lies just past
        // the highest type in typeCases().
        for (const int code : { 0, 1, 6, 9999, 25 })
            QTest::newRow(qPrintable(QString::number(code))) << code;
    }
    void codesWithoutBuilderSelectTheLastNode()
    {
        QFETCH(int, code);
        auto window = newAnsweringScript();
        window->InsertAction(ActionAskCheckMailbox); // 3 .. 7, end node 7 created last
        // Moves the selection away from the inserted action, to a node from which an insertion
        // would normally succeed.
        select(*window, 1);
        const QString before = snapshot(*window);
        window->InsertAction(qint16(code));
        QCOMPARE(snapshot(*window), before);
        // Last means last created: 7 has the highest number, while the last node in tree order is
        // 2.
        QCOMPARE(window->editor().selectedKey(), key(7));
        QCOMPARE(window->editor().SelectedNodeKey, key(7));
        QVERIFY(!enabled(*window, "mAction") && !enabled(*window, "mpaste"));
        QVERIFY(!enabled(*window, "deleteaction") && !enabled(*window, "mcopy"));
    }

    void pickedKeysAndDays_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QList<int>>("ticks");
        QTest::addColumn<QString>("param");
        // Nodes created in all. Get 1 Digit makes two per key, a branch and its end node, two for
        // "invalid", the action and its own end node: 2 * 13 + 4 = 30 for all keys, 2 * 2 + 4 = 8
        // for two.
        QTest::addColumn<int>("nodes");
        QTest::newRow("all thirteen keys")
            << 3 << QList<int> { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 } << "1234567890*#N" << 30;
        // Ticked in reverse on purpose: the parameter follows the order of the entries, not of the
        // ticking.
        QTest::newRow("star and hash") << 3 << QList<int> { 11, 10 } << "*#" << 8;
        // Days are numbered from Sunday as 1, but the picker begins with Monday. Entry 6 therefore
        // gives "1" and entry 0 gives "2".
        QTest::newRow("Sunday alone") << 13 << QList<int> { 6 } << "1" << 3;
        QTest::newRow("all seven days") << 13 << QList<int> { 0, 1, 2, 3, 4, 5, 6 } << "2345671" << 3;
    }
    void pickedKeysAndDays()
    {
        QFETCH(int, type);
        QFETCH(QList<int>, ticks);
        QFETCH(QString, param);
        QFETCH(int, nodes);
        pickOnOk(ticks);
        auto window = newAnsweringScript();
        window->InsertAction(qint16(type));
        const ScriptModel &model = window->script();
        // The accepted keys are in slot 4 of Get 1 Digit, the days in slot 1 of Date/Time Select.
        QCOMPARE(model.Actions[3].Param[type == ActionGet1Digit ? 4 : 1], param);
        QCOMPARE(model.NextNodeNumber, 3 + nodes);
        if (type == ActionGet1Digit) {
            // Branches follow the picker's order, "invalid" and the own end node last.
            QStringList branchTypes;
            for (const QString &child : model.Tree.childrenOf(key(3)))
                branchTypes.append(QString::number(model.Actions[model.Tree.tagOf(child)].Type));
            QCOMPARE(branchTypes.size(), param.size() + 2);
            // takeLast() also removes the entry, so after these two checks only the branches of
            // the ticked keys remain.
            QCOMPARE(branchTypes.takeLast(), QStringLiteral("9999"));
            QCOMPARE(branchTypes.takeLast(), QStringLiteral("313"));
            if (param == QLatin1String("*#"))
                QCOMPARE(branchTypes, (QStringList { "311", "312" }));
        }
    }

    void pickerCaptionsAndEntries()
    {
        QStringList captions;
        QList<QStringList> entries;
        // Captures locals by reference, so this driver is usable only while the method runs. A
        // check that fails inside it leaves the lambda, not the test.
        NodeOptionForm::setTestDriver([&](NodeOptionForm &picker) {
            captions.append(picker.windowTitle());
            QVERIFY(!picker.NodeCheckOptions->isHidden() && picker.NodeOptions->isHidden());
            QStringList texts;
            for (int i = 0; i < picker.NodeCheckOptions->count(); ++i)
                texts.append(picker.NodeCheckOptions->item(i)->text());
            entries.append(texts);
            QCOMPARE(picker.tickedCount(), 0);
            picker.pressCancel();
        });
        auto window = newAnsweringScript();
        window->InsertAction(ActionGet1Digit);
        // The cancelled picker selected the end node, below which nothing is inserted.
        window->ScriptWindow->setCurrentItem(window->ScriptWindow->topLevelItem(0));
        window->InsertAction(ActionDateTimeSelect);
        QCOMPARE(captions, (QStringList { "Select the digits that should be accepted", "Select the days" }));
        // The position in this list is the number that tick() takes: "0 (zero)" is 9, star 10,
        // hash 11 and "No Digits" 12.
        QCOMPARE(entries.at(0),
            (QStringList { "1 (one)", "2 (two)", "3 (three)", "4 (four)", "5 (five)", "6 (six)", "7 (seven)",
                "8 (eight)", "9 (nine)", "0 (zero)", "* (star)", "# (hash)", "No Digits" }));
        QCOMPARE(entries.at(1),
            (QStringList { "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday" }));
    }

    // What the operator does at each showing of the picker, and the answer to the message.
    void pickerRetryAndCancel_data()
    {
        QTest::addColumn<int>("type");
        // One string per showing, its steps separated by spaces: "tick 2 cancel" ticks entry 2 and
        // then cancels.
        QTest::addColumn<QStringList>("showings");
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<bool>("built");
        // OK with nothing ticked brings up the message, Retry the picker again. The tick made
        // before Cancel must have no effect.
        QTest::newRow("digits: none, retry, then cancel")
            << 3 << QStringList { "ok", "tick 2 cancel" } << QList<int> { Msg::Retry } << false;
        QTest::newRow("digits: none, then cancel in the message")
            << 3 << QStringList { "ok" } << QList<int> { Msg::Cancel } << false;
        QTest::newRow("days: close box") << 13 << QStringList { "tick 1 close" } << QList<int> {} << false;
        // The close box counts as Cancel even after an OK that was refused.
        QTest::newRow("days: none, retry, close box after OK")
            << 13 << QStringList { "ok", "tick 4 close" } << QList<int> { Msg::Retry } << false;
        QTest::newRow("days: none, retry, then Sunday")
            << 13 << QStringList { "ok", "tick 6 ok" } << QList<int> { Msg::Retry } << true;
    }
    void pickerRetryAndCancel()
    {
        QFETCH(int, type);
        QFETCH(QStringList, showings);
        QFETCH(QList<int>, answers);
        QFETCH(bool, built);
        int showing = 0;
        QList<int> entriesAtShowing;
        NodeOptionForm::setTestDriver([&](NodeOptionForm &picker) {
            entriesAtShowing.append(picker.NodeCheckOptions->count());
            // value() gives an empty text for a showing beyond the list, which matches no step;
            // the count still rises and fails the comparison below.
            const QStringList steps = showings.value(showing++).split(u' ');
            for (int i = 0; i < steps.size(); ++i) {
                // The inner ++i consumes the entry number, so the loop does not take it for a
                // step.
                if (steps.at(i) == QLatin1String("tick"))
                    picker.tick(steps.at(++i).toInt());
                else if (steps.at(i) == QLatin1String("untick"))
                    picker.tick(steps.at(++i).toInt(), false);
                else if (steps.at(i) == QLatin1String("ok"))
                    picker.pressOk();
                else if (steps.at(i) == QLatin1String("cancel"))
                    picker.pressCancel();
                else if (steps.at(i) == QLatin1String("close"))
                    picker.pressCloseBox();
            }
        });
        auto window = newAnsweringScript();
        select(*window, 1);
        const QString before = snapshot(*window);
        // The boxes recorded are later compared one for one with this row's answers, so none from
        // earlier may remain.
        Msg::Hook::clear();
        for (const int answer : answers)
            Msg::Hook::setNextAnswer(Msg::Answer(answer));
        window->InsertAction(qint16(type));

        QCOMPARE(showing, showings.size());
        const QString noneTicked = type == ActionGet1Digit
            ? QStringLiteral("You need to select at least 1 digit to accept")
            : QStringLiteral("You need to select at least 1 day");
        QCOMPARE(Msg::Hook::shown().size(), answers.size());
        for (const Msg::Shown &box : Msg::Hook::shown()) {
            QCOMPARE(box.text, noneTicked);
            QCOMPARE(box.buttons, Msg::RetryCancel);
            QCOMPARE(box.title, QStringLiteral("Parlomax"));
        }
        // Retry shows the same dialog again, its entries as they were.
        QCOMPARE(entriesAtShowing, QList<int>(showings.size(), type == ActionGet1Digit ? 13 : 7));
        if (built) {
            QCOMPARE(window->script().Actions[3].Param[1], QStringLiteral("1"));
        } else {
            QCOMPARE(snapshot(*window), before);
            // Cancelling selects the last node created, here the root's end node, just as a code
            // without a builder does.
            QCOMPARE(window->editor().selectedKey(), key(2));
        }
    }

    void defaultPromptsOnlyWhenTheirFileExists_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("slot");
        QTest::addColumn<QString>("file");
        QTest::newRow("get 1 digit greeting") << 3 << 1 << "get1digit.wav";
        QTest::newRow("get 1 digit invalid") << 3 << 2 << "get1digitinvalid.wav";
        QTest::newRow("ask mailbox") << 11 << 1 << "askcheckmailbox.wav";
        QTest::newRow("ask password") << 12 << 1 << "askcheckpassword.wav";
        QTest::newRow("play digits") << 21 << 1 << "playdigitsnodigits.wav";
    }
    void defaultPromptsOnlyWhenTheirFileExists()
    {
        QFETCH(int, type);
        QFETCH(int, slot);
        QFETCH(QString, file);
        // Matters for Get 1 Digit only, the one type in these rows that opens a picker.
        pickOnOk({ 0 });
        // Every other prompt is present: each file is tested by itself.
        for (const QString &prompt : kDefaultPrompts) {
            if (prompt != file)
                m_folder->writeFile(QStringLiteral("uservox/default/") + prompt, "RIFF");
        }
        auto window = newAnsweringScript();
        window->InsertAction(qint16(type));
        // A missing prompt leaves the slot empty instead of naming a file that is not there.
        QCOMPARE(window->script().Actions[3].Param[slot], QString());

        // The file appears while the window is open, so this also shows that its existence is
        // checked at each insertion.
        m_folder->writeFile(QStringLiteral("uservox/default/") + file, "RIFF");
        // Back to the root, because the first action is now selected and Get 1 Digit accepts
        // nothing below it.
        select(*window, 1);
        window->InsertAction(qint16(type));
        // The number of the second action depends on the type, 9 after Get 1 Digit with one key
        // but 4 after Play Digits, so its record is found through the selection.
        QCOMPARE(window->script().Actions[window->script().Tree.tagOf(window->editor().selectedKey())].Param[slot],
            QStringLiteral("default/") + file);
    }

    void installedPromptsAreFound()
    {
        // The build speaks the default prompts into the program folder beside the executable.
        const QString built
            = QCoreApplication::applicationDirPath() + QStringLiteral("/../../program/uservox/default/");
        // The size is 0 for a file that does not exist, so a missing prompt fails here as well as
        // one of 44 bytes or fewer.
        for (const QString &prompt : kDefaultPrompts)
            QVERIFY2(QFileInfo(built + prompt).size() > 44, qPrintable(prompt));
    }

    void nothingSelectedInsertsNothing()
    {
        auto window = newAnsweringScript();
        // Clears the current item, so the insertion has no node to go by.
        window->ScriptWindow->setCurrentItem(nullptr);
        const QString before = snapshot(*window);
        window->InsertAction(ActionDelay);
        QCOMPARE(snapshot(*window), before);
    }
};

QTEST_MAIN(TestActionBuilders)
#include "tst_action_builders.moc"

// Copying parts of scripts and pasting them, within a line window and between two, through
// the shared clipboard and through copy files.

#include "../script/script_bytes.h"
#include "support/answering_script.h"
#include "support/fixture.h"

#include "core/app_state.h"
#include "editor/script_editor.h"
#include "line_window/line_window.h"
#include "script/action_clipboard.h"
#include "script/action_types.h"
#include "telephony/port_table.h"
#include "widgets/message_box.h"
#include "widgets/voice_file_form.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QTreeWidget>

#include <limits>
#include <memory>

namespace {

// Builds the node key for a number, 3 giving "ID 3", so that the tests can name nodes by number.
// The number is that of the key and not a position in Actions; a record's position comes from the
// tree's tagOf().
QString key(int number)
{
    return QStringLiteral("ID %1").arg(number);
}

// The subtree below a node without its keys: one line per node, indented by depth, with its
// type, description, parameters and flags; the subtree's order and content, whatever the keys.
void describe(const ScriptModel &model, const QString &nodeKey, int depth, QStringList &lines)
{
    // The node's tag in the tree is the position of its record in Actions, so the lookup goes from
    // key to tag to record.
    const ScriptAction &record = model.Actions[model.Tree.tagOf(nodeKey)];
    QStringList params;
    // Parameter slots count from 1, so the loop runs up to and including ParamSlots::Count.
    for (int slot = 1; slot <= ParamSlots::Count; ++slot)
        params.append(record.Param[slot]);
    lines.append(QString(depth * 2, u' ')
        + QStringLiteral("%1 '%2' [%3] %4 %5")
              .arg(record.Type)
              .arg(record.Description, params.join(u','))
              .arg(record.CanInsert)
              .arg(record.CanDelete));
    // Children are visited in tree order, so two subtrees with the same nodes in a different order
    // give different lines.
    for (const QString &child : model.Tree.childrenOf(nodeKey))
        describe(model, child, depth + 1, lines);
}

// Starts describe() at depth 0, so that subtrees hanging at different depths of two scripts can
// still compare equal. Keys have to stay out of the lines because a paste gives new ones: key 9 in
// the source may be key 7 in the target.
QStringList shapeOf(const ScriptModel &model, const QString &nodeKey)
{
    QStringList lines;
    describe(model, nodeKey, 0, lines);
    return lines;
}

// Every record's parent key names its node's parent in the tree, and every key of the list
// follows its parent's key: the script saves and loads back as it is shown.
bool consistent(const ScriptModel &model)
{
    // Positions in ActionList count from 0 with at(), unlike the [] access to Actions, whose first
    // record is 1.
    for (int position = 0; position < model.ActionList.count(); ++position) {
        const QString nodeKey = model.ActionList.at(position);
        const ScriptAction &record = model.Actions[model.Tree.tagOf(nodeKey)];
        const QString parent = model.Tree.parentOf(nodeKey);
        // The root has no parent in the tree, so its record must have an empty ParentKey and the
        // order test is skipped for it. For other nodes a parent found at the same or a later
        // position fails: a child at position 2 needs its parent at 0 or 1.
        if (record.ParentKey != parent || (!parent.isEmpty() && model.ActionList.indexOf(parent) >= position))
            return false;
    }
    return true;
}

// Key and parent are raw bytes that go into the file as given, so a record can carry a repeated
// key, an absent parent or no key at all.
struct RecordBytes {
    int type;
    QByteArray key;
    QByteArray parent;
};

// A copy file without variables: the root, the given records and the final end node.
QByteArray copyFileAround(const QList<RecordBytes> &between)
{
    ScriptBytes file;
    // The header counts the root and the end node as well: two records in between give an action
    // count of 4. The second argument is the number of variables, here none.
    file.header(int(between.size()) + 2, 0).action(0, "ID 1", "");
    for (const RecordBytes &record : between)
        file.action(record.type, record.key, record.parent);
    // The end node takes "ID 2" under the root and is written last, after the records under
    // examination.
    file.action(9999, "ID 2", "ID 1");
    return file.bytes;
}

ScriptVariable variable(const QString &name, const QString &value, qint32 useCount)
{
    return ScriptVariable { name, value, useCount };
}

} // namespace

// Each test builds scripts in real line windows, drives the editor's copy and paste calls, and
// then compares the model, the tree and the clipboard globals with expected keys. Nodes get
// consecutive numbers: a new answering script has root 1 and end node 2, so the first insertion is
// 3. The numbers written beside the insertions depend on that order, and adding an insertion in
// front shifts the later ones. File tests set a driver for the chooser first, since copyToFile()
// and pasteFromFile() open it themselves.
class TestActionClipboard : public QObject {
    Q_OBJECT

private:
    // Holds the program folder of the running test; init() makes a new one and cleanup() drops it,
    // so files written by one test are not there for the next.
    std::unique_ptr<ProgramFolderFixture> m_folder;

    static void select(ScriptFrm &window, int number)
    {
        window.ScriptWindow->setCurrentItem(window.editor().node(key(number)));
    }

    // Selects the node and inserts an action there.
    static void insertAt(ScriptFrm &window, int number, qint16 type)
    {
        select(window, number);
        // The new node is selected afterwards, which lets a test copy it at once without another
        // select(). On the root the action becomes the first child; on an action such as a Label
        // it goes right after that action.
        window.InsertAction(type);
    }

    // Puts the state that a refused or cancelled operation must leave alone into one string, to be
    // compared before and after. It covers the number counter, the key order, the record count,
    // the selection, the caption, the file name, the variables and the number of tree items.
    // Record parameters and descriptions are not in it, so a change to those needs a check of its
    // own.
    static QString snapshot(ScriptFrm &window)
    {
        const ScriptModel &model = window.script();
        QStringList parts { QString::number(model.NextNodeNumber), model.ActionList.keys().join(u','),
            QString::number(model.Actions.count()), window.editor().selectedKey(), window.caption(),
            model.ScriptFileName };
        for (const ScriptVariable &each : model.Variables)
            parts.append(each.Name + u'=' + each.Value + u'/' + QString::number(each.UseCount));
        // The widget's items are counted apart from the model, so an item added on screen without
        // a record shows up too. Only the count is used, so it does not matter that the stack
        // visits the last child first. The invisible root is not counted.
        QList<QTreeWidgetItem *> pending { window.ScriptWindow->invisibleRootItem() };
        int items = 0;
        while (!pending.isEmpty()) {
            QTreeWidgetItem *item = pending.takeLast();
            for (int i = 0; i < item->childCount(); ++i, ++items)
                pending.append(item->child(i));
        }
        parts.append(QString::number(items));
        return parts.join(u'|');
    }

    // Under the branch of a Variable Select (3, branch 4, end 5): a Leave Message 6 (branch 7,
    // end 8) with a Play Greeting 9 inserted after it, an SQL Query 10 under its branch, and a
    // changed parameter.
    static void buildLeaveMessagePiece(ScriptFrm &window)
    {
        insertAt(window, 1, ActionVariableSelect);
        insertAt(window, 4, ActionLeaveMessage);
        insertAt(window, 6, ActionPlayGreeting);
        insertAt(window, 7, ActionSqlQuery);
        // A value set by hand makes the copied record differ from a freshly inserted one, so a
        // paste that built a new Leave Message instead of copying the record would fail the shape
        // comparison.
        window.script().Actions[window.script().Tree.tagOf(key(6))].Param[4] = QStringLiteral("205");
    }

    // Sets the driver that answers the file chooser by typing a name and pressing OK. The name
    // goes in without its extension: "part" ends up as scripts/part.cfe. The driver stays in place
    // for later choosers until another is set.
    void chooseToSave(const QString &name)
    {
        VoiceFileForm::setTestDriver([name](VoiceFileForm &chooser) {
            chooser.typeName(name);
            chooser.pressOk();
        });
    }

    // Answers the chooser by clicking a listed file, so the file must exist in the scripts folder
    // before the chooser opens, and the name is given with its extension.
    void chooseToOpen(const QString &fileName)
    {
        VoiceFileForm::setTestDriver([fileName](VoiceFileForm &chooser) {
            chooser.clickFile(fileName);
            chooser.pressOk();
        });
    }

private Q_SLOTS:
    // Qt Test runs this before every test function and again for every data row, so rows do not
    // share files or ports.
    void init()
    {
        m_folder = std::make_unique<ProgramFolderFixture>();
        QDir().mkpath(m_folder->path(QStringLiteral("scripts")));
        BuildPortTable();
    }
    // The clipboard globals are not reset here. A new line window empties gClipActions but leaves
    // gClipVariables as it was, so a test should not expect the variable clipboard to start out
    // empty.
    void cleanup()
    {
        gPortTable.clear();
        m_folder.reset();
    }

    void singleActionPastedTwiceGetsFreshKeys()
    {
        auto window = newAnsweringScript();
        insertAt(*window, 1, ActionDelay); // 3
        // The toolbar's Copy and Paste buttons, as the operator clicks them.
        window->editor().button(QStringLiteral("mcopy"))->trigger();
        QCOMPARE(gClipActions.count(), 1);
        QCOMPARE(gClipActions[1].Key, key(3));
        // The root's key is the parent of a copied top node.
        QCOMPARE(gClipActions[1].ParentKey, key(1));
        QCOMPARE(gClipVariables.rows(), window->script().Variables.rows());

        select(*window, 1);
        window->editor().button(QStringLiteral("mpaste"))->trigger();
        window->editor().pasteFromMemory();
        const ScriptModel &model = window->script();
        // Each paste on the root goes in as first child, so the later one stands first: the first
        // paste takes 4, the second takes 5 and lands in front of it.
        QCOMPARE(model.Tree.childrenOf(key(1)), (QStringList { key(5), key(4), key(3), key(2) }));
        QCOMPARE(model.ActionList.keys(), (QStringList { key(1), key(5), key(4), key(3), key(2) }));
        // Records are appended, so the second paste is record 5, and it carries the Delay's
        // parameter along.
        QCOMPARE(model.Actions[5].Param[1], QStringLiteral("1"));
        QCOMPARE(model.NextNodeNumber, 6);
        // The clipboard, the selection and the edit buttons stay as they were.
        QCOMPARE(gClipActions.count(), 1);
        QCOMPARE(gClipActions[1].Key, key(3));
        QCOMPARE(window->editor().selectedKey(), key(1));
        QCOMPARE(window->editor().node(key(5))->text(0), QStringLiteral("<Delay>"));
        QVERIFY(consistent(model));
    }

    void subtreeTravelsBetweenWindows()
    {
        auto source = newAnsweringScript(1);
        // The target window is opened before the copy because a new line window empties
        // gClipActions.
        auto target = newAnsweringScript(2);
        buildLeaveMessagePiece(*source);
        select(*source, 6);
        source->editor().copyToMemory();
        // The Leave Message, the Play Greeting put after it, its branch with the SQL Query, the end node.
        QStringList clipKeys, clipParents;
        for (const ScriptAction &record : gClipActions) {
            clipKeys.append(record.Key);
            clipParents.append(record.ParentKey);
        }
        // Nodes come level by level: 6 and 9, then branch 7, then 10 and 8 below it. The Play
        // Greeting is copied although it is a sibling of the selected node, while end node 5 of
        // the surrounding branch stays out.
        QCOMPARE(clipKeys, (QStringList { key(6), key(9), key(7), key(10), key(8) }));
        // Nodes 6 and 9 hung under branch 4, which is not part of the copy, so their parent is
        // rewritten to the root's key. Parents inside the copied piece keep their source keys.
        QCOMPARE(clipParents, (QStringList { key(1), key(1), key(6), key(7), key(7) }));

        // The target has taken numbers 3 to 5 already.
        insertAt(*target, 1, ActionLabel);
        insertAt(*target, 3, ActionLabel);
        insertAt(*target, 4, ActionLabel);
        select(*target, 1);
        target->editor().pasteFromMemory();
        const ScriptModel &model = target->script();
        // New numbers are given in clipboard order from the target's next free one, 6: source 6,
        // 9, 7, 10, 8 become 6, 7, 8, 9, 10. Source 7 is therefore target 8, and its children 10
        // and 8 are target 9 and 10.
        QCOMPARE(model.Tree.childrenOf(key(1)), (QStringList { key(6), key(7), key(3), key(4), key(5), key(2) }));
        QCOMPARE(model.Tree.childrenOf(key(6)), QStringList { key(8) });
        QCOMPARE(model.Tree.childrenOf(key(8)), (QStringList { key(9), key(10) }));
        QCOMPARE(shapeOf(model, key(6)), shapeOf(source->script(), key(6)));
        // The Play Greeting is a second top node of the piece and is compared separately, because
        // shapeOf() only goes down from one node.
        QCOMPARE(shapeOf(model, key(7)), shapeOf(source->script(), key(9)));
        QCOMPARE(model.ActionList.keys().mid(0, 6), (QStringList { key(1), key(6), key(7), key(8), key(9), key(10) }));
        QCOMPARE(model.NextNodeNumber, 11);
        QVERIFY(consistent(model));
    }

    void pasteAtAFirstChildTargetGoesBeforeItsChildren()
    {
        auto window = newAnsweringScript();
        insertAt(*window, 1, ActionAskCheckPassword); // 3, branches 5 and 4
        insertAt(*window, 5, ActionDelay); // 8 under branch 5
        insertAt(*window, 5, ActionGetDigits); // 9 first under branch 5
        select(*window, 5);
        window->editor().copyToMemory(); // the branch: 5 with 9, 8 and its end node 7
        QCOMPARE(gClipActions.count(), 4);

        select(*window, 3); // takes insertions and has children: first child
        window->editor().pasteFromMemory();
        const ScriptModel &model = window->script();
        // The copied 5, 9, 8 and 7 become 10, 11, 12 and 13. The new branch stands before branches
        // 5 and 4, and its children keep their order with the end node last.
        QCOMPARE(model.Tree.childrenOf(key(3)), (QStringList { key(10), key(5), key(4) }));
        QCOMPARE(model.Tree.childrenOf(key(10)), (QStringList { key(11), key(12), key(13) }));
        QCOMPARE(shapeOf(model, key(10)), shapeOf(model, key(5)));
        QVERIFY(consistent(model));
    }

    void variablesMerge_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("answering into answering")
            << "answering"
            << "answering"
            << QStringList { "CallerID", "CallerName", "CallerCompany", "CalledID", "LastMessage", "Extra" };
        // The source's record with an empty name joins a target that has none.
        QTest::newRow("no variables into answering")
            << "dialer"
            << "answering" << QStringList { "CallerID", "CallerName", "CallerCompany", "CalledID", "LastMessage", "" };
        QTest::newRow("answering into no variables")
            << "answering"
            << "fax" << QStringList { "CallerID", "CallerName", "CallerCompany", "CalledID", "LastMessage", "Extra" };
    }
    // Each row sets up a source and a target of the given kinds, copies one action across and
    // compares the target's variable names in order. Merging goes by name: names the target lacks
    // are appended after its own.
    void variablesMerge()
    {
        QFETCH(QString, source);
        QFETCH(QString, target);
        QFETCH(QStringList, names);
        auto fill = [](ScriptFrm &window, const QString &kind) {
            if (kind == QLatin1String("answering"))
                window.InitScript();
            else if (kind == QLatin1String("dialer"))
                window.InitDialerScript();
            else
                window.InitFaxScript(false);
        };
        ScriptFrm from;
        ScriptFrm to;
        fill(from, source);
        fill(to, target);
        if (source == QLatin1String("answering")) {
            from.script().Variables.append(variable(QStringLiteral("Extra"), QStringLiteral("v"), 2));
            // Source and target are made to disagree on CallerID, value "555" and count 4 against
            // a count of -1, so that overwriting the target's record would be noticed.
            from.script().SetVariableValue(QStringLiteral("CallerID"), QStringLiteral("555"));
            from.script().SetVariableUseCount(QStringLiteral("CallerID"), 4);
        }
        to.script().SetVariableUseCount(QStringLiteral("CallerID"), -1);
        // The empty-name record of a script without variables gives way to merged ones.
        QList<ScriptVariable> before = to.script().Variables.rows();
        // What is left is the list the target must still begin with after the paste. For a fax
        // target that is nothing, so every merged variable is then checked as a new one.
        before.removeIf([](const ScriptVariable &each) { return each.Name.isEmpty(); });
        insertAt(from, 1, ActionSetVariableValue);
        from.script().Actions[from.script().Tree.tagOf(from.editor().selectedKey())].Param[2] = QStringLiteral("Extra");
        from.editor().copyToMemory();
        to.ScriptWindow->setCurrentItem(to.editor().node(key(1)));
        to.editor().pasteFromMemory();

        QStringList merged;
        for (const ScriptVariable &each : to.script().Variables)
            merged.append(each.Name);
        QCOMPARE(merged, names);
        // Variables the target had keep their values and counts; new ones come as copied.
        QCOMPARE(to.script().Variables.rows().mid(0, before.size()), before);
        // Variables count from 1, so the first added one is at before.size() + 1: with five kept,
        // the loop starts at 6.
        for (int i = before.size() + 1; i <= to.script().Variables.count(); ++i) {
            const ScriptVariable &added = to.script().Variables[i];
            QCOMPARE(added, from.script().Variables[from.script().indexOfVariable(added.Name)]);
        }
        // The pasted parameter names a variable, but no count moves for it.
        const int extra = to.script().indexOfVariable(QStringLiteral("Extra"));
        // indexOfVariable() gives 0 for an unknown name. That is the case for the dialer source,
        // where the parameter says "Extra" but neither script has such a variable.
        if (extra)
            QCOMPARE(to.script().Variables[extra].UseCount, 2);
    }

    void newLineWindowEmptiesTheActions()
    {
        auto window = newAnsweringScript();
        insertAt(*window, 1, ActionDelay);
        window->editor().copyToMemory();
        QCOMPARE(gClipActions.count(), 1);
        const QList<ScriptVariable> copiedVariables = gClipVariables.rows();

        auto other = newAnsweringScript(2);
        QVERIFY(gClipActions.isEmpty());
        // Only the actions are dropped. The variables left on the clipboard must not be merged by
        // a paste without actions, which the snapshot below would show.
        QCOMPARE(gClipVariables.rows(), copiedVariables);
        select(*window, 1);
        const QString before = snapshot(*window);
        window->editor().pasteFromMemory();
        other->editor().pasteFromMemory();
        QCOMPARE(snapshot(*window), before);
        // Still just the root and the end node.
        QCOMPARE(other->script().Actions.count(), 2);
    }

    void pasteGoesOnlyWhereInsertionsGo()
    {
        auto window = newAnsweringScript();
        insertAt(*window, 1, ActionSupervisedTransfer); // 3: takes no insertions
        select(*window, 3);
        window->editor().copyToMemory();
        // The clipboard has to hold something here; with an empty one the pastes below would do
        // nothing for a different reason.
        QVERIFY(!gClipActions.isEmpty());

        // Onto a node that takes no insertions, onto an end node, and with nothing selected.
        for (const int number : { 3, 4, 0 }) {
            if (number)
                select(*window, number);
            else
                window->ScriptWindow->setCurrentItem(nullptr);
            const QString before = snapshot(*window);
            bool chooserShown = false;
            // The driver records that the chooser opened and cancels it, so a chooser opened by
            // mistake fails the check instead of waiting for input. The target must be refused
            // before any file is asked for.
            VoiceFileForm::setTestDriver([&chooserShown](VoiceFileForm &chooser) {
                chooserShown = true;
                chooser.pressCancel();
            });
            window->editor().pasteFromMemory();
            window->editor().pasteFromFile();
            QCOMPARE(snapshot(*window), before);
            QVERIFY(!chooserShown);
        }
        // Nothing selected: nothing copied either.
        const int clipped = gClipActions.count();
        insertAt(*window, 1, ActionDelay);
        window->ScriptWindow->setCurrentItem(nullptr);
        window->editor().copyToMemory();
        QCOMPARE(gClipActions.count(), clipped);
    }

    void copyLeavesDeletedNodesOut()
    {
        auto window = newAnsweringScript();
        insertAt(*window, 1, ActionLeaveMessage); // 3, branch 4, end 5
        insertAt(*window, 4, ActionDelay); // 6
        // The node is taken out through the tree itself and not through an editor command, so the
        // copy must leave it out by what the tree still holds.
        window->script().Tree.removeSubtree(key(6));
        select(*window, 3);
        window->editor().copyToMemory();
        QStringList clipKeys;
        for (const ScriptAction &record : gClipActions)
            clipKeys.append(record.Key);
        QCOMPARE(clipKeys, (QStringList { key(3), key(4), key(5) }));
        QVERIFY(!window->script().ActionList.keys().contains(key(6)));
    }

    void copyFileOfOneActionIsAScript()
    {
        auto window = newAnsweringScript();
        insertAt(*window, 1, ActionDialNumber);
        window->script().Actions[3].Param[1] = QStringLiteral("0123");
        window->script().ScriptNotes = QStringLiteral("not copied");
        chooseToSave(QStringLiteral("part"));
        window->editor().copyToFile();
        QCOMPARE(window->script().ScriptFileName, QString());
        const QByteArray bytes = m_folder->readFile(QStringLiteral("scripts/part.cfe"));
        // The numbers are 16 bits, low byte first. After the first one come 3 actions (root, the
        // Dial Number, end node) and 5 variables.
        QCOMPARE(bytes.left(6), QByteArray::fromHex("010003000500"));
        // No notes: the file ends with the last variable record.
        QCOMPARE(bytes.right(19), QByteArray::fromHex("0b00") + "LastMessage" + QByteArray::fromHex("000001000000"));

        auto opened = std::make_unique<ScriptFrm>();
        QVERIFY(opened->LoadScript(m_folder->path(QStringLiteral("scripts/part.cfe")), QString(), false));
        // The file keeps the source's keys, so the action is still "ID 3" when opened as a script;
        // new numbers are given only by a paste.
        QCOMPARE(opened->script().ActionList.keys(), (QStringList { key(1), key(3), key(2) }));
        QCOMPARE(opened->script().Actions[2].Param[1], QStringLiteral("0123"));
        QCOMPARE(opened->script().ScriptNotes, QString());

        // Written again over a longer file, the file is exactly as long as the new content.
        insertAt(*window, 1, ActionModemTransfer);
        // The insertion selected the Modem Transfer, so the Dial Number is selected again to copy
        // the same piece as before. Anything left of the 5000 filler bytes would make the
        // comparison fail.
        select(*window, 3);
        m_folder->writeFile(QStringLiteral("scripts/part.cfe"), QByteArray(5000, 'x'));
        window->editor().copyToFile();
        QCOMPARE(m_folder->readFile(QStringLiteral("scripts/part.cfe")), bytes);
    }

    void copyFileTravelsBetweenWindows()
    {
        auto source = newAnsweringScript(1);
        buildLeaveMessagePiece(*source);
        source->script().Variables.append(variable(QStringLiteral("Box"), QStringLiteral("205"), 1));
        select(*source, 6);
        chooseToSave(QStringLiteral("piece"));
        source->editor().copyToFile();

        // Opening this window after the copy is fine here, since the piece travels in the file and
        // not in gClipActions.
        auto target = newAnsweringScript(2);
        insertAt(*target, 1, ActionAskCheckMailbox); // 3 .. 7; branch 4 is Mailbox does not Exist
        const QString caption = target->caption();
        select(*target, 4);
        chooseToOpen(QStringLiteral("piece.cfe"));
        target->editor().pasteFromFile();
        const ScriptModel &model = target->script();
        QCOMPARE(model.Tree.childrenOf(key(4)), (QStringList { key(8), key(9), key(6) }));
        QCOMPARE(shapeOf(model, key(8)), shapeOf(source->script(), key(6)));
        QCOMPARE(shapeOf(model, key(9)), shapeOf(source->script(), key(9)));
        // The target had used 3 to 7, so the five records of the piece take 8 to 12 and leave 13
        // as the next number.
        QCOMPARE(model.NextNodeNumber, 13);
        // The five variables of an answering script come first, so the merged one is the sixth.
        QCOMPARE(model.indexOfVariable(QStringLiteral("Box")), 6);
        QCOMPARE(model.Variables[6], variable(QStringLiteral("Box"), QStringLiteral("205"), 1));
        QVERIFY(consistent(model));
        // Pasting from a file leaves the memory clipboard, the path and the caption alone.
        QVERIFY(gClipActions.isEmpty());
        QCOMPARE(model.ScriptFileName, QString());
        QCOMPARE(target->caption(), caption);
    }

    void wholeScriptFilePastesAllButRootAndEnd()
    {
        auto source = newAnsweringScript(1);
        insertAt(*source, 1, ActionTimeStamp); // 3
        insertAt(*source, 3, ActionVariableSelect); // 4, 5, 6
        source->script().ScriptNotes = QStringLiteral("Notes of the whole script");
        // SaveScript() writes to ScriptFileName, so the path has to be set before the call.
        source->script().ScriptFileName = m_folder->path(QStringLiteral("scripts/whole.cfe"));
        source->SaveScript(false);

        auto target = newAnsweringScript(2);
        target->script().ScriptFileName = m_folder->path(QStringLiteral("scripts/own.cfe"));
        // The target gets a file name and a caption of its own, so that taking over those of the
        // pasted file would be seen.
        target->setCaption(QStringLiteral("own.cfe on Use No Tapi Device"));
        select(*target, 1);
        chooseToOpen(QStringLiteral("whole.cfe"));
        target->editor().pasteFromFile();
        const ScriptModel &model = target->script();
        // The file's root and end node are left out, so its Time Stamp and Variable Select stand
        // before the target's own end node 2. They get 3 and 4 as in the source only because both
        // scripts start numbering at 3.
        QCOMPARE(model.Tree.childrenOf(key(1)), (QStringList { key(3), key(4), key(2) }));
        QCOMPARE(shapeOf(model, key(4)), shapeOf(source->script(), key(4)));
        QCOMPARE(model.ScriptNotes, QString());
        QCOMPARE(model.ScriptFileName, m_folder->path(QStringLiteral("scripts/own.cfe")));
        QCOMPARE(target->caption(), QStringLiteral("own.cfe on Use No Tapi Device"));
    }

    void damagedCopyFilesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        ScriptBytes good;
        good.header(4, 1)
            .action(0, "ID 1", "")
            .action(7, "ID 3", "ID 1", "", { "1" })
            .action(2, "ID 4", "ID 1", "", { "file" })
            .action(9999, "ID 2", "ID 1", "Hangup the line", {}, 0, 0)
            .variable("Added", "", 1);
        // The variable record at the end takes 2 + 5 + 2 + 4 = 13 bytes, so cutting 80 reaches
        // back into the action records. Cutting 3, as in the next row, ends inside the variable's
        // four-byte use count.
        QTest::newRow("truncated in a record") << good.bytes.left(good.bytes.size() - 80) << "ends inside action";
        QTest::newRow("truncated in the variables") << good.bytes.left(good.bytes.size() - 3) << "variable record 1";
        // The length is given because the bytes contain a zero, at which a plain C string would
        // end.
        QTest::newRow("a few bytes") << QByteArray("\x01\x00\x05", 3) << "header";
        QTest::newRow("nothing between") << copyFileAround({}) << "no action between";
        QTest::newRow("unknown parent") << copyFileAround({ { 7, "ID 3", "ID 9" } }) << "parent ID 9";
        // Both keys exist in this file, but "ID 4" comes before its parent "ID 3". A parent must
        // already have been read when its child comes.
        QTest::newRow("child before its parent")
            << copyFileAround({ { 9999, "ID 4", "ID 3" }, { 800, "ID 3", "ID 1" } }) << "parent ID 3";
        QTest::newRow("key twice") << copyFileAround({ { 7, "ID 3", "ID 1" }, { 7, "ID 3", "ID 1" } })
                                   << "more than one";
        QTest::newRow("no key") << copyFileAround({ { 7, "", "ID 1" } }) << "no key";
    }
    // A refused file must give exactly one message, naming the file and the reason, and leave the
    // script as it was. The reason column is only a part of the message text, so other wording
    // around it may change.
    void damagedCopyFilesAreRefused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        m_folder->writeFile(QStringLiteral("scripts/bad.cfe"), bytes);
        auto window = newAnsweringScript();
        select(*window, 1);
        const QString before = snapshot(*window);
        chooseToOpen(QStringLiteral("bad.cfe"));
        Msg::Hook::clear();
        window->editor().pasteFromFile();
        QCOMPARE(snapshot(*window), before);
        QCOMPARE(Msg::Hook::shown().size(), 1);
        const QString text = Msg::Hook::shownTexts().first();
        QVERIFY2(text.startsWith(QStringLiteral("The file ") + m_folder->path(QStringLiteral("scripts/bad.cfe"))
                     + QStringLiteral(" cannot be pasted:")),
            qPrintable(text));
        QVERIFY2(text.contains(reason), qPrintable(text));
    }

    void pasteIntoAScriptWithoutFreeNodeNumbersIsRefused()
    {
        // A loaded script may already use the last node number, leaving no key for a paste.
        ScriptBytes full;
        full.header(3, 0)
            .action(0, "ID 1", "")
            .action(7, "ID 2147483646", "ID 1", "", { "1" })
            .action(9999, "ID 2", "ID 1", "Hangup the line", {}, 0, 0);
        m_folder->writeFile(QStringLiteral("scripts/full.cfe"), full.bytes);
        m_folder->writeFile(QStringLiteral("scripts/piece.cfe"), copyFileAround({ { 7, "ID 3", "ID 1" } }));
        auto window = newAnsweringScript();
        QVERIFY(window->LoadScript(m_folder->path(QStringLiteral("scripts/full.cfe")), QString(), false));
        // The highest key in the file is 2147483646, so the next number is 2147483647, the qint32
        // maximum. Handing that out would leave the counter nothing to advance to, so even a piece
        // of one action is refused.
        QCOMPARE(window->script().NextNodeNumber, std::numeric_limits<qint32>::max());
        select(*window, 1);
        const QString before = snapshot(*window);
        chooseToOpen(QStringLiteral("piece.cfe"));
        Msg::Hook::clear();
        window->editor().pasteFromFile();
        QCOMPARE(snapshot(*window), before);
        QCOMPARE(Msg::Hook::shown().size(), 1);
        QVERIFY2(Msg::Hook::shownTexts().first().contains(QStringLiteral("no free node numbers")),
            qPrintable(Msg::Hook::shownTexts().first()));
    }

    void chosenFileMissingOrChooserCancelled()
    {
        auto window = newAnsweringScript();
        select(*window, 1);
        const QString before = snapshot(*window);
        m_folder->writeFile(QStringLiteral("scripts/gone.cfe"), QByteArray());
        const QString gone = m_folder->path(QStringLiteral("scripts/gone.cfe"));
        VoiceFileForm::setTestDriver([gone](VoiceFileForm &chooser) {
            chooser.clickFile(QStringLiteral("gone.cfe"));
            chooser.pressOk();
            // The file is removed after OK and before the editor reads it, which gives a chosen
            // file that no longer exists. It was created only so that the chooser could list it.
            QFile::remove(gone);
        });
        window->editor().pasteFromFile();
        QCOMPARE(Msg::Hook::shownTexts(), QStringList { "File does not exist" });

        Msg::Hook::clear();
        VoiceFileForm::setTestDriver([](VoiceFileForm &chooser) { chooser.pressCancel(); });
        window->editor().pasteFromFile();
        window->editor().copyToFile();
        QVERIFY(Msg::Hook::shown().isEmpty());
        QCOMPARE(snapshot(*window), before);
        // The first file was removed by the driver, so an empty folder shows that the cancelled
        // copy wrote nothing.
        QVERIFY(QDir(m_folder->path(QStringLiteral("scripts"))).isEmpty());
    }

    void copyFileThatCannotBeWrittenSaysSo()
    {
        auto window = newAnsweringScript();
        insertAt(*window, 1, ActionDelay);
        // A folder with the name of the copy file makes opening it for writing fail on any
        // platform, without touching permissions.
        QDir().mkpath(m_folder->path(QStringLiteral("scripts/taken.cfe")));
        chooseToSave(QStringLiteral("taken"));
        window->editor().copyToFile();
        QCOMPARE(Msg::Hook::shown().size(), 1);
        QVERIFY(Msg::Hook::shownTexts().first().startsWith(QStringLiteral("The copy was not written to ")));
        // The failed copy must not have replaced or removed what stood at that path.
        QVERIFY(QFileInfo(m_folder->path(QStringLiteral("scripts/taken.cfe"))).isDir());
    }
};

// Supplies main() with a QApplication, which the line windows need. The moc include below is
// required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestActionClipboard)
#include "tst_action_clipboard.moc"

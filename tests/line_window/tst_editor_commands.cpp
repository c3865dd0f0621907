// The editor never loses an edit or a script: a value typed in place is checked before any
// command runs, every way of selecting a node shows it, nodes the script needs refuse
// deletion and insertion in the command itself, and a script without its root is not saved.

#include "editor_window.h"
#include "support/fixture.h"

#include "core/app_state.h"
#include "editor/notes_form.h"
#include "editor/script_editor.h"
#include "editor/user_variables_form.h"
#include "fax/engine/line_fax_cancel.h"
#include "line/line_control.h"
#include "line_window/line_window.h"
#include "script/action_clipboard.h"
#include "script/action_types.h"
#include "script/script_file.h"
#include "telephony_setup/modem_select_form.h"
#include "widgets/message_box.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <functional>
#include <memory>

namespace {

// The tests compare whole message texts with this, so it has to match the panel's wording exactly.
const QString kNumberRefusal = QStringLiteral("Seconds Delay must be numerical");
// The row of LV2 that the tests edit. Its value is stored in Param[1] of the Delay record and is 1
// in a newly inserted Delay.
constexpr int kDelayRow = 1;

// Callers use the result at once, so the name has to be one the editor knows.
QAction *key(ScriptFrm &window, const char *name)
{
    return window.editor().button(QString::fromLatin1(name));
}

// Gives null when the row does not exist, when nothing is open on it, or when the widget there is
// not a line edit. The tests use this to see whether an edit is still open.
QLineEdit *openEditor(ScriptFrm &window, int row)
{
    QTreeWidgetItem *value = window.LV2->topLevelItem(row);
    return value ? qobject_cast<QLineEdit *>(window.LV2->itemWidget(value, 0)) : nullptr;
}

// Press and release are sent separately to the viewport, because visualItemRect gives viewport
// coordinates. The node has to be visible in the tree, or there is no place to click.
void clickNode(ScriptFrm &window, const QString &nodeKey, bool eventsBetween = false)
{
    QTreeWidget *tree = window.ScriptWindow;
    const QPoint at = tree->visualItemRect(window.editor().node(nodeKey)).center();
    QTest::mousePress(tree->viewport(), Qt::LeftButton, {}, at);
    // Lets everything queued by the press run while the button is still down, as happens when a
    // person clicks slowly.
    if (eventsBetween)
        QCoreApplication::processEvents();
    QTest::mouseRelease(tree->viewport(), Qt::LeftButton, {}, at);
}

// What a test saw of the command a way of leaving an edit runs.
struct Seen {
    // An accepted value lets the activation run, which the test waits for.
    bool accepted = false;
    // Counts the dialogs that really opened; a refused value has to leave it at 0.
    int dialogs = 0;
    // Counted by the handler that the test puts behind the .. button.
    int selectButton = 0;
};

// One way to leave an in-place edit: what the operator does, and whether the command behind
// it ran. Enter runs no command and closes the editor even on a refused value.
struct Way {
    const char *name;
    // Does only the operator's part and checks nothing, so it is the same for accepted and refused
    // values.
    std::function<void(ScriptFrm &, Seen &)> act;
    // Asked after act. It has to be true for an accepted value and false for a refused one, unless
    // keepsEditorOnRefusal is off.
    std::function<bool(ScriptFrm &, const Seen &)> ran;
    bool keepsEditorOnRefusal = true;
};

// The list is built anew on each call, once for the row names and once in every test run. A data
// row carries only an index into it, so the order may not depend on anything that changes.
QList<Way> waysToLeave()
{
    // The prepared script has 3 nodes, so an insert or a paste that ran gives 4 and a delete gives
    // 2.
    const auto nodes = [](ScriptFrm &w) { return w.script().Tree.count(); };
    return {
        { "Enter",
            [](ScriptFrm &w, Seen &) {
                // The events are run afterwards so that whatever the key press queued is done
                // before the test looks whether the editor is still open.
                QTest::keyClick(openEditor(w, kDelayRow), Qt::Key_Return);
                QCoreApplication::processEvents();
                QCoreApplication::processEvents();
            },
            [](ScriptFrm &, const Seen &) { return true; }, false },
        { "click on another panel row",
            [](ScriptFrm &w, Seen &) {
                // The click lands in LV2, but the proof is read from LV1, whose current row has to
                // follow to row 0.
                QTest::mouseClick(w.LV2->viewport(), Qt::LeftButton, {},
                    w.LV2->visualItemRect(w.LV2->topLevelItem(0)).center());
            },
            [](ScriptFrm &w, const Seen &) { return w.LV1->currentItem() == w.LV1->topLevelItem(0); } },
        { "the .. button",
            [](ScriptFrm &w, Seen &seen) {
                // Puts a counter behind the button, so the click can be proved without any real
                // selection dialog.
                w.editor().setSelectButtonHandler([&seen] { ++seen.selectButton; });
                w.SelectButton->show();
                QTest::mouseClick(w.SelectButton, Qt::LeftButton);
            },
            [](ScriptFrm &, const Seen &seen) { return seen.selectButton == 1; } },
        { "tree click", [](ScriptFrm &w, Seen &) { clickNode(w, NodeKey(1)); },
            [](ScriptFrm &w, const Seen &) { return w.editor().SelectedNodeKey == NodeKey(1); } },
        { "tree press, events, release", [](ScriptFrm &w, Seen &) { clickNode(w, NodeKey(1), true); },
            [](ScriptFrm &w, const Seen &) { return w.editor().SelectedNodeKey == NodeKey(1); } },
        { "arrow key in the tree", [](ScriptFrm &w, Seen &) { QTest::keyClick(w.ScriptWindow, Qt::Key_Up); },
            [](ScriptFrm &w, const Seen &) { return w.editor().SelectedNodeKey == NodeKey(1); } },
        { "Save", [](ScriptFrm &w, Seen &) { key(w, "save")->trigger(); },
            [](ScriptFrm &w, const Seen &) { return QFile::exists(w.script().ScriptFileName); } },
        { "Insert menu entry", [](ScriptFrm &w, Seen &) { key(w, "insert 7")->trigger(); },
            [nodes](ScriptFrm &w, const Seen &) { return nodes(w) == 4; } },
        // The main window's Action menu inserts through the line window's InsertAction.
        { "main window's Action menu", [](ScriptFrm &w, Seen &) { w.InsertAction(ActionDelay); },
            [nodes](ScriptFrm &w, const Seen &) { return nodes(w) == 4; } },
        { "Delete",
            [](ScriptFrm &w, Seen &) {
                // Delete asks for confirmation, and the answer has to be waiting before the
                // command runs because nobody is there to click. With a refused value the question
                // may not even be shown, which the test's list of messages proves.
                Msg::Hook::setNextAnswer(Msg::Yes);
                key(w, "deleteaction")->trigger();
            },
            [nodes](ScriptFrm &w, const Seen &) { return nodes(w) == 2; } },
        { "Copy", [](ScriptFrm &w, Seen &) { key(w, "mcopy")->trigger(); },
            [](ScriptFrm &, const Seen &) { return !gClipActions.isEmpty(); } },
        { "Paste",
            [](ScriptFrm &w, Seen &) {
                // The clipboard is filled directly and not with the Copy button, since that is a
                // command of its own that would check the edit first. This way Paste is the first
                // command to meet the open editor.
                ActionClipboard::copyToMemory(w.script(), w.editor().selectedKey());
                key(w, "mpaste")->trigger();
            },
            [nodes](ScriptFrm &w, const Seen &) { return nodes(w) == 4; } },
        { "Variables",
            [](ScriptFrm &w, Seen &seen) {
                // The driver cancels the dialog as soon as it is up, so the test does not wait for
                // an operator. The count tells that it was opened.
                Uservariablesform::setTestDriver([&seen](Uservariablesform &d) {
                    ++seen.dialogs;
                    d.pressCancel();
                });
                key(w, "variables")->trigger();
            },
            [](ScriptFrm &, const Seen &seen) { return seen.dialogs == 1; } },
        { "Notes",
            [](ScriptFrm &w, Seen &seen) {
                // Arranged like Variables: counted and cancelled at once, so that opening the
                // notes changes nothing in the script.
                frmNotes::setTestDriver([&seen](frmNotes &d) {
                    ++seen.dialogs;
                    d.pressCancel();
                });
                key(w, "notes")->trigger();
            },
            [](ScriptFrm &, const Seen &seen) { return seen.dialogs == 1; } },
        { "device button",
            [](ScriptFrm &w, Seen &seen) {
                // Cancelled as well, so the line keeps the device it was prepared with.
                ModemSelectForm::setTestDriver([&seen](ModemSelectForm &d) {
                    ++seen.dialogs;
                    d.pressCancel();
                });
                key(w, "modem")->trigger();
            },
            [](ScriptFrm &, const Seen &seen) { return seen.dialogs == 1; } },
        { "activation button", [](ScriptFrm &w, Seen &) { key(w, "connect_disconnect")->trigger(); },
            [](ScriptFrm &w, const Seen &seen) {
                // Activation takes time, so an accepted value is given up to 5 seconds. With 0 the
                // condition is checked without waiting, because a refused value has to leave the
                // line inactive and there is nothing to wait for.
                return QTest::qWaitFor([&w] { return w.lineControl().isActive(); }, seen.accepted ? 5000 : 0);
            } },
    };
}

} // namespace

// The tests work on real line windows and send them mouse and key events or trigger their actions.
// Each data row gets a new program folder, and cleanup puts back the global state that the
// commands touch.
class TestEditorCommands : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ProgramFolderFixture> m_folder;

    // The key has to exist, because the index is used unchecked. The result refers to the script's
    // own record, so fetch it again after a command that inserts or deletes.
    static ScriptAction &recordOf(ScriptFrm &window, const QString &nodeKey)
    {
        return window.script().Actions[window.script().Actions.indexOfKey(nodeKey)];
    }

    // The panel shows the tree's current node, and the four edit buttons follow its record.
    static bool panelFollowsTheTree(ScriptFrm &window, QString *why)
    {
        // Two separate values are compared: selectedKey() is where the tree stands,
        // SelectedNodeKey is what the panel was last filled with.
        const QString current = window.editor().selectedKey();
        if (window.editor().SelectedNodeKey != current) {
            *why = QStringLiteral("panel shows %1, tree is on %2").arg(window.editor().SelectedNodeKey, current);
            return false;
        }
        const ScriptAction &record = recordOf(window, current);
        // Only the end of the heading is compared, so text in front of the caption does not
        // matter.
        if (!window.ActionPropertyLabel->text().endsWith(ScriptEditor::ActionCaption(record.Type))) {
            *why = QStringLiteral("heading ") + window.ActionPropertyLabel->text();
            return false;
        }
        // Inserting and pasting both follow CanInsert, deleting and copying both follow CanDelete.
        // A node that may not be deleted can therefore not be copied either.
        const bool insert = record.CanInsert == kTrue;
        const bool remove = record.CanDelete == kTrue;
        if (key(window, "mAction")->isEnabled() != insert || key(window, "mpaste")->isEnabled() != insert
            || key(window, "deleteaction")->isEnabled() != remove || key(window, "mcopy")->isEnabled() != remove) {
            *why = QStringLiteral("edit buttons do not follow ") + current;
            return false;
        }
        return true;
    }

private Q_SLOTS:
    void init()
    {
        m_folder = std::make_unique<ProgramFolderFixture>();
        // Writing a file there makes the scripts folder exist, so that the tests can save into it.
        m_folder->writeFile(QStringLiteral("scripts/.keep"), QByteArray());
    }
    void cleanup()
    {
        // The drivers hold references to a Seen that lived in the finished test, so they may not
        // stay installed for the next one.
        Uservariablesform::setTestDriver(nullptr);
        frmNotes::setTestDriver(nullptr);
        ModemSelectForm::setTestDriver(nullptr);
        // The clipboard is global and outlives the window; an action left in it would make the
        // next row's Copy look as if it had run.
        gClipActions.clear();
        gPortTable.clear();
        LineFax::setCancelHandler(nullptr);
        m_folder.reset();
    }

    // A value typed into "Seconds Delay" of a Delay and left without Enter: an accepted value
    // is in the record before the command runs; a refused one stops the command, with its
    // message shown and the typed text still in the editor.
    void waysToLeaveAnEdit_data()
    {
        // The row carries the index and not the Way itself, whose functions would be awkward to
        // pass through a data table.
        QTest::addColumn<int>("way");
        QTest::addColumn<QString>("typed");
        const QList<Way> ways = waysToLeave();
        for (int i = 0; i < ways.size(); ++i) {
            // Sixteen ways with one accepted and one refused text each give 32 rows.
            for (const char *typed : { "7", "abc" })
                QTest::addRow("%s, %s", ways[i].name, typed) << i << QString::fromLatin1(typed);
        }
    }
    // Opens the editor on the Delay's seconds, types without Enter and then leaves in the given
    // way. An accepted value has to be stored and the command run; for a refused one the rest of
    // the test checks that nothing moved.
    void waysToLeaveAnEdit()
    {
        QFETCH(int, way);
        QFETCH(QString, typed);
        const Way leave = waysToLeave().at(way);
        auto window = newAnsweringWindow();
        QVERIFY(window);
        QVERIFY(prepareLine(*window));
        const QString delay = window->editor().selectedKey();
        QCOMPARE(recordOf(*window, delay).Type, qint16(ActionDelay));
        // Taken before the command, because Delete removes the node from the tree and the record
        // is still read by this index afterwards.
        const int delayIndex = window->script().Actions.indexOfKey(delay);
        const QString path = m_folder->path(QStringLiteral("scripts/left.cfe"));
        // The name is set but nothing has been written, so a file found at this path can only come
        // from the command being tested.
        window->script().ScriptFileName = path;

        QTreeWidgetItem *value = window->LV2->topLevelItem(kDelayRow);
        QTest::mouseClick(window->LV2->viewport(), Qt::LeftButton, {}, window->LV2->visualItemRect(value).center());
        QLineEdit *editor = openEditor(*window, kDelayRow);
        QVERIFY(editor);
        editor->clear();
        QTest::keyClicks(editor, typed);
        // Drops earlier messages, so the lists compared below hold only what leaving the edit has
        // shown.
        Msg::Hook::clear();

        Seen seen;
        const bool accepted = typed == u"7";
        // Has to be set before ran is asked, since the activation way takes its waiting time from
        // it.
        seen.accepted = accepted;
        leave.act(*window, seen);
        // Typed 7 is stored as 7; typed abc leaves the 1 the Delay started with.
        QCOMPARE(window->script().Actions[delayIndex].Param[1], accepted ? typed : QStringLiteral("1"));
        // For 7 every way has to have run. For abc none may have, except Enter, whose ran is true
        // in any case because there is no command behind it.
        QCOMPARE(leave.ran(*window, seen), accepted || !leave.keepsEditorOnRefusal);
        if (accepted) {
            QVERIFY(!Msg::Hook::shownTexts().contains(kNumberRefusal));
            // Looks into the file and not only into memory: the value has to be in the record
            // before the command writes it, or the file would still hold the old 1.
            if (QFile::exists(path)) {
                QByteArray bytes;
                ScriptFileContent saved;
                QVERIFY(ScriptFile::readFile(path, bytes, nullptr) && ScriptFile::parse(bytes, saved, nullptr));
                const auto record = std::find_if(saved.Actions.cbegin(), saved.Actions.cend(),
                    [&delay](const ScriptAction &each) { return each.Key == delay; });
                QVERIFY(record != saved.Actions.cend());
                QCOMPARE(record->Param[1], typed);
            }
            // The activation way leaves the line active, so it is switched off again before the
            // window goes.
            if (window->lineControl().isActive())
                window->Connect_Disconnect();
            return;
        }
        // Exactly one message, so a refusal shown twice fails too, as does a question from the
        // command that should have been stopped.
        QCOMPARE(Msg::Hook::shownTexts(), QStringList { kNumberRefusal });
        // Both the panel and the tree have to stay on the Delay. A tree click that moved only one
        // of them would leave the typed text beside the wrong node.
        QCOMPARE(window->editor().SelectedNodeKey, delay);
        QCOMPARE(window->editor().selectedKey(), delay);
        QCOMPARE(window->script().Tree.count(), 3);
        QVERIFY(!QFile::exists(path));
        QVERIFY(!window->lineControl().isActive());
        QLineEdit *again = openEditor(*window, kDelayRow);
        // After a refused Enter the editor has to be closed, after the other ways it is still open
        // with the typed text.
        QCOMPARE(bool(again), leave.keepsEditorOnRefusal);
        if (again)
            QCOMPARE(again->text(), typed);
        // The row beneath the editor keeps the old value, whether the editor is still open or not.
        QCOMPARE(value->text(0), QStringLiteral("1"));
    }

    // After Escape the typed 7 is given up for good: the Save that follows may neither store it
    // nor show a message about it.
    void escapeKeepsTheOldValueThroughACommand()
    {
        auto window = newAnsweringWindow();
        QVERIFY(window);
        window->InsertAction(ActionDelay);
        const QString delay = window->editor().selectedKey();
        QTreeWidgetItem *value = window->LV2->topLevelItem(kDelayRow);
        QTest::mouseClick(window->LV2->viewport(), Qt::LeftButton, {}, window->LV2->visualItemRect(value).center());
        QLineEdit *editor = openEditor(*window, kDelayRow);
        QVERIFY(editor);
        editor->clear();
        QTest::keyClicks(editor, QStringLiteral("7"));
        QTest::keyClick(editor, Qt::Key_Escape);
        // Lets the editor finish closing, so that Save does not meet it half open.
        QCoreApplication::processEvents();
        window->script().ScriptFileName = m_folder->path(QStringLiteral("scripts/escaped.cfe"));
        key(*window, "save")->trigger();
        QCOMPARE(recordOf(*window, delay).Param[1], QStringLiteral("1"));
        QVERIFY(Msg::Hook::shown().isEmpty());
    }

    // Every way the tree's current node moves shows that node in the panel, as a click does.
    void waysToSelectANode_data()
    {
        QTest::addColumn<QString>("way");
        for (const char *way : { "click", "Up", "Down", "Home", "End", "PageDown", "type-ahead", "after Insert",
                 "after Paste", "after Delete" })
            QTest::newRow(way) << QString::fromLatin1(way);
    }
    // Starts on a Delay with a menu in the same script, moves the current node in the given way
    // and then compares the panel with the tree.
    void waysToSelectANode()
    {
        QFETCH(QString, way);
        auto window = newAnsweringWindow();
        QVERIFY(window);
        QTreeWidget *tree = window->ScriptWindow;
        window->InsertAction(ActionDelay);
        const QString start = window->editor().selectedKey();
        window->InsertAction(ActionGet1Digit);
        const QString menu = window->editor().selectedKey();
        // The menu needs its branches, so that the tree has nested nodes as well as top-level
        // steps to move through.
        QVERIFY(!window->script().Tree.childrenOf(menu).isEmpty());
        // Moving the current item from code has to fill the panel too; the next line checks this
        // before the real move begins.
        tree->setCurrentItem(window->editor().node(start));
        QCOMPARE(window->editor().SelectedNodeKey, start);
        const QString before = window->editor().selectedKey();

        if (way == u"click") {
            clickNode(*window, menu);
        } else if (way == u"Up") {
            QTest::keyClick(tree, Qt::Key_Up);
        } else if (way == u"Down") {
            QTest::keyClick(tree, Qt::Key_Down);
        } else if (way == u"Home") {
            QTest::keyClick(tree, Qt::Key_Home);
        } else if (way == u"End") {
            QTest::keyClick(tree, Qt::Key_End);
        } else if (way == u"PageDown") {
            QTest::keyClick(tree, Qt::Key_PageDown);
        } else if (way == u"type-ahead") {
            // Qt joins keys typed quickly one after the other into one search, so three letters of
            // the menu's text lead to its node.
            QTest::keyClicks(tree, window->editor().node(menu)->text(0).left(3));
        } else if (way == u"after Insert") {
            key(*window, "insert 7")->trigger();
        } else if (way == u"after Paste") {
            // Copy comes first because Paste needs something in the clipboard; both act on the
            // starting Delay.
            key(*window, "mcopy")->trigger();
            key(*window, "mpaste")->trigger();
        } else {
            Msg::Hook::setNextAnswer(Msg::Yes);
            key(*window, "deleteaction")->trigger();
        }
        // Paste is not required to move the selection. For the other ways an unmoved selection
        // would make the panel check below meaningless.
        if (way != u"after Paste")
            QVERIFY2(window->editor().selectedKey() != before, qPrintable(way));
        QString why;
        QVERIFY2(panelFollowsTheTree(*window, &why), qPrintable(why));
    }

    // The root, a branch and the end node stay whichever way they were selected; nothing goes
    // below the end node. The script saved afterwards loads with its root and end node.
    void forbiddenNodesRefuseTheCommand()
    {
        // Each selection starts from the menu, which may be deleted, and moves to a node which may
        // not. The commands are then run against it and the node count has to stay the same.
        auto window = newAnsweringWindow();
        QVERIFY(window);
        QTreeWidget *tree = window->ScriptWindow;
        window->InsertAction(ActionGet1Digit);
        const QString menu = window->editor().selectedKey();
        const QString branch = window->script().Tree.firstChildOf(menu);
        // Fills the clipboard, so that the paste tried later is refused because of the node and
        // not for want of something to paste.
        key(*window, "mcopy")->trigger();
        QVERIFY(!gClipActions.isEmpty());
        const int nodes = window->script().Tree.count();

        const struct {
            const char *how;
            std::function<void()> select;
        } selections[] = {
            { "Home", [&] { QTest::keyClick(tree, Qt::Key_Home); } },
            { "click on the root", [&] { clickNode(*window, NodeKey(1)); } },
            { "End", [&] { QTest::keyClick(tree, Qt::Key_End); } },
            { "click on a branch", [&] { clickNode(*window, branch); } },
            { "program", [&] { tree->setCurrentItem(window->editor().node(branch)); } },
        };
        for (const auto &selection : selections) {
            // Going back to the menu first makes each way really change the selection, and with it
            // what the commands allow.
            tree->setCurrentItem(window->editor().node(menu));
            selection.select();
            const ScriptAction &record = recordOf(*window, window->editor().selectedKey());
            // Guards the test itself: if a selection landed on a node that can be deleted, the
            // refusals below would prove nothing.
            QVERIFY2(record.CanDelete != kTrue, selection.how);
            QCOMPARE(window->editor().SelectedNodeKey, record.Key);
            Msg::Hook::clear();
            // The key of a menu triggers the action whatever its enabled state looks like.
            key(*window, "deleteaction")->setEnabled(true);
            key(*window, "deleteaction")->trigger();
            // Called directly as well, past the action, so the refusal has to be in the command
            // and not in the button.
            window->editor().deleteAction();
            // Not even the confirmation question may appear for such a node.
            QVERIFY2(Msg::Hook::shown().isEmpty(), selection.how);
            QCOMPARE(window->script().Tree.count(), nodes);
            // Only the end node also refuses insertion here, so the other nodes are done at this
            // point.
            if (record.Type != ActionEnd)
                continue;
            window->InsertAction(ActionDelay);
            // Also called past its button, which is disabled on a node that does not accept
            // insertion.
            window->editor().pasteFromMemory();
            QCOMPARE(window->script().Tree.count(), nodes);
            QCOMPARE(window->editor().SelectedNodeKey, record.Key);
        }

        const QString path = m_folder->path(QStringLiteral("scripts/kept.cfe"));
        window->script().ScriptFileName = path;
        window->SaveScript(false);
        // A second window reads the file, so the count and the root check apply to what was saved
        // and not to what is still in memory.
        ScriptFrm reread;
        QVERIFY(reread.LoadScript(path, QString(), false));
        QCOMPARE(reread.script().Tree.count(), nodes);
        QString error;
        QVERIFY2(ScriptFile::checkRoot(ScriptFile::contentOf(reread.script()).Actions, &error), qPrintable(error));
    }

    // Save refuses a tree without its root or its end node and leaves the file as it was.
    void aScriptWithoutItsRootIsNotSaved_data()
    {
        QTest::addColumn<bool>("removeRoot");
        QTest::newRow("no root") << true;
        QTest::newRow("no end node") << false;
    }
    // Saves a whole script first, then breaks the tree in memory and saves again. The second save
    // has to be refused with the file unchanged.
    void aScriptWithoutItsRootIsNotSaved()
    {
        QFETCH(bool, removeRoot);
        auto window = newAnsweringWindow();
        QVERIFY(window);
        const QString path = m_folder->path(QStringLiteral("scripts/whole.cfe"));
        window->script().ScriptFileName = path;
        window->SaveScript(false);
        // The bytes of the whole script, kept for the comparison after the refused save.
        const QByteArray before = m_folder->readFile(QStringLiteral("scripts/whole.cfe"));
        QVERIFY(!before.isEmpty());

        // Changes the script, so a save that went through by mistake would show as different
        // bytes.
        window->InsertAction(ActionDelay);
        // The end node is the last child of the root; the type check confirms this before it is
        // removed.
        const QString end = window->script().Tree.childrenOf(NodeKey(1)).constLast();
        QCOMPARE(recordOf(*window, end).Type, qint16(ActionEnd));
        // Removed directly in the tree, because the editor's own commands refuse these nodes.
        // Taking out the root's subtree takes everything with it, while removing the end node
        // leaves the root and the steps.
        window->script().Tree.removeSubtree(removeRoot ? NodeKey(1) : end);
        Msg::Hook::clear();
        key(*window, "save")->trigger();
        // The same message covers both cases, a missing root and a missing end node.
        QCOMPARE(Msg::Hook::shownTexts(), QStringList { QStringLiteral("This script has no root action and cannot be saved") });
        QCOMPARE(m_folder->readFile(QStringLiteral("scripts/whole.cfe")), before);
        // The script keeps its file name after the refusal, so a later save still goes to the same
        // file.
        QCOMPARE(window->script().ScriptFileName, path);
    }
};

QTEST_MAIN(TestEditorCommands)
#include "tst_editor_commands.moc"

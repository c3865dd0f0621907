/*
 * Checks that the tree, the hidden action list and the toolbar of a line window follow its script
 * model. A test either loads script bytes from a file in a temporary program folder or starts from
 * InitScript, then changes the model and reads the widgets back. Nodes are found by key, and
 * InitScript uses up ID 1 for the root and ID 2 for its end node, so the first action added is ID
 * 3. The selected node in turn decides which toolbar buttons are enabled.
 */
#include "../script/script_bytes.h"
#include "support/fixture.h"

#include "core/app_state.h"
#include "core/debug_log.h"
#include "editor/action_pictures.h"
#include "editor/script_editor.h"
#include "line_window/line_window.h"
#include "script/action_types.h"
#include "telephony/port_table.h"

#include <QAction>
#include <QFile>
#include <QListWidget>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

#include <memory>

// Widgets are read directly and no window is shown, so these tests rely on state such as isHidden
// and isEnabled and not on painting.
class TestScriptEditor : public QObject {
    Q_OBJECT

private:
    // Holds the script file and the logs a test reads. init creates it anew for each test, and
    // loadedWindow needs it.
    std::unique_ptr<ProgramFolderFixture> m_folder;

    // Returns null when the script does not load. Each call writes the same file name, so a second
    // call in one test replaces the first script.
    std::unique_ptr<ScriptFrm> loadedWindow(const QByteArray &bytes)
    {
        m_folder->writeFile(QStringLiteral("scripts/t.cfe"), bytes);
        auto window = std::make_unique<ScriptFrm>();
        // The tag selects the log names: "Index 7" for the trace and "errIndex 7" for errors.
        window->setTag(QStringLiteral("Index 7"));
        if (!window->LoadScript(m_folder->path(QStringLiteral("scripts/t.cfe")), QString(), false))
            return nullptr;
        return window;
    }

    // Keeps the list's order, so comparisons check the sequence of keys and not just which ones
    // are present.
    static QStringList widgetKeys(const QListWidget *list)
    {
        QStringList keys;
        for (int i = 0; i < list->count(); ++i)
            keys.append(list->item(i)->text());
        return keys;
    }

    // Works for buttons and menu entries alike, but the key must exist, as the result is
    // dereferenced.
    static bool enabled(ScriptFrm &window, const char *key)
    {
        return window.editor().button(QString::fromLatin1(key))->isEnabled();
    }

private Q_SLOTS:
    void init()
    {
        m_folder = std::make_unique<ProgramFolderFixture>();
        BuildPortTable();
    }
    void cleanup()
    {
        // Clears the global table so that the next test's BuildPortTable does not start from these
        // ports.
        gPortTable.clear();
        m_folder.reset();
    }

    void everyPictureKeyHasAPicture()
    {
        for (const QString &key : actionPictureKeys()) {
            QVERIFY2(actionPictures().contains(key), qPrintable(key));
            QVERIFY(!actionPictures().picture(key).isNull());
        }
    }

    void treeMirrorsALoadedScript()
    {
        ScriptBytes file;
        // The records cover the caption cases: an empty description, a single space, and type 6,
        // which has no caption of its own.
        file.header(5, 0)
            .action(0, "ID 1", "", "Answer")
            .action(3, "ID 2", "ID 1", "", {}, 0, -1)
            .action(301, "ID 3", "ID 2", " ")
            .action(6, "ID 4", "ID 3", "odd")
            .action(9999, "ID 5", "ID 1", "Hangup the line", {}, 0, 0);
        // Must be on before the load, because the trace is written while the nodes are being
        // drawn.
        gDebugOn = 1;
        auto window = loadedWindow(file.bytes);
        QVERIFY(window);
        QTreeWidget *tree = window->ScriptWindow;
        QCOMPARE(tree->objectName(), QStringLiteral("ScriptWindow"));
        QCOMPARE(tree->topLevelItemCount(), 1);
        QTreeWidgetItem *root = tree->topLevelItem(0);
        // A node's text is the caption in angle brackets followed directly by the description.
        QCOMPARE(root->text(0), QStringLiteral("<Answer Phone>Answer"));
        QCOMPARE(tree->currentItem(), root);
        QCOMPARE(window->editor().SelectedNodeKey, QStringLiteral("ID 1"));

        QTreeWidgetItem *digit = window->editor().node(QStringLiteral("ID 2"));
        QTreeWidgetItem *branch = window->editor().node(QStringLiteral("ID 3"));
        QTreeWidgetItem *odd = window->editor().node(QStringLiteral("ID 4"));
        QCOMPARE(digit->text(0), QStringLiteral("<Get 1 Digit>"));
        // The description of a single space is kept, so the text ends in a blank.
        QCOMPARE(branch->text(0), QStringLiteral("<IF Digit = 1> "));
        QCOMPARE(odd->text(0), QStringLiteral("<>odd"));
        // The tag is the action's index in the script, here 3 for the third record.
        QCOMPARE(ScriptEditor::tagOf(branch), 3);
        QVERIFY(root->isExpanded() && digit->isExpanded() && branch->isExpanded());
        // The root's direct children are ID 2 and ID 5; ID 3 and ID 4 sit deeper, so the end node
        // is child 1.
        QCOMPARE(root->child(1)->text(0), QStringLiteral("<Hangup>Hangup the line"));

        // Icons have no equality operator. Equal cache keys show that the node uses the very
        // picture from the table.
        QCOMPARE(digit->icon(0).cacheKey(), actionPictures().picture(QStringLiteral("get1digit")).cacheKey());
        QVERIFY(odd->icon(0).isNull());
        // A type without a picture is no error; the trace names every picture drawn.
        QVERIFY(!QFile::exists(DebugLogFile(QStringLiteral("errIndex 7"))));
        QFile trace(DebugLogFile(QStringLiteral("Index 7")));
        QVERIFY(trace.open(QIODevice::ReadOnly));
        QVERIFY(trace.readAll().contains("DrawActionPicture, 4"));

        QCOMPARE(window->ActionList->isHidden(), true);
        QCOMPARE(widgetKeys(window->ActionList), window->script().ActionList.keys());
    }

    void refreshKeepsPlaceAndSelection()
    {
        auto window = std::make_unique<ScriptFrm>();
        window->InitScript();
        // The returned value is an index into Actions, used below to edit the record.
        const int sql
            = window->script().AddChildAction(1, kTrue, QStringLiteral("Do SQL Query"), ActionSqlQuery, kTrue, kTrue);
        QTreeWidgetItem *node = window->editor().node(QStringLiteral("ID 3"));
        QCOMPARE(node->text(0), QStringLiteral("<SQL Query>Do SQL Query"));
        // The new node goes in front of the end node, which stays last among the root's children.
        QCOMPARE(window->ScriptWindow->topLevelItem(0)->indexOfChild(node), 0);
        // The list follows the tree, not the order of creation, so ID 3 stands before ID 2.
        QCOMPARE(widgetKeys(window->ActionList), (QStringList { "ID 1", "ID 3", "ID 2" }));
        window->ScriptWindow->setCurrentItem(node);

        window->script().Actions[sql].Description = QStringLiteral("Look up the caller");
        // Adding an action that already has a node updates that item in place. The pointer taken
        // earlier must stay valid, and position and selection must survive.
        QVERIFY(window->editor().AddActionNode(qint16(sql), 0));
        QCOMPARE(node->text(0), QStringLiteral("<SQL Query>Look up the caller"));
        QCOMPARE(window->ScriptWindow->topLevelItem(0)->indexOfChild(node), 0);
        QCOMPARE(window->ScriptWindow->currentItem(), node);
        // The script has three actions, so index 99 has no record and the call reports false.
        QVERIFY(!window->editor().AddActionNode(99, 0));
    }

    void selectionSetsTheToolbar()
    {
        auto window = std::make_unique<ScriptFrm>();
        window->InitScript();
        QCOMPARE(window->Toolbar1->objectName(), QStringLiteral("Toolbar1"));
        // The root accepts insertions but cannot be deleted or copied.
        QVERIFY(enabled(*window, "mAction") && enabled(*window, "mpaste"));
        QVERIFY(!enabled(*window, "deleteaction") && !enabled(*window, "mcopy"));

        window->script().AddChildAction(1, kTrue, QString(), ActionSqlQuery, kTrue, kTrue);
        window->editor().SelectNode(window->editor().node(QStringLiteral("ID 3")));
        QVERIFY(enabled(*window, "deleteaction") && enabled(*window, "mcopy"));
        window->editor().SelectNode(window->editor().node(QStringLiteral("ID 2")));
        // Nothing can be inserted or pasted at the end node.
        QVERIFY(!enabled(*window, "mAction") && !enabled(*window, "mpaste"));
        QCOMPARE(window->editor().SelectedNodeKey, QStringLiteral("ID 2"));

        // An active line (modem button disabled) keeps the buttons as they are.
        window->editor().button(QStringLiteral("modem"))->setEnabled(false);
        window->editor().SelectNode(window->editor().node(QStringLiteral("ID 1")));
        // Selecting the end node had switched mAction off. Selecting the root would normally
        // switch it on again, so finding it still off shows that the toolbar was left alone, while
        // the selection itself still moved.
        QVERIFY(!enabled(*window, "mAction"));
        QCOMPARE(window->editor().SelectedNodeKey, QStringLiteral("ID 1"));
    }

    void toolbarButtonsAndEntries()
    {
        auto window = std::make_unique<ScriptFrm>();
        const QStringList keys { "save", "saveas", "mAction", "deleteaction", "mcopy", "mcopytofile", "mpaste",
            "mpastefromfile", "variables", "connect_disconnect", "lconnect", "ldisconnect", "lstopcall", "lcancelfax",
            "lcancelfaxdeactivate", "modem", "notes" };
        for (const QString &key : keys)
            QVERIFY2(window->editor().button(key), qPrintable(key));
        QCOMPARE(window->editor().button(QStringLiteral("connect_disconnect"))->text(), QStringLiteral("Not Active"));
        // Counts only the toolbar's own entries. The list above has 17 keys, so the others are
        // found by button() inside drop-down menus.
        QCOMPARE(window->Toolbar1->actions().size(), 9);
    }

    void refusedRecordEndsTheRebuild()
    {
        auto window = std::make_unique<ScriptFrm>();
        ScriptAction root;
        root.Key = QStringLiteral("ID 1");
        ScriptAction orphan;
        orphan.Type = ActionPlayGreeting;
        orphan.Key = QStringLiteral("ID 2");
        // No record has the key ID 9, so this action has no parent to hang from and its node is
        // refused.
        orphan.ParentKey = QStringLiteral("ID 9");
        window->script().Actions.replaceAll({ root, orphan });
        window->script().rebuildTree();
        QCOMPARE(window->ScriptWindow->topLevelItemCount(), 1);
        QCOMPARE(window->ScriptWindow->topLevelItem(0)->childCount(), 0);
        // A completed load selects the root; a rebuild that was cut short selects nothing.
        QVERIFY(!window->ScriptWindow->currentItem());
        // The refused action is left out of the list as well, so list and tree still agree.
        QCOMPARE(widgetKeys(window->ActionList), QStringList { "ID 1" });
    }

    void deletedSubtreeLeavesTheWidget()
    {
        auto window = std::make_unique<ScriptFrm>();
        window->InitScript();
        // The three additions become ID 3, ID 4 and ID 5, each nested in the one before.
        const int dateTime = window->script().AddChildAction(1, kTrue, QString(), ActionDateTimeSelect, kTrue, kTrue);
        const int branch
            = window->script().AddChildAction(dateTime, kTrue, QStringLiteral(" "), BranchTimeCorrect, kTrue, kFalse);
        window->script().AddChildAction(branch, kTrue, QStringLiteral(" "), ActionEnd, kFalse, kFalse);
        QVERIFY(window->editor().node(QStringLiteral("ID 5"))->parent()->isExpanded());
        // Removing ID 3 takes ID 4 and ID 5 with it, and their tree items go too.
        window->script().Tree.removeSubtree(QStringLiteral("ID 3"));
        QVERIFY(!window->editor().node(QStringLiteral("ID 3")));
        QVERIFY(!window->editor().node(QStringLiteral("ID 5")));
        QCOMPARE(window->ScriptWindow->topLevelItem(0)->childCount(), 1);
        // Positions in the tree count from 1 and close up after a removal: the root is 1 and the
        // end node moves up to 2.
        QCOMPARE(window->script().Tree.nodeAt(2), QStringLiteral("ID 2"));
        // Pruning brings the action list into line with the tree, dropping the keys of the removed
        // nodes.
        window->script().pruneActionList();
        QCOMPARE(widgetKeys(window->ActionList), (QStringList { "ID 1", "ID 2" }));
    }
};

// Creates the application object that widgets require, then runs the private slots as tests.
QTEST_MAIN(TestScriptEditor)
#include "tst_script_editor.moc"

// The property panel of a line window: heading, rows and tree colours as the operator
// selects nodes, and the Insert menu of the toolbar by edition.

#include "../script/script_bytes.h"
#include "editor_window.h"
#include "support/fixture.h"

#include "core/app_state.h"
#include "core/debug_log.h"
#include "editor/script_editor.h"
#include "line_window/line_window.h"
#include "script/action_types.h"
#include "telephony/port_table.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>

// Each test builds its own window on the stack or heap, drives the editor by key or by tree item,
// and reads the panel's widgets back. Qt Test runs init and cleanup around every test and every
// data row.
class TestPropertyPanel : public QObject {
    Q_OBJECT

private:
    // Replaced by init before each test, so scriptWindow may only be called from within a test.
    // The windows are locals of the tests and are gone before cleanup removes the folder.
    std::unique_ptr<ProgramFolderFixture> m_folder;

    // Root, a Get 1 Digit with its branch for key 1 and its end node, and the root's end node.
    std::unique_ptr<ScriptFrm> scriptWindow()
    {
        ScriptBytes file;
        // Parents come before their children, and a record's position becomes its Index: "ID 3" is
        // the third record, and the tracing rows expect "3" for it.
        file.header(5, 0)
            .action(0, "ID 1", "", "Answer")
            .action(3, "ID 2", "ID 1", "Menu", {}, 0, -1)
            .action(301, "ID 3", "ID 2", "Sales")
            .action(9999, "ID 4", "ID 2", "Hangup the line")
            .action(9999, "ID 5", "ID 1", "Hangup the line");
        m_folder->writeFile(QStringLiteral("scripts/t.cfe"), file.bytes);
        auto window = std::make_unique<ScriptFrm>();
        // The tag names the log files, so the tests must ask for "errIndex 4" to find this
        // window's errors.
        window->setTag(QStringLiteral("Index 4"));
        // A failed load yields null, which is why callers check the window before using it.
        if (!window->LoadScript(m_folder->path(QStringLiteral("scripts/t.cfe")), QString(), false))
            return nullptr;
        return window;
    }

    static void select(ScriptFrm &window, const char *key)
    {
        window.editor().SelectNode(window.editor().node(QString::fromLatin1(key)));
    }

    static QColor background(ScriptFrm &window, const char *key)
    {
        // The node is dereferenced unchecked: the key must still be in the tree, because node()
        // gives null for a removed one.
        return window.editor().node(QString::fromLatin1(key))->background(0).color();
    }

private Q_SLOTS:
    void init()
    {
        m_folder = std::make_unique<ProgramFolderFixture>();
        BuildPortTable();
    }
    void cleanup()
    {
        // The port table is global, so it is emptied here to keep one test's ports out of the
        // next.
        gPortTable.clear();
        m_folder.reset();
    }

    void headingAndRows_data()
    {
        // labels and values run in parallel: entry i of LV1 names what entry i of LV2 shows.
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("debug");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QStringList>("values");
        QTest::newRow("branch") << "ID 3" << 0 << " Action Properties - <IF Digit = 1>" << QStringList { "Description" }
                                << QStringList { "Sales" };
        QTest::newRow("end node") << "ID 4" << 0 << " Action Properties - <Hangup>" << QStringList { "Description" }
                                  << QStringList { "Hangup the line" };
        // Tracing adds three rows after the node's own: its key, its parent's key and its index.
        QTest::newRow("branch while tracing") << "ID 3" << 1 << " Action Properties - <IF Digit = 1>"
                                              << QStringList { "Description", "Key", "Child Of", "Index" }
                                              << QStringList { "Sales", "ID 3", "ID 2", "3" };
        // The root is stored with an empty parent key, so "Child Of" stays as a row but with an
        // empty value.
        QTest::newRow("root while tracing has no parent")
            << "ID 1" << 1 << " Action Properties - <Answer Phone>"
            << QStringList { "Description", "Number of Rings", "Key", "Child Of", "Index" }
            << QStringList { "Answer", "", "ID 1", "", "1" };
    }
    void headingAndRows()
    {
        QFETCH(QString, key);
        QFETCH(int, debug);
        QFETCH(QString, heading);
        QFETCH(QStringList, labels);
        QFETCH(QStringList, values);
        // Set from every row, zero included, so that a row does not depend on what the one before
        // it left.
        gDebugOn = qint16(debug);
        auto window = scriptWindow();
        QVERIFY(window);
        // Shown first so that the later check proves the redraw hid it. The window itself is never
        // shown, so isHidden, which reflects the explicit hide, is the meaningful test.
        window->SelectButton->show();
        window->editor().RedrawNodeInfo(key);
        QCOMPARE(window->ActionPropertyLabel->text(), heading);
        QCOMPARE(column(window->LV1), labels);
        QCOMPARE(column(window->LV2), values);
        QCOMPARE(window->editor().SelectedNodeKey, key);
        QVERIFY(window->SelectButton->isHidden());
        // No row of these nodes is edited through the ".." button.
        for (int i = 0; i < window->LV2->topLevelItemCount(); ++i)
            QVERIFY(window->LV2->topLevelItem(i)->data(0, Qt::UserRole).isNull());
        QVERIFY(!QFile::exists(DebugLogFile(QStringLiteral("errIndex 4"))));
    }

    void runningNodeTurnsRedAgainWhenThePanelMovesOn()
    {
        auto window = scriptWindow();
        QVERIFY(window);
        // Taken from the tree's own palette, as the selection colour depends on the platform
        // style.
        const QColor highlight = window->ScriptWindow->palette().color(QPalette::Highlight);
        const QColor red(255, 0, 0);
        // Stands in for the engine: the key says which node is running, and paintNode colours it.
        // The key has to stay set, since the panel needs it to tell a running node from an
        // ordinary one when the selection leaves.
        window->state().CurrentNodeKey = QStringLiteral("ID 2");
        window->editor().paintNode(QStringLiteral("ID 2"), true);
        QCOMPARE(background(*window, "ID 2"), red);

        select(*window, "ID 2");
        QCOMPARE(background(*window, "ID 2"), highlight);
        // Loading had selected the root, so it falls back to white here because it is not running.
        QCOMPARE(background(*window, "ID 1"), QColor(Qt::white));
        select(*window, "ID 3");
        QCOMPARE(background(*window, "ID 3"), highlight);
        QCOMPARE(background(*window, "ID 2"), red);
        // A second round trip shows that red is restored each time the selection leaves ID 2,
        // while ID 3, left in the same way, turns white.
        select(*window, "ID 2");
        select(*window, "ID 4");
        QCOMPARE(background(*window, "ID 2"), red);
        QCOMPARE(background(*window, "ID 3"), QColor(Qt::white));

        // The engine leaving the node gives it back its colour.
        window->state().CurrentNodeKey.clear();
        window->editor().paintNode(QStringLiteral("ID 2"), false);
        QCOMPARE(background(*window, "ID 2"), QColor(Qt::white));
        // ID 4 is still the selected node, so unpainting it yields the highlight and not white.
        window->editor().paintNode(QStringLiteral("ID 4"), false);
        QCOMPARE(background(*window, "ID 4"), highlight);
    }

    void deletedNodeIsReportedAndTheRedrawGoesOn()
    {
        gDebugOn = 1;
        auto window = scriptWindow();
        QVERIFY(window);
        window->editor().RedrawNodeInfo(QStringLiteral("ID 3"));
        // ID 3 is the node last drawn in the panel. Removing it leaves the editor holding a key
        // without a tree item when the next redraw wants to unmark it.
        window->script().Tree.removeSubtree(QStringLiteral("ID 3"));
        window->editor().RedrawNodeInfo(QStringLiteral("ID 2"));
        QCOMPARE(window->ActionPropertyLabel->text(), QStringLiteral(" Action Properties - <Get 1 Digit>"));
        // Tracing is on and adds rows, so only the first label is compared.
        QCOMPARE(column(window->LV1).first(), QStringLiteral("Description"));
        QFile errors(DebugLogFile(QStringLiteral("errIndex 4")));
        QVERIFY(errors.open(QIODevice::ReadOnly));
        // The report names the node being drawn, ID 2, not the missing ID 3.
        QVERIFY(errors.readAll().contains("Scriptform:RedrawNodeInfo,ID 2"));
    }

    void pastedNodesAreNotScrolledIntoView()
    {
        ScriptFrm window;
        window.InitScript();
        // The scroll bar only gets a range once the window is laid out, and the low height makes
        // 40 rows overflow it.
        window.resize(600, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.ScriptWindow->setCurrentItem(window.ScriptWindow->topLevelItem(0));
        for (int i = 0; i < 40; ++i)
            window.InsertAction(ActionDelay);
        window.editor().copyToMemory();
        QScrollBar *scroll = window.ScriptWindow->verticalScrollBar();
        // Without a range the value would be 0 whatever the paste did, and the check below would
        // prove nothing.
        QVERIFY(scroll->maximum() > 0);
        scroll->setValue(0);
        window.editor().pasteFromMemory();
        // InitScript makes 2 nodes, the loop adds 40 and the paste adds 1, which gives 43.
        QCOMPARE(window.script().Tree.count(), 43);
        QCOMPARE(scroll->value(), 0);
        // An inserted node is shown.
        window.InsertAction(ActionDelay);
        QVERIFY(scroll->value() > 0);
    }

    void insertMenuByEdition_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<bool>("fax");
        QTest::addColumn<QStringList>("captions");
        // A doubled ampersand is how Qt writes a literal one in a caption; a single one would mark
        // a shortcut key. text() returns it still doubled.
        const QStringList common { "Play Greeting", "Record Greeting", "Get 1 Digit", "Get Digits", "Play Digits",
            "Set Variable Value", "Change Variable Value", "Variable Value Select", "Leave a Message",
            "Ask && Check Mailbox Number", "Ask && Check Password", "Process Mailbox", "Label", "Go To Label" };
        QTest::newRow("edition 2 without fax") << 2 << false
                                               << common
                + QStringList { "Supervised Transfer", "Dial Number", "Delay", "Date/Time Select", "TimeStamp",
                      "SQL Query" };
        QTest::newRow("edition 4") << 4 << false
                                   << common
                + QStringList { "Dial Number", "Modem Transfer", "Delay", "Date/Time Select", "TimeStamp",
                      "SQL Query" };
        // Edition 3 offers both transfers, where edition 2 lacks the modem one and edition 4 the
        // supervised one. Receive Fax comes from the fax flag.
        QTest::newRow("edition 3 with fax") << 3 << true
                                            << common
                + QStringList { "Supervised Transfer", "Dial Number", "Modem Transfer", "Delay", "Date/Time Select",
                      "TimeStamp", "Receive Fax", "SQL Query" };
    }
    void insertMenuByEdition()
    {
        QFETCH(int, edition);
        QFETCH(bool, fax);
        QFETCH(QStringList, captions);
        // The menu is read straight after the window is constructed, so edition and fax flag must
        // be set before that.
        applyEdition(edition);
        gFaxEnabled = fax ? kTrue : kFalse;
        ScriptFrm window;
        const QList<QAction *> entries = window.editor().button(QStringLiteral("mAction"))->menu()->actions();
        QStringList shown;
        for (QAction *entry : entries)
            shown.append(entry->text());
        QCOMPARE(shown, captions);
        // The numbers belong to the actions, not to menu positions. The full menu has 22 entries,
        // insert 2 to insert 23; the other rows show 20 entries and still end at 23, leaving gaps.
        QCOMPARE(entries.first()->objectName(), QStringLiteral("insert 2"));
        QCOMPARE(entries.last()->objectName(), QStringLiteral("insert 23"));
        QCOMPARE(
            window.editor().button(QStringLiteral("insert 11"))->text(), QStringLiteral("Ask && Check Mailbox Number"));
    }
};

QTEST_MAIN(TestPropertyPanel)
#include "tst_property_panel.moc"

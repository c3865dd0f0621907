// The line window at the keyboard: each toolbar command has its key, working wherever the
// window has the focus and shown in the button's tool tip; Tab reaches the toolbar; the
// tree's menu keys open the Action menu that a right click opens.

#include "editor_window.h"
#include "support/fixture.h"

#include "editor/notes_form.h"
#include "editor/script_editor.h"
#include "editor/user_variables_form.h"
#include "line_window/line_window.h"
#include "script/action_types.h"
#include "widgets/file_dialog.h"
#include "widgets/message_box.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include <memory>

class TestLineWindowKeys : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ProgramFolderFixture> m_folder;

    static QAction *key(ScriptFrm &window, const QString &name) { return window.editor().button(name); }

    // A shown, active line window with the focus on its tree.
    static std::unique_ptr<ScriptFrm> focusedWindow()
    {
        auto window = newAnsweringWindow();
        if (!window)
            return nullptr;
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window.get()))
            return nullptr;
        window->ScriptWindow->setFocus();
        return QTest::qWaitFor([&window] { return window->ScriptWindow->hasFocus(); }) ? std::move(window) : nullptr;
    }

    static QMenu *shownMenu() { return qobject_cast<QMenu *>(QApplication::activePopupWidget()); }

private Q_SLOTS:
    void init()
    {
        m_folder = std::make_unique<ProgramFolderFixture>();
        m_folder->writeFile(QStringLiteral("scripts/.keep"), QByteArray());
        Uservariablesform::setTestDriver([](Uservariablesform &dialog) { dialog.pressCancel(); });
        frmNotes::setTestDriver([](frmNotes &dialog) { dialog.pressCancel(); });
        autoCloseModalDialogs();
    }
    void cleanup()
    {
        stopAutoCloseModalDialogs();
        Uservariablesform::setTestDriver({});
        frmNotes::setTestDriver({});
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
        m_folder.reset();
    }

    // Pressed with the focus on the tree or in the property panel, the key runs the button or
    // drop-down entry, and the button's tool tip names the key.
    void eachCommandHasItsKey_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<bool>("fromPanel");
        const QList<QPair<const char *, const char *>> commands = {
            { "save", "Ctrl+S" },
            { "saveas", "Ctrl+Shift+S" },
            { "mAction", "Ins" },
            { "deleteaction", "Del" },
            { "mcopy", "Ctrl+C" },
            { "mcopytofile", "Ctrl+Shift+C" },
            { "mpaste", "Ctrl+V" },
            { "mpastefromfile", "Ctrl+Shift+V" },
            { "variables", "Ctrl+R" },
            { "connect_disconnect", "F5" },
            { "modem", "Ctrl+M" },
            { "notes", "Ctrl+T" },
        };
        for (const auto &[command, keys] : commands) {
            for (bool fromPanel : { false, true })
                QTest::addRow("%s %s", command, fromPanel ? "from the panel" : "from the tree")
                    << QString::fromLatin1(command) << QString::fromLatin1(keys) << fromPanel;
        }
    }
    void eachCommandHasItsKey()
    {
        QFETCH(QString, command);
        QFETCH(QString, keys);
        QFETCH(bool, fromPanel);
        auto window = focusedWindow();
        QVERIFY(window);
        // A Delay, selected: every command applies to it.
        window->InsertAction(ActionDelay);
        QVERIFY(key(*window, QStringLiteral("deleteaction"))->isEnabled());
        window->script().ScriptFileName = m_folder->path(QStringLiteral("scripts/keys.cfe"));
        if (command == u"connect_disconnect")
            QVERIFY(prepareLine(*window));
        if (fromPanel) {
            window->LV2->setFocus();
            QTRY_VERIFY(window->LV2->hasFocus());
        }
        QAction *action = key(*window, command);
        QVERIFY(action);
        const QKeySequence sequence(keys, QKeySequence::PortableText);
        QCOMPARE(action->shortcut(), sequence);
        if (window->Toolbar1->actions().contains(action))
            QVERIFY2(
                action->toolTip().endsWith(QStringLiteral(" (%1)").arg(sequence.toString(QKeySequence::NativeText))),
                qPrintable(action->toolTip()));
        QSignalSpy triggered(action, &QAction::triggered);
        Msg::Hook::setNextAnswer(Msg::No);
        QTest::keySequence(QApplication::focusWidget(), sequence);
        QTRY_COMPARE(triggered.count(), 1);
        if (command == u"save")
            QTRY_VERIFY(QFile::exists(window->script().ScriptFileName));
        if (command == u"mAction")
            QTRY_VERIFY(shownMenu() == key(*window, command)->menu());
        if (command == u"connect_disconnect") {
            QTRY_VERIFY(window->lineControl().isActive());
            window->Connect_Disconnect();
        }
    }

    // Keys belong to the window the focus is in: the other window's Save writes nothing.
    void aKeyRunsOnlyTheFocusedWindowsCommand()
    {
        auto other = newAnsweringWindow();
        QVERIFY(other);
        other->script().ScriptFileName = m_folder->path(QStringLiteral("scripts/other.cfe"));
        auto window = focusedWindow();
        QVERIFY(window);
        window->script().ScriptFileName = m_folder->path(QStringLiteral("scripts/focused.cfe"));
        QTest::keySequence(window->ScriptWindow, QKeySequence(QKeySequence::Save));
        QTRY_VERIFY(QFile::exists(window->script().ScriptFileName));
        QVERIFY(!QFile::exists(other->script().ScriptFileName));
    }

    // Typing in a value's editor keeps the editing keys: Delete takes a character, not the
    // action.
    void anOpenEditorKeepsItsKeys()
    {
        auto window = focusedWindow();
        QVERIFY(window);
        window->InsertAction(ActionDelay);
        const int nodes = window->script().Tree.count();
        QSignalSpy deleted(key(*window, QStringLiteral("deleteaction")), &QAction::triggered);
        QTreeWidgetItem *description = window->LV2->topLevelItem(0);
        QTest::mouseClick(
            window->LV2->viewport(), Qt::LeftButton, {}, window->LV2->visualItemRect(description).center());
        QLineEdit *editor = nullptr;
        QTRY_VERIFY((editor = window->LV2->viewport()->findChild<QLineEdit *>()) && editor->hasFocus());
        editor->setText(QStringLiteral("abc"));
        editor->setCursorPosition(0);
        QTest::keyClick(editor, Qt::Key_Delete);
        QCOMPARE(editor->text(), QStringLiteral("bc"));
        QCOMPARE(deleted.count(), 0);
        QCOMPARE(window->script().Tree.count(), nodes);
    }

    // Tab goes from the tree through the panel to every enabled toolbar button and back; a
    // button's drop-down opens on Alt+Down.
    void tabReachesTheToolbar()
    {
        auto window = focusedWindow();
        QVERIFY(window);
        QList<QWidget *> reached;
        for (int tabs = 0; tabs < 30 && reached.value(reached.size() - 1) != window->ScriptWindow; ++tabs) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            reached.append(QApplication::focusWidget());
        }
        QCOMPARE(reached.last(), window->ScriptWindow);
        for (QAction *button : window->Toolbar1->actions()) {
            QWidget *widget = window->Toolbar1->widgetForAction(button);
            QCOMPARE(reached.contains(widget), button->isEnabled());
        }
        QWidget *save = window->Toolbar1->widgetForAction(key(*window, QStringLiteral("save")));
        QVERIFY(reached.indexOf(window->LV2) < reached.indexOf(save));
        save->setFocus();
        // The drop-down runs its own loop until it closes.
        QMenu *opened = nullptr;
        QTimer::singleShot(0, this, [&opened] {
            opened = shownMenu();
            if (opened)
                opened->close();
        });
        QTest::keyClick(save, Qt::Key_Down, Qt::AltModifier);
        QTRY_VERIFY(opened);
        QCOMPARE(opened, key(*window, QStringLiteral("save"))->menu());
    }

    // The Menu key and Shift+F10 open the Action menu under the selected node, while Insert is
    // enabled there; the menu inserts the chosen action at the node. On the end node, where
    // nothing can be inserted, the keys open nothing.
    void menuKeysOpenTheActionMenu_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Menu") << int(Qt::Key_Menu) << int(Qt::NoModifier);
        QTest::newRow("Shift+F10") << int(Qt::Key_F10) << int(Qt::ShiftModifier);
    }
    void menuKeysOpenTheActionMenu()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        auto window = focusedWindow();
        QVERIFY(window);
        QTreeWidgetItem *root = window->ScriptWindow->topLevelItem(0);
        QTreeWidgetItem *end = root->child(0);
        QVERIFY(end);
        window->ScriptWindow->setCurrentItem(end);
        QVERIFY(!TestLineWindowKeys::key(*window, QStringLiteral("mAction"))->isEnabled());
        QTest::keyClick(window->ScriptWindow, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QVERIFY(waitForPostedEvents());
        QVERIFY(!shownMenu());

        window->ScriptWindow->setCurrentItem(root);
        QTest::keyClick(window->ScriptWindow, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QMenu *menu = nullptr;
        QTRY_VERIFY((menu = shownMenu()) != nullptr);
        QAction *leaveMessage = menu->findChild<QAction *>(QStringLiteral("insert 8"));
        QVERIFY(leaveMessage);
        const QRect node(
            window->ScriptWindow->viewport()->mapToGlobal(window->ScriptWindow->visualItemRect(root).topLeft()),
            window->ScriptWindow->visualItemRect(root).size());
        QVERIFY(!menu->geometry().intersects(node));
        const int nodes = window->script().Tree.count();
        menu->setActiveAction(leaveMessage);
        QTest::keyClick(menu, Qt::Key_Return);
        QTRY_VERIFY(window->script().Tree.count() > nodes);
        QCOMPARE(window->script().Actions[ScriptEditor::tagOf(window->ScriptWindow->currentItem())].Type, qint16(8));
    }
};

QTEST_MAIN(TestLineWindowKeys)
#include "tst_line_window_keys.moc"

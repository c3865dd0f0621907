// The line window's toolbar as the operator uses it, the deletion of actions with the
// variable uses they give back, and the variables and notes dialogs in their modal loops.

#include "editor_window.h"
#include "support/fixture.h"

#include "core/app_state.h"
#include "core/database.h"
#include "editor/node_option_form.h"
#include "editor/notes_form.h"
#include "editor/script_editor.h"
#include "editor/user_variables_form.h"
#include "engine/call_engine.h"
#include "fax/engine/fax_events_common.h"
#include "fax/engine/line_fax_cancel.h"
#include "line/line_control.h"
#include "line_window/line_window.h"
#include "line_window/status_display.h"
#include "script/action_types.h"
#include "session/line_session.h"
#include "telephony/port_table.h"
#include "telephony_setup/modem_select_form.h"
#include "widgets/message_box.h"
#include "widgets/modal_hook.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

#include <functional>
#include <memory>

// Works the script window's toolbar without a user: tests trigger actions by name and check the
// script, the line or the dialogs' answers. A modal dialog blocks the call that opens it, so a
// driver is registered beforehand and acts from inside the dialog's loop. Message boxes are
// answered in the same way through Msg::Hook, which also keeps the texts shown. The fax cancel
// handler and the port table outlive a single window and are therefore reset after a test. Script
// tables are read with indexes from 1, and 0 means not found.
class TestLineToolbar : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ProgramFolderFixture> m_folder;

    // Looks the button up through the editor, so the name must be one it knows: callers use the
    // result without a null check.
    static QAction *key(ScriptFrm &window, const char *name)
    {
        return window.editor().button(QString::fromLatin1(name));
    }

    static ScriptAction &selected(ScriptFrm &window)
    {
        return window.script().Actions[window.script().Actions.indexOfKey(window.editor().selectedKey())];
    }

    // Index 0 means the name is unknown; -99 is returned then, so a missing variable cannot pass
    // for one with a count of 0.
    static qint32 uses(ScriptFrm &window, const char *name)
    {
        const int index = window.script().indexOfVariable(QString::fromLatin1(name));
        return index ? window.script().Variables[index].UseCount : -99;
    }

    static QStringList names(const ScriptModel &script)
    {
        QStringList list;
        for (const ScriptVariable &variable : script.Variables)
            list.append(variable.Name);
        return list;
    }

    // Inserts an action at the selected node with the given slots and answers its key.
    static QString insert(ScriptFrm &window, qint16 type, const QList<QPair<int, QString>> &fields = {})
    {
        window.InsertAction(type);
        // Relies on InsertAction leaving the new action selected. The slots are then written
        // directly, without raising a UseCount: naming CallerID in slot 2 leaves its count at 1.
        ScriptAction &record = selected(window);
        for (const auto &field : fields)
            record.Param[field.first] = field.second;
        return record.Key;
    }

    static void selectKey(ScriptFrm &window, const QString &nodeKey)
    {
        QTreeWidgetItem *item = window.editor().node(nodeKey);
        window.ScriptWindow->setCurrentItem(item);
        window.editor().SelectNode(item);
    }

private Q_SLOTS:
    void init()
    {
        m_folder = std::make_unique<ProgramFolderFixture>();
        // Writing an empty file brings the scripts folder into being before tests save scripts
        // into it.
        m_folder->writeFile(QStringLiteral("scripts/.keep"), QByteArray());
    }
    void cleanup()
    {
        gPortTable.clear();
        // The handler captures a list local to its test by reference, so it must not stay
        // installed after that test.
        LineFax::setCancelHandler(nullptr);
        m_folder.reset();
    }

    // Works through two tables, first entries in the buttons' drop-down menus and then the toolbar
    // buttons themselves. A case prepares a fresh window, triggers one action and waits until its
    // effect shows.
    void buttonsAndEntriesByKey()
    {
        // A null before means that the window needs no preparation; effect is polled, so it must
        // be able to run more than once.
        struct Case {
            const char *key;
            std::function<void(ScriptFrm &)> before;
            std::function<bool(ScriptFrm &)> effect;
        };
        QList<QPair<int, bool>> cancels;
        // Records the slot and direction of a cancel instead of acting on it, so the cases can
        // compare the exact list of requests.
        LineFax::setCancelHandler([&cancels](int slot, bool sending) { cancels.append({ slot, sending }); });
        const QString path = m_folder->path(QStringLiteral("scripts/saved.cfe"));
        bool variablesShown = false;
        Uservariablesform::setTestDriver([&variablesShown](Uservariablesform &dialog) {
            variablesShown = !dialog.ForceSelection && dialog.selectedName().isEmpty();
            dialog.pressCancel();
        });
        frmNotes::setTestDriver([](frmNotes &dialog) {
            dialog.Notes->setPlainText(QStringLiteral("call back"));
            dialog.pressOk();
        });
        const QList<Case> cases = {
            { "save", [&path](ScriptFrm &w) { w.script().ScriptFileName = path; },
                [&path](ScriptFrm &) { return QFile::exists(path); } },
            { "insert 23", nullptr, [](ScriptFrm &w) { return selected(w).Type == ActionSqlQuery; } },
            { "insert 16", nullptr, [](ScriptFrm &w) { return selected(w).Type == ActionSetVariableValue; } },
            { "lconnect", [](ScriptFrm &w) { prepareLine(w); },
                [](ScriptFrm &w) { return w.lineControl().isActive(); } },
            { "ldisconnect", [](ScriptFrm &w) { prepareLine(w, true); },
                [](ScriptFrm &w) { return !w.lineControl().isActive(); } },
            { "lcancelfax",
                [](ScriptFrm &w) {
                    w.state().LineSlotNr = 3;
                    w.SendFaxNow = true;
                },
                [&cancels](ScriptFrm &) {
                    return cancels == QList<QPair<int, bool>> { { 3, true } };
                } },
            { "lcancelfaxdeactivate",
                [](ScriptFrm &w) {
                    w.state().LineSlotNr = 2;
                    w.SendFaxNow = true;
                    // With both flags set the request must read { 2, false }: IWantAFaxNow
                    // outweighs SendFaxNow. The line must also be marked to deactivate at hang-up.
                    w.IWantAFaxNow = true;
                },
                [&cancels](ScriptFrm &w) {
                    return cancels == QList<QPair<int, bool>> { { 2, false } }
                    && w.engine().own().DeactivateOnHangup == kTrue;
                } },
        };
        for (const Case &each : cases) {
            cancels.clear();
            auto window = newAnsweringWindow();
            QVERIFY(window);
            if (each.before)
                each.before(*window);
            const QString name = QString::fromLatin1(each.key);
            QMenu *menu = nullptr;
            for (QAction *button : window->Toolbar1->actions()) {
                // The owning menu is found by its child's object name, so a case need not say
                // which button the entry hangs under.
                if (button->menu() && button->menu()->findChild<QAction *>(name))
                    menu = button->menu();
            }
            QVERIFY2(menu, each.key);
            menu->findChild<QAction *>(name)->trigger();
            QTRY_VERIFY2(each.effect(*window), qPrintable(Msg::Hook::shownTexts().join(u'|')));
            // An active line would keep its address from the next window.
            if (window->lineControl().isActive())
                window->Connect_Disconnect();
        }

        const QList<Case> buttons = {
            { "variables", nullptr, [&variablesShown](ScriptFrm &) { return variablesShown; } },
            { "notes", nullptr, [](ScriptFrm &w) { return w.script().ScriptNotes == QStringLiteral("call back"); } },
            { "mAction", nullptr, [](ScriptFrm &w) { return key(w, "mAction")->menu()->isVisible(); } },
            { "connect_disconnect",
                [](ScriptFrm &w) {
                    // Another line's call holds the activation back.
                    prepareLine(w);
                    QSqlDatabase voice = Db::open(QStringLiteral("toolbar rows"), Db::voicePath());
                    Db::exec(voice, QStringLiteral("INSERT INTO off_hook (formindex) VALUES ('Index 9')"));
                    w.Connect_Disconnect();
                    // Removed again once the line waits, so the row cannot hold back the later
                    // cases that expect an active line.
                    Db::exec(voice, QStringLiteral("DELETE FROM off_hook"));
                    // A QSqlDatabase still held keeps its connection in use, so the handle is
                    // emptied before the connection is closed by name.
                    voice = QSqlDatabase();
                    Db::close(QStringLiteral("toolbar rows"));
                    QCOMPARE(key(w, "connect_disconnect")->text(), QStringLiteral("Waiting"));
                },
                [](ScriptFrm &w) {
                    return key(w, "connect_disconnect")->text() == u"Not Active"
                        && w.statusDisplay().panelAt(3)->text().isEmpty() && !w.lineControl().isActive();
                } },
            { "connect_disconnect", [](ScriptFrm &w) { prepareLine(w); },
                [](ScriptFrm &w) { return w.lineControl().isActive(); } },
            { "connect_disconnect", [](ScriptFrm &w) { prepareLine(w, true); },
                [](ScriptFrm &w) { return !w.lineControl().isActive(); } },
            { "connect_disconnect",
                [](ScriptFrm &w) {
                    FaxEvents::showFaxRunning(w.session());
                    QCOMPARE(key(w, "connect_disconnect")->text(), QStringLiteral("Cancel Fax"));
                    w.state().LineSlotNr = 1;
                },
                [&cancels](ScriptFrm &w) {
                    return cancels == QList<QPair<int, bool>> { { 1, false } }
                    && !key(w, "connect_disconnect")->isEnabled();
                } },
        };
        for (const Case &each : buttons) {
            cancels.clear();
            auto window = newAnsweringWindow();
            QVERIFY(window);
            if (each.before)
                each.before(*window);
            key(*window, each.key)->trigger();
            QTRY_VERIFY2(each.effect(*window), each.key);
            // Needed for the mAction case, whose popup is still open after the trigger; for the
            // others hiding changes nothing.
            key(*window, "mAction")->menu()->hide();
            if (window->lineControl().isActive())
                window->Connect_Disconnect();
        }
    }

    void modemChoosesTheDeviceAndRenamesTheWindow()
    {
        BuildPortTable();
        auto window = newAnsweringWindow();
        QVERIFY(window);
        window->setCaption(QStringLiteral("Script 1 on Old Device"));
        // Cancel comes first because Ok changes the caption: the first round needs "Old Device"
        // still in place, and the second replaces the part after " on ".
        for (bool ok : { false, true }) {
            onNextModalDialog([ok](QDialog *dialog) {
                auto *chooser = qobject_cast<ModemSelectForm *>(dialog);
                QVERIFY(chooser);
                // The row is chosen in both rounds, so Cancel shows that a choice without Ok is
                // dropped.
                chooser->ModemList->setCurrentItem(chooser->ModemList->topLevelItem(0));
                (ok ? chooser->Okbutton : chooser->Command1)->click();
            });
            key(*window, "modem")->trigger();
            QCOMPARE(window->caption(),
                ok ? QStringLiteral("Script 1 on Use No Tapi Device") : QStringLiteral("Script 1 on Old Device"));
        }
    }

    // Inserts actions at the root, refuses one deletion, then deletes them in turn and compares
    // use counts, selection and the saved script. The built-in variables start with a count of 1,
    // so giving back a use shows as 0.
    void deleteGivesBackTheUsesOfTheRemovedActions()
    {
        auto window = newAnsweringWindow();
        QVERIFY(window);
        // An insertion moves the selection to the new action, so this key is needed to return to
        // the root before the next one.
        const QString root = window->editor().selectedKey();
        const QString change = insert(*window, ActionChangeVariableValue, { { 2, QStringLiteral("CallerID") } });
        selectKey(*window, root);
        // With "fixed" in slot 1 the name in slot 2 does not count as a use, so deleting this
        // action must leave CallerName at 1.
        const QString mailbox = insert(
            *window, ActionProcessMailbox, { { 1, QStringLiteral("fixed") }, { 2, QStringLiteral("CallerName") } });
        selectKey(*window, root);
        const QString menu = insert(*window, ActionGet1Digit);
        // Below the menu's first branch: a variable select on CallerCompany.
        selectKey(*window, window->script().Tree.firstChildOf(menu));
        insert(*window, ActionVariableSelect, { { 3, QStringLiteral("CallerCompany") } });
        // Set to 0 by hand so that deleting the time stamp shows the count stopping there instead
        // of falling to -1.
        window->script().Variables[window->script().indexOfVariable(QStringLiteral("CalledID"))].UseCount = 0;
        const QString timestamp = insert(*window, ActionTimeStamp, { { 1, QStringLiteral("CalledID") } });

        // No changes nothing.
        selectKey(*window, change);
        const int nodes = window->script().Tree.count();
        Msg::Hook::setNextAnswer(Msg::No);
        key(*window, "deleteaction")->trigger();
        QCOMPARE(Msg::Hook::shown().last().text, QStringLiteral("Delete current action?"));
        QCOMPARE(Msg::Hook::shown().last().buttons, Msg::YesNo);
        QCOMPARE(window->script().Tree.count(), nodes);
        QCOMPARE(uses(*window, "CallerID"), 1);

        const struct {
            QString nodeKey;
            const char *variable;
            qint32 after;
        } deletions[] = {
            { change, "CallerID", 0 },
            { mailbox, "CallerName", 1 },
            { timestamp, "CalledID", 0 },
            // The actions below the removed one keep their uses.
            { menu, "CallerCompany", 1 },
        };
        for (const auto &each : deletions) {
            selectKey(*window, each.nodeKey);
            // Read before the deletion, since the node cannot be asked for its parent afterwards.
            const QString parent = window->script().Tree.parentOf(each.nodeKey);
            Msg::Hook::setNextAnswer(Msg::Yes);
            key(*window, "deleteaction")->trigger();
            QVERIFY(!window->script().Tree.contains(each.nodeKey));
            QCOMPARE(uses(*window, each.variable), each.after);
            // The panel and the tree show the removed node's parent.
            QCOMPARE(window->editor().SelectedNodeKey, parent);
            QCOMPARE(window->editor().selectedKey(), parent);
        }

        // The next save writes none of the removed records.
        const QString path = m_folder->path(QStringLiteral("scripts/after.cfe"));
        window->script().ScriptFileName = path;
        window->SaveScript(false);
        // A second window reads the file, so the check sees what was written and not what is still
        // in memory; index 0 means that the key was not found.
        ScriptFrm reread;
        QVERIFY(reread.LoadScript(path, QString(), false));
        for (const QString &gone : { change, mailbox, menu, timestamp })
            QCOMPARE(reread.script().Actions.indexOfKey(gone), 0);
        QCOMPARE(reread.script().Tree.count(), window->script().Tree.count());
    }

    // Opens the dialog repeatedly on the same script: additions with Ok, two ways of cancelling, a
    // refused Ok without a selection, and deletion of the added names. The order matters, as the
    // later stages count on the seven variables left by the first.
    void variablesDialog()
    {
        auto window = newAnsweringWindow();
        QVERIFY(window);
        const QStringList builtIn { "CallerID", "CallerName", "CallerCompany", "CalledID", "LastMessage" };
        QCOMPARE(names(window->script()), builtIn);
        const QString rule
            = QStringLiteral("variablename must have at least 1 alphanumeric character and must not have spaces");

        // Adding and refusing names; deleting a variable in use is refused.
        Uservariablesform::setTestDriver([&](Uservariablesform &dialog) {
            QCOMPARE(dialog.windowTitle(), QStringLiteral("User Variables"));
            QCOMPARE(dialog.variablelist->count(), 5);
            QCOMPARE(dialog.selectedName(), QStringLiteral("CallerName"));
            dialog.pressDelete();
            // Taken one per pressAdd, in this order. The first is trimmed to "Alpha", the second
            // is then a duplicate, "alpha" passes because case counts, and the remaining six break
            // the name rule, "12" and "1.5" included.
            for (const char *name : { "  Alpha  ", "Alpha", "alpha", "a b", "12", "1.5", "a:b", "~x~", "--" })
                Msg::Hook::setNextInput(QString::fromLatin1(name));
            for (int i = 0; i < 9; ++i)
                dialog.pressAdd();
            Msg::Hook::setNextInputCancelled();
            dialog.pressAdd();
            QCOMPARE(dialog.selectedName(), QStringLiteral("CallerID"));
            dialog.pressOk();
        });
        // Index 2 is CallerName; the check after Ok expects this value to be gone, as accepting
        // the dialog leaves the values empty.
        window->script().Variables[2].Value = QStringLiteral("Smith");
        QCOMPARE(window->DisplayUserVariables(true, QStringLiteral("CallerName")), QStringLiteral("CallerID"));
        // Drops texts that begin with E, and empty ones; what remains is one refused deletion, one
        // duplicate and six broken names.
        const QStringList messages = Msg::Hook::shownTexts().filter(QRegularExpression(QStringLiteral("^[^E]")));
        QCOMPARE(messages,
            QStringList({ "You cannot delete a variable that is in use in the script",
                "The variable name must be unique", rule, rule, rule, rule, rule, rule }));
        const QStringList added = builtIn + QStringList { "Alpha", "alpha" };
        QCOMPARE(names(window->script()), added);
        for (const ScriptVariable &variable : window->script().Variables) {
            QVERIFY(variable.Value.isEmpty());
            // The added names begin with a or A and are unused; the built-in ones, which begin
            // with C or L, keep their count of 1.
            QCOMPARE(variable.UseCount, variable.Name.startsWith(u'a', Qt::CaseInsensitive) ? 0 : 1);
        }

        // Cancel (also by the window manager) keeps the table and answers "-1".
        for (bool closeBox : { false, true }) {
            Uservariablesform::setTestDriver([closeBox](Uservariablesform &dialog) {
                // Row 5 counts from 0 and is "Alpha", which is unused and can be deleted. The
                // table must still hold 7 afterwards: the dialog's edits reach the script with Ok,
                // not before.
                dialog.variablelist->setCurrentRow(5);
                dialog.pressDelete();
                closeBox ? (void)dialog.close() : dialog.pressCancel();
            });
            QCOMPARE(window->DisplayUserVariables(false, QString()), QStringLiteral("-1"));
            QCOMPARE(window->script().Variables.count(), 7);
        }

        // A required selection; then deleting the added ones and Ok without a selection.
        Msg::Hook::clear();
        Uservariablesform::setTestDriver([](Uservariablesform &dialog) {
            // No variable is called Nobody, so nothing is preselected and the forced selection
            // makes Ok refuse; the driver then has to cancel to end the modal loop.
            QVERIFY(dialog.selectedName().isEmpty());
            dialog.pressOk();
            QVERIFY(dialog.isVisible());
            dialog.pressCancel();
        });
        QCOMPARE(window->DisplayUserVariables(true, QStringLiteral("Nobody")), QStringLiteral("-1"));
        QCOMPARE(Msg::Hook::shownTexts(), QStringList { "You need to select a variable" });
        Uservariablesform::setTestDriver([](Uservariablesform &dialog) {
            // From the bottom up, because removing row 5 first would move the last name from 6 to
            // 5.
            for (int row : { 6, 5 }) {
                dialog.variablelist->setCurrentRow(row);
                dialog.pressDelete();
            }
            dialog.variablelist->clearSelection();
            dialog.pressDelete();
            dialog.pressOk();
        });
        // Ok with nothing selected answers an empty string, which a caller can tell from the "-1"
        // of a cancel.
        QCOMPARE(window->DisplayUserVariables(false, QString()), QString());
        QCOMPARE(names(window->script()), builtIn);
    }

    void emptyVariableListStaysOneEmptyRecord()
    {
        auto window = newAnsweringWindow();
        QVERIFY(window);
        window->script().replaceVariables({ { QStringLiteral("Spare"), QString(), 0 } });
        Uservariablesform::setTestDriver([](Uservariablesform &dialog) {
            QVERIFY(dialog.selectedName().isEmpty());
            dialog.variablelist->setCurrentRow(0);
            dialog.pressDelete();
            QCOMPARE(dialog.variablelist->count(), 0);
            dialog.pressDelete();
            dialog.pressOk();
        });
        QCOMPARE(window->DisplayUserVariables(false, QStringLiteral("")), QString());
        // The table keeps one record with an empty name instead of shrinking to none, so index 1
        // stays valid.
        QCOMPARE(window->script().Variables.count(), 1);
        QVERIFY(window->script().Variables[1].Name.isEmpty());
    }

    void notesDialog()
    {
        auto window = newAnsweringWindow();
        QVERIFY(window);
        window->script().ScriptNotes = QStringLiteral("line one\r\nline two");
        frmNotes::setTestDriver([](frmNotes &dialog) {
            // The editor shows line breaks as \n, while the script stores \r\n; Ok converts them
            // back, the break before the appended line included.
            QCOMPARE(dialog.Notes->toPlainText(), QStringLiteral("line one\nline two"));
            dialog.Notes->appendPlainText(QStringLiteral("three"));
            dialog.pressOk();
        });
        key(*window, "notes")->trigger();
        QCOMPARE(window->script().ScriptNotes, QStringLiteral("line one\r\nline two\r\nthree"));

        // Cancel and the close box keep the notes, also after a change.
        for (bool closeBox : { false, true }) {
            frmNotes::setTestDriver([closeBox](frmNotes &dialog) {
                dialog.Notes->setPlainText(QStringLiteral("changed"));
                closeBox ? (void)dialog.close() : dialog.pressCancel();
            });
            key(*window, "notes")->trigger();
            QCOMPARE(window->script().ScriptNotes, QStringLiteral("line one\r\nline two\r\nthree"));
        }
    }

    // Covers a driver that returns without closing its dialog: the watchdog timer must end the
    // modal loop, log a warning and count as a cancel.
    void aDialogLeftOpenByItsDriverIsEnded()
    {
        // This is also an expectation: Qt Test fails the function if the announced warning does
        // not arrive.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("frmNotes still open after")));
        bool ranOut = false;
        frmNotes::setTestDriver([&ranOut](frmNotes &dialog) {
            dialog.Notes->setPlainText(QStringLiteral("left open"));
            // The watchdog is armed once the driver returns; its time is run out at once.
            QTimer::singleShot(0, &dialog, [&dialog, &ranOut] {
                if (auto *watchdog = dialog.findChild<QTimer *>(QLatin1String(ModalWatchdog::kTimerName))) {
                    // Read before the restart, which would make the timer active in any case;
                    // start(0) then fires it at the next turn of the loop.
                    ranOut = watchdog->isActive();
                    watchdog->start(0);
                }
            });
        });
        frmNotes dialog;
        dialog.showModal();
        // The driver holds a reference to the local ranOut, so it is removed before the function
        // ends.
        frmNotes::setTestDriver({});
        QVERIFY(ranOut);
        QVERIFY(!dialog.isVisible());
        QVERIFY(dialog.cancel);
    }

    void notesKeepWithinTheirLength()
    {
        frmNotes dialog;
        dialog.setNotes(QString(17998, u'x'));
        dialog.Notes->moveCursor(QTextCursor::End);
        // 17998 characters leave room for two, so "ab" is taken and "cd" dropped; at 18000 the
        // paste adds nothing either.
        QTest::keyClicks(dialog.Notes, QStringLiteral("abcd"));
        QCOMPARE(dialog.Notes->toPlainText().size(), 18000);
        dialog.Notes->insertPlainText(QStringLiteral("pasted"));
        QCOMPARE(dialog.Notes->toPlainText().size(), 18000);
        QVERIFY(dialog.Notes->toPlainText().endsWith(QStringLiteral("xab")));

        // A longer stored text is shown and handed back whole.
        const QString stored = QString(18005, u'y') + QStringLiteral("\r\nend");
        // Stored with 18010 characters, shown with 18009 as the break shrinks to one. The limit
        // stops the added "z" but does not cut what was already there.
        frmNotes longer;
        longer.setNotes(stored);
        longer.Notes->moveCursor(QTextCursor::End);
        QTest::keyClicks(longer.Notes, QStringLiteral("z"));
        QCOMPARE(longer.Notes->toPlainText(), QString(18005, u'y') + QStringLiteral("\nend"));
        longer.pressOk();
        QCOMPARE(longer.text(), stored);
    }
};

QTEST_MAIN(TestLineToolbar)
#include "tst_line_toolbar.moc"

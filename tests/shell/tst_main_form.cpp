/*
 * Exercises the main window and the windows opened from it, with a ProgramFolderFixture standing
 * in for the installed program and its edition number selecting which features appear. Settings,
 * rows and files that start-up must see are put in place before loadMainWindow; what a command
 * must see is set afterwards. A modal window blocks the command that opens it, so its driver or
 * hook is installed before the trigger and has to close the window itself. Timers are fired by
 * hand, and message boxes are read back from Msg::Hook. Much of the result sits in globals such as
 * gCaptionFull or gPortTable, which outlive a single window.
 */
#include "core/app_state.h"
#include "core/database.h"
#include "core/end_process.h"
#include "core/pin_hash.h"
#include "core/schema.h"
#include "core/settings.h"
#include "core/timer.h"
#include "dialer/dialer_form.h"
#include "fax/client/frm_fax_printer.h"
#include "fax/client/sendfax_1.h"
#include "fax/engine/fax_controls.h"
#include "fax/station/station_server.h"
#include "messages/message_counts.h"
#include "messages/windows/load_messages_form.h"
#include "messages/windows/mailbox_form.h"
#include "messages/windows/message_overview_form.h"
#include "messages/windows/select_mailbox_form.h"
#include "messages/windows/setup_msgs.h"
#include "platform/telephony/backend.h"
#include "platform/telephony/sim_driver.h"
#include "shell/busy_time_out.h"
#include "shell/file_move_queue.h"
#include "shell/frm_auto_run.h"
#include "shell/frm_date_picker.h"
#include "shell/frm_edit_autorun.h"
#include "shell/frm_firewall.h"
#include "shell/frm_setup_answer_phone.h"
#include "shell/frm_shut_down.h"
#include "shell/frm_splash.h"
#include "shell/frm_status.h"
#include "shell/frm_tip.h"
#include "shell/main_form.h"
#include "shell/remote_form.h"
#include "shell/select_directory_form.h"
#include "shell/startup.h"
#include "support/fax_fixture.h"
#include "support/fixture.h"
#include "support/main_window.h"
#include "telephony/port_table.h"
#include "widgets/forms.h"
#include "widgets/message_box.h"
#include "widgets/modal_hook.h"
#include "widgets/voice_file_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTcpServer>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <functional>
#include <memory>
#include <optional>

// A window of the program that finishes its work and closes by itself.
class PrintJobWindow : public QWidget {
    Q_OBJECT
};

namespace {

// Returns the entries in menu order, so first() and last() mean the top and bottom of the menu.
// QAction derives iconText from the text when none is set: one "&" is dropped and "&&" becomes
// "&", so "Ask && Check Password" reads "Ask & Check Password".
QStringList actionMenuCaptions(const MainForm *main)
{
    QStringList captions;
    // As the menu shows them: an access-key marker is not shown.
    for (const QAction *entry : main->mInsertAction)
        captions.append(entry->iconText());
    return captions;
}

// Collects the keys, in toolbar order, of the buttons that are switched off. The key is kept in
// the action's data. QAction's visible flag belongs to the action itself, so this works although
// the main window has not been shown.
QStringList hiddenToolbarKeys(const MainForm *main)
{
    QStringList keys;
    for (const QAction *button : main->Toolbar1->actions()) {
        if (!button->isVisible())
            keys.append(button->data().toString());
    }
    return keys;
}

// Creates the parent folders first, so a name such as box200/f8.tif works in an empty message
// store. An existing file is replaced, and the destructor closes the file before the caller goes
// on.
void writeText(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A failed check returns from this helper only: the test is marked as failed, but the caller
    // carries on with its next line.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Builds a port table row from the fields the status window tests need; the rest keep PortRecord's
// defaults. An empty comment stands for a usable device, while "not supported" makes AddPorts
// leave the row out.
PortRecord device(qint16 index, const QString &name, const QString &comment = QString())
{
    PortRecord row;
    row.PortIndex = index;
    row.AddressName = name;
    row.Comment = comment;
    return row;
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot with a "_data" twin runs
// once for each row of that table, with cleanup after each row.
class TestMainForm : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Also runs after a row that failed half way, so a main window left behind by an early return
    // does not reach the next row. It runs after the test function has returned, when the local
    // fixture is already gone.
    void cleanup() { unloadMainWindows(); }

    // The entry counts add up as 19 shared entries plus Supervised Transfer, Modem Transfer and
    // Receive Fax where present. Edition 2 lacks the last two: 20. Edition 4 lacks only the first:
    // 21. Edition 1 lacks only Receive Fax: 21. Editions 9 and 11 have all three: 22. A new action
    // entry therefore changes all five rows.
    void loadArrangesTheWindowByEdition_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<int>("actionEntries");
        QTest::addColumn<QString>("lastAction");
        QTest::addColumn<QStringList>("hiddenButtons");
        QTest::addColumn<bool>("faxMenuVisible");
        QTest::addColumn<bool>("faxFolders");
        QTest::addColumn<bool>("copyTimer");
        QTest::addColumn<bool>("startTimer");
        QTest::newRow("boards") << 2 << 20 << "SQL Query" << QStringList { "sendfax", "receivefax", "buttondialer" }
                                << false << false << true << false;
        QTest::newRow("modems") << 4 << 21 << "Receive Fax" << QStringList { "buttondialer" } << true << true << true
                                << false;
        QTest::newRow("workstation") << 1 << 21 << "SQL Query"
                                     << QStringList { "buttonnew", "buttonopen", "buttoneditor", "sendfax",
                                            "receivefax", "phonebook", "buttondialer" }
                                     << false << false << false << false;
        QTest::newRow("fax server") << 9 << 22 << "Receive Fax" << QStringList { "buttoneditor" } << true << true
                                    << true << true;
        QTest::newRow("answerphone") << 11 << 22 << "Receive Fax" << QStringList { "buttoneditor" } << true << true
                                     << true << true;
    }
    // Loads the window once per edition and checks menus, toolbar, folders, timers and the user's
    // mailbox together, since all of them follow from the edition number.
    void loadArrangesTheWindowByEdition()
    {
        QFETCH(int, edition);
        QFETCH(int, actionEntries);
        QFETCH(QString, lastAction);
        QFETCH(QStringList, hiddenButtons);
        QFETCH(bool, faxMenuVisible);
        QFETCH(bool, faxFolders);
        QFETCH(bool, copyTimer);
        QFETCH(bool, startTimer);
        ProgramFolderFixture fixture(edition);
        // The port is read while the window loads, so it has to be stored before loadMainWindow.
        Settings::write(QStringLiteral("networksetup"), QStringLiteral("listensock"), QStringLiteral("0"));
        MainForm *main = loadMainWindow();
        const QStringList captions = actionMenuCaptions(main);
        QCOMPARE(captions.size(), actionEntries);
        QCOMPARE(captions.first(), QStringLiteral("Play Greeting"));
        QCOMPARE(captions.last(), lastAction);
        QCOMPARE(captions.contains(QStringLiteral("Supervised Transfer")), edition != 4);
        QCOMPARE(captions.contains(QStringLiteral("Modem Transfer")), edition != 2);
        QVERIFY(captions.contains(QStringLiteral("Ask & Check Mailbox Number")));
        QVERIFY(captions.contains(QStringLiteral("Ask & Check Password")));
        // The lists are compared in order, so the keys in the data rows must stand in toolbar
        // order and not merely name the same buttons.
        QCOMPARE(hiddenToolbarKeys(main), hiddenButtons);
        QCOMPARE(main->mFax->menuAction()->isVisible(), faxMenuVisible);
        QCOMPARE(QDir(fixture.path(QStringLiteral("faxout"))).exists(), faxFolders);
        QCOMPARE(QDir(fixture.path(QStringLiteral("coverdata"))).exists(), faxFolders);
        for (const char *folder : { "uservox", "messages", "temp", "logs" })
            QVERIFY(QDir(fixture.path(QString::fromLatin1(folder))).exists());
        // Edition 1 is the one row without a scripts folder. It also gets no mailbox of its own
        // further down, where the other editions start with 100.
        QCOMPARE(QDir(fixture.path(QStringLiteral("scripts"))).exists(), edition != 1);
        QCOMPARE(main->CopyTimer->Enabled(), copyTimer);
        QCOMPARE(main->StartTimer->Enabled(), startTimer);
        // Holds for all rows, including those whose Fax menu is visible: the entry itself stays
        // hidden there.
        QVERIFY(!main->mReceiveFax->isVisible());
        // The action menu must be absent from the menu bar, not just hidden in it, even though its
        // entries exist and were counted above.
        QVERIFY(!main->menuBar()->actions().contains(main->mAction->menuAction()));
        QVERIFY(loadedForm<frmStatus>());
        QCOMPARE(gUserMailbox, edition == 1 ? QString() : QStringLiteral("100"));
    }

    // Ctrl+X has two meanings. A focused QLineEdit claims the key as Cut before shortcuts are
    // looked up, so the program's own shortcut gets it only when the focus is elsewhere.
    void ctrlXEndsTheProgramButCutsInATextBox()
    {
        ProgramFolderFixture fixture;
        // A static counter stays valid if a failed check returns before the hook is taken away
        // again. It keeps its value between runs, hence the reset on the next line.
        static int ended = 0;
        ended = 0;
        setEndProcessHook([] { ++ended; });
        MainForm *main = loadMainWindow();
        main->show();
        // Keyboard focus and shortcuts depend on a window that is really on screen, so the keys
        // are sent after the window system has exposed it.
        QVERIFY(QTest::qWaitForWindowExposed(main));
        // The status bar becomes the parent, so the box is deleted together with the main window.
        auto *box = new QLineEdit(main->statusBar());
        main->statusBar()->addWidget(box);
        box->setText(QStringLiteral("cut me"));
        box->show();
        box->setFocus();
        box->selectAll();
        QTest::keyClick(box, Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(ended, 0);
        // An empty box proves that the key did its work as Cut, and was not simply swallowed.
        QCOMPARE(box->text(), QString());
        // The MDI area makes no claim on Ctrl+X, so the same key now reaches the shortcut and the
        // count goes from 0 to 1.
        main->MdiArea->setFocus();
        QTest::keyClick(main->MdiArea, Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(ended, 1);
        setEndProcessHook(nullptr);
    }

    // Plants rows in the five coordination tables as an earlier run would leave them, and expects
    // loading to empty them. Rows that survived would speak for windows that no longer exist.
    void loadEmptiesStaleCoordinationRows()
    {
        ProgramFolderFixture fixture;
        // The tables must exist before rows can be planted; the main window, which is loaded
        // later, then finds the databases already there.
        QVERIFY(createMissingDatabases());
        {
            // The handle lives in a block of its own so that it is gone when Db::close is called
            // for this connection name. Qt wants no QSqlDatabase copies left when a connection is
            // removed.
            QSqlDatabase db = Db::open(QStringLiteral("stale"), Db::voicePath());
            for (const char *table : { "booting", "off_hook", "do_cid_now" })
                QVERIFY(Db::exec(
                    db, QStringLiteral("INSERT INTO %1 (formindex) VALUES ('Index 7')").arg(QLatin1String(table))));
            QVERIFY(Db::exec(db,
                QStringLiteral("INSERT INTO tapidevicestack (addressname, formindex) VALUES ('Line 1', 'Index 7')")));
            QVERIFY(Db::exec(db, QStringLiteral("INSERT INTO ext_cid (extension, callerid) VALUES ('21', '555')")));
        }
        Db::close(QStringLiteral("stale"));
        // Set before loading, because the check further down expects start-up to leave
        // CallerIDStartTimer running with this value.
        gExternalCallerIdSource = 0;
        MainForm *main = loadMainWindow();
        for (const char *table : { "booting", "off_hook", "do_cid_now", "tapidevicestack", "ext_cid" })
            QCOMPARE(
                Db::scalar(main->voiceConnection(), QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(table)))
                    .toInt(),
                0);
        QVERIFY(main->CallerIDStartTimer->Enabled());
        // 100 is the mailbox that a newly created voice database already contains, and it becomes
        // the default fax box.
        QCOMPARE(gDefaultFaxBox, QStringLiteral("100"));
        QVERIFY(Msg::Hook::shown().isEmpty());
    }

    // The stored text is cut to a whole number between 0 and 999999. "2.7" gives 2 and not 3, "-4"
    // gives 0, and text without a number gives 0. "1e999" overflows a double to infinity and must
    // still end at the upper limit. The limits have to be applied before the conversion to an
    // integer, since converting an out-of-range double is undefined in C++.
    void faxRetriesAreAWholeNumberWhateverTheSettingHolds_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("retries");
        QTest::newRow("number") << "3" << 3;
        QTest::newRow("fraction") << "2.7" << 2;
        QTest::newRow("not a number") << "many" << 0;
        QTest::newRow("negative") << "-4" << 0;
        QTest::newRow("huge") << "1e300" << 999999;
        QTest::newRow("infinite") << "1e999" << 999999;
    }
    void faxRetriesAreAWholeNumberWhateverTheSettingHolds()
    {
        QFETCH(QString, stored);
        QFETCH(int, retries);
        ProgramFolderFixture fixture(3);
        // Start-up copies the setting into gFaxRetries, so it is stored before the window is
        // loaded and no command is needed afterwards.
        Settings::write(QStringLiteral("fax"), QStringLiteral("retries"), stored);
        loadMainWindow();
        QCOMPARE(int(gFaxRetries), retries);
    }

    // The debug switch decides only whether an error file is written; the single message box is
    // expected in both rows.
    void unreadableVoiceDatabaseIsReportedOnce_data()
    {
        QTest::addColumn<int>("debugOn");
        QTest::newRow("debugging off") << 0;
        QTest::newRow("debugging on") << 1;
    }
    // Several start-up steps need the voice database, yet the operator must see one message for it
    // and not one per step. The rest of the window still has to come up, and closing it must work
    // too.
    void unreadableVoiceDatabaseIsReportedOnce()
    {
        QFETCH(int, debugOn);
        ProgramFolderFixture fixture;
        gDebugOn = qint16(debugOn);
        // 4096 bytes of "x" are present but are no database, which is a different case from a
        // missing file: that one would be created.
        writeText(Db::voicePath(), QByteArray(4096, 'x'));
        MainForm *main = loadMainWindow();
        QCOMPARE(Msg::Hook::shown().size(), 1);
        QVERIFY(Msg::Hook::shown().first().text.contains(QStringLiteral("voice.mdb")));
        // No error file unless debugging is on.
        QCOMPARE(QFile::exists(fixture.path(QStringLiteral("debugerrmain.txt"))), debugOn == 1);
        // The file must be unchanged byte for byte. Start-up may not put a new, empty database
        // over one that it cannot read.
        QCOMPARE(fixture.readFile(QStringLiteral("voice.mdb")), QByteArray(4096, 'x'));
        // The default fax box comes from the voice database, so it stays empty here, where a
        // readable one gives 100.
        QVERIFY(gDefaultFaxBox.isEmpty());

        // Receive a Fax cannot tell whether a line listens: it ends without effect.
        Msg::Hook::clear();
        // The handler is called directly because the menu entry is hidden. The command must leave
        // itself enabled and open no window, although it could not read the state of the lines.
        main->mReceiveFax_Click();
        QVERIFY(Msg::Hook::shown().isEmpty());
        QVERIFY(main->receiveFaxEnabled());
        QVERIFY(main->childWindows().size() <= 1); // the status window only
        // Unloaded here, while the fixture still exists. Left to cleanup, the window would close
        // after its program folder had gone.
        unloadForm<MainForm>();
    }

    // The first column is the object name of the menu action, the second the class name of the
    // dialog it must open.
    void helpAndSetupCommandsOpenTheirWindows_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("window");
        QTest::newRow("about") << "mHelpAbout"
                               << "frmSplash";
        QTest::newRow("tips") << "mShowTips"
                              << "frmTip";
        QTest::newRow("auto-run list") << "mAutoload"
                                       << "frmAutoRun";
    }
    // The dialog is recognised by its class name and then rejected, which lets trigger() return.
    void helpAndSetupCommandsOpenTheirWindows()
    {
        QFETCH(QString, entry);
        QFETCH(QString, window);
        ProgramFolderFixture fixture;
        MainForm *main = loadMainWindow();
        QString opened;
        bool debugBoxShown = false;
        // Registered before the trigger, because trigger() does not come back until the dialog has
        // closed. Without the hook the test would hang there.
        onNextModalDialog([&](QDialog *dialog) {
            opened = QString::fromLatin1(dialog->metaObject()->className());
            // isHidden tells whether the box itself was switched off, whatever the state of the
            // window around it. In the rows for other dialogs the flag stays false, which is what
            // the last comparison expects of them.
            if (auto *splash = qobject_cast<frmSplash *>(dialog))
                debugBoxShown = !splash->mEnableDebug->isHidden();
            dialog->reject();
        });
        main->findChild<QAction *>(entry)->trigger();
        QCOMPARE(opened, window);
        QCOMPARE(debugBoxShown, window == u"frmSplash");
    }

    // Fax > Send a Fax: a new fax whose sender comes from the station; once it is queued the
    // check that a line sends it runs (no fax device: edition 2 says so), and Exit runs none.
    void sendAFaxQueuesAndChecksTheDevice()
    {
        ProgramFolderFixture fixture;
        MainForm *main = loadMainWindow();
        // Set after loading, so that this value, and not one read at start-up, is what the compose
        // window shows as sender.
        gFaxName = QStringLiteral("Pat");
        // Exit is tried first and must give no message; the second pass sends and must give
        // exactly one. Both passes expect the same sender.
        for (const bool send : { false, true }) {
            QString sender;
            onNextModalDialog([&](QDialog *dialog) {
                auto *window = qobject_cast<Sendfax_1 *>(dialog);
                // Should another dialog come up, it is rejected so that the test goes on; the
                // sender then stays empty and the comparison below fails.
                if (!window)
                    return dialog->reject();
                sender = window->FromName->text();
                window->FaxNumber->setEditText(QStringLiteral("555-0196"));
                window->CoverPage->setCurrentText(QStringLiteral("Urgent!"));
                (send ? window->mSendFax : window->mExit)->trigger();
            });
            // Cleared in each pass, so the texts compared below belong to this pass alone.
            Msg::Hook::clear();
            main->mSendFax->trigger();
            QCOMPARE(sender, QStringLiteral("Pat"));
            QCOMPARE(Msg::Hook::shownTexts(),
                send ? QStringList { QStringLiteral("This fax will not be send until you have selected a device to "
                                                    "send faxes with.\r\nYou can do this in Setup.") }
                     : QStringList());
        }
        // Both compose windows must have been destroyed by now, not merely hidden: a hidden one
        // would still be listed among the top-level widgets.
        for (QWidget *window : QApplication::topLevelWidgets())
            QVERIFY(!qobject_cast<Sendfax_1 *>(window));
    }

    // A printed file reaches a compose window at the main window's timer (parked before it) or
    // through the dialer's timer (the fax editions); a fax queued from it runs the device check.
    void printedFaxOpensAtTheTimers_data()
    {
        QTest::addColumn<int>("edition");
        QTest::newRow("parked, main window's timer") << 2;
        QTest::newRow("fax edition, dialer's timer") << 5;
    }

    // In edition 2 the file name is parked in gPrintedFaxFile before the main window exists, and
    // that window's Blubtimer picks it up. In edition 5 the printer's endOfJob hands the name to
    // the dialer form, whose own Blubtimer opens the compose window. Both must end with the same
    // attachment and the same device message.
    void printedFaxOpensAtTheTimers()
    {
        QFETCH(int, edition);
        ProgramFolderFixture fixture(edition);
        const QString file = frmFaxPrinter::outputFileRequest(QString());
        fixture.writeFile(QStringLiteral("faxout/zrf0.tif"), "II* printed");
        gFaxEnabled = -1;
        // Parked before loading, to match a print job that finished while there was no main window
        // to take it.
        if (edition == 2)
            gPrintedFaxFile = file;
        MainForm *main = loadMainWindow();
        QStringList attached;
        // Plays the operator: it notes the attachments, types a number and sends. It runs inside
        // fire(), which is why the results can be compared straight afterwards.
        ModalHook<Sendfax_1>::setDriver([&attached](Sendfax_1 &window) {
            for (int i = 0; i < window.AttachmentList->topLevelItemCount(); ++i)
                attached << window.AttachmentList->topLevelItem(i)->text(0);
            window.FaxNumber->setEditText(QStringLiteral("5550196"));
            window.mSendFax->trigger();
        });
        Msg::Hook::clear();
        if (edition == 2) {
            main->Blubtimer->fire();
        } else {
            frmFaxPrinter printer;
            printer.endOfJob(file, 0);
            DialerForm *dialer = form<DialerForm>();
            QCOMPARE(dialer->PrintFileName, file);
            // endOfJob starts the timer, and the tick must stop it again. If it kept running, the
            // same printed file would be offered at the next tick as well.
            QVERIFY(dialer->Blubtimer->Enabled());
            dialer->Blubtimer->fire();
            QVERIFY(!dialer->Blubtimer->Enabled());
        }
        QCOMPARE(attached, QStringList { file });
        // The parked name is still set after edition 2 has opened its window. The edition 5 route
        // does not use this global, so it stays empty.
        QCOMPARE(gPrintedFaxFile, edition == 2 ? file : QString());
        QCOMPARE(Msg::Hook::shownTexts(),
            QStringList { QStringLiteral("This fax will not be send until you have selected a device to send faxes "
                                         "with.\r\nYou can do this in Setup.") });
    }

    // Add Mailbox must open the mailbox window for a new mailbox, with OK disabled while nothing
    // has been entered.
    void addMailboxOpensANewMailboxWindow()
    {
        ProgramFolderFixture fixture;
        MainForm *main = loadMainWindow();
        QString caption;
        // Starts as true, the wrong answer, so the check fails if the expected dialog never
        // appeared.
        bool okEnabled = true;
        onNextModalDialog([&](QDialog *dialog) {
            if (auto *window = qobject_cast<mailboxform *>(dialog)) {
                caption = window->windowTitle();
                okEnabled = window->ButtonOk->isEnabled();
            }
            dialog->reject();
        });
        main->mAddMailbox->trigger();
        QCOMPARE(caption, QStringLiteral("New Mailbox"));
        QVERIFY(!okEnabled);
        // The window must be gone when the command returns, not just closed and kept.
        for (QWidget *window : QApplication::topLevelWidgets())
            QVERIFY(!qobject_cast<mailboxform *>(window));
    }

    // The hourglass lasts only while the dialog loads: the operator sees the normal pointer in
    // it and after it, and the dialog is gone when the entry returns.
    void setupMessagesOpensTheMessageSettings()
    {
        ProgramFolderFixture fixture;
        MainForm *main = loadMainWindow();
        QString caption;
        // An earlier test may have left a pointer of its own: the entry pushes one and pops it.
        const QCursor *before = QApplication::overrideCursor();
        // Qt returns null when no override pointer is set, so null is a proper reading. The
        // optional tells that reading apart from a driver that was never run.
        std::optional<const QCursor *> inside;
        setup_msgs::setTestDriver([&](setup_msgs &dialog) {
            caption = dialog.windowTitle();
            inside = QApplication::overrideCursor();
            // Typing 3 and pressing OK carries the value through the dialog's own saving code;
            // gDisconnectRemove is checked for it below.
            dialog.DisconnectRemove->setText(QStringLiteral("3"));
            dialog.pressOk();
        });
        main->mSetupMessages->trigger();
        setup_msgs::setTestDriver(nullptr);
        QCOMPARE(caption, QStringLiteral("Messages Setup"));
        QVERIFY(inside.has_value());
        QCOMPARE(*inside, before);
        QCOMPARE(QApplication::overrideCursor(), before);
        QCOMPARE(gDisconnectRemove, QStringLiteral("3"));
        QVERIFY(!main->findChild<setup_msgs *>());
    }

    // Both entries open the same list form; the caption is what tells the two uses apart.
    void editAndDeleteMailboxOpenTheList_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("caption");
        QTest::newRow("Edit Mailbox") << "mEditMailbox"
                                      << "Edit a Mailbox";
        QTest::newRow("Delete Mailbox") << "mDeleteMailbox"
                                        << "Delete Mailbox";
    }
    // The list is opened through each entry and cancelled, so nothing is edited or deleted. A new
    // database contains mailbox 100 alone, hence the single row.
    void editAndDeleteMailboxOpenTheList()
    {
        QFETCH(QString, entry);
        QFETCH(QString, caption);
        ProgramFolderFixture fixture;
        MainForm *main = loadMainWindow();
        QString shown;
        QStringList listed;
        SelectMailboxForm::setTestDriver([&](SelectMailboxForm &list) {
            shown = list.windowTitle();
            listed = list.rowNumbers();
            list.pressCancel();
        });
        main->findChild<QAction *>(entry)->trigger();
        // The driver captures local variables by reference, so it must be removed before this
        // function returns.
        SelectMailboxForm::setTestDriver({});
        QCOMPARE(shown, caption);
        QCOMPARE(listed, QStringList { QStringLiteral("100") });
        QVERIFY(!main->findChild<SelectMailboxForm *>());
    }

    // A PIN stored as plain text is replaced by its hash when the main window loads. The row for
    // 301 goes in before loading; afterwards the stored text must be a hash that still matches
    // 555, so the mailbox owner keeps the same PIN.
    void plainPinsAreHashedAtLoad()
    {
        ProgramFolderFixture fixture;
        QVERIFY(createMissingDatabases());
        {
            QSqlDatabase db = Db::open(QStringLiteral("pins"), Db::voicePath());
            QVERIFY(Db::exec(db, QStringLiteral("INSERT INTO UserInfo (mailboxnr, pasword) VALUES ('301', '555')")));
        }
        Db::close(QStringLiteral("pins"));
        MainForm *main = loadMainWindow();
        const QString stored = Db::scalar(
            main->voiceConnection(), QStringLiteral("SELECT pasword FROM UserInfo WHERE mailboxnr = '301'"))
                                   .toString();
        QVERIFY(PinHash::isHashed(stored));
        QVERIFY(PinHash::matchesStored(stored, QStringLiteral("555")));
        // Mailbox 100 has no PIN, and its field must stay empty. Hashing the empty text would make
        // a mailbox without a PIN look like one that has a PIN.
        QCOMPARE(
            Db::scalar(main->voiceConnection(), QStringLiteral("SELECT pasword FROM UserInfo WHERE mailboxnr = '100'"))
                .toString(),
            QString());
    }

    // Asks for 5000 / 15 = 333 pixels and expects 6000 / 15 = 400, the smallest width the window
    // accepts. The restored window must also carry the full caption.
    void restoredWindowKeepsItsMinimumWidth()
    {
        ProgramFolderFixture fixture;
        MainForm *main = loadMainWindow();
        main->show();
        main->resize(5000 / 15, 600);
        QCOMPARE(main->width(), 6000 / 15);
        QCOMPARE(main->windowTitle(), gCaptionFull);
    }

    // The same command is tried twice: first without a message store, when it explains where to
    // set one, and then with a store, when it opens the overview on that folder.
    void workstationWithoutRemoteStoreIsToldWhereToLook()
    {
        ProgramFolderFixture fixture(1);
        MainForm *main = loadMainWindow();
        main->mViewMessages->trigger();
        QCOMPARE(Msg::Hook::shownTexts(),
            QStringList { QStringLiteral("Could not find a message system on the remote directory.\r\nPlease go to "
                                         "Setup/Messages.") });
        Msg::Hook::clear();
        QVERIFY(createMissingDatabases());
        // Written while the window is already loaded, so the command has to read the setting at
        // each click; a value remembered from start-up would still be the empty one.
        Settings::write(QStringLiteral("system"), QStringLiteral("remotemessagedirectory"), fixture.programDir());
        // With the server's store found, the overview opens on it.
        frmLoadMessages::setTestDriver([](frmLoadMessages &loader) { loader.LoadTimer->fire(); });
        QString shownDirectory;
        // Notes the folder the overview works on, then hides the window, which lets the command
        // return.
        MessageOverViewform::setTestDriver([&](MessageOverViewform &window) {
            shownDirectory = window.lMessageDir;
            window.hide();
        });
        // The loading step may change the pointer on the way, so the test asks only that the
        // pointer afterwards is the one from before.
        QCursor *const pointerBefore = QApplication::overrideCursor();
        main->mViewMessages->trigger();
        MessageOverViewform::setTestDriver({});
        frmLoadMessages::setTestDriver({});
        QVERIFY(Msg::Hook::shown().isEmpty());
        QCOMPARE(shownDirectory, fixture.programDir());
        QCOMPARE(QApplication::overrideCursor(), pointerBefore);
    }

    // A value outside 0 to 9 falls back to "0" and is not moved to the nearest limit: "12" gives
    // "0", not "9". Only the leading number counts, so "5 s" gives "5". The fax retries setting
    // differs here, as it stops at its upper limit.
    void disconnectRemoveTakesOnlyZeroToNine_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("expected");
        QTest::newRow("three") << "3"
                               << "3";
        QTest::newRow("twelve") << "12"
                                << "0";
        QTest::newRow("negative") << "-1"
                                  << "0";
        QTest::newRow("text") << "abc"
                              << "0";
        QTest::newRow("leading number") << "5 s"
                                        << "5";
    }
    void disconnectRemoveTakesOnlyZeroToNine()
    {
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        ProgramFolderFixture fixture;
        Settings::write(QStringLiteral("system"), QStringLiteral("disconnectremove"), stored);
        loadMainWindow();
        QCOMPARE(gDisconnectRemove, expected);
    }

    // Start-up must survive a port that another program holds. It reports the port once, stays
    // without a listener and keeps the rest of the station server usable.
    void stationListenerReportsABusyPortOnce()
    {
        ProgramFolderFixture fixture(9);
        QTcpServer occupier;
        // Port 0 lets the system choose a free port, so the test does not depend on a fixed number
        // being free. The occupier keeps it for the whole test.
        QVERIFY(occupier.listen(QHostAddress::Any, 0));
        Settings::write(
            QStringLiteral("networksetup"), QStringLiteral("listensock"), QString::number(occupier.serverPort()));
        MainForm *main = loadMainWindow();
        // Counts this one text, so a repeated report fails while other messages would not. The
        // checks that follow also expect it to be the first box shown.
        QCOMPARE(Msg::Hook::shownTexts().count(
                     QStringLiteral("The TCP port you selected for the network is already in use on this computer by "
                                    "another program. Please change the port in Setup/Network.")),
            1);
        QCOMPARE(Msg::Hook::shown().first().title, gEditionName);
        QCOMPARE(Msg::Hook::shown().first().icon, Msg::Critical);
        QVERIFY(!main->ListenSock->isListening());
        // Its connection records exist all the same.
        QVERIFY(main->stationServer());
        // The 25 records are created although listening failed, so code that walks through them
        // finds the same set as usual.
        QCOMPARE(main->stationServer()->socketCount(), 25);
    }

    void networkSetupOpensTheNetworkSetup()
    {
        ProgramFolderFixture fixture(9);
        MainForm *main = loadMainWindow();
        QString shownTitle;
        onNextModalDialog([&shownTitle](QDialog *dialog) {
            shownTitle = dialog->windowTitle();
            // Hiding a QDialog ends its modal loop just as rejecting it does, so trigger()
            // returns.
            dialog->hide();
        });
        main->mNetworkSetup->trigger();
        QCOMPARE(shownTitle, QStringLiteral("Network Setup"));
    }

    // Each edition words the counts in its own way: edition 2 leaves fax out, edition 9 leaves
    // voice out, and edition 11 shows a fax count even when it is 0. The workstation shows no
    // counts and keeps the "mail" picture with both at 0.
    void captionsAndMailPictureFollowTheCounts_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<int>("voice");
        QTest::addColumn<int>("fax");
        QTest::addColumn<QString>("shortCaption");
        QTest::addColumn<QString>("fullCaption");
        QTest::addColumn<QString>("image");
        QTest::newRow("boards, none") << 2 << 0 << 0 << "0 V"
                                      << "Parlomax Pro   0 Voice"
                                      << "nomail";
        QTest::newRow("modems, both") << 4 << 3 << 2 << "3 V,2 F"
                                      << "Parlomax Pro   3 Voice, 2 Fax"
                                      << "mail";
        QTest::newRow("workstation") << 1 << 0 << 0 << "Workstation"
                                     << "Workstation"
                                     << "mail";
        QTest::newRow("fax server") << 9 << 4 << 2 << "2 Fax"
                                    << "Fax Server -  2 Fax"
                                    << "mail";
        QTest::newRow("answerphone") << 11 << 1 << 0 << "1 V,0 F"
                                     << "1 Voice, 0 Fax"
                                     << "mail";
    }
    // UpdateMessageIndicator turns the two global counts and the edition into both captions, the
    // window title and the toolbar picture.
    void captionsAndMailPictureFollowTheCounts()
    {
        QFETCH(int, edition);
        QFETCH(int, voice);
        QFETCH(int, fax);
        QFETCH(QString, shortCaption);
        QFETCH(QString, fullCaption);
        QFETCH(QString, image);
        ProgramFolderFixture fixture(edition);
        MainForm *main = form<MainForm>();
        // The counts are set after the form has been created, directly before the call that reads
        // them.
        gNewVoiceMessages = voice;
        gNewFaxMessages = fax;
        UpdateMessageIndicator();
        QCOMPARE(gCaptionShort, shortCaption);
        QCOMPARE(gCaptionFull, fullCaption);
        QCOMPARE(main->windowTitle(), fullCaption);
        QCOMPARE(main->toolbarImage(QStringLiteral("buttonmessage")), image);
        // The fax server also discards the voice count: the 4 set above must be 0 after the
        // update.
        if (edition == 9)
            QCOMPARE(gNewVoiceMessages, 0);
    }

    // A message counts as new when its ".new" marker and its message file are both there. Mailbox
    // 300 gets no folder at all, which must count as nothing and not as an error.
    void countingNeedsTheMessageFileBesideItsMarker()
    {
        ProgramFolderFixture fixture(4);
        QVERIFY(createMissingDatabases());
        QSqlDatabase db = Db::open(QStringLiteral("setup"), Db::voicePath());
        for (const char *box : { "200", "300" })
            QVERIFY(Db::exec(
                db, QStringLiteral("INSERT INTO UserInfo (mailboxnr) VALUES (?)"), { QString::fromLatin1(box) }));
        Db::close(QStringLiteral("setup"));
        // Traced: box100 gives v1 and v2, while f7 has a marker but no ".tif" and is left out.
        // box200 gives v12, v13 and the fax f8; v14 is marked ".old" and is left out. That makes 4
        // voice messages and 1 fax.
        for (const char *name : { "box100/v1.new", "box100/v1.wav", "box100/v2.new", "box100/v2.wav", "box100/f7.new",
                 "box200/v12.new", "box200/v12.wav", "box200/v13.new", "box200/v13.wav", "box200/f8.new",
                 "box200/f8.tif", "box200/v14.old", "box200/v14.wav" })
            writeText(gMessagesDir + QString::fromLatin1(name), "x");
        CountNewMessages();
        QCOMPARE(gNewVoiceMessages, 4);
        QCOMPARE(gNewFaxMessages, 1);
    }

    // The folder name comes from the mailbox number in the database, so the number is cleaned
    // before it becomes part of a path. Blanks round " 205 " are dropped and box205 is counted; a
    // number with path parts reaches no folder.
    void countingFollowsTheFolderRule()
    {
        ProgramFolderFixture fixture(4);
        QVERIFY(createMissingDatabases());
        {
            QSqlDatabase db = Db::open(QStringLiteral("setup"), Db::voicePath());
            for (const char *box : { " 205 ", "/../../x" })
                QVERIFY(Db::exec(
                    db, QStringLiteral("INSERT INTO UserInfo (mailboxnr) VALUES (?)"), { QString::fromLatin1(box) }));
        }
        Db::close(QStringLiteral("setup"));
        for (const char *name : { "box205/v1.new", "box205/v1.wav", "box205/f2.new", "box205/f2.tif" })
            writeText(gMessagesDir + QString::fromLatin1(name), "x");
        // What "box" + "/../../x" would reach: outside the store.
        for (const char *name : { "x/v1.new", "x/v1.wav" })
            writeText(gProgramDir + QString::fromLatin1(name), "x");
        CountNewMessages();
        // A count of 2 would mean that the x folder outside the message store had been included.
        QCOMPARE(gNewVoiceMessages, 1);
        QCOMPARE(gNewFaxMessages, 1);
    }

    void startUpFinishesDeletionsWhereTheVoiceSystemRuns_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<bool>("erased");
        QTest::newRow("edition 2") << 2 << true;
        QTest::newRow("edition 6") << 6 << false;
    }
    // A ".del" marker beside a message stands for a deletion that was not completed. Loading
    // finishes it in edition 2 and leaves everything alone in edition 6. The message and its
    // marker must go together or stay together.
    void startUpFinishesDeletionsWhereTheVoiceSystemRuns()
    {
        QFETCH(int, edition);
        QFETCH(bool, erased);
        ProgramFolderFixture fixture(edition);
        for (const char *name : { "box100/v13.del", "box100/v13.wav", "box100/v13.txt" })
            writeText(gMessagesDir + QString::fromLatin1(name), "x");
        loadMainWindow();
        QCOMPARE(QFile::exists(gMessagesDir + QStringLiteral("box100/v13.wav")), !erased);
        QCOMPARE(QFile::exists(gMessagesDir + QStringLiteral("box100/v13.del")), !erased);
        // The window is closed while the fixture's folder is still there, since cleanup runs after
        // the fixture has been destroyed.
        unloadForm<MainForm>();
    }

    // The dialer shows the mail state in two places, and one UpdateMessageIndicator call must
    // change both.
    void dialerMailPictureFollowsTheCounts()
    {
        ProgramFolderFixture fixture(11);
        loadMainWindow();
        // The check shows that loading the main window in edition 11 has brought the dialer along;
        // the test does not create it.
        DialerForm *dialer = loadedForm<DialerForm>();
        QVERIFY(dialer);
        // A lambda, so that the same two pictures are read again after the count has changed:
        // first the large button, then the toolbar button.
        const auto pictures = [dialer] {
            return QStringList { dialer->MailButton->property("imageKey").toString(),
                dialer->toolbarButton(QStringLiteral("messages"))->property("imageKey").toString() };
        };
        QCOMPARE(pictures(), (QStringList { "nomail", "nomail" }));
        // isVisibleTo tells whether the toolbar would show if the dialer did, so the answer does
        // not depend on the dialer being on screen.
        QVERIFY(!dialer->Toolbar1->isVisibleTo(dialer));
        // What saving a voice message does.
        ++gNewVoiceMessages;
        UpdateMessageIndicator();
        QCOMPARE(pictures(), (QStringList { "mail", "mail" }));
        unloadForm<MainForm>();
    }

    // The dialer's mail button and its toolbar button must both run the main window's View
    // Messages, which opens the message overview once per press.
    void dialerMailButtonRunsViewMessages()
    {
        ProgramFolderFixture fixture(11);
        // The overview's event loop would run the start of the answering script, which this
        // folder lacks.
        loadMainWindow()->StartTimer->setEnabled(false);
        DialerForm *dialer = loadedForm<DialerForm>();
        QVERIFY(dialer);
        frmLoadMessages::setTestDriver([](frmLoadMessages &loader) { loader.LoadTimer->fire(); });
        int opened = 0;
        MessageOverViewform::setTestDriver([&opened](MessageOverViewform &window) {
            ++opened;
            window.hide();
        });
        // Compared after each press and not just at the end, so a pointer left over by the first
        // press cannot be hidden by the second.
        QCursor *const pointerBefore = QApplication::overrideCursor();
        for (const auto &press :
            std::initializer_list<std::function<void()>> { [dialer] { dialer->MailButton->click(); },
                [dialer] { dialer->toolbarButton(QStringLiteral("messages"))->trigger(); } }) {
            // View Messages ends by restoring the pointer the message overview leaves.
            press();
            QCOMPARE(QApplication::overrideCursor(), pointerBefore);
        }
        MessageOverViewform::setTestDriver({});
        frmLoadMessages::setTestDriver({});
        QCOMPARE(opened, 2);
        unloadForm<MainForm>();
    }

    // Follows the tree through a line's life. Each device has a top node "M" plus its port number,
    // with a status child "T" plus the same number; script, caller and called number are added as
    // children and removed again.
    void statusWindowTracksEachDevice()
    {
        ProgramFolderFixture fixture;
        gPortTable.clear();
        gPortTable.append(noDeviceRow());
        gPortTable.append(device(1, QStringLiteral("Line A")));
        // The comma in the name matters: a status change shows the name only up to the first
        // comma, so this device reads "Board,Ringing" below.
        gPortTable.append(device(2, QStringLiteral("Board, channel 2")));
        gPortTable.append(device(3, QStringLiteral("Old modem"), QStringLiteral("not supported")));
        frmStatus *status = form<frmStatus>();
        status->AddPorts();
        // Called a second time on purpose: devices that are already listed must not be added
        // again. Of the three devices the unsupported one is left out, so 2 remain.
        status->AddPorts();
        QCOMPARE(status->Statuslist->topLevelItemCount(), 2);
        QCOMPARE(status->node(QStringLiteral("M1"))->text(0), QStringLiteral("Line A, Not Active"));
        QCOMPARE(status->node(QStringLiteral("T1"))->text(0), QStringLiteral("Status: Not Active"));
        QCOMPARE(frmStatus::imageKeyOf(status->node(QStringLiteral("M1"))), QStringLiteral("modem"));
        QVERIFY(!status->node(QStringLiteral("M3")));

        status->ChangeStatus(QStringLiteral("Waiting for Incoming Call"), QStringLiteral("answerphone"), 1);
        QCOMPARE(status->node(QStringLiteral("M1"))->text(0), QStringLiteral("Line A,Waiting for Incoming Call"));
        QCOMPARE(status->node(QStringLiteral("T1"))->text(0), QStringLiteral("Status: Waiting for Incoming Call"));
        QCOMPARE(frmStatus::imageKeyOf(status->node(QStringLiteral("T1"))), QStringLiteral("answerphone"));
        status->ChangeStatus(QStringLiteral("Ringing"), QStringLiteral("answer"), 2);
        QCOMPARE(status->node(QStringLiteral("M2"))->text(0), QStringLiteral("Board,Ringing"));

        status->ChangeScript(QStringLiteral("first.cfe"), 1);
        // A second script for the same port replaces the text of its node. With status, script,
        // caller and called number the device then has 4 children, not 5.
        status->ChangeScript(QStringLiteral("second.cfe"), 1);
        status->ChangeCallerID(QStringLiteral("555 1234, Ann"), 1);
        status->ChangeCalledID(QStringLiteral("100"), 1);
        QTreeWidgetItem *deviceNode = status->node(QStringLiteral("M1"));
        QCOMPARE(deviceNode->childCount(), 4);
        QCOMPARE(deviceNode->child(1)->text(0), QStringLiteral("Script:second.cfe"));
        QCOMPARE(deviceNode->child(2)->text(0), QStringLiteral("555 1234, Ann"));

        status->ChangeCallerID(QString(), 1);
        // An empty caller removes the node, taking 4 children to 3. The repeated call finds
        // nothing to remove and must do no harm.
        status->ChangeCallerID(QString(), 1);
        QCOMPARE(deviceNode->childCount(), 3);
        // Going to "Not Active" clears what belonged to the call, so only the status node is left
        // and its picture is empty.
        status->ChangeStatus(QStringLiteral("Not Active"), QString(), 1);
        QCOMPARE(deviceNode->childCount(), 1);
        QCOMPARE(frmStatus::imageKeyOf(status->node(QStringLiteral("T1"))), QString());
        // A port without nodes changes nothing.
        status->ChangeStatus(QStringLiteral("x"), QString(), 9);
        status->ChangeScript(QStringLiteral("x"), 9);
        QCOMPARE(status->Statuslist->topLevelItemCount(), 2);
        // The port table is global and outlasts the window, so it is emptied for the tests that
        // follow.
        gPortTable.clear();
    }

    // The column is as wide as the widest node, as the view itself measures the whole column,
    // whichever node grew, shrank or went; a larger font widens it.
    void statusWindowColumnFitsItsWidestNode()
    {
        ProgramFolderFixture fixture;
        gPortTable.clear();
        gPortTable.append(noDeviceRow());
        gPortTable.append(device(1, QStringLiteral("Line A")));
        gPortTable.append(device(2, QStringLiteral("Line B")));
        frmStatus *status = form<frmStatus>();
        status->AddPorts();
        status->show();
        QTreeWidget *list = status->Statuslist;
        const QString longCaller = QStringLiteral("0123456789, Maria Example, Example Trading Company Limited");
        // The steps build on one another: each starts from the tree the one before has left. The
        // first does nothing and so checks the width straight after AddPorts.
        const std::function<void()> steps[] = {
            [] {},
            [&] { status->ChangeCallerID(longCaller, 2); },
            [&] { status->ChangeStatus(QStringLiteral("Ringing (1)"), QStringLiteral("answer"), 1); },
            [&] { status->ChangeStatus(QStringLiteral("Playing Options for Recording Greeting"), QString(), 1); },
            // The widest goes, then shrinks.
            [&] { status->ChangeCallerID(QString(), 2); },
            [&] { status->ChangeStatus(QStringLiteral("Off Hook"), QStringLiteral("answerphone"), 1); },
            [&] { status->ChangeScript(QStringLiteral("a script with a rather long name.vrs"), 2); },
            [&] { list->setFont(QFont(list->font().family(), list->font().pointSize() * 2)); },
        };
        int step = 0;
        for (const std::function<void()> &change : steps) {
            change();
            // Read before resizeColumnToContents below, which sets the width itself and would wipe
            // out the value under test.
            const int shown = list->columnWidth(0);
            for (QTreeWidgetItemIterator node(list); *node; ++node) {
                // A top node is indented once and a child twice, so the text needs that many
                // indentations plus its own width in the current font.
                const int indented = ((*node)->parent() ? 2 : 1) * list->indentation();
                QVERIFY2(shown >= indented + list->fontMetrics().horizontalAdvance((*node)->text(0)),
                    qPrintable(QStringLiteral("step %1: %2 is cut").arg(step).arg((*node)->text(0))));
            }
            // The view now measures the column itself. An equal width afterwards shows that the
            // column was not too wide either, which the check for cut text cannot tell.
            list->resizeColumnToContents(0);
            QVERIFY2(shown == list->columnWidth(0),
                qPrintable(QStringLiteral("step %1: %2 px, needs %3").arg(step).arg(shown).arg(list->columnWidth(0))));
            ++step;
        }
        gPortTable.clear();
    }

    // The menu tick, the window and the stored setting must agree after opening from the menu and
    // after closing by the user.
    void showStatusWindowTogglesAndRemembers()
    {
        ProgramFolderFixture fixture;
        MainForm *main = loadMainWindow();
        main->show();
        frmStatus *status = form<frmStatus>();
        QVERIFY(!main->mShowStatusWindow->isChecked());
        QVERIFY(!status->isVisible());
        main->mShowStatusWindow->trigger();
        QVERIFY(main->mShowStatusWindow->isChecked());
        QVERIFY(status->isVisible());
        // Stored at once and not at program end, so the choice is kept even if the program stops
        // abruptly.
        QCOMPARE(
            Settings::read(QStringLiteral("statuswindow"), QStringLiteral("show"), QString()), QStringLiteral("1"));
        // The user's close only hides it and unticks the entry.
        status->close();
        QVERIFY(loadedForm<frmStatus>());
        QVERIFY(!status->isVisible());
        QVERIFY(!main->mShowStatusWindow->isChecked());
        QCOMPARE(
            Settings::read(QStringLiteral("statuswindow"), QStringLiteral("show"), QString()), QStringLiteral("0"));
    }

    // The stored setting is applied during loading, so it is written first. No menu entry is
    // triggered here.
    void statusWindowShownAtStartWhenStored()
    {
        ProgramFolderFixture fixture;
        Settings::write(QStringLiteral("statuswindow"), QStringLiteral("show"), QStringLiteral("1"));
        MainForm *main = loadMainWindow();
        main->show();
        QVERIFY(main->mShowStatusWindow->isChecked());
        QVERIFY(form<frmStatus>()->isVisible());
    }

    // Calls the queue step directly, without the timer, and follows three rows: a missing source,
    // a normal move and a missing destination folder. The row count goes 3, 2, 1, stays at 1 while
    // the folder is missing, and reaches 0 once it exists.
    void fileMoveQueueMovesOneFilePerTickOldestFirst()
    {
        ProgramFolderFixture fixture;
        QVERIFY(createMissingDatabases());
        QSqlDatabase db = Db::open(QStringLiteral("queue"), Db::voicePath());
        writeText(fixture.path(QStringLiteral("temp/rec1.wav")), "first");
        writeText(fixture.path(QStringLiteral("temp/rec2.wav")), "second");
        // The second row's destination already exists, so that move has to replace the old
        // greeting.
        writeText(fixture.path(QStringLiteral("uservox/grt100.wav")), "old greeting");
        const auto queue = [&](const QString &source, const QString &destination) {
            QVERIFY(Db::exec(db, QStringLiteral("INSERT INTO FilesToCopy (Source, Destination) VALUES (?, ?)"),
                { fixture.path(source), fixture.path(destination) }));
        };
        queue(QStringLiteral("temp/gone.wav"), QStringLiteral("uservox/grt300.wav"));
        queue(QStringLiteral("temp/rec1.wav"), QStringLiteral("uservox/grt100.wav"));
        queue(QStringLiteral("temp/rec2.wav"), QStringLiteral("nosuchfolder/grt200.wav"));
        const auto rowsLeft
            = [&] { return Db::scalar(db, QStringLiteral("SELECT count(*) FROM FilesToCopy")).toInt(); };

        moveNextQueuedFile(db); // the missing source is dropped, not retried for ever
        QCOMPARE(rowsLeft(), 2);
        moveNextQueuedFile(db);
        QCOMPARE(fixture.readFile(QStringLiteral("uservox/grt100.wav")), QByteArray("first"));
        QVERIFY(!QFile::exists(fixture.path(QStringLiteral("temp/rec1.wav"))));
        QCOMPARE(rowsLeft(), 1);
        moveNextQueuedFile(db); // the destination folder is missing: kept for a later tick
        moveNextQueuedFile(db);
        QCOMPARE(rowsLeft(), 1);
        QVERIFY(QFile::exists(fixture.path(QStringLiteral("temp/rec2.wav"))));
        // With the folder in place the waiting row succeeds by itself; nothing has to be queued
        // again.
        QDir().mkpath(fixture.path(QStringLiteral("nosuchfolder")));
        moveNextQueuedFile(db);
        QCOMPARE(rowsLeft(), 0);
        QCOMPARE(fixture.readFile(QStringLiteral("nosuchfolder/grt200.wav")), QByteArray("second"));
        Db::close(QStringLiteral("queue"));
    }

    // Uses the main window's own CopyTimer. A row whose copy fails moves behind the others, so one
    // bad destination delays itself and not the whole queue, and it is tried again later.
    void aFailingCopyDoesNotHoldBackTheRowsBehindIt()
    {
        ProgramFolderFixture fixture;
        MainForm *main = loadMainWindow();
        writeText(fixture.path(QStringLiteral("temp/late.wav")), "late");
        writeText(fixture.path(QStringLiteral("temp/good.wav")), "good");
        QSqlDatabase db = main->voiceConnection();
        // Each text holds source and destination, divided by "|". The row that cannot succeed yet
        // goes in first.
        for (const char *row : { "temp/late.wav|later/grt300.wav", "temp/good.wav|uservox/grt100.wav" }) {
            const QStringList paths = QString::fromLatin1(row).split(u'|');
            QVERIFY(Db::exec(db, QStringLiteral("INSERT INTO FilesToCopy (Source, Destination) VALUES (?, ?)"),
                { fixture.path(paths[0]), fixture.path(paths[1]) }));
        }
        // Lists the waiting sources by FID, the order in which they are taken, so a row that went
        // to the back shows up last.
        const auto queued = [&] {
            QStringList sources;
            QSqlQuery rows = Db::select(db, QStringLiteral("SELECT Source FROM FilesToCopy ORDER BY FID"));
            while (rows.next())
                sources.append(QFileInfo(rows.value(0).toString()).fileName());
            return sources;
        };

        main->CopyTimer->fire(); // the folder "later" is missing: the row goes to the back
        QCOMPARE(queued(), QStringList { QStringLiteral("good.wav") } << QStringLiteral("late.wav"));
        main->CopyTimer->fire();
        QCOMPARE(fixture.readFile(QStringLiteral("uservox/grt100.wav")), QByteArray("good"));
        QCOMPARE(queued(), QStringList { QStringLiteral("late.wav") });
        main->CopyTimer->fire(); // still missing: still queued
        QCOMPARE(queued(), QStringList { QStringLiteral("late.wav") });
        // The timer must keep running after a failed copy, otherwise the waiting file would not be
        // moved once its folder appears.
        QVERIFY(main->CopyTimer->Enabled());

        QDir().mkpath(fixture.path(QStringLiteral("later")));
        main->CopyTimer->fire();
        QVERIFY(queued().isEmpty());
        QCOMPARE(fixture.readFile(QStringLiteral("later/grt300.wav")), QByteArray("late"));
        QVERIFY(!QFile::exists(fixture.path(QStringLiteral("temp/late.wav"))));
        unloadForm<MainForm>();
    }

    // Checks the window type, the title-bar buttons and the fixed size of the smaller windows by
    // building each one without showing it.
    void windowsHaveTheFramesTheyAreGiven()
    {
        ProgramFolderFixture fixture(11);
        // Created in advance so that a form which reads the databases while it is being built
        // finds them.
        QVERIFY(createMissingDatabases());
        enum Close { NoCloseBox, CloseBox };
        struct Frame {
            const char *name;
            std::function<QWidget *()> make;
            Qt::WindowType type;
            Close close;
        };
        // Each entry is a function that builds its window inside the loop, so a window exists only
        // during its own checks; the name is printed when a check fails.
        const Frame frames[] = {
            { "file chooser", [] { return new VoiceFileForm(); }, Qt::Dialog, NoCloseBox },
            { "auto-run list", [] { return new frmAutoRun(); }, Qt::Dialog, CloseBox },
            { "auto-run entry", [] { return new frmEditAutorun(); }, Qt::Tool, CloseBox },
            { "shut-down wait", [] { return new frmShutDown(); }, Qt::Tool, NoCloseBox },
            { "tips", [] { return new frmTip(); }, Qt::Dialog, CloseBox },
            { "answer-phone setup", [] { return new frmSetupAnswerPhone(); }, Qt::Tool, NoCloseBox },
            { "busy time-out", [] { return new BusyTimeOut(); }, Qt::Tool, CloseBox },
            { "folder chooser", [] { return new SelectDirectoryForm(); }, Qt::Dialog, NoCloseBox },
            { "remote folder", [] { return new Remoteform(); }, Qt::Dialog, NoCloseBox },
            { "date picker", [] { return new frmDatePicker(); }, Qt::Tool, CloseBox },
            { "firewall advice", [] { return new frmFirewall(); }, Qt::Tool, CloseBox },
        };
        for (const Frame &frame : frames) {
            std::unique_ptr<QWidget> window(frame.make());
            const Qt::WindowFlags flags = window->windowFlags();
            // The type is compared whole, because Qt::Tool and Qt::Dialog share bits and testing a
            // single flag could confuse them.
            QVERIFY2(window->windowType() == frame.type, frame.name);
            QVERIFY2(!flags.testFlag(Qt::WindowMinimizeButtonHint), frame.name);
            QVERIFY2(!flags.testFlag(Qt::WindowMaximizeButtonHint), frame.name);
            QVERIFY2(flags.testFlag(Qt::WindowCloseButtonHint) == (frame.close == CloseBox), frame.name);
            QVERIFY2(window->minimumSize() == window->maximumSize(), frame.name); // fixed border
        }
        frmSplash splash; // no caption and no title-bar buttons at all
        QVERIFY(splash.windowFlags().testFlag(Qt::FramelessWindowHint));
    }

    // File > Exit ends the process at once; a fax going out on a slot first keeps its try in
    // its queue row, so it goes again at the next start.
    void exitKeepsTheTryOfAFaxGoingOut()
    {
        ProgramFolderFixture fixture(4);
        loadMainWindow();
        bool ended = false;
        // The hook takes the place of ending the process, so the test survives the exit and can
        // look at what it left behind.
        setEndProcessHook([&ended] { ended = true; });
        Tel::SimDriver::setSpeedUp(100);
        Tel::SimDriver::setLogging(true);
        // Switches the simulator's logging off on any way out of the test, including a failed
        // check.
        const auto noLog = qScopeGuard([] { Tel::SimDriver::setLogging(false); });
        Tel::SimDriver::setOutgoingFate(2, Tel::SimDriver::Fate::Answer);
        const std::unique_ptr<Tel::TapiObject> tapi = Tel::createTapiObject();
        QCOMPARE(tapi->initialize(), int(Tel::S_OK));
        const Tel::CallPtr call = tapi->address(2)->createCall(
            QString(), Tel::LINEADDRESSTYPE_PHONENUMBER, Tel::TAPIMEDIATYPE_DATAMODEM, nullptr);
        // In pass-through mode TAPI opens the device without dialling, so the number in the log
        // further down was dialled by the fax engine. The connect call returns at once, hence the
        // wait for the connected state.
        QVERIFY(call && call->setBearerMode(Tel::LINEBEARERMODE_PASSTHROUGH) == Tel::S_OK);
        QCOMPARE(call->connect(false), int(Tel::S_OK));
        QTRY_COMPARE(call->state(), int(Tel::CS_CONNECTED));
        const QString pages = fixture.path(QStringLiteral("faxout/zrf1.tif"));
        QVERIFY(FaxFixture::writeFaxTiff(pages));
        const QSqlDatabase queue = Db::shared(Db::faxPath());
        QVERIFY(Db::exec(queue,
            QStringLiteral("INSERT INTO faxes (tofax, attachments, total_tries, last_try, current_status) VALUES "
                           "('5550199', ?, 1, 1, 'pending')"),
            { pages + QStringLiteral("+") }));
        // Ties slot 1 to the queue row. The exit needs this id to know which row to put back.
        gSendFaxId[1] = Db::scalar(queue, QStringLiteral("SELECT max(faxid) FROM faxes")).toInt();
        Fax::EngineControl *control = FaxControls::senditMan(1);
        control->setProperty(Fax::EngineControl::FilesToSend, pages);
        control->setProperty(Fax::EngineControl::NumberToDial, QStringLiteral("5550199"));
        // The engine talks to the modem through the handle of the open call, so the call must be
        // connected before the handle is passed on.
        control->setProperty(Fax::EngineControl::PortHandle,
            Tel::deviceIdentifierValue(call->deviceId(QStringLiteral("comm/datamodem"))));
        QVERIFY(control->send());
        // Waits until dialling has really begun; an earlier exit would find no fax going out.
        QTRY_VERIFY(!Tel::SimDriver::log().dialled.isEmpty());

        loadedForm<MainForm>()->CmenuFileExit->trigger();
        // In the real program the process is gone by now. Here it goes on, so the wait pointer set
        // by the exit is taken off by hand.
        QApplication::restoreOverrideCursor();
        QVERIFY(ended);
        QVERIFY(!control->isRunning());
        // The exit closed the program's connections: the row is read from the file.
        QCOMPARE(Db::scalar(Db::shared(Db::faxPath()),
                     QStringLiteral("SELECT last_try || current_status FROM faxes WHERE faxid = ?"), { gSendFaxId[1] })
                     .toString(),
            QStringLiteral("0pending"));
        call->disconnect(Tel::DC_NORMAL);
    }

    // The shut-down window looks for other open windows at each tick, lists their titles and hides
    // itself once none is left. The first check comes after 500 ms and later ones every 2000 ms.
    void shutDownWaitsForOtherWindows()
    {
        ProgramFolderFixture fixture;
        auto *other = new PrintJobWindow();
        // Closing must really destroy this window; one that was only hidden would still exist at
        // the next check.
        other->setAttribute(Qt::WA_DeleteOnClose);
        other->setWindowTitle(QStringLiteral("Sending a fax"));
        other->show();
        auto *wait = new frmShutDown();
        wait->show();
        QVERIFY(wait->Timer1->Enabled());
        QCOMPARE(wait->Timer1->Interval(), 500);
        QCOMPARE(wait->List1->count(), 0); // empty until the first check

        wait->Timer1->fire();
        QCOMPARE(wait->List1->count(), 1);
        QCOMPARE(wait->List1->item(0)->text(), QStringLiteral("Sending a fax"));
        QVERIFY(wait->isVisible());
        QVERIFY(wait->Timer1->Enabled());
        QCOMPARE(wait->Timer1->Interval(), 2000);

        other->close();
        // DeleteOnClose merely posts the deletion, and no event loop runs here to carry it out. It
        // is delivered explicitly, so the window is gone before the next tick.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        wait->Timer1->fire();
        QVERIFY(!wait->isVisible()); // hiding ends the modal display
        QVERIFY(!wait->Timer1->Enabled());
        // The window only hides when it is done, so the test that created it also deletes it.
        delete wait;
    }
};

// QTEST_MAIN creates the QApplication that the widgets need. The moc output is included below
// because classes with Q_OBJECT are defined in this source file and not in a header.
QTEST_MAIN(TestMainForm)
#include "tst_main_form.moc"

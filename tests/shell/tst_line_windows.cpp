// Line windows as the main window makes them: numbering, captions, the auto-run list, the
// close request while a line is active, the Action menu, and Receive a Fax.

#include "core/app_state.h"
#include "core/database.h"
#include "core/port_record.h"
#include "core/schema.h"
#include "core/settings.h"
#include "core/timer.h"
#include "dialer/dialer_form.h"
#include "editor/script_editor.h"
#include "line/call_state.h"
#include "line/line_control.h"
#include "line/line_slots.h"
#include "line_window/line_window.h"
#include "line_window/status_display.h"
#include "platform/telephony/backend.h"
#include "script/action_types.h"
#include "script/default_scripts.h"
#include "script/script_file.h"
#include "shell/frm_status.h"
#include "shell/main_form.h"
#include "shell/stop_signals.h"
#include "support/fixture.h"
#include "telephony/port_table.h"
#include "widgets/forms.h"
#include "widgets/message_box.h"
#include "widgets/voice_file_form.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>

namespace {

// One text per window, in the order of opening: tag, caption and "v" or "h", as in "Index 1|Script
// 1...|v". The last part asks the MDI frame around the window with isHidden(), not isVisible(),
// because a frame that was shown counts as invisible as long as the main window itself is not
// shown.
QStringList windowIdentities()
{
    QStringList identities;
    for (ScriptFrm *window : ScriptFrm::openWindows())
        identities.append(window->Tag() + u'|' + window->caption() + u'|'
            + (window->parentWidget() && !window->parentWidget()->isHidden() ? u'v' : u'h'));
    return identities;
}

// Makes a real script file by sending the default answering script through the program's own
// encoder, so the tests open what the program itself would save.
void writeScript(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    ScriptModel model;
    DefaultScripts::fillAnsweringScript(model);
    QByteArray bytes;
    QString error;
    QVERIFY2(ScriptFile::encode(ScriptFile::contentOf(model), bytes, &error), qPrintable(error));
    QVERIFY2(ScriptFile::writeFile(path, bytes, &error), qPrintable(error));
}

// Rows must be in the table before Form_Load() runs, since that is where the list is read. An
// autoload of 0 keeps a row from being opened; autoactivate asks for the line to be started as
// well. The connection has a name of its own and is closed again at once.
void addAutorunRow(const QString &file, const QString &device, int autoload, int autoactivate)
{
    QSqlDatabase db = Db::open(QStringLiteral("autorun setup"), Db::voicePath());
    QVERIFY(Db::exec(db,
        QStringLiteral("INSERT INTO Autorun (filename, tapidevice, autoload, autoactivate) "
                       "VALUES (?, ?, ?, ?)"),
        { file, device, autoload, autoactivate }));
    Db::close(QStringLiteral("autorun setup"));
}

// A window of the program that counts how often it was cancelled.
class CountedDialog : public QDialog {
    Q_OBJECT
public:
    using QDialog::QDialog;
    int cancels = 0;
    // Counts the cancel and hands it on; without the call to the base class, exec() would not
    // return.
    void reject() override
    {
        ++cancels;
        QDialog::reject();
    }
};

} // namespace

// Tests run on the real main window and simulated devices. Numbers, slots and the port table are
// shared state, so init() builds a fresh program folder and cleanup() stops lines before it
// unloads the windows.
class TestLineWindows : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        m_fixture = std::make_unique<ProgramFolderFixture>();
        // Some tests write rows into the voice database before the main window has loaded, so the
        // tables must exist already.
        QVERIFY(createMissingDatabases());
    }
    void cleanup()
    {
        // A main window with an active line refuses to close, so lines are stopped first. The call
        // is a toggle and would start an idle line, hence the condition.
        for (ScriptFrm *window : ScriptFrm::openWindows()) {
            if (window->lineControl().isActive())
                window->Connect_Disconnect();
        }
        unloadForm<MainForm>();
        unloadForm<frmStatus>();
        unloadForm<DialerForm>();
        m_fixture.reset();
    }

    void rightClickInAScriptOpensTheActionMenu()
    {
        MainForm *main = form<MainForm>();
        main->show();
        main->CMenuFileNew_Click();
        ScriptFrm *window = ScriptFrm::openWindows().first();
        // The click goes to the viewport, because a scroll area receives its mouse events there
        // and not on its own frame.
        QWidget *tree = window->ScriptWindow->viewport();
        QTRY_VERIFY(tree->isVisible());
        QTest::mouseClick(tree, Qt::RightButton, {}, QPoint(5, 5));
        QTRY_VERIFY(main->mAction->isVisible());
        // Closes the popup so that it does not stay open into cleanup().
        main->mAction->hide();
    }

    void actionMenuInsertsIntoTheActiveLineWindow()
    {
        // Form_Load() may bring up modal dialogs, which would hold the test; they are closed
        // automatically until it has returned.
        autoCloseModalDialogs();
        MainForm *main = form<MainForm>();
        main->Form_Load();
        stopAutoCloseModalDialogs();
        main->show();
        main->CMenuFileNew_Click();
        const QList<ScriptFrm *> windows = ScriptFrm::openWindows();
        QCOMPARE(windows.size(), 1);
        QAction *sqlQuery = nullptr;
        // Finds the entry by the action type stored in its data, so the order and the texts of the
        // menu do not matter.
        for (QAction *entry : main->mInsertAction) {
            if (entry->data().toInt() == ActionSqlQuery)
                sqlQuery = entry;
        }
        QVERIFY(sqlQuery);
        sqlQuery->trigger();
        // The new action gets the next free key, "ID 3", and is placed ahead of the existing "ID
        // 2" under "ID 1". It is also selected, so a further insert starts from it.
        QCOMPARE(windows.first()->script().Tree.childrenOf(QStringLiteral("ID 1")),
            (QStringList { QStringLiteral("ID 3"), QStringLiteral("ID 2") }));
        QCOMPARE(windows.first()->editor().selectedKey(), QStringLiteral("ID 3"));
    }

    void numbersAreNeverReused()
    {
        MainForm *main = form<MainForm>();
        main->CMenuFileNew_Click();
        // The chooser is cancelled, yet Open has already taken number 2. The count therefore ends
        // at 3 with two windows, and the second New becomes Script 3 and not Script 2.
        VoiceFileForm::setTestDriver([](VoiceFileForm &chooser) { chooser.reject(); });
        main->CMenuFileOpen_Click();
        main->CMenuFileNew_Click();
        QCOMPARE(main->lScriptcount, 3);
        const QStringList windows = windowIdentities();
        QCOMPARE(windows.size(), 2);
        QVERIFY(windows[0].startsWith(QStringLiteral("Index 1|Script 1")));
        QVERIFY(windows[1].startsWith(QStringLiteral("Index 3|Script 3")));
        QVERIFY(windows[0].endsWith(u'v'));
    }

    void openedScriptKeepsTheCaptionOfItsFile()
    {
        writeScript(m_fixture->path(QStringLiteral("scripts/office.cfe")));
        MainForm *main = form<MainForm>();
        const QString path = m_fixture->path(QStringLiteral("scripts/office.cfe"));
        // Sets the fields that an accepted choice leaves behind; hiding the chooser then ends its
        // modal loop.
        VoiceFileForm::setTestDriver([path](VoiceFileForm &chooser) {
            chooser.VoiceFile = path;
            chooser.cancel = false;
            chooser.hide();
        });
        main->CMenuFileOpen_Click();
        const QList<ScriptFrm *> windows = ScriptFrm::openWindows();
        QCOMPARE(windows.size(), 1);
        QCOMPARE(windows.first()->Tag(), QStringLiteral("Index 1"));
        QVERIFY(windows.first()->caption().startsWith(QStringLiteral("office.cfe")));
    }

    void linesStartedAtOnceAreActivatedAndShownByEdition_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<bool>("faxShown");
        QTest::newRow("voice and fax") << 3 << true;
        QTest::newRow("fax") << 5 << false;
        QTest::newRow("fax server") << 9 << false;
    }
    void linesStartedAtOnceAreActivatedAndShownByEdition()
    {
        QFETCH(int, edition);
        QFETCH(bool, faxShown);
        // The order matters: the backend is started for the edition, the port table is built from
        // the backend's devices, and only then is the main window made.
        applyEdition(edition);
        Tel::startBackend({ gProgramDir, edition, false });
        BuildPortTable();
        setSimulationSpeed(10);
        MainForm *main = form<MainForm>();
        main->show();
        // Two lines of their own: on one address only the first would become active.
        Settings::write(QStringLiteral("settings"), QStringLiteral("zodeduvuvardevice"), gPortTable[3].AddressName);
        main->RunFaxScript(false);
        main->RunDialerScript();
        // Windows are listed in the order they were made: the fax line first, the dialer line
        // second.
        const QList<ScriptFrm *> windows = ScriptFrm::openWindows();
        QCOMPARE(windows.size(), 2);
        // Only the fax line of edition 3 shows its window; the dialer line stays hidden in all
        // three editions, yet both must become active.
        QCOMPARE(windows[0]->parentWidget()->isVisible(), faxShown);
        QVERIFY(!windows[1]->parentWidget()->isVisible());
        QTRY_VERIFY(windows[0]->lineControl().isActive());
        QTRY_VERIFY(windows[1]->lineControl().isActive());
    }

    void autorunOpensEveryLoadableRow()
    {
        writeScript(m_fixture->path(QStringLiteral("scripts/a.cfe")));
        writeScript(m_fixture->path(QStringLiteral("scripts/c.cfe")));
        // The length is given because the second byte is zero; as a plain C string the data would
        // end after the first byte.
        m_fixture->writeFile(QStringLiteral("scripts/broken.cfe"), QByteArray("\x05\x00", 2));
        // Five rows, three outcomes: skipped.cfe is not to be loaded, missing.cfe has no file,
        // broken.cfe cannot be read, and a.cfe and c.cfe open. Numbers go a = 1, broken = 2, c =
        // 3, so c.cfe must carry "Index 3" although it is the second window.
        addAutorunRow(m_fixture->path(QStringLiteral("scripts/skipped.cfe")), QString(), 0, 1);
        addAutorunRow(m_fixture->path(QStringLiteral("scripts/a.cfe")), QStringLiteral("No such device"), 1, 1);
        addAutorunRow(m_fixture->path(QStringLiteral("scripts/missing.cfe")), QString(), 1, 1);
        addAutorunRow(m_fixture->path(QStringLiteral("scripts/broken.cfe")), QString(), 1, 0);
        addAutorunRow(m_fixture->path(QStringLiteral("scripts/c.cfe")), QStringLiteral("Simulated Board Line 2"), 1, 0);
        autoCloseModalDialogs();
        MainForm *main = form<MainForm>();
        main->Form_Load();
        stopAutoCloseModalDialogs();
        // The damaged file consumed number 2; rows not loaded or missing consumed none.
        QCOMPARE(main->lScriptcount, 3);
        const QList<ScriptFrm *> windows = ScriptFrm::openWindows();
        QCOMPARE(windows.size(), 2);
        QCOMPARE(windows[0]->Tag(), QStringLiteral("Index 1"));
        // An unknown device leaves the script on no device; a known one binds it.
        QCOMPARE(windows[0]->caption(), QStringLiteral("a.cfe on Use No Tapi Device"));
        QCOMPARE(windows[1]->caption(), QStringLiteral("c.cfe on Simulated Board Line 2"));
        // Without a device the line is not activated (its check asks for one).
        QVERIFY(!windows[0]->lineControl().isActive());
        QCOMPARE(windows[1]->Tag(), QStringLiteral("Index 3"));
        // This line has a device, but its row has autoactivate 0, so it is loaded and left idle.
        QVERIFY(!windows[1]->lineControl().isActive());
        // The damaged script's own message and the question for a device.
        QCOMPARE(Msg::Hook::shown().size(), 2);
    }

    void closingIsRefusedWhileALineIsActive()
    {
        setSimulationSpeed(10);
        BuildPortTable();
        MainForm *main = form<MainForm>();
        main->show();
        // Set before the new script is made, because the window takes its device from this
        // setting.
        Settings::write(QStringLiteral("settings"), QStringLiteral("defaultdevice"), gPortTable[2].AddressName);
        main->CMenuFileNew_Click();
        ScriptFrm *line = ScriptFrm::openWindows().first();
        DefaultScripts::fillDialerScript(line->script());
        // The first call starts the line, the one further down stops it.
        line->Connect_Disconnect();
        QTRY_VERIFY(line->lineControl().isActive());
        QVERIFY(!main->close());
        QVERIFY(main->isVisible());
        // The refusal is silent: neither the main window nor the line asks or explains.
        QVERIFY(Msg::Hook::shown().isEmpty());
        QVERIFY(!line->close());
        line->Connect_Disconnect();
        // Slot 1 is given to the line by hand, to see that closing the window gives the slot back.
        gLineSlots[1].OwnerTag = line->Tag();
        QVERIFY(line->close());
        QVERIFY(gLineSlots[1].OwnerTag.isEmpty());
    }

    void closingWithOnlyInactiveLinesClosesEverything()
    {
        MainForm *main = form<MainForm>();
        main->show();
        main->CMenuFileNew_Click();
        main->CMenuFileNew_Click();
        main->mShowStatusWindow_Click();
        bool waited = false;
        // Set up to catch a wait dialog that must not come. If one came, it would be hidden so
        // that close() could return, and the flag would fail the test.
        QObject *watch = onNextModalDialog([&](QDialog *dialog) {
            waited = true;
            dialog->hide();
        });
        QVERIFY(main->close());
        // The watch has not been used up, so it is removed before it can react to a later dialog.
        delete watch;
        QVERIFY(!waited); // no wait dialog
        // Windows deleted with deleteLater() go only when such events are handled. No event loop
        // runs here, so they are sent by hand before counting.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(ScriptFrm::openWindows().isEmpty());
        QVERIFY(!loadedForm<frmStatus>());
    }

    // The stop comes while a dialog's own loop runs over an active line: the dialog is
    // cancelled and its loop returns before anything closes, then the line stops, then the
    // main window closes without a shut-down wait.
    void aStopInsideADialogCancelsItBeforeTheLineStopsAndTheMainWindowCloses()
    {
        setSimulationSpeed(10);
        BuildPortTable();
        MainForm *main = form<MainForm>();
        main->show();
        Settings::write(QStringLiteral("settings"), QStringLiteral("defaultdevice"), gPortTable[2].AddressName);
        main->CMenuFileNew_Click();
        ScriptFrm *line = ScriptFrm::openWindows().first();
        DefaultScripts::fillDialerScript(line->script());
        line->Connect_Disconnect();
        QTRY_VERIFY(line->lineControl().isActive());

        CountedDialog dialog(main);
        // The timer cannot fire before an event loop runs, and the next one is the dialog's own in
        // exec(). The stop therefore arrives inside the dialog.
        QTimer::singleShot(0, &dialog, [] { shutDownAfterStop(); });
        QCOMPARE(dialog.exec(), int(QDialog::Rejected));
        // Exactly one cancel: the stop must not reject the dialog again once it has closed.
        QCOMPARE(dialog.cancels, 1);
        // Directly after exec() returns nothing else has happened yet: the window is open and the
        // line still runs. The rest of the shutdown needs the event loop, which the wait below
        // keeps turning.
        QVERIFY(main->isVisible());
        QVERIFY(line->lineControl().isActive());

        QTRY_VERIFY_WITH_TIMEOUT(!main->isVisible(), 10000);
        QVERIFY(!dialog.isVisible());
        const QWidgetList windows = QApplication::topLevelWidgets();
        // Covers every top-level widget, so a leftover wait dialog or message box would be noticed
        // too.
        QVERIFY(std::none_of(windows.cbegin(), windows.cend(), [](const QWidget *w) { return w->isVisible(); }));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(ScriptFrm::openWindows().isEmpty());
        QVERIFY(Msg::Hook::shown().isEmpty());
    }

    void receiveFaxWithoutListeningLineStartsAFaxLine()
    {
        applyEdition(3);
        MainForm *main = form<MainForm>();
        // With a default device set, the command has no need to ask for one and goes straight to
        // the question about listening.
        Settings::write(QStringLiteral("settings"), QStringLiteral("defaultdevice"), QStringLiteral("Line 1"));
        // After No nothing is opened and the command stays enabled, so the same click can be
        // repeated with Yes.
        Msg::Hook::setNextAnswer(Msg::No);
        main->mReceiveFax_Click();
        QVERIFY(ScriptFrm::openWindows().isEmpty());
        QVERIFY(main->receiveFaxEnabled());
        Msg::Hook::setNextAnswer(Msg::Yes);
        main->mReceiveFax_Click();
        QCOMPARE(ScriptFrm::openWindows().size(), 1);
        // The line is started for a fax, not just to listen; the command stays disabled from then
        // on.
        QVERIFY(ScriptFrm::openWindows().first()->IWantAFaxNow);
        QVERIFY(!main->receiveFaxEnabled());
        QCOMPARE(Msg::Hook::shownTexts().first(),
            QStringLiteral("You cannot receive a fax unless your device is listening for incoming calls. Do you "
                           "want to start listening now?"));
    }

    void receiveFaxOnTheListeningLineOfSlotOne()
    {
        applyEdition(3);
        MainForm *main = form<MainForm>();
        main->CMenuFileNew_Click();
        ScriptFrm *line = ScriptFrm::openWindows().first();
        QSqlDatabase db = Db::open(QStringLiteral("stack"), Db::voicePath());
        // The row with this line's tag makes it count as listening, so the command no longer
        // offers to start one. What happens next depends on the owner of slot 1 and the state of
        // its line.
        QVERIFY(Db::exec(db, QStringLiteral("INSERT INTO tapidevicestack (formindex) VALUES (?)"), { line->Tag() }));
        Db::close(QStringLiteral("stack"));

        main->mReceiveFax_Click(); // slot 1 has no owner: nothing happens
        QVERIFY(Msg::Hook::shown().isEmpty());
        QVERIFY(!line->IWantAFaxNow);

        gLineSlots[1].OwnerTag = line->Tag();
        // A line busy with a caller cannot switch to fax: the command refuses with a message and
        // stays enabled.
        line->SetStatus(StatePlayingGreeting);
        line->DisplayStatus();
        main->mReceiveFax_Click();
        QCOMPARE(Msg::Hook::shownTexts(), QStringList { QStringLiteral("You cannot receive fax at this moment") });
        QVERIFY(main->receiveFaxEnabled());

        // Waiting for a call is the state in which the request is taken: the flag is set, the
        // timer gets its interval of 2000 and the command is disabled.
        line->SetStatus(StateWaitingForCall);
        line->DisplayStatus();
        main->mReceiveFax_Click();
        QVERIFY(line->IWantAFaxNow);
        QCOMPARE(line->FaxSendTimer->Interval(), 2000);
        QVERIFY(!main->receiveFaxEnabled());
    }

private:
    // Emptied last in cleanup(), once the windows that work in the folder are gone.
    std::unique_ptr<ProgramFolderFixture> m_fixture;
};

QTEST_MAIN(TestLineWindows)
#include "tst_line_windows.moc"

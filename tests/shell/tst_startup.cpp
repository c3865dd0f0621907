/*
 * Runs the program's start from end to end inside the test process and checks the state it leaves
 * behind. The first tests call the steps singly, from edition tables to settings, while the later
 * ones call Main() and look at the windows, lines, locks and messages that result. Forms, edition
 * globals and the single-instance lock are shared by the whole process, so cleanup() has to undo
 * them between tests. Main() can open modal dialogs, so the tests of a successful start run a
 * closer around it, and they fire StartTimer by hand to reach the second half of the start.
 */
#include "core/app_state.h"
#include "core/database.h"
#include "core/edition_and_units.h"
#include "core/end_process.h"
#include "core/program_folder_lock.h"
#include "core/schema.h"
#include "core/settings.h"
#include "core/timer.h"
#include "dialer/dialer_form.h"
#include "line/line_control.h"
#include "line_window/line_window.h"
#include "platform/faxprinter/fax_printer_protocol.h"
#include "script/default_scripts.h"
#include "script/script_file.h"
#include "shell/frm_status.h"
#include "shell/main_form.h"
#include "shell/startup.h"
#include "support/fixture.h"
#include "widgets/forms.h"
#include "widgets/message_box.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Builds a script file from one of the default scripts: fill completes an empty model, which is
// encoded to bytes and then written. The folder is created first because the scripts may lie in a
// subfolder the fixture does not have. A failed check returns from this helper only, and the
// calling test carries on with the failure recorded.
void writeScriptFile(const QString &path, void (*fill)(ScriptModel &))
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    ScriptModel model;
    fill(model);
    QByteArray bytes;
    QString error;
    QVERIFY2(ScriptFile::encode(ScriptFile::contentOf(model), bytes, &error), qPrintable(error));
    QVERIFY2(ScriptFile::writeFile(path, bytes, &error), qPrintable(error));
}

// A line window counts as shown when it and its frame in the main window are not hidden.
bool lineWindowShown(ScriptFrm *window)
{
    // isHidden() looks at a widget's own state, whereas isVisible() is false for everything inside
    // an unshown main window. A window without a parent has no frame and counts as not shown.
    return !window->isHidden() && window->parentWidget() && !window->parentWidget()->isHidden();
}

} // namespace

// The tests share one process, and Qt Test calls cleanup() after each test function and each data
// row, also when a check failed halfway.
class TestStartup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A failed check leaves no window or lock behind for the next test.
    void cleanup()
    {
        // A test that failed between starting and stopping the closer would otherwise leave it
        // running and closing dialogs in the next test.
        stopAutoCloseModalDialogs();
        for (ScriptFrm *line : ScriptFrm::openWindows()) {
            // Connect_Disconnect() is a toggle, so calling it on an idle line would connect it
            // instead.
            if (line->lineControl().isActive())
                line->Connect_Disconnect();
        }
        unloadForm<MainForm>();
        unloadForm<frmStatus>();
        unloadForm<DialerForm>();
        // Objects released with deleteLater() normally wait for an event loop. Sending their
        // events here destroys them before the next test looks for open windows.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The lock goes last, when the windows that work in the program folder are gone.
        releaseSingleInstanceLock();
    }

    // One row for each edition from 1 to 11. In the switches -1 stands for on and 0 for off, and
    // the comparison is exact, so a 1 would fail.
    void everyEditionRowFillsTheGlobals_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("modelLine");
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("help");
        QTest::addColumn<QString>("tips");
        QTest::addColumn<bool>("hasWeb");
        // fax, voice system, voice messages, phone book, dialer after start-up, editor hidden, external caller ID
        QTest::addColumn<QList<int>>("switches");
        QTest::addColumn<int>("maxLines");
        QTest::addColumn<int>("maxUsers");
        using L = QList<int>;
        // The dialer switch is 0 here, although the start test below expects edition 1 to show its
        // dialer. This edition does not depend on the switch for that.
        QTest::newRow("1") << 1 << "Workstation"
                           << ""
                           << "parlomaxworkstation"
                           << "workstation.chm"
                           << "workstation.tip" << true << L { 0, 0, 0, 0, 0, -1, -1 } << 0 << 0;
        QTest::newRow("2") << 2 << "Parlomax Pro"
                           << "for Dialogic Boards"
                           << "ombreldialogic"
                           << "ombreldialogic.chm"
                           << "ombreldialogic.tip" << true << L { 0, -1, -1, -1, 0, 0, -1 } << 4 << 0;
        // The only edition expected to have no web address.
        QTest::newRow("3") << 3 << "Voice & Fax"
                           << ""
                           << "parlomaxfull"
                           << "tavrik.chm"
                           << "" << false << L { -1, -1, -1, -1, 0, 0, -1 } << 4 << 0;
        // External caller ID is off here, as in editions 6 and 7. The settings test below relies
        // on this when it expects a stored external source to be ignored.
        QTest::newRow("4") << 4 << "Parlomax Pro"
                           << "For Voice/Fax Modems"
                           << "ombrelmodem"
                           << "ombrelmodem.chm"
                           << "ombrelmodem.tip" << true << L { -1, -1, -1, -1, 0, 0, 0 } << 4 << 0;
        // The blank at the end of the name belongs to it, because the comparison is exact. The
        // same holds for edition 11.
        QTest::newRow("5") << 5 << "Fax "
                           << ""
                           << "parlomaxfax"
                           << "fax.chm"
                           << "fax.tip" << true << L { -1, -1, 0, -1, -1, -1, -1 } << 1 << 0;
        QTest::newRow("6") << 6 << "VideoPhone"
                           << ""
                           << "parlomaxvideophone"
                           << "ombrelip.chm"
                           << "ombrelvideophone.tip" << true << L { 0, -1, 0, -1, -1, -1, 0 } << 1 << 0;
        QTest::newRow("7") << 7 << "IP Phone"
                           << ""
                           << "ombrelipphone"
                           << "ombrelip.chm"
                           << "ombrelipphone.tip" << true << L { 0, -1, 0, -1, -1, -1, 0 } << 1 << 0;
        QTest::newRow("8") << 8 << "Parlomax IP"
                           << "H323 Edition"
                           << "kelmorah323"
                           << "tavrikip.chm"
                           << "tavrikh323.tip" << true << L { 0, -1, -1, -1, 0, 0, -1 } << 4 << 0;
        // The only edition with network users. All others have 0.
        QTest::newRow("9") << 9 << "Fax Server"
                           << ""
                           << "parlomaxfaxserver"
                           << "faxserver.chm"
                           << "faxserver.tip" << true << L { -1, -1, 0, -1, -1, -1, -1 } << 1 << 25;
        QTest::newRow("10") << 10 << "Parlomax Pro"
                            << "for ISDN Boards"
                            << "ombrelisdn"
                            << "ombrelisdn.chm"
                            << "ombrelisdn.tip" << true << L { 0, -1, -1, -1, 0, 0, -1 } << 4 << 0;
        QTest::newRow("11") << 11 << "AnswerPhone "
                            << ""
                            << "parlomaxanswerphone"
                            << "answerphone.chm"
                            << "answerphone.tip" << true << L { -1, -1, -1, -1, -1, -1, -1 } << 1 << 0;
    }
    void everyEditionRowFillsTheGlobals()
    {
        QFETCH(int, edition);
        QFETCH(QString, name);
        QFETCH(QString, modelLine);
        QFETCH(QString, root);
        QFETCH(QString, help);
        QFETCH(QString, tips);
        QFETCH(bool, hasWeb);
        QFETCH(QList<int>, switches);
        QFETCH(int, maxLines);
        QFETCH(int, maxUsers);
        ProgramFolderFixture fixture;
        // The expected values describe the state after both calls, in this order: the edition row
        // is loaded first and the dialer switch is adjusted to it afterwards.
        selectEdition(QString::number(edition));
        clearDialerSwitchForManyLines();
        QCOMPARE(gEditionCode, QString::number(edition));
        QCOMPARE(gEditionName, name);
        QCOMPARE(gModelLine, modelLine);
        QCOMPARE(gSettingsRoot, root);
        QCOMPARE(gHelpFile, help);
        QCOMPARE(gTipsFile, tips);
        // Only the presence of an address is compared, not its text.
        QCOMPARE(!gWebAddress.isEmpty(), hasWeb);
        // The order has to match the comment at the switches column, since the two lists are
        // compared by position.
        const QList<int> actual { gFaxEnabled, gVoiceSystemEnabled, gVoiceMessagesEnabled, gPhoneBookEnabled,
            gDialerWindowEnabled, gEditorHidden, gExternalCallerIdEnabled };
        QCOMPARE(actual, switches);
        // The cast gives both sides the same type, which QCOMPARE requires.
        QCOMPARE(int(gMaxLines), maxLines);
        QCOMPARE(int(gMaxNetworkUsers), maxUsers);
    }

    void programFolderGetsExactlyOneTrailingSeparator()
    {
        // The root already ends in its separator and must not become a double one.
        QCOMPARE(programFolderOf(QStringLiteral("/")), QStringLiteral("/"));
        QCOMPARE(programFolderOf(QStringLiteral("/opt/parlomax")), QStringLiteral("/opt/parlomax/"));
        QCOMPARE(programFolderOf(QStringLiteral("/opt/parlomax/")), QStringLiteral("/opt/parlomax/"));
    }

    // A callerIdSource of -1 means that no external source is in use. Source 0 is a real one, so
    // code that tests the value for being nonzero would miss it.
    void startupSettings_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<QString>("debuglines");
        QTest::addColumn<QString>("calleridtype");
        QTest::addColumn<QString>("externalsource");
        QTest::addColumn<int>("debugOn");
        QTest::addColumn<int>("callerIdSource");
        QTest::newRow("defaults") << 2 << ""
                                  << ""
                                  << "" << 0 << -1;
        // The stored source 3 has no effect, because the type is internal.
        QTest::newRow("debug exactly 1") << 2 << "1"
                                         << "internal"
                                         << "3" << 1 << -1;
        // The setting is compared as text, so a leading blank is enough to leave debugging off,
        // where a conversion to a number would have accepted it.
        QTest::newRow("debug with blank") << 2 << " 1"
                                          << ""
                                          << "" << 0 << -1;
        QTest::newRow("debug true") << 2 << "true"
                                    << ""
                                    << "" << 0 << -1;
        QTest::newRow("external serial feed") << 2 << ""
                                              << "external"
                                              << "0" << 0 << 0;
        // 2.5 lies halfway and goes to the even 2. Rounding halves up would give 3.
        QTest::newRow("external source rounded to even") << 3 << ""
                                                         << "external"
                                                         << "2.5" << 0 << 2;
        // The edition's switch outranks the setting: external caller ID is off here, so the source
        // stays -1 despite the stored type.
        QTest::newRow("external in edition 4") << 4 << ""
                                               << "external"
                                               << "0" << 0 << -1;
        QTest::newRow("external in edition 6") << 6 << ""
                                               << "external"
                                               << "0" << 0 << -1;
        QTest::newRow("external in edition 7") << 7 << ""
                                               << "external"
                                               << "1" << 0 << -1;
        // Edition 11 has the switch on, so the same settings as in the row above now give source
        // 1.
        QTest::newRow("external in edition 11") << 11 << ""
                                                << "external"
                                                << "1" << 0 << 1;
    }
    void startupSettings()
    {
        QFETCH(int, edition);
        QFETCH(QString, debuglines);
        QFETCH(QString, calleridtype);
        QFETCH(QString, externalsource);
        QFETCH(int, debugOn);
        QFETCH(int, callerIdSource);
        ProgramFolderFixture fixture;
        selectEdition(QString::number(edition));
        // An empty column leaves its key unwritten, so those rows test the default for a missing
        // key and not an empty value.
        auto store = [](const char *key, const QString &value) {
            if (!value.isEmpty())
                Settings::write(QStringLiteral("settings"), QString::fromLatin1(key), value);
        };
        store("debuglines", debuglines);
        store("calleridtype", calleridtype);
        store("externalsource", externalsource);
        // Any value but 0 would do here. It shows that reading the settings resets this entry.
        Settings::write(QStringLiteral("ODBC"), QStringLiteral("Book"), QStringLiteral("2"));

        // The folder is passed without a separator at its end. The two folders checked below must
        // have gained one, as other code appends file names to them directly.
        readStartupSettings(fixture.path(QStringLiteral("bin")));
        QCOMPARE(int(gDebugOn), debugOn);
        QCOMPARE(int(gExternalCallerIdSource), callerIdSource);
        QCOMPARE(gProgramDir, fixture.path(QStringLiteral("bin/")));
        QCOMPARE(gMessagesDir, fixture.path(QStringLiteral("bin/messages/")));
        QCOMPARE(Settings::read(QStringLiteral("ODBC"), QStringLiteral("Book"), QString()), QStringLiteral("0"));
    }

    void mainStartsTheBuiltEditionAndShowsTheMainWindow()
    {
        ProgramFolderFixture fixture;
        // The settings root has to be that of edition 2 before anything is written. Under another
        // root Main() would not find these values once it has selected the edition.
        gSettingsRoot = QStringLiteral("ombreldialogic");
        Settings::write(QStringLiteral("ODBC"), QStringLiteral("Book"), QStringLiteral("1"));
        // With debugging on the debug clock keeps running, however long the start took.
        Settings::write(QStringLiteral("settings"), QStringLiteral("debuglines"), QStringLiteral("1"));
        // A modal dialog opened by Main() would wait for a user and hold up the test, so a helper
        // closes such dialogs until the start is over.
        autoCloseModalDialogs();
        QVERIFY(Main(fixture.programDir(), QStringLiteral("2")));
        stopAutoCloseModalDialogs();
        QCOMPARE(gProgramDir, fixture.programDir());
        QCOMPARE(gEditionCode, QStringLiteral("2"));
        QCOMPARE(Settings::read(QStringLiteral("ODBC"), QStringLiteral("Book"), QString()), QStringLiteral("0"));
        MainForm *main = loadedForm<MainForm>();
        QVERIFY(main);
        // The list names the editions that show their main window. Main() has just selected
        // edition 2, so the window must be visible.
        QCOMPARE(main->isVisible(), editionIn({ 2, 3, 4, 8, 10 }));
        QCOMPARE(main->MsTimer->Enabled(), true);
        // A second lock object on the same folder is refused even within one process, which shows
        // that Main() still holds its own.
        QCOMPARE(ProgramFolderLock(fixture.programDir()).tryLock(), ProgramFolderLock::Result::HeldByAnother);
        QVERIFY(Msg::Hook::shown().isEmpty());
        unloadForm<MainForm>();
        releaseSingleInstanceLock();
    }

    // The rows cover one start per kind of window layout. Where lineWindows is 0, the value of
    // linesShown is not used, because the loop has no line to check.
    void everyEditionEndsItsStartWithTheWindowsItShows_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<bool>("mainShown");
        QTest::addColumn<bool>("dialerShown");
        QTest::addColumn<int>("lineWindows");
        QTest::addColumn<bool>("linesShown");
        // The voice editions open the auto-run script in a shown window; the others start
        // their own line out of sight.
        QTest::newRow("1 workstation") << 1 << false << true << 0 << false;
        // The single line window here comes from the one Autorun row that the test inserts.
        QTest::newRow("2 boards") << 2 << true << false << 1 << true;
        QTest::newRow("3 voice and fax") << 3 << true << false << 1 << true;
        QTest::newRow("5 fax") << 5 << false << true << 1 << false;
        QTest::newRow("6 video phone") << 6 << false << true << 1 << false;
        QTest::newRow("9 fax server") << 9 << false << true << 1 << false;
        QTest::newRow("11 answerphone") << 11 << false << true << 1 << false;
    }
    void everyEditionEndsItsStartWithTheWindowsItShows()
    {
        QFETCH(int, edition);
        QFETCH(bool, mainShown);
        QFETCH(bool, dialerShown);
        QFETCH(int, lineWindows);
        QFETCH(bool, linesShown);
        ProgramFolderFixture fixture(edition);
        // Both scripts and the Autorun row are prepared for every edition, so differences in the
        // resulting windows come from the edition alone.
        writeScriptFile(fixture.path(QStringLiteral("quillon.bin")), DefaultScripts::fillAnswerPhoneFlow);
        writeScriptFile(fixture.path(QStringLiteral("scripts/office.cfe")), DefaultScripts::fillAnsweringScript);
        // The tables must exist before the Autorun row can be inserted, and the row must be there
        // before Main() runs.
        QVERIFY(createMissingDatabases());
        {
            // The handle lives in its own block because Qt expects no copy of a connection to
            // remain in use when the connection is removed.
            QSqlDatabase db = Db::open(QStringLiteral("autorun"), Db::voicePath());
            // Autoload 1 with autoactivate 0 opens the script's window but does not put the line
            // into operation.
            QVERIFY(Db::exec(db,
                QStringLiteral(
                    "INSERT INTO Autorun (filename, tapidevice, autoload, autoactivate) VALUES (?, ?, 1, 0)"),
                { fixture.path(QStringLiteral("scripts/office.cfe")), QString() }));
        }
        Db::close(QStringLiteral("autorun"));

        autoCloseModalDialogs();
        QVERIFY(Main(fixture.programDir(), QString::number(edition)));
        MainForm *main = loadedForm<MainForm>();
        QVERIFY(main);
        // Firing the timer by hand saves waiting for it. The check avoids running this part of the
        // start again if the timer has already been switched off.
        if (main->StartTimer->Enabled())
            main->StartTimer->fire();
        // Lets queued events run, so that the windows have settled before they are checked.
        QCoreApplication::processEvents();
        stopAutoCloseModalDialogs();

        QCOMPARE(gEditionCode, QString::number(edition));
        QCOMPARE(main->isVisible(), mainShown);
        if (!mainShown)
            QVERIFY(main->isHidden());
        DialerForm *dialer = loadedForm<DialerForm>();
        // A dialer that was never loaded counts as not shown, just like one that is loaded but
        // hidden.
        QCOMPARE(dialer && dialer->isVisible(), dialerShown);
        const QList<ScriptFrm *> lines = ScriptFrm::openWindows();
        QCOMPARE(lines.size(), lineWindows);
        for (ScriptFrm *line : lines)
            QCOMPARE(lineWindowShown(line), linesShown);

        // Showing the frame later (Window menu, a restore) leaves the hidden lines hidden.
        if (!mainShown) {
            // Children that were invisible only because of their parent would appear now. Those
            // hidden on their own account stay hidden, and the loop tells the two cases apart.
            main->show();
            for (ScriptFrm *line : lines)
                QVERIFY(!lineWindowShown(line));
        }
    }

    // An office machine with nobody at the screen: the auto-run line activates while the Tip
    // of the Day still waits to be closed.
    void theStartGoesOnWhileTheTipOfTheDayWaits()
    {
        ProgramFolderFixture fixture(2);
        // This is the tips file name of edition 2, so the start finds a tip to show.
        fixture.writeFile(QStringLiteral("ombreldialogic.tip"), "Press F1 for help.\r\n");
        Settings::write(QStringLiteral("Options"), QStringLiteral("ShowTips"), QStringLiteral("1"));
        writeScriptFile(fixture.path(QStringLiteral("scripts/office.cfe")), DefaultScripts::fillAnswerPhoneFlow);
        QVERIFY(createMissingDatabases());
        {
            QSqlDatabase db = Db::open(QStringLiteral("autorun"), Db::voicePath());
            // With autoactivate 1 the line must also become active without any action by a user,
            // on the simulated board line named here.
            QVERIFY(Db::exec(db,
                QStringLiteral(
                    "INSERT INTO Autorun (filename, tapidevice, autoload, autoactivate) VALUES (?, ?, 1, 1)"),
                { fixture.path(QStringLiteral("scripts/office.cfe")), QStringLiteral("Simulated Board Line 1") }));
        }
        Db::close(QStringLiteral("autorun"));

        // Closes the splash and any other dialog of the start, never the tip.
        QTimer closer;
        // The timer works inside the event loops of modal dialogs too, so it reaches them while
        // Main() is still waiting for them to close.
        closer.setInterval(10);
        connect(&closer, &QTimer::timeout, [] {
            // The result is null when nothing is modal, and the cast also gives null for a window
            // that is no dialog. While the tip is the active modal window, the closer does
            // nothing.
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (dialog && dialog->objectName() != QStringLiteral("frmTip"))
                dialog->reject();
        });
        closer.start();
        // Main() has to return although the tip is still open. If it waited for the tip, the test
        // would hang here.
        QVERIFY(Main(fixture.programDir(), QStringLiteral("2")));
        MainForm *main = loadedForm<MainForm>();
        QVERIFY(main);
        if (main->StartTimer->Enabled())
            main->StartTimer->fire();
        // The window may open only after further events, so the check is repeated until it holds
        // or times out.
        QTRY_COMPARE(ScriptFrm::openWindows().size(), 1);
        ScriptFrm *line = ScriptFrm::openWindows().first();
        QTRY_VERIFY(line->lineControl().isActive());
        closer.stop();

        QPointer<QDialog> tip;
        // The tip is looked for only after the line became active, which proves that activation
        // did not wait for it.
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (window->objectName() == QStringLiteral("frmTip") && window->isVisible())
                tip = qobject_cast<QDialog *>(window);
        }
        QVERIFY(tip);
        QCOMPARE(tip->windowModality(), Qt::ApplicationModal);
        tip->reject();
        // Rejecting the tip closes it at once, but its deletion follows later through the event
        // loop.
        QTRY_VERIFY(tip.isNull());
    }

    void workstationMainWindowIsMinimisedButNeverShown()
    {
        ProgramFolderFixture fixture(1);
        autoCloseModalDialogs();
        QVERIFY(Main(fixture.programDir(), QStringLiteral("1")));
        stopAutoCloseModalDialogs();
        MainForm *main = loadedForm<MainForm>();
        // The minimised state can be set on a window that was never shown, so this check and the
        // next do not contradict each other.
        QVERIFY(main->windowState().testFlag(Qt::WindowMinimized));
        QVERIFY(!main->isVisible());
    }

    // The dialer is the fax edition's only window: the user's close ends the program, as its
    // own close button does; a close by code only closes the window.
    void closingTheDialerEndsTheProgram()
    {
        ProgramFolderFixture fixture(5);
        autoCloseModalDialogs();
        QVERIFY(Main(fixture.programDir(), QStringLiteral("5")));
        stopAutoCloseModalDialogs();
        MainForm *main = loadedForm<MainForm>();
        // The fax edition opens its dialer and line in this second part of the start, so both can
        // be looked up only afterwards.
        main->StartTimer->fire();
        DialerForm *dialer = loadedForm<DialerForm>();
        QVERIFY(dialer && dialer->isVisible());
        QCOMPARE(ScriptFrm::openWindows().size(), 1);
        // Guarded, because ending the program could destroy the line window before it is checked
        // again.
        QPointer<ScriptFrm> faxLine = ScriptFrm::openWindows().first();
        // No Autorun row was written here, so the line is activated by the edition itself.
        QTRY_VERIFY(faxLine->lineControl().isActive());

        bool ended = false;
        // The hook takes the place of ending the process, which would stop the test run, and
        // records that the end was requested.
        setEndProcessHook([&ended] { ended = true; });
        // True marks the close as the user's own.
        QVERIFY(dialer->Form_QueryUnload(true));
        QVERIFY(ended);
        setEndProcessHook(nullptr);
        // As every way of stopping, the end deactivated the line first.
        QVERIFY(faxLine && !faxLine->lineControl().isActive());

        // This close comes from code and the hook is already removed, so the test can go on only
        // if the close does not end the process.
        QVERIFY(dialer->close());
        QVERIFY(!dialer->isVisible());
        // The form stays loaded after closing: the same object is found again, merely hidden.
        QCOMPARE(loadedForm<DialerForm>(), dialer);
        unloadForm<MainForm>();
        releaseSingleInstanceLock();
    }

    // The refused start leaves the running instance its fax printer socket.
    void secondInstanceIsRefusedWithTheDisplayNameTwice()
    {
        ProgramFolderFixture fixture;
        gSettingsRoot = QStringLiteral("ombreldialogic");
        // Plays the running program by holding the lock on the folder before Main() tries to get
        // it.
        ProgramFolderLock firstInstance(fixture.programDir());
        QCOMPARE(firstInstance.tryLock(), ProgramFolderLock::Result::Held);
        QLocalServer firstPrinter;
        const QString printerSocket = FaxPrinter::socketPath(fixture.programDir());
        // A socket file left by an earlier run would make listen() fail, so it is removed first.
        QLocalServer::removeServer(printerSocket);
        QVERIFY(firstPrinter.listen(printerSocket));
        // Main() reports the refusal through its result and returns without ending the process.
        QVERIFY(!Main(fixture.programDir(), QStringLiteral("2")));
        QLocalSocket printing;
        printing.connectToServer(printerSocket);
        QVERIFY(printing.waitForConnected(5000));
        // The connection must arrive at the first server. If the refused start had removed or
        // taken over the socket, it would fail or end up elsewhere.
        QVERIFY(firstPrinter.waitForNewConnection(5000));
        // The name is that of edition 2, so the edition was selected before the lock was tried.
        QCOMPARE(Msg::Hook::shownTexts(),
            QStringList { gEditionName + QStringLiteral(" is already started. You can only run 1 instance of ")
                + gEditionName + QStringLiteral(" at the same time.") });
        QCOMPARE(Msg::Hook::shown().first().title, QStringLiteral("Parlomax"));
        QVERIFY(!loadedForm<MainForm>());
        QVERIFY(firstInstance.isLocked());
    }

    // The program folder alone decides: another folder runs beside it with the same settings
    // root and runtime folder, the same folder is refused whatever runtime folder the second
    // start has, and a folder a program ended on starts again.
    void theProgramFolderIsLockedNotTheSession()
    {
        ProgramFolderFixture fixture;
        QTemporaryDir other;
        QTemporaryDir otherRuntime;
        gSettingsRoot = QStringLiteral("ombrelipphone");
        // acquireSingleInstanceLock() takes no argument and locks the folder named in gProgramDir.
        gProgramDir = fixture.programDir();
        QCOMPARE(acquireSingleInstanceLock(), ProgramFolderLock::Result::Held);
        {
            // The second lock lives in its own block and is released at the end of it.
            ProgramFolderLock beside(other.path());
            QCOMPARE(beside.tryLock(), ProgramFolderLock::Result::Held);
        }
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        // Set before the next lock object is constructed, so that both its constructor and
        // tryLock() see the other runtime folder.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(otherRuntime.path()));
        ProgramFolderLock again(fixture.programDir());
        // The result is kept and compared only after the variable is restored. A failed QCOMPARE
        // leaves the function at once and would carry the changed folder into later tests.
        const ProgramFolderLock::Result second = again.tryLock();
        qputenv("XDG_RUNTIME_DIR", runtime);
        QCOMPARE(second, ProgramFolderLock::Result::HeldByAnother);
        releaseSingleInstanceLock();
        // The object that was refused can try again, so a failed attempt leaves nothing behind
        // that blocks the next one.
        QCOMPARE(again.tryLock(), ProgramFolderLock::Result::Held);
    }

    // A folder that cannot be opened (here it is missing) does not run unguarded: the start
    // says so and ends.
    void aFolderThatCannotBeLockedDoesNotStart()
    {
        ProgramFolderFixture fixture;
        // The path ends in a separator, while the message shows the cleaned path without it, which
        // is why the expected text uses cleanPath().
        const QString missing = fixture.path(QStringLiteral("missing/"));
        QVERIFY(!Main(missing, QStringLiteral("2")));
        QCOMPARE(Msg::Hook::shownTexts(),
            QStringList { QStringLiteral("The program folder ") + QDir::cleanPath(missing)
                + QStringLiteral(" cannot be opened.") });
        QVERIFY(!loadedForm<MainForm>());
    }

    void timerOfZeroIsInertAndEnablingRestarts()
    {
        // Interval 0 means never, even with the timer enabled. A QTimer with 0 does the opposite
        // and fires on every pass of the event loop.
        Timer idle(QStringLiteral("idle"), nullptr, 0, true);
        int idleTicks = 0;
        connect(&idle, &Timer::tick, [&] { ++idleTicks; });

        Timer once(QStringLiteral("once"), nullptr, 30, true);
        int ticks = 0;
        connect(&once, &Timer::tick, [&] {
            // Disabling the timer inside its own tick makes it fire once for each time it is
            // enabled.
            once.setEnabled(false);
            ++ticks;
        });
        QTRY_COMPARE(ticks, 1);
        // The later timer has fired: a QTimer of 0 would have fired long before it.
        QCOMPARE(idleTicks, 0);
        // Past a second interval: the timer that disabled itself stays quiet.
        QVERIFY(waitPastTimers(2 * 30));
        QCOMPARE(ticks, 1);
        // Enabling begins a new interval, and the handler disables the timer again after that one
        // tick.
        once.setEnabled(true);
        QTRY_COMPARE(ticks, 2);
    }
};

// Supplies main() with a QApplication, which the windows in these tests need.
QTEST_MAIN(TestStartup)
#include "tst_startup.moc"

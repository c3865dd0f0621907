// The message settings as the operator uses them: each case opens the dialog in its own modal
// loop, changes what the operator would, presses its buttons, and reads the settings, the
// rows of voice.mdb and the files it left, and the messages it showed.

#include "core/app_state.h"
#include "core/database.h"
#include "core/port_record.h"
#include "core/routines.h"
#include "core/schema.h"
#include "core/settings.h"
#include "messages/message_store.h"
#include "messages/windows/setup_msgs.h"
#include "messages/windows/setup_msgs_advanced.h"
#include "support/fixture.h"
#include "support/voice_rows.h"
#include "widgets/dialog_frame.h"
#include "widgets/file_dialog.h"
#include "widgets/message_box.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QUrl>

namespace {

// The settings section in which the tests store and check the dialog's values.
const QString kSection = QStringLiteral("system");
// The first entry of the device list. It is also the text that Ok stores when no device is used,
// so the tests compare it both as a list item and as a setting.
const QString kNoDevice = QStringLiteral("Use No Tapi Device");

// The default "<unset>" keeps a key that was not written apart from one stored as an empty text: a
// saved empty remote folder reads as "", a refused save leaves "<unset>".
QString setting(const QString &key)
{
    return Settings::read(kSection, key, QStringLiteral("<unset>"));
}

// Gives the column's values in insertion order. Table and column are put into the SQL text,
// because names cannot be bound as values, so pass only fixed names here.
QStringList rowsOf(const QString &table, const QString &column = QStringLiteral("how"))
{
    QStringList rows;
    QSqlQuery query = Db::select(testVoice(), QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid").arg(column, table));
    while (query.next())
        rows << query.value(0).toString();
    return rows;
}

// Builds the port table the dialog fills its device list from. "Fax Only" has no voice and is left
// out of the list, so the list indexes are 0 for no device, 1 for "Modem A" and 2 for "Board B".
// Tests choose devices by these numbers, so a new row or another order here changes what they
// pick.
void fillDeviceTable()
{
    gPortTable.clear();
    gPortTable.append(noDeviceRow());
    const struct {
        const char *name;
        qint16 hasVoice;
    } devices[] = { { "Modem A", -1 }, { "Fax Only", 0 }, { "Board B", -1 } };
    for (const auto &device : devices) {
        PortRecord row;
        row.AddressName = QString::fromLatin1(device.name);
        row.HasVoice = device.hasVoice;
        gPortTable.append(row);
    }
}

// Opens the dialog as the main window does and runs the operator's steps in its modal loop.
// The result of its loop: Accepted after a saved Ok.
int runDialog(const std::function<void(setup_msgs &)> &operatorSteps)
{
    // The driver has to be in place before showModal, which does not return until the dialog
    // closes. The steps must therefore end with a button that closes it. A failed QVERIFY or
    // QCOMPARE inside the steps leaves only the lambda and skips the steps after it; the test
    // function itself is not left.
    setup_msgs::setTestDriver(operatorSteps);
    setup_msgs dialog;
    const int result = dialog.showModal();
    // The steps often capture locals of the calling test by reference, so the static driver must
    // not outlive this call.
    setup_msgs::setTestDriver(nullptr);
    return result;
}

// Converts a top and a height with the same twipsRect the expected layout is written for. Callers
// read only y() or height() of the result and pass 0 for the part they do not need.
QRect twips(int top, int height)
{
    return twipsRect(0, top, 0, height);
}

} // namespace

// Every test function, and every row of its _data function, runs between its own init and cleanup,
// on a fresh program folder with new databases. The dialog takes its starting values from the
// voice.mdb tables, the settings and globals such as gPortTable and gDisconnectRemove, so a case
// prepares these before it creates the dialog. The hooks of the message box, file dialog and
// message store stand in for the operator's answers and for failures.
class TestSetupMsgs : public QObject {
    Q_OBJECT

    std::unique_ptr<ProgramFolderFixture> m_fixture;

    // Runs from init, and again inside the cases that need another edition, so it first takes down
    // whatever is open. Rows, settings and globals a case wants must be set after this call, since
    // the earlier fixture goes with all it held.
    void openFixture(int edition)
    {
        closeTestVoice();
        // The explicit reset matters: with the assignment alone, make_unique would build the new
        // fixture before the old one ended.
        m_fixture.reset(); // its end resets the globals the new one sets
        m_fixture = std::make_unique<ProgramFolderFixture>(edition);
        QVERIFY(createMissingDatabases());
        fillDeviceTable();
        // A known start value: the disconnect box loads from this global, and Ok writes it back.
        gDisconnectRemove = QStringLiteral("0");
    }

private slots:
    // Edition 2 shows all five frames, so cases that do not open another edition can work with
    // every control.
    void init() { openFixture(2); }
    // Runs after a failed case too, so it clears what a case may have left half done: drivers,
    // injected faults and the second connection "holder" of the lock tests. Connections are closed
    // before the fixture goes.
    void cleanup()
    {
        setup_msgs::setTestDriver(nullptr);
        Setup_MsgsAdvanced::setTestDriver(nullptr);
        MessageStore::FaultHook::clear();
        closeTestVoice();
        Db::close(QStringLiteral("holder"));
        m_fixture.reset();
    }

    // The dialog is built but not shown, so this proves that the constructor alone loads the
    // values.
    void loadsTheStoredChoices()
    {
        QVERIFY(Db::exec(testVoice(), QStringLiteral("INSERT INTO delete_messages (how) VALUES ('delete')")));
        QVERIFY(Db::exec(testVoice(), QStringLiteral("INSERT INTO make_played_old (how) VALUES ('yes')")));
        Settings::write(kSection, QStringLiteral("messagewaitingdevice"), QStringLiteral("Board B"));
        Settings::write(kSection, QStringLiteral("remotemessagedirectory"), QStringLiteral("/srv/other/"));
        // The setting "disconnectremove" is not written here, so the "4" in the box comes from
        // this global, with its blanks trimmed.
        gDisconnectRemove = QStringLiteral(" 4 ");

        setup_msgs dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Messages Setup"));
        QVERIFY(dialog.Delete_Delete->isChecked());
        QVERIFY(dialog.MakePlayedOld->isChecked());
        QCOMPARE(dialog.DisconnectRemove->text(), QStringLiteral("4"));
        QCOMPARE(dialog.RemoteDirectory->text(), QStringLiteral("/srv/other/"));
        QStringList devices;
        for (int i = 0; i < dialog.MessageWaitingDevice->count(); ++i)
            devices << dialog.MessageWaitingDevice->itemText(i);
        // "Fax Only" is missing because its HasVoice is 0.
        QCOMPARE(devices, (QStringList { kNoDevice, "Modem A", "Board B" }));
        QCOMPARE(dialog.MessageWaitingDevice->currentText(), QStringLiteral("Board B"));
        // Child widgets inherit their parent's font in Qt, so a bold frame title would make the
        // option buttons bold as well unless they are given a plain font of their own.
        QVERIFY(dialog.DeleteFrame->font().bold());
        QVERIFY(!dialog.Delete_Delete->font().bold());
        QVERIFY(!dialog.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    }

    // What the dialog loads with nothing stored, and what Ok then writes.
    void okWithWhatWasLoadedWritesOneRowEach()
    {
        // Two rows, the first with a capital D, load as Save and not as Delete. Ok then replaces
        // both by the single row "save", so the table does not grow with each save.
        QVERIFY(Db::exec(testVoice(), QStringLiteral("INSERT INTO delete_messages (how) VALUES ('Delete'), ('delete')")));
        const int result = runDialog([](setup_msgs &dialog) {
            QVERIFY(dialog.Delete_Save->isChecked());
            QVERIFY(!dialog.MakePlayedOld->isChecked());
            QCOMPARE(dialog.MessageWaitingDevice->currentText(), kNoDevice);
            dialog.pressOk();
        });
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(rowsOf(QStringLiteral("delete_messages")), QStringList { "save" });
        QCOMPARE(rowsOf(QStringLiteral("make_played_old")), QStringList { "no" });
        QCOMPARE(setting(QStringLiteral("disconnectremove")), QStringLiteral("0"));
        // The empty text here means that the key was written; a key left alone would read
        // "<unset>".
        QCOMPARE(setting(QStringLiteral("remotemessagedirectory")), QString());
        QCOMPARE(setting(QStringLiteral("messagewaitingdevice")), kNoDevice);
        // With no device stored and none chosen, Ok counts the device as unchanged and asks for no
        // restart.
        QVERIFY(Msg::Hook::shownTexts().isEmpty());
    }

    // The two "Shown" columns hold what the boxes read after Ok, since it tidies them even when it
    // then refuses to save.
    void okChecksAndSavesTheBoxes_data()
    {
        QTest::addColumn<QString>("disconnect");
        QTest::addColumn<QString>("remote"); // "@" stands for a folder holding voice.mdb
        QTest::addColumn<bool>("saved");
        QTest::addColumn<QString>("disconnectShown");
        QTest::addColumn<QString>("remoteShown");
        const QString refused = QStringLiteral("Could not find voice.mdb file in the remote message directory.");
        QTest::newRow("a dash") << "-" << "" << true << "0" << "";
        QTest::newRow("a letter") << "x" << "" << true << "0" << "";
        QTest::newRow("empty") << "" << "" << true << "0" << "";
        QTest::newRow("seven") << "7" << "" << true << "7" << "";
        // The blanks around the path are trimmed and the closing / stays, so "  @/ " is saved as
        // "@/".
        QTest::newRow("folder ending in /") << "3" << "  @/ " << true << "3" << "@/";
        // Refused although the folder does hold voice.mdb, because the closing / is missing. The
        // boxes are still tidied: "x" becomes "0" and the leading blank goes.
        QTest::newRow("folder without the closing /") << "x" << " @" << false << "0" << "@";
        QTest::newRow("folder without voice.mdb") << "5" << "/nowhere/" << false << "5" << "/nowhere/";
    }
    void okChecksAndSavesTheBoxes()
    {
        QFETCH(QString, disconnect);
        QFETCH(QString, remote);
        QFETCH(bool, saved);
        QFETCH(QString, disconnectShown);
        QFETCH(QString, remoteShown);
        // The path has no closing /, so each row decides by its own text whether one follows the
        // "@".
        const QString station = m_fixture->path(QStringLiteral("station2"));
        m_fixture->writeFile(QStringLiteral("station2/voice.mdb"), "db");
        remote.replace(u'@', station);
        remoteShown.replace(u'@', station);
        // No row ends in "1", so a global that still reads "1" after a refusal was not touched.
        gDisconnectRemove = QStringLiteral("1");

        bool stayedOpen = false;
        const int result = runDialog([&](setup_msgs &dialog) {
            dialog.Delete_Delete->setChecked(true);
            dialog.DisconnectRemove->setText(disconnect);
            dialog.RemoteDirectory->setText(remote);
            dialog.pressOk();
            // The dialog object lives until runDialog returns, so its boxes can be read here even
            // after a successful Ok has closed the window.
            QCOMPARE(dialog.DisconnectRemove->text(), disconnectShown);
            QCOMPARE(dialog.RemoteDirectory->text(), remoteShown);
            // A refused Ok leaves the window open, and only Cancel then ends the modal loop. That
            // is why a refused row gives Rejected.
            stayedOpen = dialog.isVisible();
            if (stayedOpen)
                dialog.pressCancel();
        });

        QCOMPARE(result, int(saved ? QDialog::Accepted : QDialog::Rejected));
        QCOMPARE(stayedOpen, !saved);
        if (saved) {
            QVERIFY(Msg::Hook::shownTexts().isEmpty());
            QCOMPARE(rowsOf(QStringLiteral("delete_messages")), QStringList { "delete" });
            QCOMPARE(setting(QStringLiteral("disconnectremove")), disconnectShown);
            // Ok updates the running program's global along with the stored setting.
            QCOMPARE(gDisconnectRemove, disconnectShown);
            QCOMPARE(setting(QStringLiteral("remotemessagedirectory")), remoteShown);
        } else {
            QCOMPARE(Msg::Hook::shownTexts(),
                QStringList { "Could not find voice.mdb file in the remote message directory." });
            // The folder is checked before anything is written: neither the table nor the settings
            // have changed, although Delete was ticked.
            QVERIFY(rowsOf(QStringLiteral("delete_messages")).isEmpty());
            QCOMPARE(setting(QStringLiteral("disconnectremove")), QStringLiteral("<unset>"));
            QCOMPARE(gDisconnectRemove, QStringLiteral("1"));
            QCOMPARE(setting(QStringLiteral("remotemessagedirectory")), QStringLiteral("<unset>"));
        }
    }

    void theDeviceChoice_data()
    {
        QTest::addColumn<QString>("stored");
        // An index into the device list: 0 is no device, 1 "Modem A", 2 "Board B".
        QTest::addColumn<int>("chosen"); // -1: left as loaded
        QTest::addColumn<bool>("restartMessage");
        QTest::newRow("unchanged") << "Modem A" << -1 << false;
        QTest::newRow("no device after a modem") << "Modem A" << 0 << true;
        QTest::newRow("another device") << "Modem A" << 2 << true;
    }
    void theDeviceChoice()
    {
        QFETCH(QString, stored);
        QFETCH(int, chosen);
        QFETCH(bool, restartMessage);
        Settings::write(kSection, QStringLiteral("messagewaitingdevice"), stored);

        const int result = runDialog([&](setup_msgs &dialog) {
            if (chosen >= 0)
                dialog.MessageWaitingDevice->setCurrentIndex(chosen);
            dialog.pressOk();
        });
        QCOMPARE(result, int(QDialog::Accepted));
        // The restart message is expected only if the chosen device differs from the stored one;
        // going back to no device counts as a change.
        const QStringList expected = restartMessage ? QStringList { "You need to restart " + gEditionName + u' '
                                                          + gModelLine + " for the Message waiting changes to take effect" }
                                                    : QStringList();
        QCOMPARE(Msg::Hook::shownTexts(), expected);
        const QStringList names { kNoDevice, "Modem A", "Board B" };
        // For chosen 2 the setting must read names[2], "Board B"; for -1 it keeps the stored
        // "Modem A".
        QCOMPARE(setting(QStringLiteral("messagewaitingdevice")), chosen >= 0 ? names[chosen] : stored);
    }

    // A device that is gone opens the list with nothing selected; Ok saves the rest, asks for a
    // device and stays open; once one is chosen, Ok saves it and says a restart is needed.
    void aDeviceThatIsGoneIsAskedFor()
    {
        // This name is not in the device table, so no list entry matches it.
        Settings::write(kSection, QStringLiteral("messagewaitingdevice"), QStringLiteral("Old Modem"));
        gEditionName = QStringLiteral("Voice & Fax");
        // With an empty model line the restart message must read "Voice & Fax for", with one space
        // and not two.
        gModelLine.clear();

        const int result = runDialog([](setup_msgs &dialog) {
            QCOMPARE(dialog.MessageWaitingDevice->currentIndex(), -1);
            dialog.DisconnectRemove->setText(QStringLiteral("6"));
            dialog.MakePlayedOld->setChecked(true);
            dialog.pressOk();
            QVERIFY(dialog.isVisible());
            // The first Ok has already written the other choices when it asks for a device; only
            // the device setting still holds its old value.
            QCOMPARE(rowsOf(QStringLiteral("make_played_old")), QStringList { "yes" });
            QCOMPARE(setting(QStringLiteral("disconnectremove")), QStringLiteral("6"));
            QCOMPARE(setting(QStringLiteral("messagewaitingdevice")), QStringLiteral("Old Modem"));
            // Index 1 is "Modem A". It differs from the stored "Old Modem", so the second Ok also
            // reports the restart.
            dialog.MessageWaitingDevice->setCurrentIndex(1);
            dialog.pressOk();
        });
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(Msg::Hook::shownTexts(),
            (QStringList { "You need to select 1 option from the message waiting device list\r\n"
                           "If you don't want to use message waiting, then select Use No Tapi Device",
                "You need to restart Voice & Fax for the Message waiting changes to take effect" }));
        QCOMPARE(setting(QStringLiteral("messagewaitingdevice")), QStringLiteral("Modem A"));
    }

    // Positions are in twips. Frames an edition lacks are hidden and what lies below moves up:
    // without the disconnect frame, edition 10 has the remote frame at 2580 instead of 3600, which
    // is 1020 higher.
    void theEditionsLayouts_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<int>("remoteTop");
        QTest::addColumn<int>("buttonsTop");
        const QStringList all { "DeleteFrame", "PlaybackFrame", "DisconnectFrame", "RemoteFrame", "MsgWaitingFrame" };
        QTest::newRow("boards, as designed") << 2 << all << 3600 << 7140;
        QTest::newRow("workstation, no voice system") << 1 << QStringList { "RemoteFrame" } << 120 << 1800;
        QTest::newRow("ISDN boards")
            << 10 << QStringList { "DeleteFrame", "PlaybackFrame", "RemoteFrame" } << 2580 << 3800;
    }
    void theEditionsLayouts()
    {
        QFETCH(int, edition);
        QFETCH(QStringList, shown);
        QFETCH(int, remoteTop);
        QFETCH(int, buttonsTop);
        // Replaces the edition 2 fixture from init, so the values below have to be stored after
        // it.
        openFixture(edition);
        QVERIFY(Db::exec(testVoice(), QStringLiteral("INSERT INTO make_played_old (how) VALUES ('yes')")));
        Settings::write(kSection, QStringLiteral("messagewaitingdevice"), QStringLiteral("Board B"));
        gDisconnectRemove = QStringLiteral("5");

        const int result = runDialog([&](setup_msgs &dialog) {
            QStringList visible;
            // A child counts as visible only while its window is shown, so this check must run
            // inside the modal loop. The order of findChildren is not that of the row, hence both
            // lists are sorted.
            for (QGroupBox *frame : dialog.findChildren<QGroupBox *>())
                if (frame->isVisible())
                    visible << frame->objectName();
            visible.sort();
            QStringList expected = shown;
            expected.sort();
            QCOMPARE(visible, expected);
            QCOMPARE(dialog.RemoteFrame->y(), twips(remoteTop, 0).y());
            QCOMPARE(dialog.OkButton->y(), twips(buttonsTop, 0).y());
            QCOMPARE(dialog.HelpButton->y(), dialog.OkButton->y());
            // The window ends 600 twips below the buttons.
            QCOMPARE(dialog.height(), twips(0, buttonsTop + 375 + 600).height());
            dialog.pressOk();
        });
        // Hidden frames keep what they loaded, and Ok writes it back.
        QCOMPARE(result, int(QDialog::Accepted));
        // Nothing was stored in this table, so Ok writes the default "save", also in edition 1,
        // where the delete frame is hidden.
        QCOMPARE(rowsOf(QStringLiteral("delete_messages")), QStringList { "save" });
        QCOMPARE(rowsOf(QStringLiteral("make_played_old")), QStringList { "yes" });
        QCOMPARE(setting(QStringLiteral("disconnectremove")), QStringLiteral("5"));
        QCOMPARE(setting(QStringLiteral("messagewaitingdevice")), QStringLiteral("Board B"));
    }

    // Edition 3 is opened because its name holds an ampersand.
    void anAmpersandOfTheEditionNameShowsAsWritten()
    {
        openFixture(3);
        QCOMPARE(gEditionName, QStringLiteral("Voice & Fax"));
        setup_msgs dialog;
        QCOMPARE(dialog.MsgWaitingLabel->text(),
            QStringLiteral("Voice & Fax can turn on the message waiting light on the extension defined in the mailbox "
                           "after a caller has left a message."));
        // A QLabel takes "&" as a shortcut mark only when it has a buddy. text() returns the raw
        // text either way, so the comparison above would not notice a buddy; this check does.
        QVERIFY(!dialog.MsgWaitingLabel->buddy());
    }

    // The mend: a voice.mdb that another program holds locked is not reported as saved.
    void aLockedDatabaseIsReportedAndTheWindowStaysOpen()
    {
        Settings::write(kSection, QStringLiteral("disconnectremove"), QStringLiteral("1"));
        const int timeout = Db::busyTimeout();
        // A short wait lets the blocked write fail soon instead of holding up the test.
        Db::setBusyTimeout(50);
        const QSqlDatabase holder = Db::open(QStringLiteral("holder"), Db::voicePath());
        // BEGIN IMMEDIATE takes SQLite's write lock at once, before any change is made. The dialog
        // can still read its values but cannot write them.
        QVERIFY(Db::exec(holder, QStringLiteral("BEGIN IMMEDIATE")));

        const int result = runDialog([](setup_msgs &dialog) {
            dialog.DisconnectRemove->setText(QStringLiteral("4"));
            dialog.pressOk();
            QVERIFY(dialog.isVisible());
            dialog.pressCancel();
        });
        // The timeout is restored and the lock released before the comparisons, since a failed one
        // leaves the function at once.
        Db::setBusyTimeout(timeout);
        QVERIFY(Db::exec(holder, QStringLiteral("ROLLBACK")));
        QCOMPARE(result, int(QDialog::Rejected));
        QCOMPARE(Msg::Hook::shownTexts(),
            QStringList { "The message settings could not be saved in " + Db::voicePath() });
        // The tables are written before the settings, so a failed database save leaves all of the
        // settings as they were.
        QCOMPARE(setting(QStringLiteral("disconnectremove")), QStringLiteral("1"));
        QCOMPARE(setting(QStringLiteral("messagewaitingdevice")), QStringLiteral("<unset>"));
    }

    void choosingTheRemoteFolder()
    {
        const QString station = m_fixture->path(QStringLiteral("station2/"));
        runDialog([&](setup_msgs &dialog) {
            dialog.RemoteDirectory->setText(QStringLiteral("  "));
            // No file has been set for the file dialog, so it acts as cancelled. The box is
            // trimmed all the same, from two blanks to an empty text.
            dialog.pressSelectDirectory(); // cancelled
            QCOMPARE(dialog.RemoteDirectory->text(), QString());
            FileDialog::Hook::setNextFile(station + QStringLiteral("voice.mdb"));
            dialog.RemoteDirectory->setText(QStringLiteral(" /srv/old/ "));
            dialog.pressSelectDirectory();
            // The box receives the folder of the chosen file with its closing /, the form that Ok
            // accepts.
            QCOMPARE(dialog.RemoteDirectory->text(), station);
            dialog.pressCancel();
        });
        const QList<FileDialog::OpenRequest> requests = FileDialog::Hook::requests();
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests[0].title, QStringLiteral("Select Remote Message Directory"));
        QCOMPARE(requests[0].fileName, QStringLiteral("voice.mdb"));
        // An empty box starts the file dialog in the program folder; a filled one, trimmed, is
        // itself the starting folder, as the second request shows.
        QCOMPARE(requests[0].initialDir, gProgramDir);
        QCOMPARE(requests[1].initialDir, QStringLiteral("/srv/old/"));
        // Chosen, but saved only by Ok.
        QCOMPARE(setting(QStringLiteral("remotemessagedirectory")), QStringLiteral("<unset>"));
    }

    void emptyingTheQueue_data()
    {
        // The answer travels as an int and is cast back to Msg::Answer in the test, so the enum
        // needs no metatype declaration for the data table.
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("yes") << int(Msg::Yes) << QStringList();
        QTest::newRow("no") << int(Msg::No) << QStringList { "201", "202" };
    }
    void emptyingTheQueue()
    {
        QFETCH(int, answer);
        QFETCH(QStringList, left);
        QVERIFY(Db::exec(testVoice(), QStringLiteral("INSERT INTO msgwaiting (todial) VALUES ('201'), ('202')")));
        Msg::Hook::setNextAnswer(Msg::Answer(answer));

        // Cancel afterwards does not bring the queue back.
        runDialog([](setup_msgs &dialog) {
            dialog.pressEmptyQueue();
            dialog.pressCancel();
        });
        QCOMPARE(rowsOf(QStringLiteral("msgwaiting"), QStringLiteral("todial")), left);
        QStringList shown { "This will remove all outstanding Message Waiting Light requests from the queue.\r\n"
                            "Do you want to continue?" };
        // The closing message belongs to Yes only; after No the question is the single text shown.
        if (left.isEmpty())
            shown << "Queue emptied";
        QCOMPARE(Msg::Hook::shownTexts(), shown);
        QCOMPARE(Msg::Hook::shown().first().buttons, Msg::YesNo);
        QCOMPARE(Msg::Hook::shown().first().icon, Msg::NoIcon);
    }

    // The same lock as in the settings case: a second connection holds the write lock while the
    // operator answers Yes.
    void aQueueThatCannotBeEmptiedIsNotReportedEmptied()
    {
        QVERIFY(Db::exec(testVoice(), QStringLiteral("INSERT INTO msgwaiting (todial) VALUES ('201')")));
        const int timeout = Db::busyTimeout();
        Db::setBusyTimeout(50);
        const QSqlDatabase holder = Db::open(QStringLiteral("holder"), Db::voicePath());
        QVERIFY(Db::exec(holder, QStringLiteral("BEGIN IMMEDIATE")));
        Msg::Hook::setNextAnswer(Msg::Yes);
        runDialog([](setup_msgs &dialog) {
            dialog.pressEmptyQueue();
            dialog.pressCancel();
        });
        Db::setBusyTimeout(timeout);
        QVERIFY(Db::exec(holder, QStringLiteral("ROLLBACK")));
        // The first text is the question, so the failure is looked for in the last one.
        QCOMPARE(Msg::Hook::shownTexts().last(),
            QStringLiteral("The message waiting queue could not be emptied in ") + Db::voicePath());
        QCOMPARE(rowsOf(QStringLiteral("msgwaiting"), QStringLiteral("todial")), QStringList { "201" });
    }

    // Covers what the walk may meet: plain and hidden files, an empty result, a file beside the
    // box folders, links that lead outside the bin, and a file that cannot be removed.
    void emptyingTheRecycleBin()
    {
        const QString bin = QStringLiteral("messages/recycle bin/");
        for (const char *file : { "box100/v1.wav", "box100/v1.txt", "box100/.hidden", "box200/f3.tif", "top.wav" })
            m_fixture->writeFile(bin + QString::fromLatin1(file), "data");
        m_fixture->writeFile(QStringLiteral("outside/kept.wav"), "data");
        m_fixture->writeFile(QStringLiteral("outside/box/kept.wav"), "data");
        // The link inside box100 must go while the file it points to stays.
        QVERIFY(QFile::link(m_fixture->path(QStringLiteral("outside/kept.wav")), m_fixture->path(bin + "box100/link.wav")));
        // This link has a box name but leads to a folder outside the bin, whose files must survive
        // the walk.
        QVERIFY(QFile::link(m_fixture->path(QStringLiteral("outside/box")), m_fixture->path(bin + "box150")));
        MessageStore::FaultHook::setEnabled(true);
        // Removing this one file is made to fail, to show that the walk goes on to the remaining
        // files and to box200.
        MessageStore::FaultHook::failOn(MessageStore::FaultHook::Operation::Remove, m_fixture->path(bin + "box100/v1.txt"));
        gEditionName = QStringLiteral("Voice & Fax");
        Msg::Hook::setNextAnswer(Msg::Yes);

        runDialog([](setup_msgs &dialog) {
            dialog.pressRemoveDeleted();
            dialog.pressCancel();
        });

        // Lists files but no folders. Hidden has to be asked for, or a surviving ".hidden" would
        // go unnoticed.
        const auto names = [&](const QString &folder) {
            return QDir(m_fixture->path(bin + folder)).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
        };
        QCOMPARE(names("box100"), QStringList { "v1.txt" }); // the one that resisted
        QCOMPARE(names("box200"), QStringList());
        // Box folders are emptied but not removed.
        QVERIFY(QFileInfo(m_fixture->path(bin + "box200")).isDir());
        // Files lying directly in the bin are not touched, only those inside the box folders.
        QCOMPARE(names(QString()), QStringList { "top.wav" });
        QVERIFY(QFile::exists(m_fixture->path(QStringLiteral("outside/kept.wav"))));
        QVERIFY(QFile::exists(m_fixture->path(QStringLiteral("outside/box/kept.wav"))));
        // Override cursors are stacked for the whole application, so each one set during the walk
        // has to be taken off again.
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        QCOMPARE(Msg::Hook::shownTexts(),
            (QStringList { "This will remove all messages from the Voice & Fax Recycle bin permanently.\r\n"
                           "Are you sure you want to continue?",
                "All messages have been removed from the Voice & Fax Recycle bin" }));
    }

    // The walk goes in name order, case regarded, and ends at the first folder not named "box...".
    void theRecycleWalkStopsAtAnotherFolder()
    {
        // A capital "B" sorts before a small "b", so "Box050" comes first. It does not begin with
        // "box", the walk ends there, and box100 is not reached.
        m_fixture->writeFile(QStringLiteral("messages/recycle bin/Box050/v1.wav"), "data");
        m_fixture->writeFile(QStringLiteral("messages/recycle bin/box100/v2.wav"), "data");
        Msg::Hook::setNextAnswer(Msg::Yes);
        runDialog([](setup_msgs &dialog) {
            dialog.pressRemoveDeleted();
            dialog.pressCancel();
        });
        QVERIFY(QFile::exists(m_fixture->path(QStringLiteral("messages/recycle bin/Box050/v1.wav"))));
        QVERIFY(QFile::exists(m_fixture->path(QStringLiteral("messages/recycle bin/box100/v2.wav"))));
        QCOMPARE(Msg::Hook::shownTexts().size(), 2);
    }

    void noLeavesTheRecycleBinAlone()
    {
        m_fixture->writeFile(QStringLiteral("messages/recycle bin/box100/v1.wav"), "data");
        Msg::Hook::setNextAnswer(Msg::No);
        runDialog([](setup_msgs &dialog) {
            dialog.pressRemoveDeleted();
            dialog.pressCancel();
        });
        QVERIFY(QFile::exists(m_fixture->path(QStringLiteral("messages/recycle bin/box100/v1.wav"))));
        // Only the question was shown.
        QCOMPARE(Msg::Hook::shownTexts().size(), 1);
    }

    // The advanced timings are saved by their own Ok, whatever this dialog does afterwards.
    void advancedOptionsSaveOnTheirOwn()
    {
        // Set before the outer dialog runs, because pressAdvanced opens this second window from
        // within the first one's steps.
        Setup_MsgsAdvanced::setTestDriver([](Setup_MsgsAdvanced &advanced) {
            advanced.MessageWaitingPredialTime->setText(QStringLiteral("7"));
            advanced.pressOk();
        });
        bool opened = false;
        runDialog([&](setup_msgs &dialog) {
            dialog.pressAdvanced();
            // Reached only once pressAdvanced has come back, so the flag shows that the inner
            // window closed and the outer steps went on.
            opened = true;
            dialog.pressCancel();
        });
        QVERIFY(opened);
        // The outer dialog was cancelled, yet the value from the inner Ok stays stored.
        QCOMPARE(setting(QStringLiteral("messagewaitingpredialtime")), QStringLiteral("7"));
    }

    void helpOpensTheEditionsHelpWithoutATopic()
    {
        const QString page = helpPagePath(gProgramDir + gHelpFile, QString());
        // QFile creates a file when opened for writing, but not the folders above it.
        QDir().mkpath(QFileInfo(page).absolutePath());
        QFile(page).open(QIODevice::WriteOnly);
        QStringList opened;
        // Takes the place of the real opener, so no browser starts and the address can be
        // compared.
        setUrlOpener([&opened](const QString &url) { opened.append(url); });
        {
            setup_msgs dialog;
            // click() works on a button whose window was not shown, so no modal loop is needed
            // here.
            dialog.HelpButton->click();
            Setup_MsgsAdvanced advanced;
            advanced.HelpButton->click();
        }
        const QString url = QUrl::fromLocalFile(page).toString();
        // Both dialogs lead to the same page, the one that helpPagePath gives for an empty topic.
        QCOMPARE(opened, (QStringList { url, url }));
    }
};

// Supplies main, which creates the application object and runs the private slots. The .moc include
// after it is needed because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestSetupMsgs)
#include "tst_setup_msgs.moc"

// The check after a fax was queued, row by row of its decision table: the edition, the fax
// device chosen in the settings and the lines running in tapidevicestack decide whether
// the operator is told or left alone.

#include "running_lines.h"
#include "support/fixture.h"

#include "core/app_state.h"
#include "core/database.h"
#include "core/schema.h"
#include "core/settings.h"
#include "fax/setup/check_fax_device.h"
#include "widgets/message_box.h"

#include <QFile>
#include <QTest>

#include <memory>

namespace {

// Runs CheckFaxDevice once per row of a decision table and compares the message texts recorded by
// the hook with those the row expects. A row gives the edition, the stored fax device and the line
// marked as running; the test builds a program folder, creates the databases, writes both inputs
// and only then turns on the hook and makes the call. The last test repeats this with the voice
// database removed. The folder, the settings and the hook's record last for one row, and cleanup
// takes down the folder and the hook.
const QString kNoDeviceText = QStringLiteral(
    "This fax will not be send until you have selected a device to send faxes with.\r\nYou can do this in Setup.");
const QString kAnswerPhoneText
    = QStringLiteral("Faxes will not be send until you have a selected a valid device in setup.");

// A null string leaves the key unwritten, which is another case than storing "Use No Tapi Device".
// An empty string that is not null would be written.
void setFaxDevice(const QString &device)
{
    if (!device.isNull())
        Settings::write(QStringLiteral("settings"), QStringLiteral("faxdevice"), device);
}

} // namespace

class TestCheckFaxDevice : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup()
    {
        Msg::Hook::setEnabled(false);
        // The hook's record is shared by the whole program, so boxes left in it would be counted
        // in the next row.
        Msg::Hook::clear();
        m_folder.reset();
    }

    // The rows whose answer starts nothing.
    void tellsWhenNoLineWillSendTheFax_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<QString>("faxDevice"); // null: never set
        QTest::addColumn<QString>("runningLine"); // empty: none
        QTest::addColumn<QStringList>("shown");

        const QString modem1 = QStringLiteral("Simulated Voice Modem 1");
        const QString none = QStringLiteral("Use No Tapi Device");
        QTest::newRow("answerphone, no line") << 11 << modem1 << QString() << QStringList { kAnswerPhoneText };
        // Here the running line decides, not the setting: edition 11 stays silent although the
        // stored device is the no-device entry. The same pair of inputs under edition 5 below does
        // give a message.
        QTest::newRow("answerphone, a line") << 11 << none << modem1 << QStringList();
        QTest::newRow("answerphone, a line, no device") << 11 << QString() << modem1 << QStringList();
        QTest::newRow("voice and fax, device, no line") << 3 << modem1 << QString() << QStringList();
        QTest::newRow("voice, fax device running under another case")
            << 4 << modem1 << QStringLiteral("simulated voice modem 1") << QStringList();
        QTest::newRow("fax, no device") << 5 << QString() << QString() << QStringList { kNoDeviceText };
        QTest::newRow("fax, no device chosen") << 5 << none << modem1 << QStringList { kNoDeviceText };
        QTest::newRow("workstation, no device") << 1 << QString() << QString() << QStringList();
        QTest::newRow("voice, no device") << 4 << QString() << QString() << QStringList { kNoDeviceText };
    }
    void tellsWhenNoLineWillSendTheFax()
    {
        QFETCH(int, edition);
        QFETCH(QString, faxDevice);
        QFETCH(QString, runningLine);
        QFETCH(QStringList, shown);
        m_folder = std::make_unique<ProgramFolderFixture>(edition);
        QVERIFY(createMissingDatabases());
        setFaxDevice(faxDevice);
        if (!runningLine.isEmpty())
            addRunningLine(runningLine);
        Msg::Hook::setEnabled(true);
        CheckFaxDevice();
        QCOMPARE(Msg::Hook::shownTexts(), shown);
        // For a row that expects no text the list is empty and the loop checks nothing; the
        // comparison above has already settled the number of boxes.
        for (const Msg::Shown &box : Msg::Hook::shown()) {
            QCOMPARE(box.buttons, Msg::OkOnly);
            QCOMPARE(box.title, QStringLiteral("Parlomax")); // the application title, none of its own
        }
    }

    // voice.mdb missing: an error entry, no message.
    void anUnreadableDatabaseShowsNothing()
    {
        m_folder = std::make_unique<ProgramFolderFixture>(4);
        setFaxDevice(QStringLiteral("Simulated Voice Modem 1"));
        // The result is ignored, since QFile::remove also returns false when there is no file,
        // which is the state wanted here.
        QFile::remove(Db::voicePath());
        Msg::Hook::setEnabled(true);
        CheckFaxDevice();
        QCOMPARE(Msg::Hook::shownTexts(), QStringList());
    }

private:
    std::unique_ptr<ProgramFolderFixture> m_folder;
};

QTEST_MAIN(TestCheckFaxDevice)
#include "tst_check_fax_device.moc"

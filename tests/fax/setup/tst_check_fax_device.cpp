// The check after a fax was queued, row by row of its decision table: the edition, the fax
// device chosen in the settings and the lines running in tapidevicestack decide whether
// the operator is told, asked to start a fax line, or left alone.

#include "support/fixture.h"
#include "support/main_window.h"

#include "core/app_state.h"
#include "core/database.h"
#include "core/schema.h"
#include "core/settings.h"
#include "fax/setup/check_fax_device.h"
#include "line/line_control.h"
#include "line_window/line_window.h"
#include "shell/main_form.h"
#include "widgets/message_box.h"

#include <QFile>
#include <QSqlQuery>
#include <QTest>

#include <memory>

namespace {

const QString kNoDeviceText = QStringLiteral(
    "This fax will not be send until you have selected a device to send faxes with.\r\nYou can do this in Setup.");
const QString kAnswerPhoneText
    = QStringLiteral("Faxes will not be send until you have a selected a valid device in setup.");
const QString kQuestion = QStringLiteral(
    "The fax will not be send until your device is listening for incoming calls. Do you want to do this now?");

void setFaxDevice(const QString &device)
{
    if (!device.isNull())
        Settings::write(QStringLiteral("settings"), QStringLiteral("faxdevice"), device);
}

// A line running on the device, as an active line window records it.
void addRunningLine(const QString &addressName)
{
    const QString connection = QStringLiteral("testrunninglines");
    {
        const QSqlDatabase voice = Db::open(connection, Db::voicePath());
        QVERIFY(Db::exec(voice,
            QStringLiteral("INSERT INTO tapidevicestack (addressname, tsp, addressindex, formindex, status) VALUES (?, "
                           "'unimdm.tsp', 1, 'Index 90', 1)"),
            { addressName }));
    }
    Db::close(connection);
}

QStringList runningLines()
{
    QStringList names;
    const QString connection = QStringLiteral("testrunninglines");
    {
        const QSqlDatabase voice = Db::open(connection, Db::voicePath());
        QSqlQuery rows = Db::select(voice, QStringLiteral("SELECT addressname FROM tapidevicestack ORDER BY rowid"));
        while (rows.next())
            names.append(rows.value(0).toString());
    }
    Db::close(connection);
    return names;
}

} // namespace

class TestCheckFaxDevice : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup()
    {
        for (ScriptFrm *window : ScriptFrm::openWindows()) {
            if (window->lineControl().isActive())
                window->Connect_Disconnect();
        }
        unloadMainWindows();
        Msg::Hook::setEnabled(false);
        Msg::Hook::clear();
        m_folder.reset();
    }

    // Without a main window: the rows whose answer starts nothing.
    void tellsWhenNoLineWillSendTheFax_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<QString>("faxDevice"); // null: never set
        QTest::addColumn<QString>("runningLine"); // empty: none
        QTest::addColumn<QStringList>("shown");

        const QString modem1 = QStringLiteral("Simulated Voice Modem 1");
        const QString none = QStringLiteral("Use No Tapi Device");
        QTest::newRow("answerphone, no line") << 11 << modem1 << QString() << QStringList { kAnswerPhoneText };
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
        for (const Msg::Shown &box : Msg::Hook::shown()) {
            QCOMPARE(box.buttons, Msg::OkOnly);
            QCOMPARE(box.title, QStringLiteral("Parlomax")); // the application title, none of its own
        }
    }

    // Edition 4 with its fax device idle and a line on another device: the question. Yes
    // opens and activates a fax line on the device; No changes nothing.
    void offersToStartTheFaxLine_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("yes") << int(Msg::Yes);
        QTest::newRow("no") << int(Msg::No);
    }
    void offersToStartTheFaxLine()
    {
        QFETCH(int, answer);
        m_folder = std::make_unique<ProgramFolderFixture>(4);
        MainForm *main = loadMainWindow();
        Q_UNUSED(main);
        const QString device = QStringLiteral("Simulated Voice Modem 2");
        setFaxDevice(device);
        addRunningLine(QStringLiteral("Simulated Voice Modem 1"));
        const int windowsBefore = ScriptFrm::openWindows().size();

        Msg::Hook::setEnabled(true);
        Msg::Hook::setNextAnswer(Msg::Answer(answer));
        CheckFaxDevice();
        QCOMPARE(Msg::Hook::shownTexts(), QStringList { kQuestion });
        QCOMPARE(Msg::Hook::shown().first().buttons, Msg::YesNo);

        if (answer == Msg::No) {
            QCOMPARE(ScriptFrm::openWindows().size(), windowsBefore);
            QCOMPARE(runningLines(), QStringList { QStringLiteral("Simulated Voice Modem 1") });
            return;
        }
        QCOMPARE(ScriptFrm::openWindows().size(), windowsBefore + 1);
        ScriptFrm *line = ScriptFrm::openWindows().last();
        QVERIFY(line->Tag().startsWith(QStringLiteral("Index ")));
        QTRY_VERIFY_WITH_TIMEOUT(line->lineControl().isActive(), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(
            runningLines(), QStringList({ QStringLiteral("Simulated Voice Modem 1"), device }), 30000);
    }

    // voice.mdb missing: an error entry, no message.
    void anUnreadableDatabaseShowsNothing()
    {
        m_folder = std::make_unique<ProgramFolderFixture>(4);
        setFaxDevice(QStringLiteral("Simulated Voice Modem 1"));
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

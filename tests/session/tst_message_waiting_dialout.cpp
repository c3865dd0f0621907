// The message-waiting dial-out on a simulated line: the tests queue numbers in msgwaiting,
// fire Dialouttimer and MessageWaitingTimer, and check the calls the line placed and ended,
// the rows left and the timers armed.

#include "support/fixture.h"
#include "support/one_board_line.h"

#include "core/app_state.h"
#include "core/database.h"
#include "core/schema.h"
#include "core/settings.h"
#include "core/timer.h"
#include "line/line_control.h"
#include "line/line_state.h"
#include "line/message_waiting_dialout.h"
#include "platform/telephony/backend.h"
#include "platform/telephony/sim_driver.h"
#include "script/default_scripts.h"
#include "script/script_model.h"
#include "session/line_session.h"
#include "telephony/port_table.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QTest>

#include <memory>

namespace {

const QString kBoard = QStringLiteral("d41mt.tsp");
const QString kModem = QStringLiteral("unimdm.tsp");
const QString kIsdn = QStringLiteral("avmtapi.tsp");

QByteArray addressFile()
{
    QByteArray file;
    for (const auto &[name, provider] : { std::pair { "Board A", "d41mt.tsp" }, std::pair { "Modem B", "unimdm.tsp" },
             std::pair { "ISDN C", "avmtapi.tsp" } })
        file += QByteArray("[address]\nname=") + name + "\nprovider=" + provider + "\naddresstypes=1\nterminals=1\n";
    return file;
}

int addressOf(const QString &provider)
{
    return provider == kBoard ? 1 : provider == kModem ? 2 : 3;
}

// One line with its own telephony object and the dial-out on its two timers; the timings
// are those of a telephony board: 100 ms a digit, 2 s a pause, 50 ms between digits.
struct DialoutLine {
    explicit DialoutLine(const QString &provider = kBoard)
    {
        folder.writeFile(QStringLiteral("telephony.ini"), addressFile());
        Tel::SimDriver::reset();
        Tel::SimDriver::setLogging(true);
        createMissingDatabases();
        db = Db::open(QStringLiteral("dial-out line"), Db::voicePath());
        state.VoiceDatabase = QStringLiteral("dial-out line");
        tapi = Tel::createTapiObject();
        tapi->initialize();
        address = addressOf(provider);
        lineAddress = tapi->address(address);
        device.ProviderFile = provider;
        device.DtmfDigitLength = 100;
        device.PauseTime = 2000;
        device.InterDigitDelay = 50;
        dialout = std::make_unique<MessageWaitingDialout>(
            MessageWaitingDialout::Line { &state, &device, &Dialouttimer, &MessageWaitingTimer,
                [] { return QStringLiteral("Index 1"); }, [this] { return active; }, [this] { return lineAddress; } });
        Dialouttimer.setEnabled(true);
    }
    ~DialoutLine()
    {
        dialout.reset();
        state.OutgoingCall.reset();
        lineAddress.reset();
        tapi.reset();
        db = QSqlDatabase();
        Db::close(QStringLiteral("dial-out line"));
    }

    void queue(const QVariantList &numbers)
    {
        for (const QVariant &number : numbers)
            QVERIFY(Db::exec(db, QStringLiteral("INSERT INTO msgwaiting (todial) VALUES (?)"), { number }));
    }
    QStringList rows()
    {
        QStringList found;
        QSqlQuery query = Db::select(db, QStringLiteral("SELECT todial FROM msgwaiting ORDER BY rowid"));
        while (query.next())
            found.append(query.isNull(0) ? QStringLiteral("<null>") : query.value(0).toString());
        return found;
    }
    QStringList dialled() const
    {
        QStringList numbers;
        for (const auto &call : Tel::SimDriver::log().dialled)
            numbers.append(call.destination);
        return numbers;
    }
    // The tick as the running timer gives it.
    void tick()
    {
        QVERIFY(Dialouttimer.Enabled());
        Dialouttimer.fire();
    }

    ProgramFolderFixture folder;
    QSqlDatabase db;
    std::unique_ptr<Tel::TapiObject> tapi;
    int address = 0;
    Tel::AddressPtr lineAddress;
    LineState state;
    BoundDevice device;
    Timer Dialouttimer { QStringLiteral("Dialouttimer"), nullptr, 3000 };
    Timer MessageWaitingTimer { QStringLiteral("MessageWaitingTimer"), nullptr, 1000 };
    bool active = true;
    std::unique_ptr<MessageWaitingDialout> dialout;
};

} // namespace

class TestMessageWaitingDialout : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { Tel::SimDriver::setLogging(false); }

    void theHoldTimeCoversTheDiallingOnABoard_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("postDial");
        QTest::addColumn<int>("hold");
        QTest::newRow("board 9,123") << kBoard << "9,123"
                                     << "1" << 3600;
        QTest::newRow("board 7,45") << kBoard << "7,45"
                                    << "1" << 3450;
        QTest::newRow("board, 30 commas") << kBoard << QString(30, u',') << "1" << 60000;
        QTest::newRow("modem: post-dial alone") << kModem << "9,123"
                                                << "1" << 1000;
        QTest::newRow("modem, part seconds") << kModem << "7"
                                             << "2.5" << 2500;
    }
    void theHoldTimeCoversTheDiallingOnABoard()
    {
        QFETCH(QString, provider);
        QFETCH(QString, number);
        QFETCH(QString, postDial);
        QFETCH(int, hold);
        DialoutLine line(provider);
        Settings::write(QStringLiteral("system"), QStringLiteral("messagewaitingpostdialtime"), postDial);
        line.queue({ number });
        line.tick();
        QCOMPARE(line.MessageWaitingTimer.Interval(), hold);
        QCOMPARE(line.dialled(), QStringList { number });
    }

    // Three rows of one number: one call, and all three rows go; the hold timer ends it.
    void oneCallPerNumberEndedByTheHoldTimer()
    {
        DialoutLine line;
        line.queue({ "7,45", "7,45", "7,45" });
        line.tick();
        QCOMPARE(line.dialled(), QStringList { "7,45" });
        QVERIFY(line.rows().isEmpty());
        QVERIFY(line.state.OutgoingCall);
        QCOMPARE(line.state.OutgoingCall->state(), int(Tel::CS_INPROGRESS));
        QVERIFY(!line.Dialouttimer.Enabled()); // the event sink restarts it after the call

        line.MessageWaitingTimer.setEnabled(true); // as the event sink does once under way
        line.MessageWaitingTimer.fire();
        QVERIFY(!line.MessageWaitingTimer.Enabled());
        QCOMPARE(Tel::SimDriver::log().disconnects.size(), 1);
        QCOMPARE(Tel::SimDriver::log().disconnects.at(0).code, int(Tel::DC_NORMAL));
        QCOMPARE(line.state.OutgoingCall->state(), int(Tel::CS_DISCONNECTED));
    }

    void anEmptyQueueIsPolledAgain()
    {
        DialoutLine line;
        line.tick();
        QVERIFY(line.Dialouttimer.Enabled());
        QVERIFY(line.dialled().isEmpty());
    }

    void aLineOfAnotherProviderNeverPollsAgain()
    {
        DialoutLine line(kIsdn);
        line.queue({ "7001" });
        line.tick();
        QVERIFY(!line.Dialouttimer.Enabled());
        QVERIFY(line.dialled().isEmpty());
        QCOMPARE(line.rows(), QStringList { "7001" });
    }

    // Rows without a number would block the queue: they go, and the next number is called.
    // Blanks around a number do not keep its rows from going.
    void rowsWithoutANumberAreDeleted()
    {
        DialoutLine line;
        line.queue({ QVariant(), "   ", " 7001 ", "7001", "7002" });
        line.tick();
        QCOMPARE(line.dialled(), QStringList { "7001" });
        QCOMPARE(line.rows(), QStringList { "7002" });
    }

    // The line's own call (a fax being sent or a lamp still lit) is left alone: the tick
    // only comes again.
    void theLinesOwnCallIsLeftAlone_data()
    {
        QTest::addColumn<bool>("faxBeingSent");
        QTest::newRow("a fax being sent") << true;
        QTest::newRow("a live call") << false;
    }
    void theLinesOwnCallIsLeftAlone()
    {
        QFETCH(bool, faxBeingSent);
        DialoutLine line;
        line.state.SendFaxNow = faxBeingSent;
        if (!faxBeingSent) {
            line.state.OutgoingCall = line.lineAddress->createCall(
                QStringLiteral("5551234"), Tel::LINEADDRESSTYPE_PHONENUMBER, Tel::TAPIMEDIATYPE_DATAMODEM);
            QCOMPARE(line.state.OutgoingCall->connect(false), int(Tel::S_OK));
        }
        const Tel::CallPtr before = line.state.OutgoingCall;
        line.queue({ "7001" });
        line.tick();
        QVERIFY(line.Dialouttimer.Enabled());
        QCOMPARE(line.rows(), QStringList { "7001" });
        QVERIFY(line.state.OutgoingCall == before);
        QVERIFY(Tel::SimDriver::log().disconnects.isEmpty());
    }

    // Deactivation stops no timer: the late tick keeps the numbers for the next activation.
    void aDeactivatedLineKeepsTheQueue()
    {
        DialoutLine line;
        line.active = false;
        line.queue({ "7001" });
        line.tick();
        QVERIFY(!line.Dialouttimer.Enabled());
        QCOMPARE(line.rows(), QStringList { "7001" });
        QVERIFY(line.dialled().isEmpty());
    }

    // A call that cannot be placed drops its number, is released, and the queue goes on.
    void aFailedCallIsReleasedAndTheQueueGoesOn()
    {
        DialoutLine line;
        Tel::SimDriver::setOutgoingFate(line.address, Tel::SimDriver::Fate::Refused);
        line.queue({ "7001", "7002" });
        line.tick();
        QCOMPARE(line.dialled(), QStringList { "7001" });
        QVERIFY(!line.state.OutgoingCall);
        QCOMPARE(line.rows(), QStringList { "7002" });
        QVERIFY(line.Dialouttimer.Enabled());

        Tel::SimDriver::setOutgoingFate(line.address, Tel::SimDriver::Fate::Answer);
        line.tick();
        QCOMPARE(line.dialled(), (QStringList { "7001", "7002" }));
    }
};

// The dial-out of an active board line named by system/messagewaitingdevice, run by its
// session without a window, with the line's own event sink arming and ending the calls; the
// board times its digits 100 ms, its pauses 2000 ms and the gaps between digits 50 ms.
class TestMessageWaitingLine : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<ProgramFolderFixture> m_folder;
    std::unique_ptr<LineSession> m_line;
    QStringList m_fired;

    void startLine(Tel::SimDriver::Fate fate, const QVariantList &numbers)
    {
        m_folder = std::make_unique<ProgramFolderFixture>(2);
        setUpBoardLine(*m_folder);
        Settings::write(QStringLiteral("system"), QStringLiteral("messagewaitingdevice"), QStringLiteral("Board A"));
        {
            QSqlDatabase db = Db::open(QStringLiteral("queue"), Db::voicePath());
            for (const QVariant &number : numbers)
                QVERIFY(Db::exec(db, QStringLiteral("INSERT INTO msgwaiting (todial) VALUES (?)"), { number }));
        }
        Db::close(QStringLiteral("queue"));
        Tel::SimDriver::setOutgoingFate(1, fate);
        Timer::setObserver([this](const Timer &timer, Timer::Happening happening) {
            if (happening == Timer::Happening::Fired)
                m_fired.append(timer.objectName());
        });
        m_line = std::make_unique<LineSession>();
        m_line->setTag(QStringLiteral("Index 1"));
        DefaultScripts::fillDialerScript(m_line->script());
        m_line->script().LineDevice = BoundDevice::fromPortRecord(gPortTable[kBoardLineRow]);
        m_line->activate();
        QTRY_VERIFY(m_line->isActive());
    }

    static int queued()
    {
        int count = -1;
        {
            QSqlDatabase db = Db::open(QStringLiteral("queue"), Db::voicePath());
            count = Db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM msgwaiting")).toInt();
        }
        Db::close(QStringLiteral("queue"));
        return count;
    }
    static QStringList dialled()
    {
        QStringList numbers;
        for (const auto &call : Tel::SimDriver::log().dialled)
            numbers.append(call.destination);
        return numbers;
    }

private Q_SLOTS:
    void cleanup()
    {
        Timer::setObserver(nullptr);
        m_line.reset();
        m_fired.clear();
        m_folder.reset();
    }

    // Three rows of one number: one call about three seconds after the activation; left
    // ringing at the far end it is held 3450 ms from the moment it is in progress, then
    // dropped, and the queue is polled again.
    void aCallLeftRingingIsDroppedAfterTheHoldTime()
    {
        startLine(Tel::SimDriver::Fate::NoAnswer, { "7,45", "7,45", "7,45" });
        // In real time from here, so that the hold timer cannot run out while the test looks.
        setSimulationSpeed(1);
        QVERIFY(m_line->timers().Dialouttimer->Enabled());
        QCOMPARE(m_line->timers().Dialouttimer->Interval(), 3000);
        m_line->timers().Dialouttimer->fire();
        QCOMPARE(dialled(), QStringList { "7,45" });
        QCOMPARE(queued(), 0);
        QTRY_VERIFY(m_line->timers().MessageWaitingTimer->Enabled());
        QCOMPARE(m_line->timers().MessageWaitingTimer->Interval(), 3450);
        QCOMPARE(m_line->state().OutgoingCall->state(), int(Tel::CS_INPROGRESS));
        m_line->timers().MessageWaitingTimer->fire();
        QCOMPARE(Tel::SimDriver::log().disconnects.size(), 1);
        QCOMPARE(Tel::SimDriver::log().disconnects.at(0).code, int(Tel::DC_NORMAL));
        QTRY_VERIFY(m_line->timers().Dialouttimer->Enabled());
        QVERIFY(!m_line->state().OutgoingCall);
    }

    // The far end answers before the hold time has run: the call is dropped as it connects.
    void aCallAnsweredFirstIsDroppedAtOnce()
    {
        startLine(Tel::SimDriver::Fate::Answer, { "7,45" });
        // In real time from here: the answer comes 2 s after the dialling, well inside the hold.
        setSimulationSpeed(1);
        m_line->timers().Dialouttimer->fire();
        QTRY_COMPARE(Tel::SimDriver::log().disconnects.size(), 1);
        QVERIFY(!m_fired.contains(QStringLiteral("MessageWaitingTimer")));
        QTRY_VERIFY(m_line->timers().Dialouttimer->Enabled());
        QVERIFY(!m_line->timers().MessageWaitingTimer->Enabled());
    }

    // Deactivation stops no timer: the tick that comes late keeps the queue for the next
    // activation and places no call.
    void aTickAfterTheDeactivationKeepsTheQueue()
    {
        startLine(Tel::SimDriver::Fate::Answer, { "7001" });
        m_line->lineControl().Connect_Disconnect();
        QTRY_VERIFY(!m_line->isActive());
        QVERIFY(m_line->timers().Dialouttimer->Enabled());
        m_line->timers().Dialouttimer->fire();
        QVERIFY(!m_line->timers().Dialouttimer->Enabled());
        QCOMPARE(queued(), 1);
        QVERIFY(dialled().isEmpty());
    }
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    int status = 0;
    {
        TestMessageWaitingDialout test;
        status |= QTest::qExec(&test, argc, argv);
    }
    {
        TestMessageWaitingLine test;
        status |= QTest::qExec(&test, argc, argv);
    }
    return status;
}

#include "tst_message_waiting_dialout.moc"

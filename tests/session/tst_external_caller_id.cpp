// The wait between calls when caller numbers come from the switchboard, on a line session
// without a window: after a call on a fake line, the tests fire ExternalCIDTimer tick by tick
// and check the variable CallerID, the message's text file, the rows of the external data
// source and when the next ringing call is answered.

#include "core/app_state.h"
#include "core/database.h"
#include "core/odbc_workspace.h"
#include "core/schema.h"
#include "core/settings.h"
#include "core/timer.h"
#include "engine/call_engine.h"
#include "line/line_control.h"
#include "line/line_state.h"
#include "platform/telephony/sim_driver.h"
#include "script/action_builders.h"
#include "script/action_types.h"
#include "script/default_scripts.h"
#include "script/script_model.h"
#include "script/sqlite_odbc_source.h"
#include "session/line_session.h"
#include "support/fake_line_media.h"
#include "support/fixture.h"
#include "support/one_board_line.h"
#include "telephony/avi_wave.h"
#include "telephony/port_table.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTest>

#include <memory>

namespace {

const QString kExtension = QStringLiteral("305");
const QString kMessageText = QStringLiteral("messages/box205/v11.txt");
const QString kMessageWave = QStringLiteral("messages/box205/v11.wav");

// A board line in serial caller-ID mode whose switchboard extension is 305, running the
// answering script (answer at the second ring, wait "6").
struct SwitchboardLine {
    SwitchboardLine()
    {
        createMissingDatabases();
        gExternalCallerIdSource = 0;
        session = std::make_unique<LineSession>();
        session->setTag(QStringLiteral("Index 1"));
        DefaultScripts::fillAnsweringScript(session->script());
        session->script().LineDevice.ProviderFile = QStringLiteral("d41mt.tsp");
        session->script().LineDevice.PortIndex = 1;
        fake = std::make_unique<FakeLineMedia>(session->engine(), session->state(), session->timers().DigitPauze);
        fake->calledId = kExtension;
        session->engine().setMedia(fake.get());
        session->engine().SetStatus(StateWaitingForCall);
        db = Db::open(QStringLiteral("test rows"), Db::voicePath());
        Db::exec(db, QStringLiteral("INSERT INTO ext_cid (Extension, CallerID) VALUES (?, '')"), { kExtension });
    }
    ~SwitchboardLine()
    {
        db = QSqlDatabase();
        Db::close(QStringLiteral("test rows"));
    }

    ScriptModel &script() { return session->script(); }
    LineState &state() { return session->state(); }
    EngineLineState &engineState() { return session->engine().own(); }
    Timer *timer() { return session->timers().ExternalCIDTimer; }
    QString callerId() const { return session->script().GetVariableValue(QStringLiteral("CallerID")); }
    int heldRings() { return Db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM do_cid_now")).toInt(); }

    // A call rings, is answered and ends; with a message, the caller was recording one for
    // mailbox 205 when hanging up (the line had written its wave file).
    void callEnds(bool withMessage)
    {
        fake->ring();
        fake->ring();
        QCOMPARE(fake->calls, QStringList { QStringLiteral("answer") });
        fake->connect();
        if (withMessage) {
            folder.writeFile(kMessageWave, "RIFF");
            state().Call->MessageFile = folder.path(kMessageText);
            session->engine().SetStatus(StateRecordingMessage);
        }
        fake->hangUp();
        fake->calls.clear();
        QVERIFY(timer()->Enabled());
    }
    // Fires the running timer until the caller ID has been handled; the tick that did it
    // (1 for the first), or 0 when the timer stopped before.
    int ticksUntilHandled(int most = 20)
    {
        for (int tick = 1; tick <= most; ++tick) {
            if (!timer()->Enabled())
                return 0;
            timer()->fire();
            if (engineState().ExternalCidReady != kFalse)
                return tick;
        }
        return 0;
    }
    void switchboardSends(const QString &number)
    {
        QVERIFY(Db::exec(
            db, QStringLiteral("UPDATE ext_cid SET CallerID = ? WHERE Extension = ?"), { number, kExtension }));
    }

    ProgramFolderFixture folder;
    std::unique_ptr<LineSession> session;
    std::unique_ptr<FakeLineMedia> fake;
    QSqlDatabase db;
};

} // namespace

class TestExternalCallerId : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The number the switchboard sent (or "Unavailable") goes into CallerID and the message
    // once the wait is over; the wait is the root's Param 2 in seconds.
    void theCallerIdIsHandledWhenTheWaitIsOver_data()
    {
        QTest::addColumn<QString>("wait");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<int>("tick");
        QTest::addColumn<QString>("callerId");
        QTest::newRow("nothing sent") << "6"
                                      << "" << 8 << "Unavailable";
        QTest::newRow("blanks only") << "6"
                                     << "   " << 8 << "Unavailable";
        QTest::newRow("a number") << "6"
                                  << "0201234567" << 8 << "0201234567";
        QTest::newRow("wait 0") << "0"
                                << "0201234567" << 2 << "0201234567";
        QTest::newRow("wait not a number") << "soon"
                                           << "" << 2 << "Unavailable";
    }
    void theCallerIdIsHandledWhenTheWaitIsOver()
    {
        QFETCH(QString, wait);
        QFETCH(QString, sent);
        QFETCH(int, tick);
        QFETCH(QString, callerId);
        SwitchboardLine line;
        line.script().Actions[1].Param[2] = wait;
        line.callEnds(true);
        line.switchboardSends(sent);
        QCOMPARE(line.ticksUntilHandled(), tick);
        QCOMPARE(line.callerId(), callerId);
        const QByteArray text = "Caller ID:" + callerId.toLatin1() + "\r\n";
        QCOMPARE(line.folder.readFile(kMessageText), text);
        // The caller ID is handled once; the line now waits for a ring.
        QVERIFY(line.timer()->Enabled());
        line.timer()->fire();
        QCOMPARE(line.folder.readFile(kMessageText), text);
        QVERIFY(line.fake->calls.isEmpty());
    }

    void theSwitchboardRowOfAnotherExtensionIsNotTaken()
    {
        SwitchboardLine line;
        QVERIFY(Db::exec(line.db, QStringLiteral("DELETE FROM ext_cid")));
        QVERIFY(Db::exec(line.db, QStringLiteral("INSERT INTO ext_cid (Extension, CallerID) VALUES ('306', '0709')")));
        line.callEnds(false);
        QCOMPARE(line.ticksUntilHandled(), 8);
        QCOMPARE(line.callerId(), QStringLiteral("Unavailable"));
        QVERIFY(!QFile::exists(line.folder.path(kMessageText)));
    }

    // Rings while the line waits are held in one row and answered as soon as the caller ID of
    // the call before has been handled, never before.
    void aRingDuringTheWaitIsAnsweredRightAfterTheCallerId_data()
    {
        QTest::addColumn<int>("ticksBefore");
        QTest::addColumn<bool>("handledBefore");
        QTest::newRow("while the caller ID is awaited") << 2 << false;
        QTest::newRow("after it was handled") << 8 << true;
    }
    void aRingDuringTheWaitIsAnsweredRightAfterTheCallerId()
    {
        QFETCH(int, ticksBefore);
        QFETCH(bool, handledBefore);
        SwitchboardLine line;
        line.callEnds(true);
        for (int tick = 0; tick < ticksBefore; ++tick)
            line.timer()->fire();
        QCOMPARE(line.engineState().ExternalCidReady != kFalse, handledBefore);
        line.switchboardSends(QStringLiteral("0201234567"));

        for (int ring = 0; ring < 4; ++ring)
            line.fake->ring();
        QCOMPARE(line.heldRings(), 1);
        QVERIFY(line.fake->calls.isEmpty());
        const QString callerIdBefore = line.callerId();

        line.timer()->fire();
        QCOMPARE(line.fake->calls, QStringList { QStringLiteral("answer") });
        QVERIFY(!line.timer()->Enabled());
        // Handled at the ring's tick unless it was handled before.
        QCOMPARE(line.callerId(), handledBefore ? callerIdBefore : QStringLiteral("0201234567"));
        QCOMPARE(line.folder.readFile(kMessageText).count("Caller ID:"), 1);

        line.fake->connect();
        QCOMPARE(line.heldRings(), 0);
        QCOMPARE(line.engineState().ExternalCidArmed, kFalse);
    }

    // A held ring whose caller gives up: the next caller is still answered.
    void afterAnAbandonedHeldRingTheNextCallIsAnswered()
    {
        SwitchboardLine line;
        line.callEnds(false);
        line.fake->ring();
        line.fake->ring();
        QCOMPARE(line.heldRings(), 1);
        line.fake->hangUp(); // before the tick answers
        line.fake->calls.clear();
        QCOMPARE(line.heldRings(), 0);
        QCOMPARE(line.engineState().ExternalCidRequested, kFalse);
        QVERIFY(line.timer()->Enabled());

        QCOMPARE(line.ticksUntilHandled(), 8);
        line.timer()->fire();
        QVERIFY(line.fake->calls.isEmpty());
        QVERIFY(line.timer()->Enabled());

        line.fake->ring();
        line.fake->ring();
        QCOMPARE(line.heldRings(), 1);
        line.timer()->fire();
        QCOMPARE(line.fake->calls, QStringList { QStringLiteral("answer") });
    }

    // A line deactivated during the wait answers nothing more: awaiting a ring it stops at
    // the next tick; awaiting the caller ID it first handles it.
    void aDeactivatedLineStopsWaiting_data()
    {
        QTest::addColumn<int>("ticksBefore");
        QTest::addColumn<bool>("ring");
        QTest::addColumn<int>("ticksAfter");
        QTest::newRow("awaiting the caller ID") << 3 << false << 5;
        QTest::newRow("awaiting the caller ID, a ring held") << 3 << true << 1;
        QTest::newRow("awaiting a ring") << 8 << true << 1;
    }
    void aDeactivatedLineStopsWaiting()
    {
        QFETCH(int, ticksBefore);
        QFETCH(bool, ring);
        QFETCH(int, ticksAfter);
        SwitchboardLine line;
        line.callEnds(true);
        for (int tick = 0; tick < ticksBefore; ++tick)
            line.timer()->fire();
        line.fake->lineActive = false;
        if (ring) {
            line.fake->ring();
            line.fake->ring();
        }
        int ticks = 0;
        for (; ticks < 20 && line.timer()->Enabled(); ++ticks)
            line.timer()->fire();
        QCOMPARE(ticks, ticksAfter);
        QCOMPARE(line.engineState().ExternalCidArmed, kFalse);
        QCOMPARE(line.callerId(), QStringLiteral("Unavailable"));
        QVERIFY(line.fake->calls.isEmpty());
    }

    // LastMessage is a script variable: a message path that leads out of the messages folder
    // gets no line.
    void onlyAMessageInsideTheMessagesFolderGetsTheLine_data()
    {
        QTest::addColumn<QString>("lastMessage");
        QTest::newRow("parent steps") << "\\..\\outside\\v1.wav";
        QTest::newRow("a link out of the folder") << "\\linked\\v1.wav";
    }
    void onlyAMessageInsideTheMessagesFolderGetsTheLine()
    {
        QFETCH(QString, lastMessage);
        SwitchboardLine line;
        line.folder.writeFile(QStringLiteral("outside/v1.wav"), "RIFF");
        line.folder.writeFile(QStringLiteral("outside/v1.txt"), "kept\r\n");
        QDir().mkpath(line.folder.path(QStringLiteral("messages")));
        QVERIFY(QFile::link(
            line.folder.path(QStringLiteral("outside")), line.folder.path(QStringLiteral("messages/linked"))));
        line.callEnds(false);
        line.script().SetVariableValue(QStringLiteral("LastMessage"), lastMessage);
        QCOMPARE(line.ticksUntilHandled(), 8);
        QCOMPARE(line.folder.readFile(QStringLiteral("outside/v1.txt")), QByteArray("kept\r\n"));
    }
};

// The script's statement runs on an ODBC data source (the SQLite3 driver) with the values of
// the call just ended bound, whatever they hold.
class TestExternalCallerIdStatement : public QObject {
    Q_OBJECT
private:
    SqliteOdbcSource m_source;

    static QSqlDatabase sourceFile() { return Db::connection(QStringLiteral("source")); }

private Q_SLOTS:
    void initTestCase()
    {
        if (!m_source.setUp(QStringLiteral("calls")))
            QSKIP("the SQLite3 ODBC driver is not installed");
        QVERIFY(Db::create(QStringLiteral("source"), m_source.databaseFile()).isOpen());
        QVERIFY(
            Db::exec(sourceFile(), QStringLiteral("CREATE TABLE calls (id INTEGER PRIMARY KEY, cid TEXT, name TEXT)")));
    }
    void cleanupTestCase() { Db::close(QStringLiteral("source")); }
    void cleanup()
    {
        gODBCWorkspace.close();
        QVERIFY(Db::exec(sourceFile(), QStringLiteral("DELETE FROM calls")));
    }

    void theStatementReceivesTheValuesOfTheCall_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("insert") << "INSERT INTO calls (cid, name) VALUES ('~CallerID~', '~CallerName~')"
                                << QStringList { "0201234567|O'Hara" };
        QTest::newRow("blank statement") << "   " << QStringList();
    }
    void theStatementReceivesTheValuesOfTheCall()
    {
        QFETCH(QString, statement);
        QFETCH(QStringList, rows);
        SwitchboardLine line;
        QVERIFY(gODBCWorkspace.create(QStringLiteral("ODBCWorkSpace"), QStringLiteral("admin")));
        line.script().Actions[1].Param[3] = m_source.byDataSource();
        line.script().Actions[1].Param[4] = statement;
        line.fake->callerName = QStringLiteral("O'Hara");
        line.callEnds(false); // no message: the statement runs all the same
        line.switchboardSends(QStringLiteral("0201234567"));
        line.fake->ring();
        line.fake->ring();
        line.timer()->fire();
        QCOMPARE(line.fake->calls, QStringList { QStringLiteral("answer") });

        QStringList found;
        QSqlQuery query = Db::select(sourceFile(), QStringLiteral("SELECT cid, name FROM calls ORDER BY id"));
        while (query.next())
            found.append(query.value(0).toString() + u'|' + query.value(1).toString());
        QCOMPARE(found, rows);
    }

    // A source that does not open is skipped: the caller ID is handled and the ring answered.
    void aDataSourceThatDoesNotOpenIsSkipped()
    {
        SwitchboardLine line;
        QVERIFY(gODBCWorkspace.create(QStringLiteral("ODBCWorkSpace"), QStringLiteral("admin")));
        line.script().Actions[1].Param[3] = QStringLiteral("ODBC;DSN=nowhere;UID=;PWD=;");
        line.script().Actions[1].Param[4] = QStringLiteral("INSERT INTO calls (cid) VALUES ('~CallerID~')");
        line.callEnds(true);
        line.fake->ring();
        line.fake->ring();
        line.timer()->fire();
        QCOMPARE(line.fake->calls, QStringList { QStringLiteral("answer") });
        QCOMPARE(line.folder.readFile(kMessageText), QByteArray("Caller ID:Unavailable\r\n"));
    }
};

// A board line in serial caller-ID mode, whole calls on its session: a caller leaves a message and hangs up,
// the switchboard sends that caller's number afterwards, and the next caller, ringing during
// the wait, is answered only once the number is in the message.
class TestExternalCallerIdOnALine : public QObject {
    Q_OBJECT
private:
    static int heldRings()
    {
        int count = -1;
        {
            QSqlDatabase db = Db::open(QStringLiteral("test held"), Db::voicePath());
            count = Db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM do_cid_now")).toInt();
        }
        Db::close(QStringLiteral("test held"));
        return count;
    }
    static void switchboardSends(const QString &number)
    {
        {
            QSqlDatabase db = Db::open(QStringLiteral("test feed"), Db::voicePath());
            QVERIFY(Db::exec(
                db, QStringLiteral("UPDATE ext_cid SET CallerID = ? WHERE Extension = ?"), { number, kExtension }));
        }
        Db::close(QStringLiteral("test feed"));
    }

private Q_SLOTS:
    void cleanup()
    {
        Timer::setObserver({});
        setSimulationSpeed(1);
    }

    void theNextCallerWaitsForTheNumberOfTheCallBefore()
    {
        ProgramFolderFixture folder(2);
        setUpBoardLine(folder);
        folder.writeFile(
            QStringLiteral("caller.wav"), waveHeader(pcmFormat(1, 8000, 8), 8000) + QByteArray(8000, char(90)));
        folder.writeFile(
            QStringLiteral("sysvox/beep.wav"), waveHeader(pcmFormat(1, 8000, 16), 400) + QByteArray(400, 0));
        QDir().mkpath(folder.path(QStringLiteral("temp")));
        Tel::SimDriver::setRingIntervalMs(3000);
        gExternalCallerIdSource = 0;
        Settings::write(QStringLiteral("settings"),
            QStringLiteral("externalcid") + QString::number(gPortTable[kBoardLineRow].PortIndex), kExtension);
        {
            QSqlDatabase db = Db::open(QStringLiteral("test rows"), Db::voicePath());
            QVERIFY(Db::exec(
                db, QStringLiteral("INSERT INTO ext_cid (Extension, CallerID) VALUES (?, '')"), { kExtension }));
            QVERIFY(Db::exec(db,
                QStringLiteral("INSERT INTO UserInfo (mailboxnr, pasword, leavemessage_enabled, "
                               "retrievemessage_enabled) VALUES ('205', '1234', 1, 1)")));
        }
        Db::close(QStringLiteral("test rows"));

        auto line = std::make_unique<LineSession>();
        line->setTag(QStringLiteral("Index 1"));
        ScriptModel &script = line->script();
        DefaultScripts::fillAnsweringScript(script);
        script.LineDevice = BoundDevice::fromPortRecord(gPortTable[kBoardLineRow]);
        const int message = ActionBuilders::buildAction(script, ActionLeaveMessage, 1, QString());
        script.Actions[message].Param[2] = QStringLiteral("30");
        script.Actions[message].Param[3] = QStringLiteral("fixed");
        script.Actions[message].Param[4] = QStringLiteral("205");
        script.Actions[message].Param[6] = QStringLiteral("0");
        line->activate();
        QTRY_VERIFY(line->isActive());

        // The first caller speaks once the recording runs, then hangs up.
        Tel::CallPtr first;
        qint64 spokenUntil = -1;
        Timer::setObserver([&](const Timer &timer, Timer::Happening happening) {
            if (happening == Timer::Happening::Armed && timer.objectName() == u"TapiRecordTimer" && spokenUntil < 0) {
                qint64 speaking = 0;
                if (Tel::SimDriver::sendFarEndAudio(first, folder.path(QStringLiteral("caller.wav")), &speaking))
                    spokenUntil = Tel::SimDriver::nowMs() + speaking;
            }
        });
        first = Tel::SimDriver::ring(1, QString());
        QTRY_VERIFY_WITH_TIMEOUT(spokenUntil > 0 && Tel::SimDriver::nowMs() > spokenUntil, 20000);
        // The switchboard's record of the call, in ext_cid before the wait is over.
        switchboardSends(QStringLiteral("0201234567"));
        Tel::SimDriver::hangUp(first);
        QTRY_COMPARE_WITH_TIMEOUT(line->callState(), qint32(StateWaitingForCall), 10000);
        QVERIFY(line->timers().ExternalCIDTimer->Enabled());

        // What stood when the second caller was answered.
        QByteArray messageAtAnswer;
        int heldAtAnswer = -1;
        const int watch = Tel::SimDriver::watch([&](const Tel::SimDriver::LineEvent &event) {
            if (event.kind == u"answer") {
                messageAtAnswer = folder.readFile(kMessageText);
                heldAtAnswer = heldRings();
            }
        });
        const Tel::CallPtr second = Tel::SimDriver::ring(1, QString());
        QTRY_COMPARE_WITH_TIMEOUT(second->state(), int(Tel::CS_CONNECTED), 20000);
        Tel::SimDriver::unwatch(watch);
        QCOMPARE(messageAtAnswer, QByteArray("Caller ID:0201234567\r\n"));
        QCOMPARE(heldAtAnswer, 1);
        QTRY_COMPARE(heldRings(), 0);
        Tel::SimDriver::hangUp(second);
        QTRY_COMPARE_WITH_TIMEOUT(line->callState(), qint32(StateWaitingForCall), 10000);
        line->lineControl().Connect_Disconnect();
        QTRY_VERIFY(!line->isActive());
    }
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    int status = 0;
    {
        TestExternalCallerId test;
        status |= QTest::qExec(&test, argc, argv);
    }
    {
        TestExternalCallerIdStatement test;
        status |= QTest::qExec(&test, argc, argv);
    }
    {
        TestExternalCallerIdOnALine test;
        status |= QTest::qExec(&test, argc, argv);
    }
    return status;
}

#include "tst_external_caller_id.moc"

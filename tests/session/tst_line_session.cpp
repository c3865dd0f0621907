// Whole calls on a line that has no window: its session activates the line, answers the
// ring, records the caller's message into the mailbox and counts it, receives a fax into the
// mailbox folder and sends a queued fax; what it tells (the call states, the nodes, the
// activation) is what a window would show.

#include "support/fax_fixture.h"
#include "support/fixture.h"
#include "support/sim_program.h"

#include "core/app_state.h"
#include "core/database.h"
#include "core/settings.h"
#include "core/timer.h"
#include "fax/engine/fax_controls.h"
#include "line/call_state.h"
#include "line/line_control.h"
#include "line/line_state.h"
#include "messages/message_counts.h"
#include "platform/fax/fax_engine_control.h"
#include "platform/telephony/sim_driver.h"
#include "script/default_scripts.h"
#include "session/line_session.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>

using SimLines::address;
using SimLines::toneSamples;
using SimLines::waveFile;
using Tel::SimDriver;

namespace {

// Longest wait for a step of a call to show. The QTRY macros poll and go on as soon as their
// condition holds, so only a failing run spends the whole time.
constexpr int kCallWaitMs = 20000;

// What the session told along a call.
struct Told {
    // The lambdas capture `this`, and `context` is the receiver, so the connections end with this
    // object even if the session lives longer. Build it before activating the session, or the
    // states told during activation are missed.
    explicit Told(LineSession &session)
    {
        QObject::connect(&session, &LineSession::callStateChanged, &context,
            [this](qint32 state, const QString &text, const QString &caller) {
                states.append(state);
                texts.append(text);
                callers.append(caller);
            });
        QObject::connect(
            &session, &LineSession::nodeEntered, &context, [this](const QString &key) { nodes.append(key); });
    }
    QObject context;
    // `states`, `texts` and `callers` grow by one entry together for each call state told, so an
    // index found in one fits the other two until one of them is cleared alone.
    QList<qint32> states;
    QStringList texts;
    QStringList callers;
    QStringList nodes;
};

// What another program's connection to voice.mdb reads or writes at this moment.
QStringList formIndexesElsewhere(const QString &table)
{
    // The table name goes into the SQL as plain text, because a table name cannot be a bound
    // value; pass only fixed names. An empty table gives an empty list.
    QStringList found;
    {
        // The inner block destroys the query and the database handle before the connection is
        // closed by name; Qt requires that neither is left when a named connection is removed.
        const QSqlDatabase other = Db::open(QStringLiteral("another program"), Db::voicePath());
        QSqlQuery rows = Db::select(other, QStringLiteral("SELECT formindex FROM %1").arg(table));
        while (rows.next())
            found.append(rows.value(0).toString());
    }
    Db::close(QStringLiteral("another program"));
    return found;
}

bool execElsewhere(const QString &sql)
{
    bool done = false;
    {
        const QSqlDatabase other = Db::open(QStringLiteral("another program"), Db::voicePath());
        done = Db::exec(other, sql);
    }
    Db::close(QStringLiteral("another program"));
    return done;
}

// Connect_Disconnect is a toggle: the tests call it again to take the line down, so use this only
// on a session that is not active. Returns false if the session has not become active within 10
// seconds.
bool activate(LineSession &session)
{
    session.lineControl().Connect_Disconnect();
    return QTest::qWaitFor([&session] { return session.isActive(); }, 10000);
}

} // namespace

class TestLineSession : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this after each test function, also after a failed one. The two counters are
    // globals, so without the reset one test's messages would add to the next test's counts.
    void cleanup()
    {
        gNewVoiceMessages = 0;
        gNewFaxMessages = 0;
    }

    // Each line's off-hook, booting and device rows are seen by the next check of any other
    // line, of this program or another, at once.
    void coordinationRowsAreSeenByTheOtherLinesAtOnce()
    {
        // Declared first in each test, so it is destroyed last: the sessions and the simulated
        // program are gone before the folder they work in.
        ProgramFolderFixture folder(10);
        SimLines::Program program(folder, address("ISDN A", "avmtapi.tsp", 3));
        LineSession first;
        // The tag is what identifies a line in the shared tables: it comes back below as the row's
        // formindex. Two lines therefore need different tags.
        first.setTag(QStringLiteral("Index 1"));
        SimLines::answeringScript(first.script(), 1);
        LineSession second;
        second.setTag(QStringLiteral("Index 2"));
        SimLines::answeringScript(second.script(), 1);
        LineControl &a = first.lineControl();
        LineControl &b = second.lineControl();

        // An off-hook row of one line holds back the other line's TAPI start, while a booting row,
        // checked further down, holds back its pickup.
        a.DbsSetHookStatus(true);
        QVERIFY(!b.dbsRequestStartTapi());
        QCOMPARE(formIndexesElsewhere("off_hook"), QStringList { "Index 1" });
        a.DbsSetHookStatus(false);
        QVERIFY(b.dbsRequestStartTapi());
        QVERIFY(formIndexesElsewhere("off_hook").isEmpty());

        a.DbsSetBootStatus(true);
        QVERIFY(!b.dbsRequestPickup());
        a.DbsSetBootStatus(false);
        QVERIFY(b.dbsRequestPickup());

        // Starts false so that the check after the refusal proves TapiCheckStack set it. The
        // refusal then comes from the row it read in the device stack, not from a read that did
        // not happen.
        bool read = false;
        QVERIFY(a.AddToDeviceStack());
        QVERIFY(!b.TapiCheckStack(&read));
        QVERIFY(read);
        QCOMPARE(formIndexesElsewhere("tapidevicestack"), QStringList { "Index 1" });
        QVERIFY(a.RemoveFromDeviceStack());
        QVERIFY(b.TapiCheckStack(&read));

        // 'Index 9' belongs to neither session here, so these rows can only be noticed by looking
        // in the database; nothing either session holds in memory knows of them.
        QVERIFY(execElsewhere("INSERT INTO booting (formindex) VALUES ('Index 9')"));
        QVERIFY(!a.dbsRequestPickup());
        QVERIFY(execElsewhere("INSERT INTO off_hook (formindex) VALUES ('Index 9')"));
        QVERIFY(!b.dbsRequestStartTapi());
        QVERIFY(execElsewhere("DELETE FROM booting"));
        QVERIFY(execElsewhere("DELETE FROM off_hook"));
        QVERIFY(a.dbsRequestPickup());
        QVERIFY(b.dbsRequestStartTapi());
    }

    void callsFromTheRingToStoredCountedMessages()
    {
        ProgramFolderFixture folder(10);
        SimLines::Program program(folder, address("ISDN A", "avmtapi.tsp", 3));
        // The spaces around 555 are deliberate: the msgwaiting row checked below must hold the
        // number without them.
        SimLines::addMailbox(QStringLiteral("200"), QStringLiteral(" 555 "));
        folder.writeFile(QStringLiteral("uservox/grt200.wav"), waveFile(toneSamples(8000, 3)));
        folder.writeFile(QStringLiteral("caller.wav"), waveFile(toneSamples(16000, 7)));
        gNewVoiceMessages = 0;

        LineSession session;
        session.setTag(QStringLiteral("Index 1"));
        SimLines::answeringScript(session.script(), 1);
        SimLines::leaveMessage(session.script(), QStringLiteral("200"), true);
        QSignalSpy activated(&session, &LineSession::activated);
        Told told(session);
        QVERIFY(activate(session));
        QCOMPARE(activated.size(), 1);
        QVERIFY(session.isWaitingForCall());
        QCOMPARE(session.callState(), qint32(StateWaitingForCall));

        Tel::CallPtr call;
        // -1 means the current caller has not spoken yet; afterwards it is the driver's clock time
        // at which the speech ends.
        qint64 spokenUntil = -1;
        // The caller starts to speak when the record timer is armed, so the speech falls into the
        // recording and not into the greeting. Other timers and later armings are ignored. If the
        // audio cannot be sent, the value stays -1 and the next arming tries again.
        Timer::setObserver([&](const Timer &timer, Timer::Happening happening) {
            if (happening != Timer::Happening::Armed || timer.objectName() != u"TapiRecordTimer" || spokenUntil >= 0)
                return;
            qint64 speaking = 0;
            // With the clock at 5000 ms and 2000 ms of speech, spokenUntil becomes 7000.
            if (SimDriver::sendFarEndAudio(call, folder.path(QStringLiteral("caller.wav")), &speaking))
                spokenUntil = SimDriver::nowMs() + speaking;
        });
        call = SimDriver::ring(1, QStringLiteral("0123"), QStringLiteral("Ann Lee"), QStringLiteral("5550100"));
        QVERIFY(call);
        // Both halves are needed: while spokenUntil is still -1, the clock is already greater than
        // it, and the wait would end before the caller had said a word.
        QTRY_VERIFY2_WITH_TIMEOUT(
            spokenUntil > 0 && SimDriver::nowMs() > spokenUntil, qPrintable(told.texts.join(u'|')), kCallWaitMs);
        // Shows the line is still busy, so the wait after the key press cannot succeed on a
        // waiting state left from before the call.
        QVERIFY(!session.isWaitingForCall());
        SimDriver::pressKeys(call, QStringLiteral("#"));
        QTRY_VERIFY_WITH_TIMEOUT(session.isWaitingForCall(), kCallWaitMs);

        // indexOf gives -1 if the state was never told, so the check must come before the index is
        // used in the other lists.
        const qsizetype recording = told.states.indexOf(qint32(StateRecordingMessage));
        QVERIFY2(recording >= 0, qPrintable(told.texts.join(u'|')));
        QCOMPARE(told.texts.at(recording), QStringLiteral("Status: recording message"));
        QCOMPARE(told.callers.at(recording), QStringLiteral("0123"));
        QCOMPARE(told.states.last(), qint32(StateWaitingForCall));
        QVERIFY(told.nodes.size() >= 2);

        const QString box = QStringLiteral("messages/box200/");
        QCOMPARE(folder.readFile(box + QStringLiteral("v11.txt")),
            QByteArray("Called ID: 5550100\r\nCaller ID: 0123\r\nCaller Name: Ann Lee\r\n"));
        QVERIFY(QFile::exists(folder.path(box + QStringLiteral("v11.new"))));
        const QByteArray recorded = folder.readFile(box + QStringLiteral("v11.wav"));
        QVERIFY(recorded.startsWith("RIFF"));
        // A plain WAV header takes 44 bytes, so this asks for more than 8000 bytes of sound: 8044
        // fails, 8045 passes. The exact length is left open because it depends on when the
        // recording starts and stops.
        QVERIFY2(recorded.size() > 44 + 8000, qPrintable(QString::number(recorded.size())));
        QCOMPARE(gNewVoiceMessages, 1);
        QCOMPARE(SimLines::msgwaitingRows(), QStringList { QStringLiteral("555") });

        // The next caller finds the line as the first found it and leaves a message of their own.
        told.states.clear();
        // Lets the observer act again. With the first call's value left in place the second caller
        // would stay silent, and the wait below would pass at once because that time is already
        // over.
        spokenUntil = -1;
        call = SimDriver::ring(1, QStringLiteral("0456"), QStringLiteral("Bo Tran"), QStringLiteral("5550100"));
        QVERIFY(call);
        QTRY_VERIFY2_WITH_TIMEOUT(
            spokenUntil > 0 && SimDriver::nowMs() > spokenUntil, qPrintable(told.texts.join(u'|')), kCallWaitMs);
        SimDriver::pressKeys(call, QStringLiteral("#"));
        QTRY_VERIFY_WITH_TIMEOUT(session.isWaitingForCall(), kCallWaitMs);
        QVERIFY(told.states.contains(qint32(StateRecordingMessage)));
        QCOMPARE(gNewVoiceMessages, 2);
        // entryList sorts by name by default, so last() is the message whose name sorts after
        // v11.wav, which is the second caller's.
        const QStringList messages = QDir(folder.path(box)).entryList({ QStringLiteral("v*.wav") }, QDir::Files);
        QCOMPARE(messages.size(), 2);
        QVERIFY(folder.readFile(box + QString(messages.last()).replace(QStringLiteral(".wav"), QStringLiteral(".txt")))
                    .contains("Caller ID: 0456"));

        QSignalSpy deactivated(&session, &LineSession::deactivated);
        // The second toggle takes the line down before it returns, so the checks follow without a
        // wait. The state ends as idle, not as waiting for a call.
        session.lineControl().Connect_Disconnect();
        QVERIFY(!session.isActive());
        QCOMPARE(deactivated.size(), 1);
        QCOMPARE(session.callState(), qint32(StateIdle));
        QVERIFY(!session.isWaitingForCall());
    }

    // The default fax script on a modem line: the fax lands in box100, the line waits again.
    // Automatic printing is on, but a session without the windows' side has no printer: the
    // fax is stored and counted without a print line.
    void aFaxIsReceived()
    {
        ProgramFolderFixture folder(4);
        SimLines::Program program(folder, address("Modem A", "unimdm.tsp", 3));
        Settings::write(QStringLiteral("fax"), QStringLiteral("enableautoprint"), QStringLiteral("1"));
        FaxControls::create();
        // Declared before the session, so the fax controls are destroyed after it, also when a
        // failed check leaves the test early.
        const auto controls = qScopeGuard([] { FaxControls::destroy(); });
        const QString fixture = folder.path(QStringLiteral("two-pages.tif"));
        FaxFixture::writeFaxTiff(fixture);

        LineSession session;
        session.setTag(QStringLiteral("Index 1"));
        SimLines::answeringScript(session.script(), 1, 1);
        DefaultScripts::fillFaxScript(session.script(), QStringLiteral("1"));
        Told told(session);
        QList<bool> faxRunning;
        connect(&session, &LineSession::faxRunningChanged, &told.context,
            [&faxRunning](bool running) { faxRunning.append(running); });
        QStringList faxTexts;
        connect(&session, &LineSession::faxStatusChanged, &told.context,
            [&faxTexts](const QString &text) { faxTexts.append(text); });
        QVERIFY(activate(session));
        // Read after activation; it selects the receiver that belongs to this line in the wait
        // below.
        const int slot = session.state().LineSlotNr;
        QVERIFY(slot >= 1);

        SimDriver::ringWithFax(1, QStringLiteral("5550188"), fixture, QStringLiteral("+1 555 0188"));
        const QString image = folder.path(QStringLiteral("messages/box100/f0001.tif"));
        // The image file can exist while pages are still being added, so the wait also needs the
        // receiver to have stopped before the rows are compared.
        QTRY_VERIFY_WITH_TIMEOUT(
            QFileInfo::exists(image) && !FaxControls::receiveItMan(slot)->isRunning(), kCallWaitMs);
        QString difference;
        QVERIFY2(FaxFixture::sameFaxRows(fixture, image, &difference), qPrintable(difference));
        QTRY_VERIFY_WITH_TIMEOUT(session.isWaitingForCall(), kCallWaitMs);
        QVERIFY(told.states.contains(qint32(StateFaxReceiving)));
        // The exact list shows that the fax run was told as started once and ended once, in that
        // order.
        QCOMPARE(faxRunning, QList<bool>({ true, false }));
        QVERIFY2(faxTexts.contains(QStringLiteral("Status: Receiving Fax, page 2")), qPrintable(faxTexts.join(u'|')));
        QVERIFY(!session.isFaxRunning());
        QCOMPARE(gNewFaxMessages, 1);
        QFile details(folder.path(QStringLiteral("messages/box100/f0001.txt")));
        QVERIFY(details.open(QIODevice::ReadOnly));
        QCOMPARE(
            details.readAll(), QByteArray("Caller ID: 5550188\r\nRemote ID : +1 555 0188\r\nNumber of Pages : 2\r\n"));
        session.lineControl().Connect_Disconnect();
        QVERIFY(!session.isActive());
    }

    // The fax line's poll takes the queued row, places the data call and sends the pages.
    void aQueuedFaxIsSent()
    {
        ProgramFolderFixture folder(4);
        SimLines::Program program(folder, address("Modem A", "unimdm.tsp", 3));
        FaxControls::create();
        const auto controls = qScopeGuard([] { FaxControls::destroy(); });
        gDefaultFaxBox = QStringLiteral("100");
        QDir().mkpath(folder.path(QStringLiteral("faxout")));
        const QString fixture = folder.path(QStringLiteral("faxout/zrf1.tif"));
        FaxFixture::writeFaxTiff(fixture);

        LineSession session;
        session.setTag(QStringLiteral("Index 1"));
        SimLines::answeringScript(session.script(), 1, 1);
        DefaultScripts::fillFaxScript(session.script(), QStringLiteral("1"));
        // Takes the address name out of the session's script, so it must come after the script is
        // filled. It makes this session's own line the fax device.
        Settings::write(
            QStringLiteral("settings"), QStringLiteral("faxdevice"), session.script().LineDevice.AddressName);
        const QString queue = QStringLiteral("session fax queue");
        // The connection stays open for the whole test because the last check reads the row
        // through it; the guard closes it on every way out.
        const auto closeQueue = qScopeGuard([&queue] { Db::close(queue); });
        // The row starts as 'pending' with no last try. The attachment is stored as the file's
        // path followed by a plus sign.
        QVERIFY(Db::exec(Db::open(queue, Db::faxPath()),
            QStringLiteral("INSERT INTO faxes (tofax, attachments, coverpage, resolution, use_callingcard, "
                           "total_tries, last_try, current_status, fromname) VALUES ('5550196', ?, '', 'fine', 0, 3, "
                           "0, 'pending', 'Ann Lee')"),
            { fixture + QStringLiteral("+") }));
        Told told(session);
        QVERIFY(activate(session));

        // Fires the poll by hand instead of waiting for its interval. The state is checked right
        // after, so the row must be taken and the sending begun before fire() returns.
        session.timers().FaxSendTimer->fire();
        QCOMPARE(session.callState(), qint32(StateFaxSending));
        QVERIFY(!session.isWaitingForCall());
        // Waits for the result to be logged before first() is used, which must not be called on an
        // empty list.
        QTRY_COMPARE_WITH_TIMEOUT(SimDriver::log().faxResults.size(), 1, kCallWaitMs);
        QCOMPARE(SimDriver::log().faxResults.first().code, 0);
        QCOMPARE(SimDriver::log().faxResults.first().pages, 2);
        // The row is read only once the line waits again, when the session is done with the fax
        // and its final status is stored.
        QTRY_VERIFY_WITH_TIMEOUT(session.isWaitingForCall(), kCallWaitMs);
        QCOMPARE(Db::scalar(Db::connection(queue), QStringLiteral("SELECT current_status FROM faxes")).toString(),
            QStringLiteral("send ok"));
        session.lineControl().Connect_Disconnect();
        QVERIFY(!session.isActive());
    }
};

// Supplies main() and runs the private slots in the order they are declared. The moc include after
// it is needed because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestLineSession)
#include "tst_line_session.moc"

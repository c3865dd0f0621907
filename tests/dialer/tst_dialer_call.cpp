// The dialer's own call without its window: dialled on a simulated line, it reports each state
// the far end's fate brings and is forgotten at its end; a dial that cannot start leaves no
// call; an IP phone's dial carries the caller's identity and the operator's terminals.

#include "core/app_state.h"
#include "dialer/dialer_call.h"
#include "platform/telephony/sim_driver.h"
#include "support/fixture.h"
#include "telephony/call_media.h"
#include "telephony/user_user_info.h"

#include <QTest>

using namespace Tel;

namespace {

const QString kNumber = QStringLiteral("5550166");
// Upper bound of a polled wait. The QTRY macros return as soon as their condition holds, so the
// large value costs time only in a failing run.
const int kWaitMs = 20000;

// The cause is added only for a disconnect and ignored otherwise. A state outside the three comes
// out as its bare number, so an unexpected one shows in the failed comparison.
QString stateWord(qint32 state, qint32 cause)
{
    switch (state) {
    case CS_INPROGRESS:
        return QStringLiteral("in progress");
    case CS_CONNECTED:
        return QStringLiteral("connected");
    case CS_DISCONNECTED:
        return QStringLiteral("disconnected: ") + SimDriver::causeWord(cause);
    default:
        return QString::number(state);
    }
}

// What the call told: its states and the counts, in order.
struct CallReport {
    // The lambdas capture this, so a report must not be copied or moved once built: the
    // connections would go on filling the original.
    explicit CallReport(DialerCall &call)
    {
        QObject::connect(
            &call, &DialerCall::stateChanged, &call, [this, &call](qint32 state, qint32 cause, const CallPtr &told) {
                states.append(stateWord(state, cause));
                // A call is still held while its end is told.
                heldWhenTold &= told && told == call.call();
            });
        QObject::connect(&call, &DialerCall::countChanged, &call, [this](qint32 count) { counts.append(count); });
    }
    QStringList states;
    QList<qint32> counts;
    // Only ever and-ed, so one state told without the held call leaves it false for good. It is
    // also true when no state was told, so it means something only beside a check of the states.
    bool heldWhenTold = true;
};

} // namespace

class TestDialerCall : public QObject {
    Q_OBJECT
private:
    // Emptied by cleanup() after each row; otherwise make_unique would build the next fixture
    // while the old one still lived.
    std::unique_ptr<ProgramFolderFixture> m_folder;

    // Must run before the test's DialerCall is built and dials. The tests compare exact log sizes,
    // so nothing of an earlier row may be left when logging starts.
    void openFolder(int edition, const QByteArray &addresses)
    {
        m_folder = std::make_unique<ProgramFolderFixture>(edition);
        m_folder->writeFile(QStringLiteral("telephony.ini"), addresses);
        SimDriver::reset();
        SimDriver::setLogging(true);
        setSimulationSpeed(10);
    }

private Q_SLOTS:
    // Qt Test runs this after each row, also when a check failed and returned early, so the
    // process-wide log switch and speed never leak into the next row.
    void cleanup()
    {
        SimDriver::setLogging(false);
        SimDriver::reset();
        setSimulationSpeed(1);
        m_folder.reset();
    }

    // Each row holds the full state list, so an extra, missing or swapped state fails it. The fate
    // travels as an int and is cast back in the test.
    void dialEndsByTheFarEndsFate_data()
    {
        QTest::addColumn<int>("fate");
        QTest::addColumn<QStringList>("states");
        QTest::newRow("answered, hung up by the operator")
            << int(SimDriver::Fate::Answer) << QStringList { "in progress", "connected", "disconnected: normal" };
        QTest::newRow("busy: the modem connects, then hears busy")
            << int(SimDriver::Fate::Busy) << QStringList { "in progress", "connected", "disconnected: busy" };
        QTest::newRow("no answer") << int(SimDriver::Fate::NoAnswer)
                                   << QStringList { "in progress", "disconnected: no answer" };
        QTest::newRow("rejected") << int(SimDriver::Fate::Rejected)
                                  << QStringList { "in progress", "disconnected: rejected" };
    }
    void dialEndsByTheFarEndsFate()
    {
        QFETCH(int, fate);
        QFETCH(QStringList, states);
        openFolder(11, "[address]\nname=Modem A\nprovider=unimdm.tsp\naddresstypes=1\nterminals=1\n");
        SimDriver::setOutgoingFate(1, SimDriver::Fate(fate));
        DialerCall call;
        CallReport report(call);
        // The call, its count and the log entry are checked with no wait in between, so all three
        // must be in place when dial() returns.
        QVERIFY(call.dial(1, kNumber, {}));
        QVERIFY(call.call());
        QCOMPARE(call.count(), 1);
        QCOMPARE(SimDriver::log().dialled.size(), 1);
        QCOMPARE(SimDriver::log().dialled[0].destination, kNumber);
        // Only the answered call is ended from this side; the other fates bring their own
        // disconnect. Waiting for the connect first keeps "connected" ahead of the end in the
        // list.
        if (SimDriver::Fate(fate) == SimDriver::Fate::Answer) {
            QTRY_VERIFY_WITH_TIMEOUT(report.states.contains(QStringLiteral("connected")), kWaitMs);
            call.hangUp();
            QCOMPARE(SimDriver::log().disconnects.size(), 1);
            QCOMPARE(SimDriver::log().disconnects[0].code, int(DC_NORMAL));
        }
        // Once the list matches, the call and the count are checked without a further wait, so the
        // call has to be dropped as part of telling its end.
        QTRY_COMPARE_WITH_TIMEOUT(report.states, states, kWaitMs);
        QVERIFY(report.heldWhenTold);
        QVERIFY(!call.call());
        QCOMPARE(call.count(), 0);
        QCOMPARE(report.counts, (QList<qint32> { 1, 0 }));
        // Without a call a hang-up does nothing.
        call.hangUp();
        QCOMPARE(SimDriver::log().disconnects.size(), fate == int(SimDriver::Fate::Answer) ? 1 : 0);
    }

    void dialThatCannotStartLeavesNoCall_data()
    {
        QTest::addColumn<int>("port");
        QTest::addColumn<bool>("refused");
        // Port 1 exists and fails only through the refused fate. The address file lists a single
        // address, so port 5 finds none.
        QTest::newRow("the line refuses the connect") << 1 << true;
        QTest::newRow("no such address") << 5 << false;
    }
    void dialThatCannotStartLeavesNoCall()
    {
        QFETCH(int, port);
        QFETCH(bool, refused);
        openFolder(11, "[address]\nname=Modem A\nprovider=unimdm.tsp\naddresstypes=1\nterminals=1\n");
        if (refused)
            SimDriver::setOutgoingFate(1, SimDriver::Fate::Refused);
        DialerCall call;
        CallReport report(call);
        QVERIFY(!call.dial(port, kNumber, {}));
        QVERIFY(!call.call());
        QCOMPARE(call.count(), 0);
        // A failed dial still tells its count, as a lone 0: no 1 may come first.
        QCOMPARE(report.counts, QList<qint32> { 0 });
        // Lets queued events run, as a state told late would slip past the check for an empty
        // list.
        QVERIFY(waitForPostedEvents());
        QVERIFY(report.states.isEmpty());
        // The next dial on a line that takes it goes through.
        SimDriver::setOutgoingFate(1, SimDriver::Fate::Answer);
        QVERIFY(call.dial(1, kNumber, {}));
        QTRY_VERIFY_WITH_TIMEOUT(report.states.contains(QStringLiteral("connected")), kWaitMs);
    }

    // The IP phone dials an address: the identity rides on the invitation, the speaker and
    // microphone are on the call, and chat the far end sends is read once.
    void ipDialCarriesIdentityAndTerminals()
    {
        openFolder(7, "[address]\nname=IP Line\nprovider=h323.tsp\nwaveout=0\naddresstypes=16\nterminals=1\n");
        SimDriver::setOutgoingFate(1, SimDriver::Fate::Answer);
        DialerCall call;
        CallReport report(call);
        int infoChanges = 0;
        connect(&call, &DialerCall::infoChanged, this, [&infoChanges] { ++infoChanges; });
        QVERIFY(call.dial(1, QStringLiteral("192.0.2.20"), {}));
        QCOMPARE(SimDriver::log().dialled[0].destination, QStringLiteral("192.0.2.20"));
        // The exact list also proves that the identity is sent once and that nothing else goes
        // with it.
        QCOMPARE(SimDriver::log().userUserInfoSent, QList<QByteArray> { UserUserInfo::encodeIdentity() });
        QList<TerminalPtr> terminals;
        CallMedia::Call_GetTerminalsInUse(call.call(), terminals);
        QVERIFY(terminals.contains(call.address()->defaultStaticTerminal(TAPIMEDIATYPE_AUDIO, TD_RENDER)));
        QVERIFY(terminals.contains(call.address()->defaultStaticTerminal(TAPIMEDIATYPE_AUDIO, TD_CAPTURE)));
        QVERIFY(call.media().AudioCaptureStream);

        QTRY_VERIFY_WITH_TIMEOUT(report.states.contains(QStringLiteral("connected")), kWaitMs);
        SimDriver::sendUserUserInfo(call.call(), UserUserInfo::encodeChat(QStringLiteral("hello")));
        // The signal only tells that something arrived. The text is fetched by takeUserUserInfo(),
        // still in its tags, and a second fetch finds nothing.
        QTRY_VERIFY_WITH_TIMEOUT(infoChanges > 0, kWaitMs);
        QCOMPARE(call.takeUserUserInfo(), QStringLiteral("<CHAT>hello</CHAT>"));
        QVERIFY(call.takeUserUserInfo().isEmpty());
        call.hangUp();
        QTRY_VERIFY_WITH_TIMEOUT(!call.call(), kWaitMs);
        QVERIFY(call.takeUserUserInfo().isEmpty());
    }
};

QTEST_MAIN(TestDialerCall)
#include "tst_dialer_call.moc"

// A line receives a fax: a driver fax machine rings a modem line whose script receives a
// fax, or whose greeting hears the machine's tone; the pages land in the mailbox folder the
// script chose, or in box100 when it chose none.

#include "support/fax_fixture.h"
#include "support/fixture.h"
#include "support/sim_lines.h"

#include "core/app_state.h"
#include "core/settings.h"
#include "fax/engine/fax_controls.h"
#include "line/call_state.h"
#include "line/line_calls.h"
#include "line/line_slots.h"
#include "line/line_state.h"
#include "line_window/line_toolbar.h"
#include "line_window/line_window.h"
#include "platform/telephony/sim_driver.h"
#include "script/action_builders.h"
#include "script/action_types.h"
#include "script/default_scripts.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <functional>

using Fax::EngineControl;
using SimLines::address;
using SimLines::Lines;
using Tel::SimDriver;

namespace {

constexpr int kFaxWaitMs = 30000;

// Edition 4 with one modem line; the fax controls made as the main window's load makes them.
struct FaxLines {
    FaxLines()
        : lines(4, address("Modem A", "unimdm.tsp", 3))
    {
        FaxControls::create();
        Settings::write(QStringLiteral("fax"), QStringLiteral("localid"), QStringLiteral("+1 555 0101"));
        fixture = lines.folder.path(QStringLiteral("two-pages.tif"));
        FaxFixture::writeFaxTiff(fixture);
    }
    ~FaxLines() { FaxControls::destroy(); }

    // The default fax script, answering at the first ring.
    ScriptFrm &faxWindow()
    {
        ScriptFrm &window = lines.answeringWindow(1, 1, 1);
        DefaultScripts::fillFaxScript(window.script(), QStringLiteral("1"));
        return window;
    }
    // The fax machine's call; a line still holding its last call gives the machine busy.
    SimDriver::RingResult ring()
    {
        SimDriver::RingResult result = SimDriver::RingResult::Busy;
        SimDriver::ringWithFax(1, QStringLiteral("5550188"), fixture, QStringLiteral("+1 555 0188"), &result);
        return result;
    }
    QString image(const QString &box, const QString &name = QStringLiteral("f0001.tif")) const
    {
        return lines.folder.path(QStringLiteral("messages/box%1/%2").arg(box, name));
    }
    // Waits for the received image and the end of the slot's reception.
    bool received(const QString &path, int slot) const
    {
        return QTest::qWaitFor(
            [&] { return QFileInfo::exists(path) && !FaxControls::receiveItMan(slot)->isRunning(); }, kFaxWaitMs);
    }
    bool sameAsSent(const QString &path) const
    {
        QString difference;
        const bool same = FaxFixture::sameFaxRows(fixture, path, &difference);
        if (!same)
            qWarning("%s", qPrintable(difference));
        return same;
    }

    Lines lines;
    QString fixture;
};

// What the line and a receiving control showed at the control's first status report, and
// anything else taken then: a simulated fax runs flat out once the modems connect, so on a
// busy machine a whole reception can pass between two polls of a wait.
struct ReceptionStart {
    ReceptionStart(ScriptFrm &line, EngineControl *control, std::function<void()> alsoThen = {})
    {
        QObject::connect(control, &EngineControl::status, &context, [this, &line, control, alsoThen] {
            if (seen)
                return;
            seen = true;
            running = control->isRunning();
            lineState = line.GetStatus();
            if (alsoThen)
                alsoThen();
        });
    }
    QObject context;
    bool seen = false;
    bool running = false;
    qint32 lineState = -1;
};

} // namespace

class TestFaxReception : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void receiveFaxActionReceivesIntoTheMailbox()
    {
        FaxLines fax;
        SimLines::addMailbox(QStringLiteral("310"), QString());
        ScriptFrm &line = fax.lines.answeringWindow(1, 1, 1);
        const int receive = ActionBuilders::buildAction(line.script(), ActionReceiveFax, 1, QString());
        line.script().Actions[receive].Param[2] = QStringLiteral("310");
        QVERIFY(Lines::activate(line));
        const int slot = line.state().LineSlotNr;
        QVERIFY(slot >= 1);
        EngineControl *control = FaxControls::receiveItMan(slot);
        int bearerMode = -1;
        quint32 slotPortHandle = 0;
        QVariantMap properties;
        const ReceptionStart start(line, control, [&] {
            bearerMode = line.state().CurrentCall ? line.state().CurrentCall->bearerMode() : -1;
            slotPortHandle = gLineSlots[slot].PortHandle1;
            for (const int property :
                { EngineControl::Mode, EngineControl::ModemResetString, EngineControl::ModemInitString,
                    EngineControl::FaxFolder, EngineControl::StationIdentifier, EngineControl::PortHandle })
                properties.insert(QString::number(property), control->property(property));
        });
        const auto taken = [&properties](int property) { return properties.value(QString::number(property)); };
        // The caller's machine starts once the action runs: a tone heard before it would start
        // the reception into box100, as a tone during a greeting does.
        const Tel::CallPtr call = SimDriver::ring(1, QStringLiteral("5550188"));
        QVERIFY(call);
        QTRY_COMPARE_WITH_TIMEOUT(line.GetStatus(), qint32(StateFaxReceiving), kFaxWaitMs);
        QVERIFY(SimDriver::startFaxSending(call, fax.fixture, QStringLiteral("+1 555 0188")));
        QTRY_VERIFY_WITH_TIMEOUT(start.seen, kFaxWaitMs);
        QVERIFY(start.running);
        QCOMPARE(start.lineState, qint32(StateFaxReceiving));
        QCOMPARE(bearerMode, int(Tel::LINEBEARERMODE_PASSTHROUGH));
        QCOMPARE(taken(EngineControl::Mode).toInt(), 1);
        QCOMPARE(taken(EngineControl::ModemResetString).toString(), line.script().LineDevice.FaxResetString);
        QCOMPARE(taken(EngineControl::ModemInitString).toString(), line.script().LineDevice.FaxInitString);
        QCOMPARE(taken(EngineControl::FaxFolder).toString(), gMessagesDir + QStringLiteral("box310/"));
        QCOMPARE(taken(EngineControl::StationIdentifier).toString(), QStringLiteral("+1 555 0101"));
        QCOMPARE(taken(EngineControl::PortHandle).toUInt(), slotPortHandle);
        QVERIFY(slotPortHandle != 0);

        QVERIFY(fax.received(fax.image(QStringLiteral("310")), slot));
        QVERIFY(fax.sameAsSent(fax.image(QStringLiteral("310"))));
        QTRY_COMPARE_WITH_TIMEOUT(SimDriver::log().faxResults.size(), 1, kFaxWaitMs);
        QCOMPARE(SimDriver::log().faxResults.first().code, 0);
        QCOMPARE(SimDriver::log().faxResults.first().remoteIdent, QStringLiteral("+1 555 0101"));
    }

    // The default fax script names no mailbox: the fax goes to box100, and the next one
    // beside it.
    void defaultFaxScriptReceivesIntoBox100()
    {
        FaxLines fax;
        ScriptFrm &line = fax.faxWindow();
        QVERIFY(Lines::activate(line));
        QCOMPARE(fax.ring(), SimDriver::RingResult::Offered);
        QVERIFY(fax.received(fax.image(QStringLiteral("100")), 1));
        QVERIFY(fax.sameAsSent(fax.image(QStringLiteral("100"))));
        QTRY_COMPARE_WITH_TIMEOUT(line.GetStatus(), qint32(StateWaitingForCall), kFaxWaitMs);
        // The line shows it waits before the events of the last call, which hold the call,
        // are all delivered: until then the machine would hear busy.
        QTRY_VERIFY_WITH_TIMEOUT(SimDriver::calls(1).isEmpty(), kFaxWaitMs);
        QCOMPARE(fax.ring(), SimDriver::RingResult::Offered);
        QVERIFY(fax.received(fax.image(QStringLiteral("100"), QStringLiteral("f0002.tif")), 1));
    }

    // Closing the fax ports lets go of both controls of the slot, also the receiving one while
    // SendFaxNow is set (as in a manual receive): the reception running on it is cancelled.
    void closingTheFaxPortsCancelsTheReception()
    {
        FaxLines fax;
        ScriptFrm &line = fax.faxWindow();
        QVERIFY(Lines::activate(line));
        EngineControl *control = FaxControls::receiveItMan(1);
        int code = -1;
        connect(control, &EngineControl::completion, control,
            [&code](qint16, const Fax::FaxStatus &status) { code = status.completionCode; });
        bool closed = false;
        const ReceptionStart start(line, control, [&] {
            line.SendFaxNow = true;
            closed = line.session().CloseFaxPortHandles();
        });
        QCOMPARE(fax.ring(), SimDriver::RingResult::Offered);
        QTRY_VERIFY_WITH_TIMEOUT(start.seen, kFaxWaitMs);
        QVERIFY(start.running);
        QVERIFY(closed);
        QTRY_COMPARE_WITH_TIMEOUT(code, int(EngineControl::CancelledByOperator), kFaxWaitMs);
        QCOMPARE(control->property(EngineControl::PortHandle).toUInt(), 0u);
        line.SendFaxNow = false;
    }

    // The operator cancels a reception from the line window, by the menu entry or by the
    // activation button while the fax runs: the receiving control ends it as cancelled by
    // the operator.
    void theWindowsCancelReachesTheRunningReception_data()
    {
        QTest::addColumn<bool>("byButton");
        QTest::newRow("Cancel Fax entry") << false;
        QTest::newRow("activation button") << true;
    }
    void theWindowsCancelReachesTheRunningReception()
    {
        QFETCH(bool, byButton);
        FaxLines fax;
        ScriptFrm &line = fax.faxWindow();
        QVERIFY(Lines::activate(line));
        EngineControl *control = FaxControls::receiveItMan(line.state().LineSlotNr);
        QVERIFY(control);
        int code = -1;
        connect(control, &EngineControl::completion, control, [&code](qint16, const Fax::FaxStatus &status) {
            code = status.completionCode;
        });
        const ReceptionStart start(line, control, [&] {
            if (byButton)
                LineToolbar::buttonClick(line, QStringLiteral("connect_disconnect"));
            else
                LineToolbar::buttonMenuClick(line, QStringLiteral("lcancelfax"));
        });
        QCOMPARE(fax.ring(), SimDriver::RingResult::Offered);
        QTRY_VERIFY_WITH_TIMEOUT(start.seen, kFaxWaitMs);
        QVERIFY(start.running);
        QTRY_COMPARE_WITH_TIMEOUT(code, int(EngineControl::CancelledByOperator), kFaxWaitMs);
    }

    // A greeting hears the machine's tone: reception starts on the call with the line's
    // state left as it was, into box100 as no mailbox was chosen.
    void faxToneDuringTheGreetingReceivesIntoBox100()
    {
        FaxLines fax;
        fax.lines.folder.writeFile(
            QStringLiteral("uservox/long.wav"), SimLines::waveFile(SimLines::toneSamples(400000, 3)));
        ScriptFrm &line = fax.lines.answeringWindow(1, 1, 1);
        ScriptModel &script = line.script();
        const int play = ActionBuilders::buildAction(script, ActionPlayGreeting, 1, QString());
        script.Actions[play].Param[1] = QStringLiteral("file");
        script.Actions[play].Param[2] = QStringLiteral("long.wav");
        QVERIFY(Lines::activate(line));
        // The caller's machine starts once the greeting plays, so the tone is heard during it.
        const Tel::CallPtr call = SimDriver::ring(1, QStringLiteral("5550188"));
        QVERIFY(call);
        QTRY_COMPARE_WITH_TIMEOUT(line.GetStatus(), qint32(StatePlayingGreeting), kFaxWaitMs);
        // Another tone report, or another start request, on the same call changes nothing.
        EngineControl *control = FaxControls::receiveItMan(1);
        QString identifierAfterRestart;
        const ReceptionStart start(line, control, [&] {
            control->setProperty(EngineControl::StationIdentifier, QStringLiteral("set by the first start only"));
            line.lineCalls().FAXDetectedFax();
            line.session().FAXStartReceiving();
            identifierAfterRestart = control->property(EngineControl::StationIdentifier).toString();
        });
        QVERIFY(SimDriver::startFaxSending(call, fax.fixture, QStringLiteral("+1 555 0188")));
        QTRY_VERIFY_WITH_TIMEOUT(start.seen, kFaxWaitMs);
        QVERIFY(start.running);
        QCOMPARE(start.lineState, qint32(StatePlayingGreeting));
        QCOMPARE(identifierAfterRestart, QStringLiteral("set by the first start only"));
        QVERIFY(fax.received(fax.image(QStringLiteral("100")), 1));
        QVERIFY(fax.sameAsSent(fax.image(QStringLiteral("100"))));
    }
};

QTEST_MAIN(TestFaxReception)
#include "tst_fax_reception.moc"

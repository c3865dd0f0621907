// The fax engine control on the simulated modem lines: it receives a driver fax machine's
// pages into a folder and sends pages to a machine that answers, reporting by its events;
// the ways a fax fails, each with its completion code.
#include "platform/fax/fax_endpoint.h"
#include "platform/fax/fax_engine_control.h"
#include "platform/telephony/backend.h"
#include "platform/telephony/data_modem.h"
#include "platform/telephony/sim_driver.h"
#include "platform/telephony/telephony.h"
#include "support/fax_fixture.h"
#include "support/fixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <utility>

using namespace Tel;
using Fax::EngineControl;

namespace {

// The limit for each single wait in milliseconds, not for a whole test.
constexpr int kWaitMs = 20000;
constexpr quint32 kLineFilter = 0x1FF7FFF;

// The control's events as short lines: "status 23 done 1", "remote +1 555 0188", ...
struct ControlEvents {
    // The events in the order they came. Tests compare the whole list, so a missing, extra or
    // misplaced event fails them.
    QStringList lines;
    // Filled by the completion event alone; until completed is true it holds only defaults.
    Fax::FaxStatus last;
    // The full path, while the line in the list has just the file name, so expected lists need not
    // know the temporary folder.
    QString receivedFile;
    bool completed = false;

    // Must be built before receive() or send() is called, or early events are missed. The lambdas
    // keep a pointer to this object, so it must stay where it was built for as long as the control
    // can emit.
    explicit ControlEvents(EngineControl &control)
    {
        QObject::connect(&control, &EngineControl::status, &control, [this](qint16, const Fax::FaxStatus &fax) {
            lines.append(QStringLiteral("status %1 done %2").arg(fax.statusCode).arg(fax.pagesDone));
        });
        QObject::connect(
            &control, &EngineControl::remoteIdentifier, &control, [this](qint16, const Fax::FaxStatus &fax) {
                lines.append(QStringLiteral("remote ") + fax.remoteIdentifier);
            });
        QObject::connect(&control, &EngineControl::receivedFile, &control, [this](qint16, const Fax::FaxStatus &fax) {
            receivedFile = fax.receivedFile;
            lines.append(QStringLiteral("received ") + QFileInfo(fax.receivedFile).fileName());
        });
        QObject::connect(&control, &EngineControl::completion, &control, [this](qint16, const Fax::FaxStatus &fax) {
            last = fax;
            completed = true;
            lines.append(QStringLiteral("completion %1").arg(fax.completionCode));
        });
    }
    int statusCount(int code) const { return int(lines.count(QStringLiteral("status %1").arg(code))); }
};

} // namespace

class TestFaxEngineControl : public QObject {
    Q_OBJECT
private:
    // Owns the folder on disk that holds the fixture image, the message folders and the control's
    // temp folder, so it has to outlast the other objects of a test.
    std::unique_ptr<ProgramFolderFixture> m_folder;
    std::unique_ptr<TapiObject> m_tapi;
    QString m_fixture;

    // Gives the control a plain function it can call with a port handle, and passes the modem on
    // as the interface type the control works with.
    static Fax::Modem *openModem(quint32 handle) { return openDataModem(handle); }

    // Sets what both directions need. The reset string and the init string are sent in this order,
    // and receivesAFaxIntoTheFolder() expects them as the first two commands in the log.
    std::unique_ptr<EngineControl> makeControl(qint16 slot)
    {
        auto control = std::make_unique<EngineControl>(
            slot, EngineControl::Options { m_folder->path(QStringLiteral("temp")), &openModem });
        control->setProperty(EngineControl::Mode, 1);
        control->setProperty(EngineControl::ModemResetString, QStringLiteral("AT"));
        control->setProperty(EngineControl::ModemInitString, QStringLiteral("ATV1&C1&D2"));
        return control;
    }

    // Line 2's control set to send the fixture to 555-0199 over the call.
    std::unique_ptr<EngineControl> sendingControl(const CallPtr &call)
    {
        // The caller may still change a property before send(), but must keep the call alive,
        // since the port belongs to it.
        auto control = makeControl(2);
        control->setProperty(EngineControl::FilesToSend, m_fixture);
        // Written with a hyphen on purpose: the modem must get the digits alone, as
        // sendsPagesToAnAnsweringMachine() checks.
        control->setProperty(EngineControl::NumberToDial, QStringLiteral("555-0199"));
        control->setProperty(EngineControl::PortHandle, portOf(call));
        return control;
    }

    void openLines()
    {
        m_folder = std::make_unique<ProgramFolderFixture>(4);
        // Clears what an earlier test set before the driver is tuned and the new telephony object
        // initialized.
        SimDriver::reset();
        // Simulated line time runs faster than real time, which lets whole faxes fit into kWaitMs.
        SimDriver::setSpeedUp(100);
        SimDriver::setRingIntervalMs(3000);
        // Without logging, modemLog() and the checks on fax results would have nothing to read.
        SimDriver::setLogging(true);
        m_tapi = createTapiObject();
        QCOMPARE(m_tapi->initialize(), int(S_OK));
        m_tapi->setEventFilter(kLineFilter);
        // Both lines are registered, so a test may use either one without knowing how it was set
        // up.
        for (int line : { 1, 2 })
            QVERIFY(m_tapi->registerCallNotifications(m_tapi->address(line), true, true, TAPIMEDIATYPE_AUDIO, 1) > 0);
        m_fixture = m_folder->path(QStringLiteral("two-fine.tif"));
        QVERIFY(FaxFixture::writeFaxTiff(m_fixture));
    }

    // A driver fax machine rings line 1; the call is answered and turned to pass-through.
    CallPtr answerFaxCall()
    {
        // Every failed step returns null for the caller to check. QVERIFY cannot be used here, as
        // it returns without a value.
        const CallPtr call
            = SimDriver::ringWithFax(1, QStringLiteral("5550188"), m_fixture, QStringLiteral("+1 555 0188"));
        // The order matters and the short circuit keeps it: a call is answered only once it has
        // been seen offering, and no step runs after one that failed.
        if (!call || !QTest::qWaitFor([&call] { return call->state() == CS_OFFERING; }, kWaitMs)
            || call->answer() != S_OK)
            return nullptr;
        // Answering only starts the connection, so the bearer mode is changed after the call has
        // really reached the connected state.
        if (!QTest::qWaitFor([&call] { return call->state() == CS_CONNECTED; }, kWaitMs))
            return nullptr;
        return call->setBearerMode(LINEBEARERMODE_PASSTHROUGH) == S_OK ? call : nullptr;
    }

    // The program's own pass-through data call on a line, connected and not yet dialled.
    CallPtr placeDataCall(int line)
    {
        // The address is empty because the number is not dialled by the call. The control sends it
        // later as a modem command over the connected port.
        const CallPtr call = m_tapi->address(line)->createCall(
            QString(), LINEADDRESSTYPE_PHONENUMBER, TAPIMEDIATYPE_DATAMODEM, nullptr);
        // Pass-through is set before connecting. The false asks for a connect that returns at
        // once, which is why the state is waited for below.
        if (!call || call->setBearerMode(LINEBEARERMODE_PASSTHROUGH) != S_OK || call->connect(false) != S_OK)
            return nullptr;
        return QTest::qWaitFor([&call] { return call->state() == CS_CONNECTED; }, kWaitMs) ? call : nullptr;
    }

    // Line 2's data call, the fax machine at its far end answering.
    CallPtr callAnAnsweringMachine()
    {
        // Set before the call is placed, so the machine is ready by the time the control dials.
        SimDriver::setOutgoingFate(2, SimDriver::Fate::Answer);
        return placeDataCall(2);
    }

    static quint32 portOf(const CallPtr &call)
    {
        // Turns the call's device identifier into the number that the control takes as PortHandle
        // and that openModem() is written to accept.
        return deviceIdentifierValue(call->deviceId(QStringLiteral("comm/datamodem")));
    }

    // The text of the logged commands in the order they were sent. The lines are not told apart,
    // which is enough because each test drives one modem.
    QStringList modemLog() const
    {
        QStringList lines;
        for (const auto &command : SimDriver::log().modemCommands)
            lines.append(command.text);
        return lines;
    }

private Q_SLOTS:
    // Runs after failed tests too. Telephony goes first, then the driver state beneath it, and the
    // folder last, so no file is removed while a call could still use it. In a test that never
    // called openLines() the pointers are null and resetting them does nothing.
    void cleanup()
    {
        m_tapi.reset();
        SimDriver::setLogging(false);
        SimDriver::reset();
        m_folder.reset();
    }

    void receivesAFaxIntoTheFolder()
    {
        openLines();
        CallPtr call = answerFaxCall();
        QVERIFY(call);
        auto control = makeControl(1);
        ControlEvents events(*control);
        const QString folder = m_folder->path(QStringLiteral("messages/box310"));
        // The trailing slash is deliberate: the reported path must still equal the one QDir builds
        // from the folder without it.
        control->setProperty(EngineControl::FaxFolder, folder + u'/');
        control->setProperty(EngineControl::StationIdentifier, QStringLiteral("+1 555 0101"));
        control->setProperty(EngineControl::PortHandle, portOf(call));
        // True means only that the fax was started; how it ends is told by the completion event.
        QVERIFY(control->receive(0));
        // The refused second call must not disturb the running fax, which the exact event list
        // below confirms.
        QVERIFY(!control->receive(0)); // one fax at a time

        QTRY_VERIFY_WITH_TIMEOUT(events.completed, kWaitMs);
        // The count goes up between the two lines with status 23: the first stands for page 1 with
        // nothing done, the second for page 2 with one page done. The file is reported before the
        // completion, so a completion handler can already use it.
        QCOMPARE(events.lines,
            QStringList({ "status 21 done 0", "remote +1 555 0188", "status 23 done 0", "status 23 done 1",
                "status 25 done 2", "received f0001.tif", "completion 0" }));
        QCOMPARE(events.last.pagesDone, 2);
        QCOMPARE(events.last.pageCount, 2);
        QCOMPARE(events.receivedFile, QDir(folder).absoluteFilePath(QStringLiteral("f0001.tif")));
        QString difference;
        QVERIFY2(FaxFixture::sameFaxRows(m_fixture, events.receivedFile, &difference), qPrintable(difference));
        // An incoming fax is answered with ATA and nothing is dialled.
        QCOMPARE(modemLog(), QStringList({ "AT", "ATV1&C1&D2", "ATA" }));
        // The far machine finishes on its own side, not together with the control's completion, so
        // its result has to be waited for.
        QTRY_COMPARE_WITH_TIMEOUT(SimDriver::log().faxResults.size(), 1, kWaitMs);
        // The StationIdentifier set above is what the far machine must have heard.
        QCOMPARE(SimDriver::log().faxResults.first().remoteIdent, QStringLiteral("+1 555 0101"));
        QVERIFY(!control->isRunning());
        call->disconnect(DC_NORMAL);
        // Disconnecting is not enough: the test's own reference has to go as well before the
        // driver can count no held calls.
        call.reset();
        QTRY_COMPARE_WITH_TIMEOUT(SimDriver::heldCalls(), 0, kWaitMs);
        QCOMPARE(Fax::Endpoint::aliveCount(), 0);
    }

    void sendsPagesToAnAnsweringMachine()
    {
        openLines();
        CallPtr call = callAnAnsweringMachine();
        QVERIFY(call);
        auto control = sendingControl(call);
        ControlEvents events(*control);
        QVERIFY(control->send());

        QTRY_VERIFY_WITH_TIMEOUT(events.completed, kWaitMs);
        // Each page shows status 22 and then 24 with the same count. The first page is still "done
        // 0" at 24, and the count reaches 1 only with the next 22. The total of 2 appears at
        // status 25.
        QCOMPARE(events.lines,
            QStringList(
                { "status 5 done 0", "status 6 done 0", "status 21 done 0", "remote 5550199", "status 22 done 0",
                    "status 24 done 0", "status 22 done 1", "status 24 done 1", "status 25 done 2", "completion 0" }));
        QCOMPARE(events.last.pageCount, 2);
        QCOMPARE(events.last.completionText, QStringLiteral("OK"));
        // 555-0199 has lost its hyphen and gained the tone dialling letter T.
        QCOMPARE(modemLog().last(), QStringLiteral("ATDT5550199"));
        QTRY_COMPARE_WITH_TIMEOUT(SimDriver::log().faxResults.size(), 1, kWaitMs);
        // The log holds the far machine's image as bytes, so it is written to a file for the row
        // comparison.
        m_folder->writeFile(QStringLiteral("received.tif"), SimDriver::log().faxResults.first().received);
        QString difference;
        QVERIFY2(FaxFixture::sameFaxRows(m_fixture, m_folder->path(QStringLiteral("received.tif")), &difference),
            qPrintable(difference));
        // The joined pages were a working file of this fax only; the far machine's file goes
        // with its call.
        const QDir temp(m_folder->path(QStringLiteral("temp")));
        // Checked before the call is disconnected, so the control must have removed its joined
        // pages by itself when the fax completed.
        QCOMPARE(temp.entryList({ QStringLiteral("faxsend-*") }, QDir::Files), QStringList());
        call->disconnect(DC_NORMAL);
        QTRY_COMPARE_WITH_TIMEOUT(temp.entryList(QDir::Files), QStringList(), kWaitMs);
    }

    // A send stopped mid-fax leaves no joined pages, even when the program ends before the
    // fax's last events run; pages an earlier program left behind go at the first send.
    void aStoppedSendLeavesNoWorkingFiles()
    {
        openLines();
        const QDir temp(m_folder->path(QStringLiteral("temp")));
        QVERIFY(temp.mkpath(QStringLiteral(".")));
        // Has the prefix and ending of the control's own working files, so the next send must take
        // it for a leftover.
        m_folder->writeFile(QStringLiteral("temp/faxsend-left01.tif"), "pages of a killed program");
        // Has neither, so it must survive the tidying.
        m_folder->writeFile(QStringLiteral("temp/notes.txt"), "not ours");
        CallPtr call = callAnAnsweringMachine();
        QVERIFY(call);
        auto control = sendingControl(call);
        ControlEvents events(*control);
        QVERIFY(control->send());
        // Read with no event loop in between: send() itself must have removed the leftover and
        // written the new joined file before returning.
        const QStringList working = temp.entryList({ QStringLiteral("faxsend-*.tif") }, QDir::Files);
        QCOMPARE(working.size(), 1);
        QVERIFY(working.first() != QStringLiteral("faxsend-left01.tif"));

        // Cancels only once the first page is going, when the working file is in use.
        QTRY_VERIFY_WITH_TIMEOUT(events.lines.contains(QStringLiteral("status 22 done 0")), kWaitMs);
        control->cancel();
        // Again no events have run since cancel(), so the file must be gone by the time that call
        // returns.
        QCOMPARE(temp.entryList({ QStringLiteral("faxsend-*") }, QDir::Files), QStringList());
        QVERIFY(temp.exists(QStringLiteral("notes.txt")));
        // The completion of a cancelled fax comes through later events, unlike that of stop().
        QTRY_VERIFY_WITH_TIMEOUT(events.completed, kWaitMs);
        call->disconnect(DC_NORMAL);
    }

    void stopCompletesAtOnce_data()
    {
        QTest::addColumn<bool>("cancelledFirst");
        // The completion code each row expects. With a cancel first, the later stop() must not
        // replace the outcome.
        QTest::addColumn<int>("code");
        QTest::newRow("mid-fax") << false << int(EngineControl::StoppedByProgram);
        QTest::newRow("outcome already decided") << true << int(EngineControl::CancelledByOperator);
    }
    // The program stops while the first page goes: the fax has completed when stop() returns,
    // so a program that ends next still has its outcome, and nothing of the fax follows. An
    // outcome already decided (a cancel whose events are still posted) is the one it keeps.
    void stopCompletesAtOnce()
    {
        QFETCH(bool, cancelledFirst);
        QFETCH(int, code);
        openLines();
        CallPtr call = callAnAnsweringMachine();
        QVERIFY(call);
        auto control = sendingControl(call);
        ControlEvents events(*control);
        EngineControl *raw = control.get();
        bool stopped = false;
        bool completedAtStop = false;
        // Connected after ControlEvents, so the event line for this status is already recorded
        // when the lambda runs.
        connect(raw, &EngineControl::status, raw, [&](qint16, const Fax::FaxStatus &fax) {
            // Acts on the first status 22 only. Another code returns before the flag is touched;
            // the first 22 finds false, sets it to true and goes on; a later 22 finds true and
            // returns.
            if (fax.statusCode != 22 || std::exchange(stopped, true))
                return;
            if (cancelledFirst)
                raw->cancel();
            raw->stop();
            // Read right after stop(), still inside the status handler. Completion delivered by a
            // later event would leave this false.
            completedAtStop = events.completed;
        });
        QVERIFY(control->send());
        QTRY_VERIFY_WITH_TIMEOUT(stopped, kWaitMs);
        QVERIFY(completedAtStop);
        QCOMPARE(events.last.completionCode, code);
        QVERIFY(!control->isRunning());
        // Delivers whatever was still posted, such as the events of the earlier cancel. The
        // completion must remain the last line after that.
        QVERIFY(waitForPostedEvents());
        QCOMPARE(events.lines.last(), QStringLiteral("completion %1").arg(code));
        const QDir temp(m_folder->path(QStringLiteral("temp")));
        QCOMPARE(temp.entryList({ QStringLiteral("faxsend-*") }, QDir::Files), QStringList());
        call->disconnect(DC_NORMAL);
        QTRY_COMPARE_WITH_TIMEOUT(SimDriver::log().faxResults.size(), 1, kWaitMs);
        // The far machine was cut off mid-page, so it must not report success.
        QVERIFY(SimDriver::log().faxResults.first().code != 0);
        QTRY_COMPARE_WITH_TIMEOUT(temp.entryList(QDir::Files), QStringList(), kWaitMs);
    }

    void failures_data()
    {
        // The way is also a small instruction to failures(): for "init " and "number " the rest of
        // the text is the value to use.
        QTest::addColumn<QString>("way");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("dialled");
        QTest::newRow("init refused") << "init ATQ9Z" << 1 << false;
        QTest::newRow("no modem") << "no modem" << 1 << false;
        QTest::newRow("busy") << "busy" << 13 << true;
        QTest::newRow("no answer") << "no answer" << 13 << true;
        QTest::newRow("rejected") << "rejected" << 13 << true;
        QTest::newRow("text file") << "text file" << 1001 << false;
        QTest::newRow("nothing to send") << "no files" << 1001 << false;
        // The semicolon would let a second command follow the number, so this has to be refused
        // before anything is dialled.
        QTest::newRow("commands in the number") << "number 5;ATZ" << 2 << false;
    }
    // Sending on line 2; each way ends with its code and only the ones that reach the dial dial.
    void failures()
    {
        QFETCH(QString, way);
        QFETCH(int, code);
        QFETCH(bool, dialled);
        openLines();
        const QHash<QString, SimDriver::Fate> fates { { "busy", SimDriver::Fate::Busy },
            { "no answer", SimDriver::Fate::NoAnswer }, { "rejected", SimDriver::Fate::Rejected } };
        // Ways without an entry get a machine that answers, so those faxes can fail only through
        // the setting that was changed.
        SimDriver::setOutgoingFate(2, fates.value(way, SimDriver::Fate::Answer));
        CallPtr call = placeDataCall(2);
        QVERIFY(call);
        auto control = makeControl(2);
        ControlEvents events(*control);
        // Starts from settings that would work; the lines below then spoil just what the way
        // names.
        control->setProperty(EngineControl::FilesToSend, m_fixture);
        control->setProperty(EngineControl::NumberToDial, QStringLiteral("5550199"));
        // A handle of 0 stands for no modem, although the call itself is connected.
        control->setProperty(EngineControl::PortHandle, way == "no modem" ? 0u : portOf(call));
        // mid(5) skips "init ", so "init ATQ9Z" sets the init string ATQ9Z.
        if (way.startsWith("init "))
            control->setProperty(EngineControl::ModemInitString, way.mid(5));
        // mid(7) skips "number ", which leaves 5;ATZ as the number.
        if (way.startsWith("number "))
            control->setProperty(EngineControl::NumberToDial, way.mid(7));
        if (way == "no files")
            control->setProperty(EngineControl::FilesToSend, QString());
        if (way == "text file") {
            const QString text = m_folder->path(QStringLiteral("notes.txt"));
            QFile file(text);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not a fax\n");
            file.close();
            // A plus sign joins the files to send. The first one is a good fax image, so the
            // failure must come from the text file after it.
            control->setProperty(EngineControl::FilesToSend, m_fixture + u'+' + text);
        }
        // Even settings that cannot work let send() return true, so a program has one place to
        // learn of failure: the completion event.
        QVERIFY(control->send());
        QTRY_VERIFY_WITH_TIMEOUT(events.completed, kWaitMs);
        QCOMPARE(events.last.completionCode, code);
        QVERIFY(!events.last.completionText.isEmpty());
        QCOMPARE(events.lines.last(), QStringLiteral("completion %1").arg(code));
        // Compares whether any dial command was sent with what the row expects. Faults in the
        // files, the number or the modem setup must show before the dial.
        QCOMPARE(!modemLog().filter(QStringLiteral("ATD")).isEmpty(), dialled);
        // A failed send must leave no working file either, whatever stage it reached.
        QCOMPARE(QDir(m_folder->path(QStringLiteral("temp"))).entryList(QDir::Files), QStringList());
        call->disconnect(DC_NORMAL);
    }

    void anAddressGoesToTheModemAsWritten_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("address and port") << "192.0.2.10:5062";
        QTest::newRow("host name") << "fax.example.com";
        // Contains a semicolon like the refused number in failures_data(), but as part of an
        // address it has to reach the modem whole.
        QTest::newRow("sip URI") << "sip:fax@pbx.example.com;transport=tcp";
    }
    // The modem is given the address without a dial mode letter or anything dropped; a modem
    // line refuses it, which ends the try with the reason.
    void anAddressGoesToTheModemAsWritten()
    {
        QFETCH(QString, address);
        openLines();
        CallPtr call = placeDataCall(2);
        QVERIFY(call);
        auto control = makeControl(2);
        ControlEvents events(*control);
        control->setProperty(EngineControl::FilesToSend, m_fixture);
        // The added leading blank must be gone from the command, while the rest stays character
        // for character.
        control->setProperty(EngineControl::NumberToDial, QLatin1Char(' ') + address);
        control->setProperty(EngineControl::PortHandle, portOf(call));
        QVERIFY(control->send());
        QTRY_VERIFY_WITH_TIMEOUT(events.completed, kWaitMs);
        // Comparing the whole list also shows there was a single dial attempt. The command is ATD
        // followed directly by the address, without the T that a phone number gets.
        QCOMPARE(modemLog().filter(QStringLiteral("ATD")), QStringList { QStringLiteral("ATD") + address });
        QCOMPARE(events.last.completionCode, int(EngineControl::BadNumberToDial));
        // The reason repeats the address without the blank, so the user sees exactly what was
        // tried.
        QCOMPARE(events.last.completionText, QStringLiteral("The line cannot dial ") + address);
        call->disconnect(DC_NORMAL);
    }

    // The operator cancels during page 2: page 1 stays as the received image.
    void cancelInPageTwoKeepsPageOne()
    {
        openLines();
        CallPtr call = answerFaxCall();
        QVERIFY(call);
        auto control = makeControl(1);
        ControlEvents events(*control);
        const QString folder = m_folder->path(QStringLiteral("messages/box100"));
        control->setProperty(EngineControl::FaxFolder, folder);
        control->setProperty(EngineControl::PortHandle, portOf(call));
        EngineControl *raw = control.get();
        // Status 23 with one page done is the moment page 2 begins. The property is changed from
        // inside the control's own signal, so the control has to cope with being cancelled while
        // it emits.
        connect(raw, &EngineControl::status, raw, [raw](qint16, const Fax::FaxStatus &fax) {
            if (fax.statusCode == 23 && fax.pagesDone == 1)
                raw->setProperty(EngineControl::PortHandle, 0); // detaching cancels
        });
        QVERIFY(control->receive(0));
        QTRY_VERIFY_WITH_TIMEOUT(events.completed, kWaitMs);
        QCOMPARE(events.last.completionCode, 14);
        QCOMPARE(events.last.completionText, QStringLiteral("Cancelled by operator"));
        // A cancelled fax still reports its file if a page was kept, and does so before the
        // completion.
        QCOMPARE(events.lines.mid(events.lines.size() - 2), QStringList({ "received f0001.tif", "completion 14" }));
        // The file holds the finished page alone, with nothing of the page that was cut short.
        QCOMPARE(FaxFixture::pageCount(events.receivedFile), 1);
        QVERIFY(!control->isRunning());
        call->disconnect(DC_NORMAL);
    }

    // Needs no lines, as the name is worked out from the folder's contents alone.
    void imageNamesSkipTakenStems()
    {
        QTemporaryDir folder;
        QCOMPARE(EngineControl::nextImageName(folder.path()), QStringLiteral("f0001.tif"));
        // f0001 and f0002 are taken, the second by a sound file, since the ending does not count.
        // f0004 leaves a gap to be filled. f0003x and f03 are different stems and must not block
        // f0003.
        for (const char *name : { "f0001.tif", "f0002.wav", "f0004.tif", "f0003x.tif", "f03.tif" }) {
            QFile file(folder.filePath(QLatin1String(name)));
            // Opening for writing is enough to create the empty file; only its name matters.
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QCOMPARE(EngineControl::nextImageName(folder.path()), QStringLiteral("f0003.tif"));
    }
};

// The control and the simulated driver depend on events, which the waiting macros let run, so an
// application object must exist for the whole run.
QTEST_MAIN(TestFaxEngineControl)
#include "tst_fax_engine_control.moc"

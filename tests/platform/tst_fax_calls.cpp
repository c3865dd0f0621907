// Fax calls on the simulated modem lines: a driver fax machine rings a line and sends to an
// endpoint on the call's data modem; the modem dials a machine that receives; the modem's
// command lines; the fax tone heard on a voice call.
#include "platform/fax/fax_endpoint.h"
#include "platform/telephony/backend.h"
#include "platform/telephony/data_modem.h"
#include "platform/telephony/line_device.h"
#include "platform/telephony/sim_driver.h"
#include "platform/telephony/sim_link.h"
#include "platform/telephony/telephony.h"
#include "support/fax_fixture.h"
#include "support/fixture.h"
#include "telephony/avi_wave.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTest>

#include <cmath>

using namespace Tel;

namespace {

// Bits 0 to 24 without bit 15. TE_CALLSTATE events have to pass this filter, or m_states stays
// empty and answerFaxCall() times out.
constexpr quint32 kLineFilter = 0x1FF7FFF;
// The longest real time for one wait. The driver runs sped up, so simulated spans longer than
// this, such as 30 s of ringing, still fit into it.
constexpr int kWaitMs = 20000;

// Three of the callback's six values. For LINE_MONITORMEDIA, param1 is compared with the media
// mode that was heard.
struct PostedMessage {
    quint32 device, message, param1;
};

// Line 1 opened through the older line interface, as a line window opens it, its messages
// collected.
struct OlderLine {
    // The list is borrowed and must outlive this object, so the tests declare it first.
    explicit OlderLine(QList<PostedMessage> *messages)
        : messages(messages)
    {
    }
    ~OlderLine()
    {
        // The line is closed before the application handle it was opened with is shut down.
        lineClose(line);
        lineShutdown(app);
    }
    bool open()
    {
        quint32 devices = 0;
        // The callback captures a copy of the list pointer instead of this, so it does not depend
        // on where this object lives.
        auto *collected = messages;
        // Both calls return 0 on success. The && keeps lineOpen() from running without the
        // application handle that lineInitialize() fills in.
        return lineInitialize(
                   &app,
                   [collected](quint32 device, quint32 message, quint32, quint32 p1, quint32, quint32) {
                       collected->append({ device, message, p1 });
                   },
                   QStringLiteral("test"), &devices)
            == 0
            && lineOpen(app, 0, &line, 0x10004, 0, 0, 6, LINEMEDIAMODE_AUTOMATEDVOICE, {}) == 0;
    }
    QList<PostedMessage> *messages;
    quint32 app = 0;
    quint32 line = 0;
};

} // namespace

// Each test starts with openLines() or its own variant of it, makes a call, opens the call's data
// modem and attaches a fax endpoint to it. Results are read from three places: the modem's result
// lines, the endpoint itself, and the driver's log or watch for the far machine. The tests own
// their endpoints and call pointers, and drop them before expectNothingHeld() counts what is left.
class TestFaxCalls : public QObject {
    Q_OBJECT
private:
    // Declared before m_tapi, so that the folder is destroyed after the telephony object;
    // cleanup() keeps the same order.
    std::unique_ptr<ProgramFolderFixture> m_folder;
    std::unique_ptr<TapiObject> m_tapi;
    QList<int> m_states; // call states the object was told of
    // A member, not a local of receiveOnTheModem(), because the modem goes on appending to it
    // after that helper has returned.
    QStringList m_modemResults;
    QString m_fixture;

    // Edition 4: modem lines.
    void openLines()
    {
        // The folder comes first, since the telephony object is created and initialized on top of
        // it. reset() precedes the driver's settings so that they hold for the test, and logging
        // is needed by the tests that read SimDriver::log().
        m_folder = std::make_unique<ProgramFolderFixture>(4);
        SimDriver::reset();
        SimDriver::setSpeedUp(100);
        SimDriver::setRingIntervalMs(3000);
        SimDriver::setLogging(true);
        m_tapi = createTapiObject();
        QCOMPARE(m_tapi->initialize(), int(S_OK));
        m_tapi->setEventFilter(kLineFilter);
        // This connection ends with the object it was made on. A test that creates a second
        // telephony object gets no more entries in m_states and has to ask the call for its state.
        connect(m_tapi.get(), &TapiObject::event, this, [this](quint32 code, const Event &event) {
            if (code == TE_CALLSTATE)
                m_states.append(event.callState);
        });
        QVERIFY(m_tapi->registerCallNotifications(m_tapi->address(1), true, true, TAPIMEDIATYPE_AUDIO, 1) > 0);
        // The fax used for both directions. It has two pages, which is where the page counts of 2
        // in the tests come from.
        m_fixture = m_folder->path(QStringLiteral("two-fine.tif"));
        QVERIFY(FaxFixture::writeFaxTiff(m_fixture));
    }

    CallPtr answerFaxCall()
    {
        const CallPtr call
            = SimDriver::ringWithFax(1, QStringLiteral("5550188"), m_fixture, QStringLiteral("+1 555 0188"));
        if (!call || !QTest::qWaitFor([this] { return m_states.contains(CS_OFFERING); }, kWaitMs))
            return nullptr;
        if (call->answer() != S_OK)
            return nullptr;
        return QTest::qWaitFor([this] { return m_states.contains(CS_CONNECTED); }, kWaitMs) ? call : nullptr;
    }

    // Opens the data modem named by the call's device identifier and collects its result lines.
    // The modem is the connection's own context, so collecting stops when it is destroyed, but
    // results must live until then. Gives nullptr when the modem does not open, with the reason in
    // error if that is passed.
    static DataModem *modemOf(const CallPtr &call, QStringList *results, int *error = nullptr)
    {
        DataModem *modem
            = openDataModem(deviceIdentifierValue(call->deviceId(QStringLiteral("comm/datamodem"))), error);
        if (modem)
            connect(modem, &DataModem::resultLine, modem, [results](const QString &line) { results->append(line); });
        return modem;
    }

    // An outgoing pass-through call of the program on line 1, connected.
    CallPtr placeDataCall()
    {
        // The number is empty because the modem dials later, with ATDT. The || chain keeps the
        // order: create, switch to pass-through, connect.
        const CallPtr call
            = m_tapi->address(1)->createCall(QString(), LINEADDRESSTYPE_PHONENUMBER, TAPIMEDIATYPE_DATAMODEM, nullptr);
        if (!call || call->setBearerMode(LINEBEARERMODE_PASSTHROUGH) != S_OK || call->connect(false) != S_OK)
            return nullptr;
        // Asks this call for its state instead of searching m_states, where an earlier call's
        // CS_CONNECTED could still stand.
        return QTest::qWaitFor([&call] { return call->state() == CS_CONNECTED; }, kWaitMs) ? call : nullptr;
    }

    // The answered call's data modem answers with a receiving endpoint, which writes into a
    // file of the folder; nullptr when the modem does not open.
    std::unique_ptr<Fax::Endpoint> receiveOnTheModem(const CallPtr &call, const QString &file)
    {
        // Has to come before modemOf(): a modem does not open on a call still in voice mode.
        call->setBearerMode(LINEBEARERMODE_PASSTHROUGH);
        DataModem *modem = modemOf(call, &m_modemResults);
        if (!modem)
            return nullptr;
        // The options are role, own ident, error correction, file to send and file to receive. An
        // answering endpoint leaves the fourth empty, a calling one the fifth.
        auto endpoint = std::make_unique<Fax::Endpoint>(
            Fax::Endpoint::Options { Fax::Endpoint::Role::Answering, QString(), true, {}, m_folder->path(file) });
        // Attached before ATA, so the endpoint is in place when the modem connects. The modem gets
        // a plain pointer; the caller owns the endpoint and must keep it for the length of the
        // fax.
        modem->attachEndpoint(endpoint.get());
        modem->command(QStringLiteral("ATA"));
        return endpoint;
    }

    // Nor any file of a machine's fax, which it kept in the program folder's temp/.
    void expectNothingHeld()
    {
        // Call this after dropping the test's own endpoints and calls. Driver calls, links and
        // modems get time to go away, but machines and endpoints are compared at once, so an
        // endpoint a test still owns fails here.
        QTRY_COMPARE_WITH_TIMEOUT(SimDriver::heldCalls(), 0, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(SimLink::aliveCount(), 0, kWaitMs);
        QCOMPARE(SimFaxMachine::aliveCount(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(DataModem::aliveCount(), 0, kWaitMs);
        QCOMPARE(Fax::Endpoint::aliveCount(), 0);
        // A temp folder that was never created gives an empty list too, and passes.
        QCOMPARE(QDir(m_folder->path(QStringLiteral("temp"))).entryList(QDir::Files), QStringList());
    }

private Q_SLOTS:
    // Runs after every test and data row, failed ones included. The telephony object goes before
    // the driver is reset, and the folder goes last.
    void cleanup()
    {
        m_states.clear();
        m_tapi.reset();
        SimDriver::setLogging(false);
        SimDriver::reset();
        m_folder.reset();
    }

    // The flag goes only into the endpoint's options; both rows must deliver the same two pages.
    void machineRingsAndSendsToTheModem_data()
    {
        QTest::addColumn<bool>("ecm");
        QTest::newRow("error correction") << true;
        QTest::newRow("no error correction") << false;
    }
    void machineRingsAndSendsToTheModem()
    {
        QFETCH(bool, ecm);
        openLines();
        CallPtr call = answerFaxCall();
        QVERIFY(call);
        QCOMPARE(call->setBearerMode(LINEBEARERMODE_PASSTHROUGH), int(S_OK));
        QStringList results;
        // A QPointer, so that the test can see further down that the modem was destroyed.
        QPointer<DataModem> modem = modemOf(call, &results);
        QVERIFY(modem);
        modem->command(QStringLiteral("AT"));
        modem->command(QStringLiteral("ATV1&C1&D2"));
        // One OK per command line. Waiting for both here makes the third result below surely the
        // answer to ATA.
        QTRY_COMPARE_WITH_TIMEOUT(results, QStringList({ "OK", "OK" }), kWaitMs);

        const QString received = m_folder->path(QStringLiteral("received.tif"));
        auto endpoint = std::make_unique<Fax::Endpoint>(
            Fax::Endpoint::Options { Fax::Endpoint::Role::Answering, QStringLiteral("5550100"), ecm, {}, received });
        modem->attachEndpoint(endpoint.get());
        modem->command(QStringLiteral("ATA"));
        QTRY_COMPARE_WITH_TIMEOUT(results.size(), 3, kWaitMs);
        QCOMPARE(results.last(), QStringLiteral("CONNECT"));

        QTRY_VERIFY_WITH_TIMEOUT(endpoint->isFinished(), kWaitMs);
        QCOMPARE(endpoint->completionCode(), 0);
        QCOMPARE(endpoint->pagesDone(), 2);
        QCOMPARE(endpoint->remoteIdent(), QStringLiteral("+1 555 0188"));
        QString difference;
        QVERIFY2(FaxFixture::sameFaxRows(m_fixture, received, &difference), qPrintable(difference));

        // The endpoint and the far machine finish separately, so the machine's log entry needs its
        // own wait.
        QTRY_COMPARE_WITH_TIMEOUT(SimDriver::log().faxResults.size(), 1, kWaitMs);
        const SimDriver::FaxResult result = SimDriver::log().faxResults.first();
        QCOMPARE(result.address, 1);
        // Told from the machine's side: it sent, and its remote ident is the one given to the
        // test's endpoint.
        QVERIFY(result.sending);
        QCOMPARE(result.code, 0);
        QCOMPARE(result.pages, 2);
        QCOMPARE(result.remoteIdent, QStringLiteral("5550100"));
        // AT, the settings line and ATA.
        QCOMPARE(SimDriver::log().modemCommands.size(), 3);
        QCOMPARE(SimDriver::log().modemCommands.first().text, QStringLiteral("AT"));

        // The machine goes on hook once done; the line drops the call.
        QTRY_COMPARE_WITH_TIMEOUT(call->state(), int(CS_DISCONNECTED), kWaitMs);
        // The disconnect alone has destroyed the modem: the test still holds the call at this
        // point.
        QVERIFY(!modem);
        endpoint.reset();
        call.reset();
        m_states.clear();
        expectNothingHeld();
    }

    // The line hangs up the moment its own fax has ended, before the machine's last frame
    // is out: the watch tells the machine's outcome first and the call's end after it, in
    // every one of eight sends.
    void machinesOutcomeComesBeforeTheDisconnect()
    {
        openLines();
        QStringList watched;
        // The watcher writes into a local list by reference, so unwatch() has to come before the
        // list goes out of scope.
        const int watcher = SimDriver::watch([&watched](const SimDriver::LineEvent &event) {
            if (event.kind == QLatin1String("disconnect") || event.kind.startsWith(QLatin1String("fax-")))
                watched.append(event.kind + u' ' + event.detail);
        });
        for (int send = 1; send <= 8; ++send) {
            // Without this, answerFaxCall() would find the states of the previous send and not
            // wait for the new call.
            m_states.clear();
            CallPtr call = answerFaxCall();
            QVERIFY(call);
            auto endpoint = receiveOnTheModem(call, QStringLiteral("in.tif"));
            QVERIFY(endpoint);
            // Hanging up inside the finished signal is the earliest moment possible, with the
            // machine perhaps still busy with its last frame.
            connect(endpoint.get(), &Fax::Endpoint::finished, this, [&call] { call->disconnect(DC_NORMAL); });
            // The list is never cleared and each send adds two entries: after the third send it
            // holds six, and mid(4) gives that send's pair.
            QTRY_VERIFY_WITH_TIMEOUT(watched.size() == 2 * send, kWaitMs);
            QCOMPARE(endpoint->completionCode(), 0);
            QCOMPARE(watched.mid(2 * (send - 1)), QStringList({ "fax-sent 2", "disconnect normal" }));
            endpoint.reset();
            call.reset();
            expectNothingHeld();
        }
        SimDriver::unwatch(watcher);
    }

    // The line drops the call after the first page: the machine's fax ends as a dropped
    // call and every part of the call goes with it.
    void lineHangsUpMidFax()
    {
        openLines();
        CallPtr call = answerFaxCall();
        QVERIFY(call);
        auto endpoint = receiveOnTheModem(call, QStringLiteral("part.tif"));
        QVERIFY(endpoint);
        // Hangs up from within the signal for page one, so the second page of the fixture cannot
        // be completed.
        connect(endpoint.get(), &Fax::Endpoint::pageEnded, this, [&call](int pages) {
            if (pages == 1)
                call->disconnect(DC_NORMAL);
        });
        // The endpoint has to finish on a cut line as well, keeping the page it already had.
        QTRY_VERIFY_WITH_TIMEOUT(endpoint->isFinished(), kWaitMs);
        QCOMPARE(endpoint->pagesDone(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(SimDriver::log().faxResults.size(), 1, kWaitMs);
        QVERIFY(SimDriver::log().faxResults.first().code != 0);
        // The line had the first page; its confirmation need not have reached the machine.
        QVERIFY(SimDriver::log().faxResults.first().pages < 2);
        endpoint.reset();
        call.reset();
        expectNothingHeld();
    }

    // Each fate of a dialled call with the result line the modem must give for it; a rejected call
    // reads as NO CARRIER.
    void modemDials_data()
    {
        QTest::addColumn<SimDriver::Fate>("fate");
        QTest::addColumn<QString>("result");
        QTest::newRow("answer") << SimDriver::Fate::Answer << "CONNECT";
        QTest::newRow("busy") << SimDriver::Fate::Busy << "BUSY";
        QTest::newRow("no answer") << SimDriver::Fate::NoAnswer << "NO ANSWER";
        QTest::newRow("rejected") << SimDriver::Fate::Rejected << "NO CARRIER";
    }
    void modemDials()
    {
        QFETCH(SimDriver::Fate, fate);
        QFETCH(QString, result);
        openLines();
        // The fate applies to what the modem dials, not to placeDataCall(), which must connect in
        // every row.
        SimDriver::setOutgoingFate(1, fate);
        CallPtr call = placeDataCall();
        QVERIFY(call);
        QStringList watched;
        // Installed after the call is connected, so the modem's command is the first entry
        // expected.
        const int watcher = SimDriver::watch([&watched](const SimDriver::LineEvent &event) {
            if (event.kind == QLatin1String("dial") || event.kind == QLatin1String("modem")
                || event.kind.startsWith(QLatin1String("fax-")))
                watched.append(event.kind + u' ' + event.detail);
        });
        QStringList results;
        DataModem *modem = modemOf(call, &results);
        QVERIFY(modem);
        auto endpoint = std::make_unique<Fax::Endpoint>(
            Fax::Endpoint::Options { Fax::Endpoint::Role::Calling, QStringLiteral("5550100"), true, m_fixture, {} });
        modem->attachEndpoint(endpoint.get());
        modem->command(QStringLiteral("ATDT9,5550199"));
        QTRY_COMPARE_WITH_TIMEOUT(results, QStringList({ result }), kWaitMs);
        // The command is told before the dialling it causes, and the dialled string keeps its
        // prefix and comma.
        QCOMPARE(watched.mid(0, 2), QStringList({ "modem ATDT9,5550199", "dial 9,5550199" }));
        QCOMPARE(SimDriver::log().dialled.last().destination, QStringLiteral("9,5550199"));
        if (fate == SimDriver::Fate::Answer) {
            QTRY_VERIFY_WITH_TIMEOUT(endpoint->isFinished(), kWaitMs);
            QCOMPARE(endpoint->completionCode(), 0);
            // The answering machine identifies itself by the number after the pause: 9,5550199
            // gives 5550199.
            QCOMPARE(endpoint->remoteIdent(), QStringLiteral("5550199"));
            QTRY_COMPARE_WITH_TIMEOUT(SimDriver::log().faxResults.size(), 1, kWaitMs);
            const SimDriver::FaxResult received = SimDriver::log().faxResults.first();
            QVERIFY(!received.sending);
            QVERIFY2(received.file.startsWith(m_folder->path(QStringLiteral("temp/"))), qPrintable(received.file));
            QCOMPARE(received.code, 0);
            QCOMPARE(received.remoteIdent, QStringLiteral("5550100"));
            // The log entry carries the received fax as bytes. They are written outside temp/,
            // which must be empty at the end.
            m_folder->writeFile(QStringLiteral("received.tif"), received.received);
            QString difference;
            QVERIFY2(FaxFixture::sameFaxRows(m_fixture, m_folder->path(QStringLiteral("received.tif")), &difference),
                qPrintable(difference));
            // The watch tells the answering machine's end as it tells a sending one's.
            QCOMPARE(watched.mid(2), QStringList({ "fax-received 2" }));
        } else {
            // Without a connection the attached endpoint never gets to run, and no fax entry
            // follows the modem and dial ones.
            QVERIFY(!endpoint->isFinished());
            QCOMPARE(watched.size(), 2);
        }
        SimDriver::unwatch(watcher);
        // The program's own call outlives a failed dialling, so it is hung up in every row.
        QCOMPARE(call->disconnect(DC_NORMAL), int(S_OK));
        endpoint.reset();
        call.reset();
        expectNothingHeld();
    }

    // The modem dials another line's number (after the last pause, separators dropped): that
    // line rings with line 1's number, and once its own modem answers the two endpoints fax.
    void modemDialsAnotherLine_data()
    {
        QTest::addColumn<QString>("addresses"); // the address file, or empty for the default one
        QTest::addColumn<QString>("dialString");
        QTest::addColumn<QString>("callerId");
        // Address entries without a number line. The lines must then answer to the same numbers as
        // with the default file, 5550101 and 5550102.
        const QByteArray older = "[address]\nname=M1\nprovider=unimdm.tsp\nwaveout=1\n"
                                 "[address]\nname=M2\nprovider=unimdm.tsp\nwaveout=2\n";
        QTest::newRow("default file") << QString() << "ATDT9,(555) 010-2"
                                      << "5550101";
        QTest::newRow("file without numbers") << QString::fromLatin1(older) << "ATDT5550102"
                                              << "5550101";
        // Separators do not count when matching, so 5550177 finds 555-0177, but the caller's
        // number is shown as the file writes it, with its space.
        QTest::newRow("numbers of the file")
            << QStringLiteral("[address]\nname=M1\nprovider=unimdm.tsp\nwaveout=1\nnumber=555 0111\n"
                              "[address]\nname=M2\nprovider=unimdm.tsp\nwaveout=2\nnumber=555-0177\n")
            << "ATDT0,5550177"
            << "555 0111";
    }
    void modemDialsAnotherLine()
    {
        QFETCH(QString, addresses);
        QFETCH(QString, dialString);
        QFETCH(QString, callerId);
        openLines();
        if (!addresses.isEmpty()) {
            m_folder->writeFile(QStringLiteral("telephony.ini"), addresses.toLatin1());
            // The address file has changed, so the telephony object is dropped and made anew to
            // work from it. The driver's reset calls for setting the speed again.
            m_tapi.reset();
            SimDriver::reset();
            SimDriver::setSpeedUp(100);
            m_tapi = createTapiObject();
            QCOMPARE(m_tapi->initialize(), int(S_OK));
        }
        QVERIFY(m_tapi->registerCallNotifications(m_tapi->address(2), true, true, TAPIMEDIATYPE_AUDIO, 2) > 0);
        QStringList rings;
        const int watcher = SimDriver::watch([&rings](const SimDriver::LineEvent &event) {
            if (event.kind == QLatin1String("ring"))
                rings.append(QString::number(event.address));
        });
        CallPtr call = placeDataCall();
        QVERIFY(call);
        QStringList results;
        DataModem *modem = modemOf(call, &results);
        QVERIFY(modem);
        auto sender = std::make_unique<Fax::Endpoint>(
            Fax::Endpoint::Options { Fax::Endpoint::Role::Calling, QStringLiteral("LINE ONE"), true, m_fixture, {} });
        modem->attachEndpoint(sender.get());
        modem->command(dialString);

        QTRY_VERIFY_WITH_TIMEOUT(SimDriver::currentCall(2), kWaitMs);
        CallPtr called = SimDriver::currentCall(2);
        QCOMPARE(called->callerIdNumber(), callerId);
        QTRY_VERIFY_WITH_TIMEOUT(rings.contains(QStringLiteral("2")), kWaitMs);
        QVERIFY(results.isEmpty()); // ringing until line 2 answers
        QCOMPARE(called->answer(), int(S_OK));
        QTRY_COMPARE_WITH_TIMEOUT(called->state(), int(CS_CONNECTED), kWaitMs);
        // The called side needs the same switch to pass-through as any answered call before its
        // modem can be opened.
        QCOMPARE(called->setBearerMode(LINEBEARERMODE_PASSTHROUGH), int(S_OK));
        QStringList answeredResults;
        DataModem *answering = modemOf(called, &answeredResults);
        QVERIFY(answering);
        auto receiver = std::make_unique<Fax::Endpoint>(Fax::Endpoint::Options { Fax::Endpoint::Role::Answering,
            QStringLiteral("LINE TWO"), true, {}, m_folder->path(QStringLiteral("in.tif")) });
        answering->attachEndpoint(receiver.get());
        answering->command(QStringLiteral("ATA"));
        QTRY_COMPARE_WITH_TIMEOUT(results, QStringList({ "CONNECT" }), kWaitMs);
        // Both ends are waited for, since one may finish before the other, and hanging up earlier
        // could cut off the slower one.
        QTRY_VERIFY_WITH_TIMEOUT(sender->isFinished() && receiver->isFinished(), kWaitMs);
        QCOMPARE(sender->completionCode(), 0);
        QCOMPARE(receiver->completionCode(), 0);
        // Each side must have learnt the other's ident, so the two are crossed.
        QCOMPARE(sender->remoteIdent(), QStringLiteral("LINE TWO"));
        QCOMPARE(receiver->remoteIdent(), QStringLiteral("LINE ONE"));
        QString difference;
        QVERIFY2(FaxFixture::sameFaxRows(m_fixture, m_folder->path(QStringLiteral("in.tif")), &difference),
            qPrintable(difference));
        // Line 1 hangs up: line 2 hears it and its call ends too.
        QCOMPARE(call->disconnect(DC_NORMAL), int(S_OK));
        QTRY_COMPARE_WITH_TIMEOUT(called->state(), int(CS_DISCONNECTED), kWaitMs);
        SimDriver::unwatch(watcher);
        sender.reset();
        receiver.reset();
        call.reset();
        called.reset();
        expectNothingHeld();
    }

    // A line that has a call is busy; one nobody answers gives up after the far end's ring
    // time and stops ringing; hanging up while it rings stops it too.
    void modemDialsALineThatDoesNotAnswer_data()
    {
        // At most one flag is set in a row. The empty result stands for no result line at all.
        QTest::addColumn<bool>("lineBusy");
        QTest::addColumn<bool>("hangUpWhileRinging");
        QTest::addColumn<QString>("result");
        QTest::newRow("busy") << true << false << "BUSY";
        QTest::newRow("nobody answers") << false << false << "NO ANSWER";
        QTest::newRow("caller hangs up") << false << true << "";
    }
    void modemDialsALineThatDoesNotAnswer()
    {
        QFETCH(bool, lineBusy);
        QFETCH(bool, hangUpWhileRinging);
        QFETCH(QString, result);
        openLines();
        const CallPtr other = lineBusy ? SimDriver::ring(2, QStringLiteral("5550188")) : nullptr;
        CallPtr call = placeDataCall();
        QVERIFY(call);
        QStringList results;
        DataModem *modem = modemOf(call, &results);
        QVERIFY(modem);
        // Taken from the driver's clock, which runs faster than real time; 30 s of ringing would
        // otherwise outlast kWaitMs.
        const qint64 dialledAt = SimDriver::nowMs();
        modem->command(QStringLiteral("ATDT5550102"));
        if (hangUpWhileRinging) {
            QTRY_VERIFY_WITH_TIMEOUT(SimDriver::currentCall(2), kWaitMs);
            QCOMPARE(call->disconnect(DC_NORMAL), int(S_OK));
            QTRY_VERIFY_WITH_TIMEOUT(!SimDriver::currentCall(2), kWaitMs);
            QVERIFY(results.isEmpty());
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(results, QStringList({ result }), kWaitMs);
        if (result == QLatin1String("NO ANSWER")) {
            // The modem must not give up early: at least 30 s of driver time lie between the
            // command and NO ANSWER.
            QVERIFY(SimDriver::nowMs() - dialledAt >= 30000);
            QTRY_VERIFY_WITH_TIMEOUT(!SimDriver::currentCall(2), kWaitMs);
        } else {
            QCOMPARE(SimDriver::currentCall(2), other);
        }
        QCOMPARE(call->disconnect(DC_NORMAL), int(S_OK));
    }

    void modemCommandLines_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("result");
        QTest::newRow("factory settings") << "AT&F"
                                          << "OK";
        // Spaces between settings are accepted, and the whole line gives a single OK.
        QTest::newRow("several settings") << "ATE0 V1 Q0 X4 M0 L3 &C1 &D2 S7=60"
                                          << "OK";
        QTest::newRow("lower case") << "ate0"
                                    << "OK";
        QTest::newRow("setting out of range") << "ATX9"
                                              << "ERROR";
        QTest::newRow("setting without value") << "ATE"
                                               << "ERROR";
        QTest::newRow("no command") << "HELLO"
                                    << "ERROR";
        // A semicolon after the number asks to return to command mode after dialling. The modem
        // refuses the line instead of dialling.
        QTest::newRow("dial and stay in command mode") << "ATDT5;ATZ"
                                                       << "ERROR";
        QTest::newRow("answer without a connected call") << "ATA"
                                                         << "ERROR";
        QTest::newRow("hang up") << "ATH"
                                 << "OK";
    }
    // The program's outgoing data call, before it dialled.
    void modemCommandLines()
    {
        QFETCH(QString, line);
        QFETCH(QString, result);
        openLines();
        // Unlike placeDataCall(), this does not wait for the call to be connected; the modem must
        // take command lines before that.
        CallPtr call
            = m_tapi->address(1)->createCall(QString(), LINEADDRESSTYPE_PHONENUMBER, TAPIMEDIATYPE_DATAMODEM, nullptr);
        QVERIFY(call);
        call->setBearerMode(LINEBEARERMODE_PASSTHROUGH);
        QCOMPARE(call->connect(false), int(S_OK));
        QStringList results;
        DataModem *modem = modemOf(call, &results);
        QVERIFY(modem);
        modem->command(line);
        QTRY_COMPARE_WITH_TIMEOUT(results, QStringList({ result }), kWaitMs);
    }

    void modemOpensOnlyOnAPassThroughModemCall()
    {
        m_folder = std::make_unique<ProgramFolderFixture>(4);
        m_folder->writeFile(QStringLiteral("telephony.ini"),
            "[address]\nname=M\nprovider=unimdm.tsp\nwaveout=0\n"
            "[address]\nname=B\nprovider=d41mt.tsp\nwaveout=3\n");
        SimDriver::reset();
        SimDriver::setSpeedUp(100);
        m_tapi = createTapiObject();
        QCOMPARE(m_tapi->initialize(), int(S_OK));
        const CallPtr modemCall = SimDriver::ring(1, QString());
        const CallPtr boardCall = SimDriver::ring(2, QString());
        int error = 0;
        QStringList results;
        // A voice call's modem does not open; a board line has no data modem at all.
        QVERIFY(!modemOf(modemCall, &results, &error));
        QCOMPARE(error, int(E_INVALIDSTATE));
        QVERIFY(boardCall->deviceId(QStringLiteral("comm/datamodem")).isEmpty());
        // An identifier made up by hand must not get round the check on the line's kind.
        QVERIFY(!openDataModem(0x202, &error)); // what a modem on line 2 would have
        QCOMPARE(error, int(E_INVALIDSTATE));
        QVERIFY(!openDataModem(0x299, &error));
        // It is the same call as above with only its bearer mode changed, so the mode alone
        // decides whether the modem opens.
        modemCall->setBearerMode(LINEBEARERMODE_PASSTHROUGH);
        QVERIFY(modemOf(modemCall, &results, &error));
        QCOMPARE(error, int(S_OK));
    }

    // The two rows differ only in whether lineMonitorMedia() is called; without it neither a
    // message nor a watch entry may appear.
    void faxToneHeard_data()
    {
        QTest::addColumn<bool>("monitoring");
        QTest::newRow("monitoring G3 fax") << true;
        QTest::newRow("not monitoring") << false;
    }
    // On a voice call the machine's calling tone reaches the line's media monitoring once.
    void faxToneHeard()
    {
        QFETCH(bool, monitoring);
        openLines();
        // Declared before the line object, whose callback appends to it until its destructor has
        // closed the line.
        QList<PostedMessage> messages;
        OlderLine older(&messages);
        QVERIFY(older.open());
        QStringList watched;
        const int watcher = SimDriver::watch([&watched](const SimDriver::LineEvent &event) {
            if (event.kind == QLatin1String("fax-tone"))
                watched.append(event.kind);
        });
        const CallPtr call = SimDriver::ringWithFax(1, QString(), m_fixture, QStringLiteral("x"));
        QVERIFY(call);
        // Asked for before the call is answered, so that the first tone cannot be missed.
        if (monitoring)
            QCOMPARE(lineMonitorMedia(call->handle(), LINEMEDIAMODE_G3FAX), 0);
        QTRY_VERIFY_WITH_TIMEOUT(m_states.contains(CS_OFFERING), kWaitMs);
        QCOMPARE(call->answer(), int(S_OK));
        // Counts instead of searching, since a second message for the same call would be a failure
        // too.
        const auto faxTones = [&messages] {
            return std::count_if(messages.begin(), messages.end(), [](const PostedMessage &m) {
                return m.message == LINE_MONITORMEDIA && m.param1 == LINEMEDIAMODE_G3FAX;
            });
        };
        // Nobody answers the machine's calling tone: it calls for 35 s, long enough to be
        // heard many times over, then gives up.
        QTRY_COMPARE_WITH_TIMEOUT(SimDriver::log().faxResults.size(), 1, kWaitMs);
        // Messages already posted have to be delivered before they are counted, or a late second
        // one would go unnoticed.
        QVERIFY(waitForPostedEvents());
        SimDriver::unwatch(watcher);
        QCOMPARE(faxTones(), monitoring ? 1 : 0);
        QCOMPARE(watched.size(), monitoring ? 1 : 0);
    }

    // Speech the far end says is not a fax machine, even on a line that listens for one.
    void sayingNeverSoundsLikeAFax()
    {
        openLines();
        QList<PostedMessage> messages;
        OlderLine older(&messages);
        QVERIFY(older.open());
        // A plain ring without a fax machine, so the hum below is the only sound the test puts on
        // the call.
        const CallPtr call = SimDriver::ring(1, QStringLiteral("5551234"));
        QTRY_VERIFY_WITH_TIMEOUT(m_states.contains(CS_OFFERING), kWaitMs);
        QCOMPARE(call->answer(), int(S_OK));
        QCOMPARE(lineMonitorMedia(call->handle(), LINEMEDIAMODE_G3FAX), 0);
        // Three seconds of a 440 Hz hum.
        QByteArray samples(3 * 8000 * 2, '\0');
        // 48000 bytes of 16-bit samples, which makes 24000 samples or 3 s at 8000 Hz.
        auto *pcm = reinterpret_cast<qint16 *>(samples.data());
        for (int n = 0; n < samples.size() / 2; ++n)
            pcm[n] = qint16(8000 * std::sin(2 * M_PI * 440 * n / 8000.0));
        const QString wave = m_folder->path(QStringLiteral("hum.wav"));
        QFile file(wave);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The header takes the length of the data in bytes, not in samples.
        file.write(waveHeader(pcmFormat(1, 8000, 16), quint32(samples.size())) + samples);
        file.close();
        QVERIFY(SimDriver::sendFarEndAudio(call, wave));
        QVERIFY(waitForPostedEvents());
        // Stricter than looking for G3 fax: a monitoring message with any media mode fails.
        QVERIFY(std::none_of(
            messages.begin(), messages.end(), [](const PostedMessage &m) { return m.message == LINE_MONITORMEDIA; }));
    }

    // The tone a calling machine sends is heard within its first second; a tone of another
    // pitch never.
    void faxToneWatchHearsCallingTone()
    {
        // Used without a line or modem: the test itself pulls the audio out block by block.
        Fax::Endpoint machine({ Fax::Endpoint::Role::Calling, QStringLiteral("x"), true, {}, {} });
        FaxToneWatch watch;
        qint16 block[Fax::kBlockSamples];
        int blocks = 0;
        // Passing a length of 0 asks for the verdict without adding audio, so the block is not
        // read before its first filling. blocks counts those already fed, so the tone has to be
        // heard by the 49th for the check below to pass.
        for (; blocks < 50 && !watch.hear(block, 0); ++blocks) {
            machine.transmit(block);
            watch.hear(block, Fax::kBlockSamples);
        }
        QVERIFY2(blocks < 50, "heard within one second of audio");

        // A new watch, because the first has already heard its tone. It gets 500 blocks, ten times
        // the limit above.
        FaxToneWatch other;
        for (int i = 0; i < 500; ++i) {
            // The sample index runs on across blocks, so the sine has no jump at a block's edge
            // that would add other frequencies.
            for (int n = 0; n < Fax::kBlockSamples; ++n)
                block[n] = qint16(8000 * std::sin(2 * M_PI * 440 * (i * Fax::kBlockSamples + n) / 8000.0));
            QVERIFY(!other.hear(block, Fax::kBlockSamples));
        }
    }
};

// No GUI is needed, but the application object is: the waits and the queued events depend on its
// event handling.
QTEST_GUILESS_MAIN(TestFaxCalls)
#include "tst_fax_calls.moc"

// Faxes between two SIP lines of one program in a fax edition: line 1 is the fax device and
// sends the queue to line 2's address, line 2 receives with the default fax script or hears the
// fax's calling tone during a voice script's greeting. The fax runs on T.38 (the lines' default)
// or on the calls' G.711, in real time either way, so the whole faxes here are few and short.

#include "support/fax_fixture.h"
#include "support/fixture.h"
#include "support/sim_lines.h"
#include "support/sip_caller.h"
#include "support/sip_line_section.h"

#include "core/app_state.h"
#include "core/conversions.h"
#include "core/database.h"
#include "core/debug_log.h"
#include "core/settings.h"
#include "core/timer.h"
#include "fax/engine/fax_controls.h"
#include "line/call_state.h"
#include "line/line_control.h"
#include "line/line_slots.h"
#include "line/line_state.h"
#include "line_window/line_window.h"
#include "script/action_builders.h"
#include "script/action_types.h"
#include "script/default_scripts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTest>

using Fax::EngineControl;
using FaxFixture::faxPageRows;
using SimLines::Lines;

namespace {

constexpr int kCallWaitMs = 20000;
// A letter-like page goes in about 20 s at 14400 bit/s.
constexpr int kFaxWaitMs = 150000;
const QString kQueue = QStringLiteral("test-sip-fax-queue");

// The letter-like pages line 1 sends: standard resolution, a sparse pattern, 1100 rows.
FaxFixture::Pages letterPages(int count)
{
    FaxFixture::Pages pages;
    pages.count = count;
    pages.rows = 1100;
    pages.fine = false;
    return pages;
}

// Line 2's section: it takes calls from the peers given; `more` adds keys, a line each.
QByteArray line2Section(quint16 port, const QString &peers, const QString &more)
{
    return QStringLiteral("[address]\nname=Fax Line\nprovider=sip.tsp\nport=%1\npeers=%2\n%3")
        .arg(port)
        .arg(peers, more)
        .toUtf8();
}

// Edition 3 with SIP lines on this machine: line 1 the fax device, line 2 taking calls from
// `line2Peers` (with the keys `line2Keys`), line 3 a caller. The lines run at the real pace, as
// the calls' sound does.
struct SipFaxLines {
    explicit SipFaxLines(
        int pages, const QString &line2Peers = QStringLiteral("127.0.0.1"), const QString &line2Keys = QString())
        : port1(SipLineSection::freePort())
        , port2(SipLineSection::freePort())
        , lines(3,
              SipLineSection::section(QStringLiteral("Sender"), port1) + line2Section(port2, line2Peers, line2Keys)
                  + SipLineSection::section(QStringLiteral("Third"), SipLineSection::freePort()))
    {
        setSimulationSpeed(1);
        gDebugOn = 1;
        FaxControls::create();
        gDefaultFaxBox = QStringLiteral("100");
        QDir().mkpath(lines.folder.path(QStringLiteral("faxout")));
        fixture = lines.folder.path(QStringLiteral("faxout/zrf1.tif"));
        FaxFixture::writeFaxTiff(fixture, letterPages(pages));
        Settings::write(QStringLiteral("fax"), QStringLiteral("localid"), QStringLiteral("+1 555 0101"));
    }
    ~SipFaxLines()
    {
        Db::close(kQueue);
        FaxControls::destroy();
    }

    ScriptFrm &faxWindow(int number, int line)
    {
        ScriptFrm &window = lines.answeringWindow(number, line, 1);
        DefaultScripts::fillFaxScript(window.script(), QStringLiteral("1"));
        return window;
    }
    ScriptFrm &sender()
    {
        ScriptFrm &window = faxWindow(1, 1);
        Settings::write(
            QStringLiteral("settings"), QStringLiteral("faxdevice"), window.script().LineDevice.AddressName);
        return window;
    }
    // Line 2's address, as a queue row names it.
    QString line2Address() const { return QStringLiteral("127.0.0.1:%1").arg(port2); }
    QSqlDatabase queue() const { return Db::open(kQueue, Db::faxPath()); }
    qint32 queueFax(const QString &tofax)
    {
        const QDateTime at = Conv::now().addSecs(-60);
        const QVariantList values = { tofax, fixture + QStringLiteral("+"), QStringLiteral("standard"),
            QStringLiteral("Ann Lee"), QString::number(at.date().year()), QString::number(at.date().month()),
            QString::number(at.date().day()), QString::number(at.time().hour()), QString::number(at.time().minute()) };
        if (!Db::exec(queue(),
                QStringLiteral("INSERT INTO faxes (tofax, attachments, coverpage, resolution, use_callingcard, "
                               "total_tries, last_try, current_status, fromname, a_send_year, a_send_month, "
                               "a_send_day, a_send_hour, a_send_minutes) VALUES (?, ?, '', ?, 0, 3, 0, 'pending', ?, "
                               "?, ?, ?, ?, ?)"),
                values))
            return 0;
        return Db::scalar(queue(), QStringLiteral("SELECT max(faxid) FROM faxes")).toInt();
    }
    QString status(qint32 faxid)
    {
        return Db::scalar(queue(), QStringLiteral("SELECT current_status FROM faxes WHERE faxid = ?"), { faxid })
            .toString();
    }
    QString image() const { return lines.folder.path(QStringLiteral("messages/box100/f0001.tif")); }
    // Each received page is the sent one under the header band the sender puts on it.
    void verifyReceivedPages(int count) const
    {
        const auto received = faxPageRows(image());
        const auto original = faxPageRows(fixture);
        QCOMPARE(received.size(), count);
        for (int page = 0; page < count; ++page) {
            const int band = int(received.at(page).size() - original.at(page).size());
            QVERIFY(band > 0);
            QCOMPARE(received.at(page).mid(band), original.at(page));
        }
    }
    // Window "Index 2" on line 2, greeting with a long tone once it answers at the first ring.
    ScriptFrm &greetingWindow()
    {
        lines.folder.writeFile(
            QStringLiteral("uservox/long.wav"), SimLines::waveFile(SimLines::toneSamples(400000, 3)));
        ScriptFrm &window = lines.answeringWindow(2, 2, 1);
        ScriptModel &script = window.script();
        const int play = ActionBuilders::buildAction(script, ActionPlayGreeting, 1, QString());
        script.Actions[play].Param[1] = QStringLiteral("file");
        script.Actions[play].Param[2] = QStringLiteral("long.wav");
        return window;
    }
    QString tapiTrace() const { return QString::fromUtf8(lines.folder.readFile(QStringLiteral("debugtapi.txt"))); }

    quint16 port1;
    quint16 port2;
    Lines lines;
    QString fixture;
};

// The text the sending control ended its fax with, once it has.
struct SendOutcome {
    explicit SendOutcome(int slot)
    {
        QObject::connect(FaxControls::senditMan(slot), &EngineControl::completion, &context,
            [this](qint16, const Fax::FaxStatus &fax) { text = fax.completionText; });
    }
    QObject context;
    QString text;
};

} // namespace

class TestSipFax : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Line 1's queue faxes three pages to line 2's address: line 2's fax script asks for T.38
    // at once and receives them into box100 row for row, the row reads "send ok", and the
    // trace names T.38.
    void aFaxGoesBetweenSipLines()
    {
        SipFaxLines fax(3);
        ScriptFrm &sender = fax.sender();
        ScriptFrm &receiver = fax.faxWindow(2, 2);
        QCOMPARE(sender.script().LineDevice.HasFax, kTrue);
        QCOMPARE(receiver.script().LineDevice.HasFax, kTrue);
        const qint32 faxid = fax.queueFax(fax.line2Address());
        QVERIFY(Lines::activate(sender));
        QVERIFY(Lines::activate(receiver));
        sender.FaxSendTimer->fire();

        QTRY_COMPARE_WITH_TIMEOUT(fax.status(faxid), QStringLiteral("send ok"), kFaxWaitMs);
        // The reception ends once its engine has written the pages it kept: on a loaded machine
        // that can take longer than a call's set-up.
        QTRY_VERIFY_WITH_TIMEOUT(
            QFileInfo::exists(fax.image()) && !FaxControls::receiveItMan(receiver.state().LineSlotNr)->isRunning(),
            kFaxWaitMs);
        fax.verifyReceivedPages(3);
        QVERIFY(fax.lines.folder.readFile(QStringLiteral("messages/box100/f0001.vif")).startsWith("127.0.0.1"));
        for (ScriptFrm *line : { &sender, &receiver })
            QTRY_COMPARE_WITH_TIMEOUT(line->GetStatus(), qint32(StateWaitingForCall), kCallWaitMs);
        const QString trace = fax.tapiTrace();
        QVERIFY2(trace.contains(QStringLiteral("the fax runs on T.38")), qPrintable(trace));
    }

    // On G.711 (line 2 with "t38=0" asks for no T.38 and refuses it), line 2 drops the call
    // once two pages are in: it keeps them whole, and the sender's row waits for another try.
    void aCallDroppedAfterPageTwo()
    {
        SipFaxLines fax(3, QStringLiteral("127.0.0.1"), QStringLiteral("t38=0\n"));
        ScriptFrm &sender = fax.sender();
        ScriptFrm &receiver = fax.faxWindow(2, 2);
        const qint32 faxid = fax.queueFax(fax.line2Address());
        QVERIFY(Lines::activate(sender));
        QVERIFY(Lines::activate(receiver));
        QObject context;
        QObject::connect(FaxControls::receiveItMan(receiver.state().LineSlotNr), &EngineControl::status, &context,
            [&](qint16, const Fax::FaxStatus &status) {
                if (status.statusCode == 23 && status.pagesDone == 2 && receiver.state().CurrentCall)
                    receiver.state().CurrentCall->disconnect(Tel::DC_NORMAL);
            });
        sender.FaxSendTimer->fire();

        QTRY_VERIFY_WITH_TIMEOUT(fax.status(faxid).startsWith(QLatin1String("retry 1 of 2, ")), kFaxWaitMs);
        // The reception ends once its engine has written the pages it kept: on a loaded machine
        // that can take longer than a call's set-up.
        QTRY_VERIFY_WITH_TIMEOUT(
            QFileInfo::exists(fax.image()) && !FaxControls::receiveItMan(receiver.state().LineSlotNr)->isRunning(),
            kFaxWaitMs);
        fax.verifyReceivedPages(2);
        const QString trace = fax.tapiTrace();
        QVERIFY2(trace.contains(QStringLiteral("the fax runs on G.711")), qPrintable(trace));
        QVERIFY2(!trace.contains(QStringLiteral("the fax runs on T.38")), qPrintable(trace));
    }

    void aCallNotTakenEndsTheTry_data()
    {
        QTest::addColumn<QString>("line2Peers");
        QTest::addColumn<bool>("ringing");
        QTest::addColumn<QString>("result");
        QTest::newRow("busy: line 2 has a call") << QStringLiteral("127.0.0.1") << true << "BUSY";
        QTest::newRow("refused: line 2 takes no calls from here")
            << QStringLiteral("192.0.2.1") << false << "NO CARRIER";
    }

    // The modem's result line is the completion text, and the row waits for its next try with
    // the queue's text for a fax that did not connect.
    void aCallNotTakenEndsTheTry()
    {
        QFETCH(QString, line2Peers);
        QFETCH(bool, ringing);
        QFETCH(QString, result);
        SipFaxLines fax(1, line2Peers);
        ScriptFrm &sender = fax.sender();
        const qint32 faxid = fax.queueFax(fax.line2Address());
        QVERIFY(Lines::activate(sender));
        SipCaller caller(3, fax.lines.folder.path(QStringLiteral("heard.avi")));
        if (ringing) {
            ScriptFrm &busy = fax.greetingWindow();
            QVERIFY(Lines::activate(busy));
            QVERIFY(caller.ring(QStringLiteral("127.0.0.1:%1").arg(fax.port2)));
            QTRY_COMPARE_WITH_TIMEOUT(busy.GetStatus(), qint32(StatePlayingGreeting), kCallWaitMs);
        }
        const SendOutcome outcome(sender.state().LineSlotNr);
        sender.FaxSendTimer->fire();

        QTRY_VERIFY_WITH_TIMEOUT(!outcome.text.isEmpty(), kCallWaitMs);
        QVERIFY2(outcome.text == result, qPrintable(outcome.text + QLatin1Char('\n') + fax.tapiTrace()));
        QTRY_COMPARE_WITH_TIMEOUT(
            fax.status(faxid), QStringLiteral("retry 1 of 2, Could not connect to remote fax machine"), kCallWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(sender.GetStatus(), qint32(StateWaitingForCall), kCallWaitMs);
        if (ringing)
            caller.hangUp();
    }

    // Line 2 runs a voice script: its greeting hears the calling tone of line 1's fax, and the
    // fax is received into box100 as on a modem line.
    void aVoiceScriptHearsTheFaxTone()
    {
        SipFaxLines fax(1);
        ScriptFrm &sender = fax.sender();
        ScriptFrm &voice = fax.greetingWindow();
        const qint32 faxid = fax.queueFax(fax.line2Address());
        QVERIFY(Lines::activate(sender));
        QVERIFY(Lines::activate(voice));
        sender.FaxSendTimer->fire();

        QTRY_COMPARE_WITH_TIMEOUT(voice.GetStatus(), qint32(StatePlayingGreeting), kCallWaitMs);
        // The greeting heard the calling tone: the line takes the call as a fax.
        QVERIFY(QTest::qWaitFor([&] { return voice.state().IncomingFax; }, kCallWaitMs));
        QTRY_COMPARE_WITH_TIMEOUT(fax.status(faxid), QStringLiteral("send ok"), kFaxWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(
            QFileInfo::exists(fax.image()) && !FaxControls::receiveItMan(voice.state().LineSlotNr)->isRunning(),
            kCallWaitMs);
        fax.verifyReceivedPages(1);
    }
};

QTEST_MAIN(TestSipFax)
#include "tst_sip_line_fax.moc"

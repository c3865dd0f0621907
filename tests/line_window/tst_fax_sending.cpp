// A fax line sends the queued faxes: its poll takes the first due row of fax.mdb, places a
// data call and hands it to its slot's sending control, which dials a simulated fax machine
// and sends the cover and the pages under their header line.

#include "support/fax_fixture.h"
#include "support/fixture.h"
#include "support/kept_writes_timer.h"
#include "support/session_watch.h"
#include "support/sim_lines.h"

#include "core/app_state.h"
#include "core/conversions.h"
#include "core/database.h"
#include "core/settings.h"
#include "core/timer.h"
#include "dialer/dialer_form.h"
#include "fax/engine/fax_controls.h"
#include "fax/engine/fax_line.h"
#include "fax/engine/fax_queue_rules.h"
#include "line/call_state.h"
#include "line/line_control.h"
#include "line/line_slots.h"
#include "line/line_state.h"
#include "line_window/line_window.h"
#include "line_window/status_display.h"
#include "platform/telephony/sim_driver.h"
#include "script/default_scripts.h"
#include "widgets/forms.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <utility>

using Fax::EngineControl;
using FaxFixture::faxPageRows;
using SimLines::address;
using SimLines::Lines;
using Tel::SimDriver;

namespace {

constexpr int kFaxWaitMs = 60000;
const QString kQueue = QStringLiteral("test-fax-queue");

// The next-attempt time as a row stores it, the given minutes from now.
QVariantList sendTime(int minutesFromNow)
{
    const QDateTime at = Conv::now().addSecs(60 * minutesFromNow);
    return { QString::number(at.date().year()), QString::number(at.date().month()), QString::number(at.date().day()),
        QString::number(at.time().hour()), QString::number(at.time().minute()) };
}

struct QueueRow {
    QString tofax = QStringLiteral("5550196");
    QString attachments;
    QString coverpage;
    QString resolution = QStringLiteral("fine");
    int useCallingCard = 0;
    int minutesFromNow = -1;
    int totalTries = 3;
    QString status = QStringLiteral("pending");
};

// Edition 4 with modem lines; the fax controls made as the main window's load makes them;
// the two-page fixture in faxout.
struct SendingLines {
    explicit SendingLines(const QByteArray &addresses = address("Modem A", "unimdm.tsp", 3))
        : lines(4, addresses)
    {
        FaxControls::create();
        gDefaultFaxBox = QStringLiteral("100");
        QDir().mkpath(lines.folder.path(QStringLiteral("faxout")));
        fixture = lines.folder.path(QStringLiteral("faxout/zrf1.tif"));
        FaxFixture::writeFaxTiff(fixture);
        QFile::copy(QStringLiteral(PARLOMAX_COVER_FOLDER "/zr2.cpe"), lines.folder.path(QStringLiteral("zr2.cpe")));
        Settings::write(QStringLiteral("fax"), QStringLiteral("localid"), QStringLiteral("+1 555 0111"));
    }
    ~SendingLines()
    {
        Db::close(kQueue);
        FaxControls::destroy();
    }

    // The default fax script, answering at the first ring.
    ScriptFrm &faxWindow(int number, int line)
    {
        ScriptFrm &window = lines.answeringWindow(number, line, 1);
        DefaultScripts::fillFaxScript(window.script(), QStringLiteral("1"));
        return window;
    }
    void makeFaxDevice(const ScriptFrm &window)
    {
        Settings::write(
            QStringLiteral("settings"), QStringLiteral("faxdevice"), window.script().LineDevice.AddressName);
    }
    QSqlDatabase queue() const { return Db::open(kQueue, Db::faxPath()); }
    qint32 insert(const QueueRow &row)
    {
        QVariantList values = { row.tofax, row.attachments, row.coverpage, row.resolution, row.useCallingCard,
            row.totalTries, row.status, QStringLiteral("Ann Lee") };
        values += sendTime(row.minutesFromNow);
        if (!Db::exec(queue(),
                QStringLiteral("INSERT INTO faxes (tofax, attachments, coverpage, resolution, use_callingcard, "
                               "total_tries, last_try, current_status, fromname, a_send_year, a_send_month, "
                               "a_send_day, a_send_hour, a_send_minutes) VALUES (?, ?, ?, ?, ?, ?, 0, ?, ?, ?, ?, ?, "
                               "?, ?)"),
                values))
            return 0;
        return Db::scalar(queue(), QStringLiteral("SELECT max(faxid) FROM faxes")).toInt();
    }
    // current_status and last_try of a row.
    std::pair<QString, int> state(qint32 faxid)
    {
        QSqlQuery query = Db::select(
            queue(), QStringLiteral("SELECT current_status, last_try FROM faxes WHERE faxid = ?"), { faxid });
        if (!query.next())
            return {};
        return { query.value(0).toString(), query.value(1).toInt() };
    }
    QString page(const QString &name) const { return lines.folder.path(QStringLiteral("faxout/") + name); }
    bool machineReceived(int faxes) const
    {
        return QTest::qWaitFor([&] { return SimDriver::log().faxResults.size() >= faxes; }, kFaxWaitMs);
    }

    Lines lines;
    QString fixture;
};

} // namespace

class TestFaxSending : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void dueTest_data()
    {
        QTest::addColumn<QStringList>("time");
        QTest::addColumn<bool>("due");
        QTest::newRow("this minute") << QStringList { "2026", "5", "14", "9", "30" } << true;
        QTest::newRow("a minute later") << QStringList { "2026", "5", "14", "9", "31" } << false;
        QTest::newRow("an hour before, later minutes") << QStringList { "2026", "5", "14", "8", "59" } << true;
        QTest::newRow("last year 23:59") << QStringList { "2025", "12", "31", "23", "59" } << true;
        QTest::newRow("next month, earlier day") << QStringList { "2026", "6", "1", "0", "0" } << false;
        QTest::newRow("leading numbers of texts") << QStringList { "2026x", " 5", "14", "9h", "29 min" } << true;
    }
    void dueTest()
    {
        QFETCH(QStringList, time);
        QFETCH(bool, due);
        const QDateTime now(QDate(2026, 5, 14), QTime(9, 30, 59));
        QCOMPARE(FaxQueueRules::isDue({ time[0], time[1], time[2], time[3], time[4] }, now), due);
    }

    void whatTheControlIsGiven()
    {
        const struct {
            const char *coverpage;
            const char *file;
        } covers[] = { { " Urgent! ", "zr3.cpe" }, { "URGENT!", "zr3.cpe" }, { "For Your Information", "zr2.cpe" },
            { "Confidential!", "zr1.cpe" }, { "Urgent", "" }, { "", "" } };
        for (const auto &cover : covers)
            QCOMPARE(
                FaxQueueRules::coverTemplate(QString::fromLatin1(cover.coverpage)), QString::fromLatin1(cover.file));

        const struct {
            const char *outside;
            int use;
            const char *dialled;
        } numbers[] = { { "9", 1, "9,246810,5550196" }, { " ", 0, "5550196" }, { " ", 1, "246810,5550196" },
            { " 9 ", 0, "9,5550196" } };
        for (const auto &number : numbers)
            QCOMPARE(FaxQueueRules::numberToDial(QString::fromLatin1(number.outside), QStringLiteral("246810"),
                         number.use, QStringLiteral(" 5550196 ")),
                QString::fromLatin1(number.dialled));
        // A station's address gets neither the outside line nor the calling card.
        for (const char *address : { "192.0.2.10:5062", "fax.example.com", "sip:fax@pbx.example.com" })
            QCOMPARE(FaxQueueRules::numberToDial(QStringLiteral("9"), QStringLiteral("246810"), 1,
                         QLatin1Char(' ') + QString::fromLatin1(address)),
                QString::fromLatin1(address));

        const struct {
            const char *mode;
            const char *volume;
            const char *init;
        } inits[] = { { "1", "2", "ATV1&C1&D2M2L3" }, { "3", "0", "ATV1&C1&D2L1" }, { "0", "0", "ATV1&C1&D2M0L1" },
            { "2", "9", "ATV1&C1&D2M1" } };
        for (const auto &init : inits)
            QCOMPARE(FaxQueueRules::initWithSpeaker(QStringLiteral("ATV1&C1&D2"), QString::fromLatin1(init.mode),
                         QString::fromLatin1(init.volume)),
                QString::fromLatin1(init.init));
    }

    // Rows whose pages may not go are closed for good with the first failing path; a row not
    // yet due is left alone; a due row behind them is still sent in the same tick.
    void attachmentCheckClosesRowsAndGoesOn()
    {
        SendingLines fax;
        ScriptFrm &line = fax.faxWindow(1, 1);
        fax.makeFaxDevice(line);
        fax.lines.folder.writeFile(QStringLiteral("faxout/empty.tif"), QByteArray());
        const QString good = fax.fixture;
        const QString missing = fax.page(QStringLiteral("zrf7.tif"));
        const QString empty = fax.page(QStringLiteral("empty.tif"));
        const QString other = fax.page(QStringLiteral("zrf8.tif"));
        const struct {
            QString attachments;
            QString status;
        } closed[] = {
            { good + "+" + missing + "+", "send failed," + missing + " does not exist." },
            { good + "+" + empty + "+", "send failed," + empty + " is an empty file." },
            { missing + "+" + other + "+", "send failed," + missing + " does not exist." },
            { QStringLiteral("/etc/hostname+"), QStringLiteral("send failed,/etc/hostname does not exist.") },
            { fax.lines.folder.path(QStringLiteral("faxout/../voice.mdb+")),
                "send failed," + fax.lines.folder.path(QStringLiteral("faxout/../voice.mdb")) + " does not exist." },
        };
        QList<qint32> ids;
        for (const auto &row : closed) {
            QueueRow queued;
            queued.attachments = row.attachments;
            ids.append(fax.insert(queued));
        }
        QueueRow later;
        later.attachments = missing + "+";
        later.minutesFromNow = 5; // not one: the minute may turn before the tick
        const qint32 notDue = fax.insert(later);
        QueueRow sent;
        sent.attachments = good + "+";
        const qint32 due = fax.insert(sent);
        QVERIFY(due > 0);

        QVERIFY(Lines::activate(line));
        line.FaxSendTimer->fire();
        for (int i = 0; i < ids.size(); ++i)
            QCOMPARE(fax.state(ids[i]), std::make_pair(closed[i].status, 3));
        QCOMPARE(fax.state(notDue), std::make_pair(QStringLiteral("pending"), 0));
        QCOMPARE(gSendFaxId[1], due);
        QCOMPARE(line.GetStatus(), qint32(StateFaxSending));
        QVERIFY(fax.machineReceived(1));
        QCOMPARE(SimDriver::log().faxResults.first().code, 0);
    }

    // Pages that exist but cannot be read as the send reads them (a cut TIFF, a page file
    // holding no picture) close their row at the poll: the line is never taken off hook.
    void unreadablePagesCloseTheRowBeforeTheLineIsTaken()
    {
        SendingLines fax;
        ScriptFrm &line = fax.faxWindow(1, 1);
        fax.makeFaxDevice(line);
        QByteArray whole = fax.lines.folder.readFile(QStringLiteral("faxout/zrf1.tif"));
        fax.lines.folder.writeFile(QStringLiteral("faxout/zrf2.tif"), whole.left(whole.size() / 2));
        fax.lines.folder.writeFile(QStringLiteral("faxout/zrf3.tif"), "no picture in here");
        const QString pages[] = { fax.page(QStringLiteral("zrf2.tif")), fax.page(QStringLiteral("zrf3.tif")) };
        QList<qint32> ids;
        for (const QString &page : pages) {
            QueueRow row;
            row.attachments = fax.fixture + "+" + page + "+";
            ids.append(fax.insert(row));
        }
        SimDriver::clearLog();

        QVERIFY(Lines::activate(line));
        line.FaxSendTimer->fire();
        for (int i = 0; i < ids.size(); ++i) {
            const auto [status, tries] = fax.state(ids[i]);
            QVERIFY2(
                status.startsWith(QLatin1String("send failed,")) && status.contains(QFileInfo(pages[i]).fileName()),
                qPrintable(status));
            QCOMPARE(tries, 3);
        }
        QVERIFY(!ids.contains(gSendFaxId[1]));
        QVERIFY(!line.SendFaxNow);
        QCOMPARE(line.GetStatus(), qint32(StateWaitingForCall));
        QVERIFY(SimDriver::log().dialled.isEmpty());
        QVERIFY(SimDriver::log().disconnects.isEmpty());
        QVERIFY(SimDriver::log().modemCommands.isEmpty());
    }

    // The fax device is chosen by name as the device check compares it: in any case.
    void aFaxDeviceNamedInAnotherCaseSends()
    {
        SendingLines fax;
        ScriptFrm &line = fax.faxWindow(1, 1);
        Settings::write(
            QStringLiteral("settings"), QStringLiteral("faxdevice"), line.script().LineDevice.AddressName.toUpper());
        QVERIFY(line.script().LineDevice.AddressName.toUpper() != line.script().LineDevice.AddressName);
        QueueRow row;
        row.attachments = fax.fixture + "+";
        const qint32 faxid = fax.insert(row);
        QVERIFY(Lines::activate(line));
        line.FaxSendTimer->fire();
        QCOMPARE(gSendFaxId[1], faxid);
        QCOMPARE(line.GetStatus(), qint32(StateFaxSending));
        QVERIFY(fax.machineReceived(1));
        QCOMPARE(SimDriver::log().faxResults.first().code, 0);
    }

    // The row changes after the poll took it: the start checks the pages it hands on, so
    // nothing is dialled and the row is closed with the path it now names.
    void aRowChangedAfterThePollSendsNothing()
    {
        SendingLines fax;
        ScriptFrm &line = fax.faxWindow(1, 1);
        fax.makeFaxDevice(line);
        const QString climbing = fax.lines.folder.path(QStringLiteral("faxout/../voice.mdb"));
        const QString changedTo[] = { QStringLiteral("/etc/hostname"), climbing, fax.fixture + "+" + climbing };
        const QString reasons[] = { QStringLiteral("/etc/hostname"), climbing, climbing };
        QVERIFY(Lines::activate(line));
        for (int i = 0; i < 3; ++i) {
            QueueRow row;
            row.attachments = fax.fixture + "+";
            const qint32 faxid = fax.insert(row);
            line.FaxSendTimer->fire();
            QCOMPARE(gSendFaxId[1], faxid);
            QVERIFY(Db::exec(fax.queue(), QStringLiteral("UPDATE faxes SET attachments = ? WHERE faxid = ?"),
                { changedTo[i] + "+", faxid }));
            QTRY_VERIFY_WITH_TIMEOUT(fax.state(faxid).first != QLatin1String("pending"), kFaxWaitMs);
            QCOMPARE(fax.state(faxid), std::make_pair("send failed," + reasons[i] + " does not exist.", 3));
            QTRY_VERIFY_WITH_TIMEOUT(line.GetStatus() == StateWaitingForCall && !line.SendFaxNow, kFaxWaitMs);
        }
        QVERIFY(!FaxControls::senditMan(1)->isRunning());
        QCOMPARE(SimDriver::log().faxResults.size(), 0);
    }

    // The queue row cannot be written. Before the dial: nothing is dialled. After the fax
    // went: its outcome is kept, the row is not sent again, and the kept writes' next try
    // that can write it does.
    void anOutcomeThatCannotBeWrittenKeepsTheFaxFromGoingTwice()
    {
        SendingLines fax;
        ScriptFrm &line = fax.faxWindow(1, 1);
        fax.makeFaxDevice(line);
        QueueRow row;
        row.attachments = fax.fixture + "+";
        const qint32 faxid = fax.insert(row);
        const auto refuseUpdatesOf = [&fax](const char *columns) {
            return Db::exec(fax.queue(), QStringLiteral("DROP TRIGGER IF EXISTS refuse"))
                && Db::exec(fax.queue(),
                    QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE OF %1 ON faxes "
                                   "BEGIN SELECT RAISE(ABORT, 'disk full'); END")
                        .arg(QLatin1String(columns)));
        };
        const auto backToWaiting = [&line] {
            return QTest::qWaitFor(
                [&line] { return line.GetStatus() == StateWaitingForCall && !line.SendFaxNow; }, kFaxWaitMs);
        };
        QVERIFY(Lines::activate(line));

        QVERIFY(refuseUpdatesOf("last_try"));
        line.FaxSendTimer->fire();
        QCOMPARE(line.GetStatus(), qint32(StateFaxSending));
        QVERIFY(backToWaiting());
        QCOMPARE(fax.state(faxid), std::make_pair(QStringLiteral("pending"), 0));
        QCOMPARE(SimDriver::log().faxResults.size(), 0);

        QVERIFY(refuseUpdatesOf("current_status"));
        line.FaxSendTimer->fire();
        QVERIFY(fax.machineReceived(1));
        QVERIFY(backToWaiting());
        QCOMPARE(fax.state(faxid), std::make_pair(QStringLiteral("pending"), 1));
        line.FaxSendTimer->fire();
        QCOMPARE(line.GetStatus(), qint32(StateWaitingForCall));
        QVERIFY(line.FaxSendTimer->Enabled());

        QVERIFY(fireKeptWritesTimer());
        QCOMPARE(fax.state(faxid), std::make_pair(QStringLiteral("pending"), 1));
        QVERIFY(Db::exec(fax.queue(), QStringLiteral("DROP TRIGGER refuse")));
        QVERIFY(fireKeptWritesTimer());
        QCOMPARE(fax.state(faxid), std::make_pair(QStringLiteral("send ok"), 3));
        QVERIFY(!armedKeptWritesTimer());
        line.FaxSendTimer->fire();
        QCOMPARE(line.GetStatus(), qint32(StateWaitingForCall));
        QCOMPARE(SimDriver::log().faxResults.size(), 1);
    }

    // The program stops while the first page goes (its fax controls stop, as the main window's
    // end stops them): the cut try does not count, and after a new start the row is sent. No
    // working file of either end is left, in temp/ or in the system's temporary folder.
    void aSendCutShortByTheStopGoesAfterTheNextStart()
    {
        SendingLines fax;
        QTemporaryDir systemTemp;
        const QByteArray tmpBefore = qgetenv("TMPDIR");
        qputenv("TMPDIR", systemTemp.path().toUtf8());
        const auto restoreTmp = qScopeGuard([&tmpBefore] {
            if (tmpBefore.isNull())
                qunsetenv("TMPDIR");
            else
                qputenv("TMPDIR", tmpBefore);
        });
        ScriptFrm &line = fax.faxWindow(1, 1);
        fax.makeFaxDevice(line);
        QueueRow row;
        row.attachments = fax.fixture + "+";
        row.totalTries = 1;
        const qint32 faxid = fax.insert(row);
        QVERIFY(Lines::activate(line));
        bool stopped = false;
        EngineControl *control = FaxControls::senditMan(1);
        connect(control, &EngineControl::status, control, [&stopped](qint16, const Fax::FaxStatus &status) {
            if (status.statusCode == 22 && !std::exchange(stopped, true))
                FaxControls::stopSending();
        });
        line.FaxSendTimer->fire();
        QTRY_VERIFY_WITH_TIMEOUT(stopped, kFaxWaitMs);
        QCOMPARE(fax.state(faxid), std::make_pair(QStringLiteral("pending"), 0));
        // The line ends the stopped fax's call as it ends any fax's, then stops.
        QTRY_VERIFY_WITH_TIMEOUT(line.GetStatus() == StateWaitingForCall && !line.SendFaxNow, kFaxWaitMs);
        line.Connect_Disconnect();
        QVERIFY(!line.lineControl().isActive());
        FaxControls::destroy();
        FaxControls::create();
        QVERIFY(Lines::activate(line));
        line.FaxSendTimer->fire();
        QTRY_COMPARE_WITH_TIMEOUT(fax.state(faxid), std::make_pair(QStringLiteral("send ok"), 1), kFaxWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(line.GetStatus() == StateWaitingForCall && !line.SendFaxNow, kFaxWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(
            QDir(fax.lines.folder.path(QStringLiteral("temp"))).entryList(QDir::Files), QStringList(), kFaxWaitMs);
        QCOMPARE(
            QDir(systemTemp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }

    // The start pass runs at the line's first poll, before any row is sent: a row a killed
    // program left marked as being sent is closed with the reason in the line's error log and
    // never dialled, while a row queued by hand with tries left and no status is dialled. The
    // rule itself is tested without a line (tests/fax/engine).
    void rowsAKilledProgramLeftAreClosed()
    {
        SendingLines fax;
        ScriptFrm &line = fax.faxWindow(1, 1);
        fax.makeFaxDevice(line);
        const QString ended = QStringLiteral("send failed,the program ended during the send");
        const struct {
            QVariant status;
            int lastTry;
            int totalTries;
        } rows[] = {
            { QStringLiteral("pending"), 1, 3 },
            { QStringLiteral("retry 1 of 2, Busy"), 2, 3 },
            { QVariant(), 1, 3 },
        };
        QList<qint32> ids;
        for (const auto &row : rows) {
            QueueRow queued;
            queued.attachments = fax.fixture + "+";
            queued.totalTries = row.totalTries;
            ids.append(fax.insert(queued));
            QVERIFY(Db::exec(fax.queue(),
                QStringLiteral("UPDATE faxes SET current_status = ?, last_try = ? WHERE faxid = ?"),
                { row.status, row.lastTry, ids.last() }));
        }
        QVERIFY(Lines::activate(line));
        line.FaxSendTimer->fire();
        QCOMPARE(fax.state(ids.at(0)), std::make_pair(ended, 3));
        QCOMPARE(fax.state(ids.at(1)), std::make_pair(ended, 3));
        QCOMPARE(gSendFaxId[1], ids.at(2));
        QTRY_COMPARE_WITH_TIMEOUT(fax.state(ids.at(2)), std::make_pair(QStringLiteral("pending"), 2), kFaxWaitMs);
        const QString log
            = QString::fromUtf8(fax.lines.folder.readFile(QStringLiteral("debugerr") + line.Tag() + ".txt"));
        QCOMPARE(log.count(QStringLiteral("was being sent when the program ended")), 2);
        QVERIFY(!log.contains(QStringLiteral("Fax %1 ").arg(ids.at(2))));
        QTRY_COMPARE_WITH_TIMEOUT(fax.state(ids.at(2)), std::make_pair(QStringLiteral("send ok"), 3), kFaxWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(line.GetStatus() == StateWaitingForCall && !line.SendFaxNow, kFaxWaitMs);
        line.Connect_Disconnect();
    }

    void aRowReadsPendingWhileItIsSent_data()
    {
        QTest::addColumn<QString>("queued");
        QTest::addColumn<QString>("sending");
        QTest::newRow("no status") << QString() << QStringLiteral("pending");
        QTest::newRow("empty") << QStringLiteral("") << QStringLiteral("pending");
        QTest::newRow("a note of its own") << QStringLiteral("queued by Ann") << QStringLiteral("pending");
        QTest::newRow("a retry") << QStringLiteral("retry 1 of 2, Busy") << QStringLiteral("retry 1 of 2, Busy");
    }
    // Whatever status a row was queued with (one written by hand may have none), it tells of a
    // send while the send runs, so a kill then leaves a row the next start closes.
    void aRowReadsPendingWhileItIsSent()
    {
        QFETCH(QString, queued);
        QFETCH(QString, sending);
        SendingLines fax;
        ScriptFrm &line = fax.faxWindow(1, 1);
        fax.makeFaxDevice(line);
        QueueRow row;
        row.attachments = fax.fixture + "+";
        row.totalTries = 1;
        const qint32 faxid = fax.insert(row);
        QVERIFY(Db::exec(
            fax.queue(), QStringLiteral("UPDATE faxes SET current_status = ? WHERE faxid = ?"), { queued, faxid }));
        QVERIFY(Lines::activate(line));
        std::pair<QString, int> whileSent;
        EngineControl *control = FaxControls::senditMan(1);
        connect(control, &EngineControl::status, control, [&](qint16, const Fax::FaxStatus &status) {
            if (status.statusCode == 22 && whileSent.second == 0) {
                whileSent = fax.state(faxid);
                FaxControls::stopSending();
            }
        });
        line.FaxSendTimer->fire();
        QTRY_VERIFY_WITH_TIMEOUT(whileSent.second != 0, kFaxWaitMs);
        QCOMPARE(whileSent, std::make_pair(sending, 1));
        QTRY_VERIFY_WITH_TIMEOUT(line.GetStatus() == StateWaitingForCall && !line.SendFaxNow, kFaxWaitMs);
        line.Connect_Disconnect();
    }

    // The whole send: one tick places the call, the control gets the row's fax and dials the
    // machine, which gets the cover and the fixture's pages, each under its header band.
    void aQueuedFaxIsSent()
    {
        SendingLines fax;
        ScriptFrm &line = fax.faxWindow(1, 1);
        fax.makeFaxDevice(line);
        const std::pair<const char *, const char *> settings[]
            = { { "outsideline", "9" }, { "callingcard", "246810" }, { "speakermode", "1" }, { "speakervolume", "2" } };
        for (const auto &[key, value] : settings)
            Settings::write(QStringLiteral("fax"), QString::fromLatin1(key), QString::fromLatin1(value));
        QueueRow row;
        row.tofax = QStringLiteral(" 5550196 ");
        row.useCallingCard = 1;
        row.coverpage = QStringLiteral(" For Your Information ");
        row.attachments = fax.fixture + QStringLiteral("+ ");
        const qint32 faxid = fax.insert(row);
        QVERIFY(Lines::activate(line));
        QCOMPARE(line.FaxSendTimer->Interval(), 10000);
        // What the line console's watch of the line gets.
        QList<SimDriver::LineEvent> seen;
        const int watcher = SimDriver::watch([&seen](const SimDriver::LineEvent &event) {
            if (event.kind == u"dial" || event.kind == u"fax-received")
                seen.append(event);
        });

        line.FaxSendTimer->fire();
        QTRY_COMPARE(line.statusDisplay().panel()->text(), QStringLiteral("Status: Sending Fax, Opening Port"));
        QCOMPARE(gSendFaxId[1], faxid);
        QVERIFY(line.SendFaxNow);
        QVERIFY(!line.FaxSendTimer->Enabled());
        // Any line's sending counts, so the sent-fax log keeps the row.
        QVERIFY(FaxLine::isBeingSent(faxid) && !FaxLine::isBeingSent(faxid + 1));

        EngineControl *control = FaxControls::senditMan(1);
        QTRY_VERIFY_WITH_TIMEOUT(control->isRunning(), kFaxWaitMs);
        const std::pair<int, QVariant> given[] = {
            { EngineControl::NumberToDial, QStringLiteral("9,246810,5550196") },
            { EngineControl::CoverTemplate, QStringLiteral("zr2.cpe") },
            { EngineControl::Resolution, 1 },
            { EngineControl::Mode, 1 },
            { EngineControl::ModemResetString, QStringLiteral("AT") },
            { EngineControl::ModemInitString, QStringLiteral("ATV1&C1&D2M2L3") },
            { EngineControl::StationIdentifier, QStringLiteral("+1 555 0111") },
            { EngineControl::FaxFolder, gMessagesDir + QStringLiteral("box100/") },
            { EngineControl::FilesToSend, fax.fixture },
            { EngineControl::SenderName, QStringLiteral("Ann Lee") },
            { EngineControl::HeaderFormat, QStringLiteral("from : %r, %y  fax : %x | page %c of %p | %d %t") },
            { EngineControl::PortHandle, gLineSlots[1].PortHandle1 },
        };
        for (const auto &[number, value] : given)
            QCOMPARE(control->property(number).toString(), value.toString());
        QVERIFY(gLineSlots[1].PortHandle1 != 0);
        QCOMPARE(line.script().LineDevice.FaxInitString, QStringLiteral("ATV1&C1&D2"));

        QVERIFY(fax.machineReceived(1));
        const SimDriver::FaxResult result = SimDriver::log().faxResults.first();
        QCOMPARE(result.code, 0);
        QCOMPARE(result.pages, 3);
        QStringList commands;
        for (const auto &command : SimDriver::log().modemCommands)
            commands.append(command.text);
        QCOMPARE(commands.mid(0, 3),
            QStringList(
                { QStringLiteral("AT"), QStringLiteral("ATV1&C1&D2M2L3"), QStringLiteral("ATDT9,246810,5550196") }));

        fax.lines.folder.writeFile(QStringLiteral("received.tif"), result.received);
        const auto received = faxPageRows(fax.lines.folder.path(QStringLiteral("received.tif")));
        const auto original = faxPageRows(fax.fixture);
        QCOMPARE(received.size(), 3);
        const int band = received.at(1).size() - original.at(0).size();
        QVERIFY(band > 0);
        for (int page = 0; page < 3; ++page)
            QVERIFY(FaxFixture::blackPixels(received.at(page).mid(0, band).join()) > 0);
        QVERIFY(FaxFixture::blackPixels(received.at(0).mid(band).join()) > 0);
        QCOMPARE(received.at(1).mid(band), original.at(0));
        QCOMPARE(received.at(2).mid(band), original.at(1));
        QTRY_VERIFY_WITH_TIMEOUT(!FaxLine::isBeingSent(faxid), kFaxWaitMs);
        // Both ends worked in the program folder's temp/ (the far machine received into it), and
        // their files went with the call.
        QVERIFY2(result.file.startsWith(fax.lines.folder.path(QStringLiteral("temp/"))), qPrintable(result.file));
        QTRY_COMPARE_WITH_TIMEOUT(
            QDir(fax.lines.folder.path(QStringLiteral("temp"))).entryList(QDir::Files), QStringList(), kFaxWaitMs);

        SimDriver::unwatch(watcher);
        QCOMPARE(seen.size(), 3);
        QCOMPARE(seen.at(0).detail, QString()); // the data call itself has no destination
        QCOMPARE(seen.at(1).detail, QStringLiteral("9,246810,5550196"));
        QCOMPARE(seen.at(2).kind, QStringLiteral("fax-received"));
        QCOMPARE(seen.at(2).detail, QStringLiteral("3"));
        QCOMPARE(seen.at(2).bytes, result.received);
    }

    // Line 1 sends a queued fax to line 2's number: line 2 rings with line 1's number, its
    // default fax script receives into box100, and the row keeps the outcome.
    void aFaxGoesFromLineOneToLineTwo()
    {
        SendingLines fax(address("Modem A", "unimdm.tsp", 3) + address("Modem B", "unimdm.tsp", 4));
        Settings::write(QStringLiteral("fax"), QStringLiteral("localid"), QStringLiteral("+1 555 0101"));
        gDialerWindowEnabled = kTrue;
        DialerForm *dialer = form<DialerForm>();
        ScriptFrm &sender = fax.faxWindow(1, 1);
        ScriptFrm &receiver = fax.faxWindow(2, 2);
        fax.makeFaxDevice(sender);
        QueueRow row;
        row.tofax = QStringLiteral("5550102");
        row.attachments = fax.fixture + QStringLiteral("+");
        row.totalTries = 1;
        const qint32 faxid = fax.insert(row);
        QVERIFY(Lines::activate(sender));
        QVERIFY(Lines::activate(receiver));
        const int slot = sender.state().LineSlotNr;

        // Each event's handler has changed the panel by the time this connection runs.
        QStringList shown;
        SessionWatch told(sender.session());
        const auto follow = [&shown, &told] {
            const QString text = told.status();
            if (shown.isEmpty() || shown.last() != text)
                shown.append(text);
        };
        EngineControl *control = FaxControls::senditMan(slot);
        QObject context;
        QObject::connect(control, &EngineControl::status, &context, follow);
        QString remoteId; // the line's panels are cleared once it waits again
        QObject::connect(control, &EngineControl::completion, &context, [&] {
            follow();
            remoteId = told.callerPanel();
        });
        sender.FaxSendTimer->fire();
        follow();
        QCOMPARE(gSendFaxId[slot], faxid);

        const QString image = fax.lines.folder.path(QStringLiteral("messages/box100/f0001.tif"));
        QTRY_VERIFY_WITH_TIMEOUT(fax.state(faxid).first == QLatin1String("send ok"), kFaxWaitMs);
        QCOMPARE(shown,
            QStringList({ "Status: Sending Fax, Opening Port", "Status: Dialing 5550102", "Status: Handshaking",
                "Status: Sending Fax Page 1 of 2", "Status: End Of Page 1 of 2", "Status: Sending Fax Page 2 of 2",
                "Status: End Of Page 2 of 2", "Status: Disconnecting", "Status: Send Ok" }));
        QCOMPARE(remoteId, QStringLiteral("Remote ID: +1 555 0101"));
        QCOMPARE(fax.state(faxid).second, 1);
        QCOMPARE(
            Db::scalar(fax.queue(), QStringLiteral("SELECT pages FROM faxes WHERE faxid = ?"), { faxid }).toString(),
            QStringLiteral("2"));

        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(image) && !FaxControls::receiveItMan(2)->isRunning(), kFaxWaitMs);
        // Each page arrives under its header band.
        const auto received = faxPageRows(image);
        const auto original = faxPageRows(fax.fixture);
        QCOMPARE(received.size(), 2);
        const int band = received.at(0).size() - original.at(0).size();
        QVERIFY(band > 0);
        QCOMPARE(received.at(0).mid(band), original.at(0));
        QCOMPARE(received.at(1).mid(band), original.at(1));
        QFile companion(fax.lines.folder.path(QStringLiteral("messages/box100/f0001.vif")));
        QVERIFY(companion.open(QIODevice::ReadOnly));
        QVERIFY(companion.readAll().startsWith("5550101\r\n"));

        for (ScriptFrm *line : { &sender, &receiver }) {
            QTRY_COMPARE_WITH_TIMEOUT(line->GetStatus(), qint32(StateWaitingForCall), kFaxWaitMs);
            QTRY_COMPARE_WITH_TIMEOUT(gLineSlots[line->state().LineSlotNr].PortHandle1, quint32(0), kFaxWaitMs);
        }
        QVERIFY(dialer->ReceiveFaxButton->isEnabled());
        unloadForm<DialerForm>();
    }

    // The fax device switched to another line during a send: that line's poll leaves the
    // row alone while the first line sends it.
    void twoPollingLinesSendTheRowOnce()
    {
        SendingLines fax(address("Modem A", "unimdm.tsp", 3) + address("Modem B", "unimdm.tsp", 4));
        ScriptFrm &first = fax.faxWindow(1, 1);
        ScriptFrm &second = fax.faxWindow(2, 2);
        fax.makeFaxDevice(first);
        QueueRow row;
        row.attachments = fax.fixture + QStringLiteral("+");
        const qint32 faxid = fax.insert(row);
        QVERIFY(Lines::activate(first));
        QVERIFY(Lines::activate(second));
        QVERIFY(second.state().LineSlotNr != first.state().LineSlotNr);
        first.FaxSendTimer->fire();
        QCOMPARE(gSendFaxId[first.state().LineSlotNr], faxid);

        fax.makeFaxDevice(second);
        second.FaxSendTimer->fire();
        QCOMPARE(second.GetStatus(), qint32(StateWaitingForCall));
        QVERIFY(!second.SendFaxNow);
        QVERIFY(second.FaxSendTimer->Enabled());
        QVERIFY(fax.machineReceived(1));
        QCOMPARE(SimDriver::log().faxResults.size(), 1);
    }

    // A line that is not the fax device polls every minute and sends nothing; a manual
    // receive asked of it is withdrawn. While no active line is the fax device, the waiting
    // rows say so; the fax device's line makes them plain pending again. A row queued by hand
    // with a note of its own that only looks like the program's keeps it.
    void otherLinesOnlyRecheck()
    {
        SendingLines fax;
        ScriptFrm &line = fax.faxWindow(1, 1);
        Settings::write(QStringLiteral("settings"), QStringLiteral("faxdevice"), QStringLiteral("Modem Z"));
        QueueRow row;
        row.attachments = fax.fixture + "+";
        const qint32 due = fax.insert(row);
        row.minutesFromNow = 5;
        const qint32 later = fax.insert(row);
        row.status = QStringLiteral("Pending");
        const qint32 noted = fax.insert(row);
        SimDriver::clearLog();
        QVERIFY(Lines::activate(line));
        line.IWantAFaxNow = true;
        line.FaxSendTimer->fire();
        QCOMPARE(line.FaxSendTimer->Interval(), 60000);
        QVERIFY(line.FaxSendTimer->Enabled());
        QVERIFY(!line.IWantAFaxNow);
        const auto waiting = std::make_pair(QStringLiteral("pending: no active line is the fax device"), 0);
        QCOMPARE(fax.state(due), waiting);
        QCOMPARE(fax.state(later), waiting);
        QCOMPARE(fax.state(noted), std::make_pair(QStringLiteral("Pending"), 0));
        QCOMPARE(line.GetStatus(), qint32(StateWaitingForCall));
        QVERIFY(SimDriver::log().dialled.isEmpty());

        fax.makeFaxDevice(line);
        line.FaxSendTimer->fire();
        QCOMPARE(fax.state(later), std::make_pair(QStringLiteral("pending"), 0));
        QCOMPARE(fax.state(noted), std::make_pair(QStringLiteral("Pending"), 0));
        QCOMPARE(gSendFaxId[1], due);
        QVERIFY(fax.machineReceived(1));
    }

    // A manual receive (the main window's Receive a Fax sets the request and a 2 s poll): the
    // next tick places the data call, and the fax waiting on the line is received on it.
    void manualReceiveRunsOnTheOutgoingCall()
    {
        SendingLines fax;
        ScriptFrm &line = fax.faxWindow(1, 1);
        fax.makeFaxDevice(line);
        QVERIFY(Lines::activate(line));
        QVERIFY(SimDriver::setFaxWaitingOnLine(1, fax.fixture, QStringLiteral("+1 555 0188")));
        // The details an earlier incoming call left on the line.
        line.state().cCallerID = QStringLiteral("5550177");
        line.state().cCallerName = QStringLiteral("Ann Lee");
        const qint32 lastSent = gSendFaxId[1];
        line.IWantAFaxNow = true;
        line.FaxSendTimer->setInterval(2000);
        QTRY_COMPARE_WITH_TIMEOUT(line.GetStatus(), qint32(StateFaxReceiving), kFaxWaitMs);
        QVERIFY(line.SendFaxNow);
        QCOMPARE(gSendFaxId[1], lastSent);
        const Tel::CallPtr call = line.state().OutgoingCall;
        QVERIFY(call);
        QCOMPARE(call->bearerMode(), int(Tel::LINEBEARERMODE_PASSTHROUGH));
        const QString image = fax.lines.folder.path(QStringLiteral("messages/box100/f0001.tif"));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(image) && !FaxControls::receiveItMan(1)->isRunning(), kFaxWaitMs);
        QVERIFY(FaxFixture::sameFaxRows(fax.fixture, image));
        QVERIFY(fax.machineReceived(1));
        QCOMPARE(SimDriver::log().faxResults.first().code, 0);
        QVERIFY(SimDriver::log().faxResults.first().sending);
        // The call the line placed has no caller.
        QCOMPARE(fax.lines.folder.readFile(QStringLiteral("messages/box100/f0001.vif")),
            QByteArray("\r\n+1 555 0188\r\n 2 \r\n"));
        QCOMPARE(fax.lines.folder.readFile(QStringLiteral("messages/box100/f0001.txt")),
            QByteArray("Remote ID : +1 555 0188\r\nNumber of Pages : 2\r\n"));
    }

    // The bar steps once a second while the status holds "Fax" and rests at 0 after.
    void dotBarStepsWhileTheStatusSaysFax()
    {
        SendingLines fax;
        ScriptFrm &line = fax.faxWindow(1, 1);
        line.DotBar->setValue(0);
        line.session().showFaxStatus(QStringLiteral("Status: Sending Fax, Opening Port"));
        QList<int> values;
        for (int tick = 0; tick < 7; ++tick) {
            line.DotTimer->fire();
            values.append(line.DotBar->value());
            QVERIFY(line.DotTimer->Enabled());
        }
        QCOMPARE(values, QList<int>({ 1, 2, 3, 4, 5, 0, 1 }));
        line.session().showFaxStatus(QStringLiteral("Status: Dialing 5550196"));
        line.DotTimer->fire();
        QCOMPARE(line.DotBar->value(), 0);
        QVERIFY(!line.DotTimer->Enabled());
    }
};

QTEST_MAIN(TestFaxSending)
#include "tst_fax_sending.moc"

// The main window's serial caller-ID feed: the switchboard's records reach the extensions'
// rows and the status bar, and a port that does not open or goes away is handled once.

#include "../telephony/switchboard_record.h"

#include "core/app_state.h"
#include "core/conversions.h"
#include "core/database.h"
#include "core/debug_log.h"
#include "core/schema.h"
#include "core/settings.h"
#include "core/timer.h"
#include "dialer/dialer_form.h"
#include "shell/frm_status.h"
#include "shell/main_form.h"
#include "support/fixture.h"
#include "support/main_window.h"
#include "widgets/forms.h"
#include "widgets/message_box.h"

#include <QLabel>
#include <QSerialPort>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// Compared as the complete text, carriage return and line feed included, so any change of wording
// in the main form must be made here too.
const QString kOpenFailure
    = QStringLiteral("Could not open external port to receive Caller ID information.\r\nPlease check the settings");
const QString kSettings = QStringLiteral("settings");

// A pseudo-terminal pair: the feed opens the slave as its serial port, the test plays the
// switchboard on the master.
class PseudoTerminal {
public:
    // When openpty() fails, the descriptors keep -1 and the path stays empty, which is what
    // isOpen() reports.
    PseudoTerminal()
    {
        char name[128] = {};
        if (openpty(&m_master, &m_slave, name, nullptr, nullptr) == 0)
            m_slavePath = QString::fromLocal8Bit(name);
    }
    ~PseudoTerminal() { hangUp(); }
    // Setting each descriptor to -1 makes a second call harmless, as when the destructor runs
    // after a test has already hung up. The path is kept, so isOpen() tells whether the pair was
    // created, not whether it is still connected.
    void hangUp()
    {
        for (int *fd : { &m_master, &m_slave }) {
            if (*fd >= 0)
                ::close(*fd);
            *fd = -1;
        }
    }
    bool isOpen() const { return !m_slavePath.isEmpty(); }
    // Bytes sent that the port has not read yet.
    int unread() const
    {
        // The count is taken on the test's own slave descriptor, which shares one input queue with
        // the port opened by path. After hangUp(), or if the ioctl fails, the result is -1, so a
        // wait for 0 cannot pass by mistake.
        int waiting = 0;
        return m_slave >= 0 && ::ioctl(m_slave, FIONREAD, &waiting) == 0 ? waiting : -1;
    }
    QString slavePath() const { return m_slavePath; }
    // A write may accept only part of the bytes, so the loop continues from where the last one
    // stopped. An empty array succeeds without writing.
    bool send(const QByteArray &bytes) const
    {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t written = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
            if (written <= 0)
                return false;
            done += written;
        }
        return true;
    }

private:
    int m_master = -1;
    int m_slave = -1;
    QString m_slavePath;
};

QString callerIdOf(const MainForm *main, const QString &extension)
{
    // The default text separates an extension that has no row from one whose row holds a single
    // blank, the state before a call.
    return Db::scalar(main->voiceConnection(), QStringLiteral("SELECT CallerID FROM ext_cid WHERE Extension = ?"),
        { extension }, QStringLiteral("<no row>"))
        .toString();
}

QString panel2(const MainForm *main)
{
    return main->statusPanel(2)->text();
}

} // namespace

// The QTRY macros do the waiting: they run the event loop between checks, which is when the port
// delivers its data. Plain comparisons after them rely on the feed having finished that record.
class TestMainFormCallerId : public QObject {
    Q_OBJECT

    std::unique_ptr<ProgramFolderFixture> m_fixture;
    std::unique_ptr<PseudoTerminal> m_switchboard;
    // Never deleted through this pointer; cleanup() unloads the window and then clears it.
    MainForm *m_main = nullptr;

    // Starts the program in serial caller-ID mode with the switchboard on COM1 and the
    // extensions 305 and 21 on the first two lines, and runs the start timer's tick.
    void startFeed()
    {
        m_switchboard = std::make_unique<PseudoTerminal>();
        QVERIFY(m_switchboard->isOpen());
        // The port map and the settings are written before the window is loaded, because loading
        // already builds the extension rows from them.
        m_fixture->writeFile(QStringLiteral("serialports.ini"), "COM1=" + m_switchboard->slavePath().toUtf8() + "\n");
        gExternalCallerIdSource = 0;
        // The setting is an index counted from zero, so 0 selects COM1.
        Settings::write(kSettings, QStringLiteral("externalport"), QStringLiteral("0"));
        Settings::write(kSettings, QStringLiteral("externalcid1"), QStringLiteral("305"));
        Settings::write(kSettings, QStringLiteral("externalcid2"), QStringLiteral("21"));
        m_main = loadMainWindow();
        QVERIFY(m_main->CallerIDStartTimer->Enabled());
        // Runs the tick directly instead of waiting for the interval. The timer must be off
        // afterwards, so that the port is not opened again.
        m_main->CallerIDStartTimer->fire();
        QVERIFY(!m_main->CallerIDStartTimer->Enabled());
        QVERIFY(m_main->CallerIDData->isOpen());
        QCOMPARE(m_main->CallerIDData->baudRate(), 1200);
        QCOMPARE(m_main->CallerIDData->parity(), QSerialPort::NoParity);
        QCOMPARE(m_main->CallerIDData->dataBits(), QSerialPort::Data8);
        QCOMPARE(m_main->CallerIDData->stopBits(), QSerialPort::OneStop);
        // A row without a call holds one blank, not an empty string. Later checks use this value
        // to show that nothing was recorded.
        QCOMPARE(callerIdOf(m_main, QStringLiteral("305")), QStringLiteral(" "));
    }

private Q_SLOTS:
    void init() { m_fixture = std::make_unique<ProgramFolderFixture>(2); }
    void cleanup()
    {
        // The window's port closes before the switchboard's end goes away.
        unloadMainWindows();
        m_main = nullptr;
        m_switchboard.reset();
        m_fixture.reset();
    }

    void callRecordSetsRowAndStatusPanel()
    {
        startFeed();
        // One second of slack on each side allows for a time shown in whole seconds: a call at
        // 10:15:07.6 shown as 10:15:07 parses as earlier than the call, but still later than
        // 10:15:06.6.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        QVERIFY(m_switchboard->send(recordLine("305", "0201234567")));
        QTRY_COMPARE(callerIdOf(m_main, QStringLiteral("305")), QStringLiteral("0201234567"));
        const QString suffix = QStringLiteral(" Extension: 305 Caller ID: 0201234567");
        const QString shown = panel2(m_main);
        QVERIFY2(shown.endsWith(suffix), qPrintable(shown));
        // The panel text is the time followed by the suffix, so cutting off the suffix length
        // leaves only the time. The endsWith check above makes that cut valid.
        const QDateTime shownTime = Conv::parseGeneralDate(shown.chopped(suffix.size()));
        QVERIFY(shownTime >= before && shownTime <= QDateTime::currentDateTime().addSecs(1));
        QCOMPARE(callerIdOf(m_main, QStringLiteral("21")), QStringLiteral(" "));
        QVERIFY(m_main->statusPanel(1)->text().isEmpty());
    }

    void recordsAreTakenWhenTheirEndArrives()
    {
        startFeed();
        const QByteArray first = recordLine("305", "0201234567");
        QSignalSpy read(m_main->CallerIDData, &QSerialPort::readyRead);
        QVERIFY(m_switchboard->send(first.left(40)));
        // The length leaves out exactly the last byte: a line of 100 bytes goes out as 40, then
        // 59, with one held back.
        QVERIFY(m_switchboard->send(first.mid(40, first.size() - 41))); // all but the line feed
        // An empty queue could also mean that the bytes have not reached the slave yet, so a
        // readyRead is required as well. Only then do the unchanged row and panel below prove
        // anything.
        QTRY_VERIFY(!read.isEmpty() && m_switchboard->unread() == 0);
        QCOMPARE(callerIdOf(m_main, QStringLiteral("305")), QStringLiteral(" "));
        QVERIFY(panel2(m_main).isEmpty());
        QVERIFY(m_switchboard->send("\n"));
        QTRY_COMPARE(callerIdOf(m_main, QStringLiteral("305")), QStringLiteral("0201234567"));

        // Two records in one write: both handled, in order.
        QVERIFY(m_switchboard->send(
            recordLine("21", "0301111111") + recordLine("305", "0402222222") + recordLine("305", "0503333333")));
        // Waits for the last record, so the earlier ones must have been handled by then. Extension
        // 305 gets two numbers, and ending on the second shows that the order was kept.
        QTRY_VERIFY(panel2(m_main).endsWith(QStringLiteral(" Extension: 305 Caller ID: 0503333333")));
        QCOMPARE(callerIdOf(m_main, QStringLiteral("21")), QStringLiteral("0301111111"));
        QCOMPARE(callerIdOf(m_main, QStringLiteral("305")), QStringLiteral("0503333333"));
    }

    void recordShapes_data()
    {
        // The line comes without its line end, which the test adds. A blank in row305 means the
        // row stays untouched, and an empty panelEnd means that no report is expected.
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("row305");
        QTest::addColumn<QString>("panelEnd");
        QTest::newRow("85 characters are dropped") << record("305", "0201234567", 85) << " "
                                                   << "";
        // The number starts at character 80, so a record cut to 86 characters keeps characters 80
        // to 86, the seven digits 0201234. This is the shortest length that still counts as a
        // call.
        QTest::newRow("86 characters report a call") << record("305", "0201234567", 86) << "0201234"
                                                     << " Extension: 305 Caller ID: 0201234";
        QTest::newRow("leading blanks shift the columns")
            << QByteArray("    ") + record("305", "0201234567") << "0201234567"
            << " Extension: 305 Caller ID: 0201234567";
        QTest::newRow("blanks before the number") << record("305", "   0201234567", 92) << "0201234567"
                                                  << " Extension: 305 Caller ID: 0201234567";
        // Six digits from character 80 end at character 85. Without its four trailing blanks the
        // record of 89 is therefore 85 long and is dropped like the first case.
        QTest::newRow("trailing blanks do not count") << record("305", "020123    ", 89) << " "
                                                      << "";
        // The call is still reported in the panel, but no row may be added for the unknown
        // extension.
        QTest::newRow("extension without a row") << record("999", "0201234567") << " "
                                                 << " Extension: 999 Caller ID: 0201234567";
        // The extension is empty once its blanks are gone, which leaves two spaces in a row in the
        // panel text.
        QTest::newRow("blank extension") << record("   ", "0201234567", 90) << " "
                                         << " Extension:  Caller ID: 0201234567";
        // Byte E9 is one accented letter in Windows-1252, and C3 A9 is the same letter in UTF-8.
        // Decoding the line as UTF-8 would not give the expected text.
        QTest::newRow("Windows-1252 text")
            << record("305", "0201234567\xe9", 90) << QString::fromUtf8("0201234567\xc3\xa9")
            << QString::fromUtf8(" Extension: 305 Caller ID: 0201234567\xc3\xa9");
    }
    void recordShapes()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, row305);
        QFETCH(QString, panelEnd);
        startFeed();
        QVERIFY(m_switchboard->send(line + "\r\n"));
        if (panelEnd.isEmpty()) {
            // Nothing to wait for: a record for extension 21 shows when the first was read.
            QVERIFY(m_switchboard->send(recordLine("21", "0999999999")));
            QTRY_COMPARE(callerIdOf(m_main, QStringLiteral("21")), QStringLiteral("0999999999"));
        } else {
            // Here the panel is awaited and the row then read at once, while
            // callRecordSetsRowAndStatusPanel does the reverse. Both hold only if the feed updates
            // the two in one go, before returning to the event loop.
            QTRY_VERIFY2(panel2(m_main).endsWith(panelEnd), qPrintable(panel2(m_main)));
        }
        QCOMPARE(callerIdOf(m_main, QStringLiteral("305")), row305);
        QCOMPARE(callerIdOf(m_main, QStringLiteral("999")), QStringLiteral("<no row>"));
    }

    // Every blank of both fields goes, inside them too, before the extension is compared.
    void blanksInsideTheFieldsAreRemoved_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("number");
        // Twelve characters with two blanks inside, starting at character 80, shrink to the ten
        // digits expected.
        QTest::newRow("blanks inside the number") << record("305", "020 123 4567", 92) << "305"
                                                  << "0201234567";
        // The blank must go before the lookup, since only the joined 21 matches a configured row.
        QTest::newRow("blank inside the extension") << record("2 1", "0201234567") << "21"
                                                    << "0201234567";
        QTest::newRow("leading blank of the extension") << record(" 21", "0201234567") << "21"
                                                        << "0201234567";
        QTest::newRow("blanks around the number") << record("305", " 0201 234567 ", 94) << "305"
                                                  << "0201234567";
    }
    void blanksInsideTheFieldsAreRemoved()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, extension);
        QFETCH(QString, number);
        startFeed();
        QVERIFY(m_switchboard->send(line + "\r\n"));
        QTRY_COMPARE(callerIdOf(m_main, extension), number);
        QVERIFY2(panel2(m_main).endsWith(QStringLiteral(" Extension: %1 Caller ID: %2").arg(extension, number)),
            qPrintable(panel2(m_main)));
    }

    void switchboardThatGoesAwayClosesThePort()
    {
        startFeed();
        // Must be on before the hang-up, because the error line counted below goes to the debug
        // file.
        gDebugOn = 1;
        QVERIFY(m_switchboard->send(recordLine("305", "0201234567")));
        // Waiting for this call first shows that the port was working, so the later close comes
        // from the hang-up.
        QTRY_COMPARE(callerIdOf(m_main, QStringLiteral("305")), QStringLiteral("0201234567"));
        m_switchboard->hangUp();
        QTRY_VERIFY(!m_main->CallerIDData->isOpen());
        // Lets queued events run, so that a second report of the same loss would show up in the
        // count.
        QVERIFY(waitForPostedEvents());
        QCOMPARE(m_fixture->readFile(QStringLiteral("debugmain.txt")).count(" error\r\n"), 1);
        QVERIFY(Msg::Hook::shown().isEmpty());
    }

    void openFailureIsShownOnce_data()
    {
        QTest::addColumn<QString>("externalport");
        QTest::addColumn<bool>("mapToMissingDevice");
        // Only this case points COM1 at a path that does not exist. In the others COM1 leads to a
        // working terminal, so the failure must come from the setting itself.
        QTest::newRow("missing device") << "0" << true;
        QTest::newRow("past the list") << "16" << false;
        QTest::newRow("negative") << "-1" << false;
        QTest::newRow("not a number") << "COM1" << false;
        // Rounding down or cutting off the fraction would give 0 and open COM1 successfully, so
        // the value has to be refused as it stands.
        QTest::newRow("not whole") << "0.5" << false;
    }
    void openFailureIsShownOnce()
    {
        QFETCH(QString, externalport);
        QFETCH(bool, mapToMissingDevice);
        m_switchboard = std::make_unique<PseudoTerminal>();
        m_fixture->writeFile(QStringLiteral("serialports.ini"),
            mapToMissingDevice ? QByteArray("COM1=") + m_fixture->path("nosuchport").toUtf8() + "\n"
                               : "COM1=" + m_switchboard->slavePath().toUtf8() + "\n");
        gExternalCallerIdSource = 0;
        Settings::write(kSettings, QStringLiteral("externalport"), externalport);
        m_main = loadMainWindow();
        // Drops anything shown while loading, so that the list below holds only what the tick
        // produces.
        Msg::Hook::clear();
        gDebugOn = 1;
        m_main->CallerIDStartTimer->fire();
        QCOMPARE(Msg::Hook::shownTexts(), QStringList { kOpenFailure });
        QVERIFY(!m_main->CallerIDData->isOpen());
        QVERIFY(!m_main->CallerIDStartTimer->Enabled());
        QVERIFY(waitForPostedEvents());
        // Checked again after the queued events, since a port error delivered late must not bring
        // up a second message.
        QCOMPARE(Msg::Hook::shown().size(), 1);
        if (mapToMissingDevice)
            QVERIFY(m_fixture->readFile(QStringLiteral("debugmain.txt")).contains(" error\r\n"));
    }

    void rebuildKeepsConfiguredExtensions()
    {
        gExternalCallerIdSource = 0;
        // The blanks around 305 are trimmed, the blank second line gives no row, and the third is
        // not set at all. The fourth line's 21 therefore follows 305 directly.
        Settings::write(kSettings, QStringLiteral("externalcid1"), QStringLiteral(" 305 "));
        Settings::write(kSettings, QStringLiteral("externalcid2"), QStringLiteral("   "));
        Settings::write(kSettings, QStringLiteral("externalcid4"), QStringLiteral("21"));
        // The table has to exist before the window loads, so that a leftover row can be planted in
        // it.
        QVERIFY(createMissingDatabases());
        {
            // The block ends the life of this connection object before the connection is closed by
            // name; Qt expects no copies to be in use when a connection is removed.
            const QSqlDatabase db = Db::open(QStringLiteral("stale"), Db::voicePath());
            QVERIFY(Db::exec(db, QStringLiteral("INSERT INTO ext_cid (Extension, CallerID) VALUES ('77', '555')")));
        }
        Db::close(QStringLiteral("stale"));
        m_main = loadMainWindow();
        QStringList rows;
        QSqlQuery query = Db::select(
            m_main->voiceConnection(), QStringLiteral("SELECT Extension, CallerID FROM ext_cid ORDER BY rowid"));
        while (query.next())
            rows << query.value(0).toString() + u'|' + query.value(1).toString();
        // The planted 77 is gone and both rows start with a blank number. The timer has not fired
        // yet, so the rebuild belongs to loading the window, not to opening the port.
        QCOMPARE(rows, (QStringList { QStringLiteral("305| "), QStringLiteral("21| ") }));
        QVERIFY(m_main->CallerIDStartTimer->Enabled());
    }

    void internalCallerIdLeavesThePortAlone()
    {
        // The caller-ID source is not set to 0 here, so a configured extension alone must neither
        // start the timer nor create a row.
        Settings::write(kSettings, QStringLiteral("externalcid1"), QStringLiteral("305"));
        m_main = loadMainWindow();
        QVERIFY(!m_main->CallerIDStartTimer->Enabled());
        QCOMPARE(callerIdOf(m_main, QStringLiteral("305")), QStringLiteral("<no row>"));
    }
};

// Supplies main() with the application object the widgets need. The class is declared in a source
// file, so its moc output has to be included after it.
QTEST_MAIN(TestMainFormCallerId)
#include "tst_main_form_caller_id.moc"

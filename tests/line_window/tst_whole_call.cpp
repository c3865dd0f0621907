// Whole calls on an active board line as a caller and the person at the line window see
// them: every status text, lamp, panel and variable along the call, the message files and
// rows it leaves, and the line's ways of stopping during or after a call.

#include "support/board_line.h"
#include "support/held_database.h"
#include "support/kept_writes_timer.h"
#include "support/main_window.h"

#include "core/app_state.h"
#include "core/database.h"
#include "core/settings.h"
#include "core/timer.h"
#include "editor/script_editor.h"
#include "engine/call_engine.h"
#include "line/call_state.h"
#include "line/line_control.h"
#include "line_window/line_window.h"
#include "line_window/status_display.h"
#include "messages/message_counts.h"
#include "messages/message_store.h"
#include "platform/telephony/sim_driver.h"
#include "platform/telephony/telephony.h"
#include "session/line_session.h"
#include "shell/frm_status.h"
#include "shell/main_form.h"
#include "widgets/forms.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>
#include <QTreeWidgetItem>
#include <QtEndian>

#include <optional>

using BoardLine::columnOf;
using Tel::SimDriver;

namespace {

// What the line window showed at one moment.
struct Seen {
    QString status;
    QString lamp;
    QString callerPanel;
    bool operator==(const Seen &other) const = default;
};

// The off_hook rows on the connection the lines share, which sees the row a line inserted
// before its commit.
QStringList offHookAsTheLinesSeeIt()
{
    QStringList rows;
    QSqlQuery query = Db::select(Db::sharedVoice(), QStringLiteral("SELECT formindex FROM off_hook"));
    while (query.next())
        rows.append(query.value(0).toString());
    return rows;
}

// Every distinct look of the line window during a call: sampled at each line event of the
// simulator (inside the call that caused it) and by a poll in between.
class WindowWatch {
public:
    explicit WindowWatch(BoardLine::Line &line)
        : m_line(line)
    {
        m_watch = SimDriver::watch([this](const SimDriver::LineEvent &event) {
            sample();
            if (event.kind == u"answer")
                m_offHookAtAnswer = offHookAsTheLinesSeeIt();
            // The recorder starts between the event before it and the moment it tells of itself.
            if (event.kind == u"record" && m_recordingToldMs < 0) {
                m_recordingToldMs = SimDriver::nowMs();
                m_beforeRecordingMs = m_lastEventMs;
            }
            m_lastEventMs = SimDriver::nowMs();
        });
    }
    ~WindowWatch() { SimDriver::unwatch(m_watch); }

    void sample()
    {
        const Seen now { m_line.status(), m_line.window().statusDisplay().lamp(), m_line.callerPanel() };
        if (m_seen.isEmpty() || !(m_seen.last() == now))
            m_seen.append(now);
    }
    const QList<Seen> &seen() const { return m_seen; }
    const Seen *first(const QString &status) const
    {
        for (const Seen &look : m_seen) {
            if (look.status == status)
                return &look;
        }
        return nullptr;
    }
    bool showed(const Seen &look) const { return m_seen.contains(look); }
    QStringList statuses() const
    {
        QStringList texts;
        for (const Seen &look : m_seen) {
            if (texts.isEmpty() || texts.last() != look.status)
                texts.append(look.status);
        }
        return texts;
    }
    QStringList offHookAtAnswer() const { return m_offHookAtAnswer; }
    // Simulated times of the line event before the recording and of the recording's own.
    qint64 beforeRecordingMs() const { return m_beforeRecordingMs; }
    qint64 recordingToldMs() const { return m_recordingToldMs; }

private:
    BoardLine::Line &m_line;
    int m_watch = 0;
    QList<Seen> m_seen;
    QStringList m_offHookAtAnswer;
    qint64 m_lastEventMs = -1;
    qint64 m_beforeRecordingMs = -1;
    qint64 m_recordingToldMs = -1;
};

// The poll, every real millisecond: at ten times real speed a status shown for 20 simulated
// milliseconds is still seen.
class PollSampler {
public:
    explicit PollSampler(WindowWatch &watch)
        : m_poll(new QTimer)
    {
        QObject::connect(m_poll.get(), &QTimer::timeout, [&watch] { watch.sample(); });
        m_poll->start(1);
    }

private:
    std::unique_ptr<QTimer> m_poll;
};

quint32 declaredDataBytes(const QByteArray &wave)
{
    return wave.size() >= 44 ? qFromLittleEndian<quint32>(wave.constData() + 40) : 0;
}

} // namespace

class TestWholeCall : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup()
    {
        unloadMainWindows();
        gDebugOn = 0;
    }

    // Edition 2 on Board A: a caller known to the phone book rings, hears the greeting,
    // keys 4 0 #, speaks for three seconds after the beep and hangs up.
    void knownCallerLeavesAMessage()
    {
        BoardLine::Line line;
        BoardLine::execVoice(QStringLiteral("INSERT INTO phone_book (fname, sname, cname, phone) VALUES "
                                            "('Bo', 'Berg', 'Nordic AB', '5550199')"));
        // One second is cut from a message that ends with the caller's hang-up.
        Settings::write(QStringLiteral("system"), QStringLiteral("disconnectremove"), QStringLiteral("1"));
        const MainForm *main = loadMainWindow();
        QCOMPARE(gDisconnectRemove, QStringLiteral("1"));
        QCOMPARE(main->windowTitle(), QStringLiteral("Parlomax Pro   0 Voice"));
        QVERIFY(line.activate());
        QCOMPARE(line.status(), QStringLiteral("Status: Waiting for Incoming Call"));
        const qint32 newBefore = gNewVoiceMessages;

        WindowWatch watch(line);
        PollSampler sampler(watch);
        BoardLine::Caller caller;
        QVERIFY(caller.ring(QStringLiteral("5550199")));
        QTRY_VERIFY_WITH_TIMEOUT(caller.hasSpoken(), 20000);
        caller.hangUp();
        QTRY_COMPARE_WITH_TIMEOUT(line.status(), QStringLiteral("Status: Waiting for Incoming Call"), 10000);
        const qint64 waitingAgainMs = SimDriver::nowMs();
        watch.sample();

        // The window along the call.
        const QStringList expected { QStringLiteral("Status: Waiting for Incoming Call"),
            QStringLiteral("Status: Ringing (1)"), QStringLiteral("Status: Ringing (2)"),
            QStringLiteral("Status: Off Hook"), QStringLiteral("Status: Playing Greeting"),
            QStringLiteral("Status: Waiting for Digits"), QStringLiteral("Status: recording message"),
            QStringLiteral("Status: Waiting for Incoming Call") };
        const QStringList statuses = watch.statuses();
        qsizetype at = 0;
        for (const QString &status : expected) {
            at = statuses.indexOf(status, at);
            QVERIFY2(at >= 0, qPrintable(status + QStringLiteral(" missing from: ") + statuses.join(u'|')));
        }
        // A board tells the caller only at the connect.
        QVERIFY(watch.first(QStringLiteral("Status: Ringing (1)"))->callerPanel.isEmpty());
        const QString cid = QStringLiteral("CID: 5550199, Bo Berg, Nordic AB");
        // The status comes first, the caller a moment later, both before the greeting.
        QVERIFY(watch.showed({ QStringLiteral("Status: Off Hook"), QStringLiteral("red"), cid }));
        QCOMPARE(watch.first(QStringLiteral("Status: recording message"))->lamp, QStringLiteral("red"));
        QCOMPARE(watch.offHookAtAnswer(), QStringList { QStringLiteral("Index 1") });
        const QTreeWidgetItem *statusCaller = form<frmStatus>()->node(QStringLiteral("C1"));
        QVERIFY(statusCaller);
        QCOMPARE(statusCaller->text(0), QStringLiteral("5550199, Bo Berg, Nordic AB"));

        // The script's variables.
        const ScriptModel &script = line.window().script();
        QCOMPARE(script.GetVariableValue(QStringLiteral("CallerID")), QStringLiteral("5550199"));
        QCOMPARE(script.GetVariableValue(QStringLiteral("CallerName")), QStringLiteral("Bo Berg"));
        QCOMPARE(script.GetVariableValue(QStringLiteral("CallerCompany")), QStringLiteral("Nordic AB"));
        QCOMPARE(script.GetVariableValue(QStringLiteral("Code")), QStringLiteral("40"));
        QCOMPARE(script.GetVariableValue(QStringLiteral("LastMessage")), QStringLiteral("\\box205\\v11.wav"));

        // The message: its caller details, its new marker, and its sound without the second
        // cut at the hang-up.
        QCOMPARE(line.folder().readFile(QStringLiteral("messages/box205/v11.txt")),
            QByteArray("Caller ID: 5550199\r\nCaller Name: Bo Berg\r\nCaller Company: Nordic AB\r\n"));
        QVERIFY(QFile::exists(line.folder().path(QStringLiteral("messages/box205/v11.new"))));
        QCOMPARE(line.folder().readFile(QStringLiteral("messages/box205/v11.new")), QByteArray());
        QCOMPARE(SimDriver::log().recordings.size(), 1);
        const SimDriver::Recording &recording = SimDriver::log().recordings.first();
        const QByteArray wave = line.folder().readFile(QStringLiteral("messages/box205/v11.wav"));
        QVERIFY(wave.startsWith("RIFF"));
        QCOMPARE(wave.mid(44), recording.samples.chopped(16000));
        QCOMPARE(qint64(declaredDataBytes(wave)), recording.samples.size() - 16000);
        // The recording ran from its start to the hang-up, which a board notices by the tone
        // that follows, and ended before the line waited again; bounds on the simulated
        // clock, so the time the machine takes to run the steps does not count.
        const qint64 recordedMs = recording.samples.size() / 16;
        QVERIFY(watch.beforeRecordingMs() >= 0);
        const qint64 atLeastMs = caller.hungUpAtMs() + SimDriver::kHangUpNoticedMs - watch.recordingToldMs();
        const qint64 atMostMs = waitingAgainMs - watch.beforeRecordingMs();
        QVERIFY2(recordedMs >= atLeastMs && recordedMs <= atMostMs,
            qPrintable(
                QStringLiteral("%1 ms recorded, %2 to %3 ms expected").arg(recordedMs).arg(atLeastMs).arg(atMostMs)));
        QVERIFY(recordedMs >= BoardLine::kSpeechMs + SimDriver::kHangUpNoticedMs);

        // Nothing of the call is left in temp/: the recording and the prompt copies are gone.
        QTRY_COMPARE(QDir(line.folder().path(QStringLiteral("temp"))).entryList(QDir::Files), QStringList());

        QCOMPARE(gNewVoiceMessages, newBefore + 1);
        QCOMPARE(main->windowTitle(), QStringLiteral("Parlomax Pro   1 Voice"));
        QCOMPARE(
            columnOf(QStringLiteral("msgwaiting"), QStringLiteral("todial")), QStringList { QStringLiteral("7001") });

        // The line waits for the next call.
        QCOMPARE(line.window().statusDisplay().lamp(), QStringLiteral("green"));
        QVERIFY(columnOf(QStringLiteral("off_hook"), QStringLiteral("formindex")).isEmpty());
        QVERIFY(!line.buttonEnabled(QStringLiteral("lstopcall")));
        QVERIFY(line.buttonEnabled(QStringLiteral("ldisconnect")));
        QVERIFY(line.window().lineControl().isActive());

        // The next caller hangs up during the greeting: the earlier hang-up is forgotten at
        // the connect (it would cut this call's recordings), and nothing is kept.
        std::optional<qint16> hungUpAtGreeting;
        const int greetingWatch = SimDriver::watch([&](const SimDriver::LineEvent &event) {
            if (event.kind == u"play" && !hungUpAtGreeting)
                hungUpAtGreeting = line.window().state().Call->CallerHungUp;
        });
        BoardLine::Caller next;
        QVERIFY(next.ring(QStringLiteral("5550100")));
        QTRY_VERIFY_WITH_TIMEOUT(hungUpAtGreeting.has_value(), 10000);
        SimDriver::unwatch(greetingWatch);
        QCOMPARE(*hungUpAtGreeting, kFalse);
        next.hangUp();
        QTRY_COMPARE_WITH_TIMEOUT(line.status(), QStringLiteral("Status: Waiting for Incoming Call"), 10000);
        QCOMPARE(SimDriver::log().recordings.size(), 1);
        QVERIFY(!QFile::exists(line.folder().path(QStringLiteral("messages/box205/v12.txt"))));
        QCOMPARE(gNewVoiceMessages, newBefore + 1);
    }

    // "Stop current call and deactivate" while the caller hears the greeting: the call is
    // dropped with the normal code and the line lets go of everything it held.
    void stopCallAndDeactivateDuringTheGreeting()
    {
        BoardLine::Line line;
        QVERIFY(line.activate());
        QCOMPARE(gActiveLines, qint16(1));
        BoardLine::Caller caller;
        QVERIFY(caller.ring(QStringLiteral("5550199")));
        QTRY_COMPARE_WITH_TIMEOUT(line.status(), QStringLiteral("Status: Playing Greeting"), 10000);
        QVERIFY(line.buttonEnabled(QStringLiteral("lstopcall")));
        line.window().editor().button(QStringLiteral("lstopcall"))->trigger();

        QTRY_COMPARE(
            line.window().editor().button(QStringLiteral("connect_disconnect"))->text(), QStringLiteral("Not Active"));
        QVERIFY(!line.window().lineControl().isActive());
        QCOMPARE(SimDriver::log().disconnects.size(), 1);
        QCOMPARE(SimDriver::log().disconnects.first().address, 1);
        QCOMPARE(SimDriver::log().disconnects.first().code, 0);
        QTRY_COMPARE(caller.call()->state(), int(Tel::CS_DISCONNECTED));
        for (const char *table : { "tapidevicestack", "off_hook", "booting" })
            QVERIFY2(columnOf(QLatin1String(table), QStringLiteral("formindex")).isEmpty(), table);
        QCOMPARE(gActiveLines, qint16(0));
        // Nothing was recorded, so nothing was kept.
        QVERIFY(SimDriver::log().recordings.isEmpty());
        QVERIFY(!QFile::exists(line.folder().path(QStringLiteral("messages/box205/v11.txt"))));
    }

    // Every way of stopping the program (File > Exit, Ctrl+C or `kill`, the end of the desktop
    // session) first deactivates the lines: a message being recorded ends as at the caller's
    // hang-up, kept with its sound, its caller, its marker and its message-waiting row.
    void aStopDuringTheRecordingKeepsTheMessageAndItsNotice_data()
    {
        QTest::addColumn<bool>("lineAlone");
        QTest::newRow("the program's stop") << false;
        // The line's own deactivation, which the stop ends with.
        QTest::newRow("the line's deactivation") << true;
    }
    void aStopDuringTheRecordingKeepsTheMessageAndItsNotice()
    {
        QFETCH(bool, lineAlone);
        BoardLine::Line line;
        QVERIFY(loadMainWindow());
        QVERIFY(line.activate());
        BoardLine::Caller caller;
        QVERIFY(caller.ring(QStringLiteral("5550199"), QStringLiteral("Bo Berg")));
        QTRY_VERIFY_WITH_TIMEOUT(caller.hasSpoken(), 20000);
        QCOMPARE(line.status(), QStringLiteral("Status: recording message"));

        if (lineAlone)
            line.window().Connect_Disconnect();
        else
            LineSession::endEverySession();
        QVERIFY(!line.window().lineControl().isActive());
        QCOMPARE(line.folder().readFile(QStringLiteral("messages/box205/v11.txt")),
            QByteArray("Caller ID: 5550199\r\nCaller Name: Bo Berg\r\n"));
        QVERIFY(QFile::exists(line.folder().path(QStringLiteral("messages/box205/v11.new"))));
        QVERIFY(MessageStore::hasSound(line.folder().path(QStringLiteral("messages/box205/v11.wav"))));
        QCOMPARE(
            columnOf(QStringLiteral("msgwaiting"), QStringLiteral("todial")), QStringList { QStringLiteral("7001") });
        if (!lineAlone)
            QTRY_COMPARE(caller.call()->state(), int(Tel::CS_DISCONNECTED));
    }

    // Another program holds voice.mdb while the caller hangs up: the message is kept, its
    // message-waiting row is owed (the line's error log says so) and written once the hold ends.
    void aHeldDatabaseDelaysTheNoticeOnly()
    {
        const int busyTimeout = Db::busyTimeout();
        Db::setBusyTimeout(200);
        BoardLine::Line line;
        QVERIFY(line.activate());
        BoardLine::Caller caller;
        QVERIFY(caller.ring(QStringLiteral("5550199")));
        QTRY_VERIFY_WITH_TIMEOUT(caller.hasSpoken(), 20000);
        HeldDatabase another(line.folder().path(QStringLiteral("voice.mdb")));
        QVERIFY(another.held());
        caller.hangUp();
        QTRY_COMPARE_WITH_TIMEOUT(line.status(), QStringLiteral("Status: Waiting for Incoming Call"), 20000);
        QVERIFY(QFile::exists(line.folder().path(QStringLiteral("messages/box205/v11.new"))));
        QCOMPARE(line.folder().readFile(QStringLiteral("messages/box205/v11.mwi")), QByteArray("7001"));
        QVERIFY(line.folder().readFile(QStringLiteral("debugerrIndex 1.txt")).contains("msgwaiting insert failed"));
        another.release();
        Db::setBusyTimeout(busyTimeout);
        QVERIFY(fireKeptWritesTimer());
        QCOMPARE(
            columnOf(QStringLiteral("msgwaiting"), QStringLiteral("todial")), QStringList { QStringLiteral("7001") });
        QVERIFY(!QFile::exists(line.folder().path(QStringLiteral("messages/box205/v11.mwi"))));
    }

    // Deactivation asked for during the call takes effect once the caller has hung up:
    // the message is kept first, and the line dials out no message-waiting call after.
    void deactivationAskedDuringTheCall_data()
    {
        QTest::addColumn<bool>("byMenu");
        // "Deactivate" in the line menu waits for the call to end.
        QTest::newRow("Deactivate") << true;
        // The flag "Cancel Fax and Deactivate" leaves for the hang-up.
        QTest::newRow("DeactivateOnHangup") << false;
    }
    void deactivationAskedDuringTheCall()
    {
        QFETCH(bool, byMenu);
        BoardLine::Line line;
        Settings::write(QStringLiteral("system"), QStringLiteral("messagewaitingdevice"), QStringLiteral("Board A"));
        gDisconnectRemove = QStringLiteral("1");
        QVERIFY(line.activate());
        BoardLine::Caller caller;
        QVERIFY(caller.ring(QStringLiteral("5550199"), QStringLiteral("Bo Berg")));
        QTRY_COMPARE_WITH_TIMEOUT(line.status(), QStringLiteral("Status: recording message"), 10000);
        if (byMenu) {
            line.window().editor().button(QStringLiteral("ldisconnect"))->trigger();
            QTRY_COMPARE(
                line.window().statusDisplay().panelAt(3)->text(), QStringLiteral("Waiting for call to complete"));
        } else {
            line.window().engine().own().DeactivateOnHangup = kTrue;
        }
        QVERIFY(line.window().lineControl().isActive());
        QTRY_VERIFY_WITH_TIMEOUT(caller.hasSpoken(), 20000);
        caller.hangUp();

        QTRY_VERIFY_WITH_TIMEOUT(!line.window().lineControl().isActive(), 10000);
        QCOMPARE(
            line.window().editor().button(QStringLiteral("connect_disconnect"))->text(), QStringLiteral("Not Active"));
        QCOMPARE(line.folder().readFile(QStringLiteral("messages/box205/v11.txt")),
            QByteArray("Caller ID: 5550199\r\nCaller Name: Bo Berg\r\n"));
        QVERIFY(QFile::exists(line.folder().path(QStringLiteral("messages/box205/v11.new"))));
        // The sound is kept too, without the second after the hang-up.
        const QByteArray wave = line.folder().readFile(QStringLiteral("messages/box205/v11.wav"));
        QVERIFY(wave.startsWith("RIFF"));
        QCOMPARE(qint64(declaredDataBytes(wave)), wave.size() - 44);
        QVERIFY(!SimDriver::log().recordings.isEmpty());
        QCOMPARE(wave.mid(44), SimDriver::log().recordings.last().samples.chopped(16000));
        QCOMPARE(gActiveLines, qint16(0));
        for (const char *table : { "tapidevicestack", "off_hook", "booting" })
            QVERIFY2(columnOf(QLatin1String(table), QStringLiteral("formindex")).isEmpty(), table);
        // The flag deactivates within the hang-up, which then arms no dial-out.
        if (!byMenu)
            QVERIFY(!line.window().Dialouttimer->Enabled());
        QVERIFY(!line.window().engine().own().DeactivateOnHangup);
        QTRY_VERIFY(line.window().statusDisplay().panelAt(3)->text().isEmpty());
    }
};

QTEST_MAIN(TestWholeCall)
#include "tst_whole_call.moc"

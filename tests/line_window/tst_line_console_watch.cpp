// Watchers of a simulated line through the line console: one client asks for the events with
// their bytes and never reads, another reads. The line plays a long prompt to a caller; the
// server drops the client that does not read once its unsent bytes pass the limit, and the
// other one goes on getting the line's events.

#include "support/deaf_watcher.h"
#include "support/fixture.h"
#include "support/sim_lines.h"

#include "line_window/line_window.h"
#include "platform/telephony/line_console_protocol.h"
#include "platform/telephony/line_console_server.h"
#include "platform/telephony/sim_driver.h"
#include "script/action_builders.h"
#include "script/action_types.h"

#include <QLocalSocket>
#include <QTest>

using SimLines::address;
using SimLines::Lines;
using Tel::LineConsoleServer;
using Tel::SimDriver;

namespace {

QByteArray watchRequest()
{
    return Tel::LineConsole::encode({ { QStringLiteral("command"), QStringLiteral("watch") },
        { QStringLiteral("line"), 1 }, { QStringLiteral("bytes"), true } });
}

} // namespace

class TestLineConsoleWatch : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { LineConsoleServer::setWatchBacklogLimitForTests(0); }

    void aWatcherThatDoesNotReadIsDropped()
    {
        Lines lines(10, address("ISDN A", "avmtapi.tsp", 3));
        // About 1 MB of prompt: one "play" event carries it, more than a socket buffers.
        lines.folder.writeFile(QStringLiteral("uservox/long.wav"), SimLines::waveFile(SimLines::toneSamples(800000, 3)));
        ScriptFrm &line = lines.answeringWindow(1, 1, 1);
        ScriptModel &script = line.script();
        const int play = ActionBuilders::buildAction(script, ActionPlayGreeting, 1, QString());
        script.Actions[play].Param[1] = QStringLiteral("file");
        script.Actions[play].Param[2] = QStringLiteral("long.wav");
        QVERIFY(Lines::activate(line));

        LineConsoleServer server(lines.folder.programDir());
        QVERIFY(server.listen());
        LineConsoleServer::setWatchBacklogLimitForTests(64 * 1024);
        DeafWatcher deaf(server.socketPath(), 1);
        QVERIFY(deaf.connected());
        QLocalSocket reader;
        reader.connectToServer(server.socketPath());
        QVERIFY(reader.waitForConnected(5000));
        reader.write(watchRequest());
        QByteArray heard;
        QTRY_VERIFY((heard += reader.readAll()).contains("watching line 1"));

        const Tel::CallPtr call = SimDriver::ring(1, QStringLiteral("0123"));
        QVERIFY(call);
        QTRY_VERIFY_WITH_TIMEOUT((heard += reader.readAll()).contains("\"play\""), 20000);
        // The next events find the first client's backlog over the limit.
        SimDriver::hangUp(call);
        QTRY_VERIFY_WITH_TIMEOUT(deaf.droppedByServer(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT((heard += reader.readAll()).contains("\"hangup\""), 20000);
        QCOMPARE(reader.state(), QLocalSocket::ConnectedState);
    }
};

QTEST_MAIN(TestLineConsoleWatch)
#include "tst_line_console_watch.moc"

// The end of the program through the sessions, in its one order: the calls are ended and the
// lines deactivated, then the windows' own end runs, then what waits to be written is tried,
// then the databases close; and while another program holds voice.mdb nothing of it waits for
// that program, a message being left kept on disk.

#include "support/fixture.h"
#include "support/held_database.h"
#include "support/session_lines.h"
#include "support/sim_program.h"

#include "core/database.h"
#include "core/kept_writes.h"
#include "platform/telephony/sim_driver.h"
#include "session/line_session.h"

#include <QFile>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QStringList>
#include <QTest>

#include <memory>

using SimLines::address;
using SimLines::toneSamples;
using SimLines::waveFile;
using Tel::SimDriver;

namespace {

// Longer than any test may run: a step of the end that waited for the other program's lock
// as long as a running line does would hold the test until it is stopped.
constexpr int kWaitLongerThanTheTest = 3600 * 1000;

// A statement that changes voice.mdb goes through, or not, at once.
bool voiceIsWritable()
{
    return Db::exec(Db::sharedVoice(), QStringLiteral("UPDATE UserInfo SET mailboxnr = mailboxnr WHERE 0"));
}

} // namespace

class TestSessionEnd : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theEndRunsInItsOrder_data()
    {
        QTest::addColumn<bool>("held");
        QTest::newRow("voice.mdb free") << false;
        QTest::newRow("voice.mdb held by another program") << true;
    }
    void theEndRunsInItsOrder()
    {
        QFETCH(bool, held);
        SessionLines lines(2, address("Board A", "d41mt.tsp", 3));
        LineSession &line = lines.messageSession(1, 1);
        QVERIFY(lines.activate());
        lines.folder.writeFile(QStringLiteral("caller.wav"), waveFile(toneSamples(16000, 7)));
        MessageCaller caller(lines.folder.path(QStringLiteral("caller.wav")));
        caller.call = SimDriver::ring(1, QStringLiteral("5551234"));
        QVERIFY(caller.call);
        QTRY_VERIFY_WITH_TIMEOUT(caller.hasSpoken(), 20000);

        const int waitBefore = Db::busyTimeout();
        Db::setBusyTimeout(kWaitLongerThanTheTest);
        const auto restoreWait = qScopeGuard([waitBefore] { Db::setBusyTimeout(waitBefore); });
        QVERIFY(voiceIsWritable()); // the line's connection is open before the hold
        std::unique_ptr<HeldDatabase> another;
        if (held) {
            another = std::make_unique<HeldDatabase>(Db::voicePath());
            QVERIFY(another->held());
        }

        QStringList steps;
        LineSession::setWindowsEnd([&] {
            steps << QStringLiteral("windows");
            if (line.isActive() || caller.call->state() != Tel::CS_DISCONNECTED)
                steps << QStringLiteral("a line still active");
        });
        const auto forgetWindowsEnd = qScopeGuard([] { LineSession::setWindowsEnd({}); });
        KeptWrites::keep(KeptWrites::Kind::ErrorLogs, [&] {
            steps << QStringLiteral("kept writes");
            if (QSqlDatabase::connectionNames().filter(Db::voicePath()).isEmpty())
                steps << QStringLiteral("databases closed");
            return true;
        });

        LineSession::endEverySession();
        QCOMPARE(steps, (QStringList { QStringLiteral("windows"), QStringLiteral("kept writes") }));
        QVERIFY(QSqlDatabase::connectionNames().filter(Db::voicePath()).isEmpty());
        QCOMPARE(Db::busyTimeout(), kWaitLongerThanTheTest);
        QCOMPARE(
            lines.folder.readFile(QStringLiteral("messages/box205/v11.txt")), QByteArray("Caller ID: 5551234\r\n"));
        QVERIFY(QFile::exists(lines.folder.path(QStringLiteral("messages/box205/v11.new"))));
        QVERIFY(!another || another->held());
    }
};

QTEST_MAIN(TestSessionEnd)
#include "tst_session_end.moc"

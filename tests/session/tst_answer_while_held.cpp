// A line answers at its ring whatever another program holds of voice.mdb: the off-hook row it
// writes on the way to the answer waits for the next check, not the caller, and is there once
// the hold ends.

#include "support/fixture.h"
#include "support/held_database.h"
#include "support/sim_program.h"

#include "core/database.h"
#include "line/line_control.h"
#include "platform/telephony/sim_driver.h"
#include "session/line_session.h"

#include <QScopeGuard>
#include <QSqlQuery>
#include <QTest>

#include <memory>

using SimLines::address;
using Tel::SimDriver;

namespace {

constexpr int kRingIntervalMs = 3000;

bool activate(LineSession &session)
{
    session.lineControl().Connect_Disconnect();
    return QTest::qWaitFor([&session] { return session.isActive(); }, 10000);
}

QStringList offHookRowsElsewhere()
{
    QStringList found;
    {
        const QSqlDatabase other = Db::open(QStringLiteral("reader"), Db::voicePath());
        QSqlQuery rows = Db::select(other, QStringLiteral("SELECT formindex FROM off_hook"));
        while (rows.next())
            found.append(rows.value(0).toString());
    }
    Db::close(QStringLiteral("reader"));
    return found;
}

} // namespace

class TestAnswerWhileHeld : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void answersAtItsRing_data()
    {
        QTest::addColumn<bool>("held");
        QTest::newRow("voice.mdb free") << false;
        QTest::newRow("voice.mdb held by another program") << true;
    }
    void answersAtItsRing()
    {
        QFETCH(bool, held);
        ProgramFolderFixture folder(2);
        SimLines::Program program(folder, address("Board A", "d41mt.tsp", 3));
        // Real time: the answer is judged against the ring the caller would hear next.
        setSimulationSpeed(1);
        SimDriver::setRingIntervalMs(kRingIntervalMs);
        LineSession line;
        line.setTag(QStringLiteral("Index 1"));
        SimLines::answeringScript(line.script(), 1, 2);
        // The call stays until the caller hangs up.
        SimLines::addMailbox(QStringLiteral("200"), QString());
        SimLines::leaveMessage(line.script(), QStringLiteral("200"), false);
        QVERIFY(activate(line));

        std::unique_ptr<HeldDatabase> another;
        if (held) {
            another = std::make_unique<HeldDatabase>(folder.path(QStringLiteral("voice.mdb")));
            QVERIFY(another->held());
        }
        QList<SimDriver::LineEvent> heard;
        const int watch = SimDriver::watch([&heard](const SimDriver::LineEvent &event) {
            if (event.kind == u"ring" || event.kind == u"answer")
                heard.append(event);
        });
        const auto unwatch = qScopeGuard([watch] { SimDriver::unwatch(watch); });
        const Tel::CallPtr call = SimDriver::ring(1, QStringLiteral("5550123"));
        QVERIFY(call);
        QTRY_VERIFY_WITH_TIMEOUT(!heard.isEmpty() && heard.last().kind == u"answer", 30000);

        QCOMPARE(heard.size(), 3);
        const qint64 afterItsRing = heard.last().atMs - heard.at(1).atMs;
        QVERIFY2(afterItsRing < kRingIntervalMs,
            qPrintable(QStringLiteral("answered %1 ms after its ring").arg(afterItsRing)));

        // The row of the answered call is there for the other lines once the hold ends.
        if (another)
            another->release();
        LineSession other;
        other.setTag(QStringLiteral("Index 2"));
        QVERIFY(!other.lineControl().dbsRequestStartTapi());
        QCOMPARE(offHookRowsElsewhere(), QStringList { QStringLiteral("Index 1") });

        SimDriver::hangUp(call);
        QTRY_VERIFY_WITH_TIMEOUT(line.isWaitingForCall(), 20000);
        QVERIFY(other.lineControl().dbsRequestStartTapi());
        line.lineControl().Connect_Disconnect();
    }
};

QTEST_MAIN(TestAnswerWhileHeld)
#include "tst_answer_while_held.moc"

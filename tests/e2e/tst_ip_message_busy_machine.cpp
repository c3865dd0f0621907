// A message left on an IP line of the installed edition 8 while every core of the machine is
// busy: sipp's caller speaks its tone with every packet in order, the line's thread wakes late
// over and over, and the message holds the tone without a silent frame between its first and
// its last sound.

#include "support/fixture.h"
#include "support/sip_line_section.h"

#include "answering_ip_line.h"
#include "e2e_support.h"
#include "sip_console.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// A loop spinning on each core until it is stopped, or, should the test never stop it, until
// it has counted out its bound.
class BusyCores {
public:
    BusyCores()
    {
        for (int core = 0; core < QThread::idealThreadCount(); ++core)
            m_loops.emplace_back([this] { spin(); });
    }
    ~BusyCores()
    {
        m_stop = true;
        for (std::thread &loop : m_loops)
            loop.join();
    }
    BusyCores(const BusyCores &) = delete;
    BusyCores &operator=(const BusyCores &) = delete;

private:
    void spin()
    {
        constexpr quint64 kMostSpins = 100'000'000'000ULL;
        quint64 sum = 0;
        for (quint64 i = 0; i < kMostSpins && !m_stop.load(std::memory_order_relaxed); ++i)
            sum += i * i;
        m_sum.fetch_add(sum, std::memory_order_relaxed);
    }

    std::atomic<bool> m_stop { false };
    std::atomic<quint64> m_sum { 0 };
    std::vector<std::thread> m_loops;
};

} // namespace

class TestIpMessageBusyMachine : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aMessageHoldsNoSilenceTheCallerDidNotSend()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("sipp")).isEmpty())
            QSKIP("sipp is not installed");
        InstalledProgram installed;
        const quint16 port = SipLineSection::freePort();
        QVERIFY(port);
        const QString error
            = AnsweringIpLine::install(installed, SipLineSection::section(QStringLiteral("IP Line 1"), port));
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QProcess program;
        QProcess watch;
        QVERIFY(SipConsole::startWatchingLineOne(installed, program, watch));
        QTRY_VERIFY_WITH_TIMEOUT(E2e::rowCount(QStringLiteral("tapidevicestack")) == 1, 90000);

        QStringList events;
        {
            const BusyCores busy;
            const QByteArray failure
                = SipConsole::runSipp(QStringLiteral("tests/platform/sip/caller-speaks.xml"), port, 60);
            QVERIFY2(failure.isEmpty(), failure.constData());
            QTRY_VERIFY_WITH_TIMEOUT(
                (events += QString::fromUtf8(watch.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts))
                    .contains(QStringLiteral("disconnect normal")),
                30000);
        }
        const QString box = installed.program() + QStringLiteral("messages/box100/");
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(box + QStringLiteral("v11.new")), 30000);
        const QString wave = box + QStringLiteral("v11.wav");
        const QString toneMissing = SipConsole::toneMissingFrom(wave, 1500);
        QVERIFY2(toneMissing.isEmpty(), qPrintable(toneMissing + u'\n' + events.join(u'\n')));
        Tel::Media::Wave message;
        QVERIFY(Tel::Media::readPrompt(wave, &message));
        const QByteArray samples = Tel::Media::convertPcm(message, Tel::Media::pcmFormat(1, 8000, 16));
        const int silentMs = SipTones::silentMsInside(samples, SipTones::toneIn(samples, 1).peak);
        QVERIFY2(silentMs == 0, qPrintable(QStringLiteral("%1 ms of silence inside the message").arg(silentMs)));

        watch.kill();
        watch.waitForFinished(10000);
        program.terminate();
        QTRY_VERIFY_WITH_TIMEOUT(program.state() == QProcess::NotRunning, 60000);
    }
};

QTEST_MAIN(TestIpMessageBusyMachine)
#include "tst_ip_message_busy_machine.moc"

// call_soak_bench [N] [SPEED]: N whole calls (ring, answer, greeting, keys, a message left,
// hang-up) through one simulated board line, the simulator and the line timers SPEED times
// faster than real time (default 1000). Every 100 calls it prints
//   calls=N rss_kib=K calls_per_s=R
// (resident memory; calls per real second over those 100 calls). At the end it checks what
// a long run must not leave behind: resident memory growing by 2 MB or more after the first
// 100 calls, files in temp/, rows in off_hook, booting or tapidevicestack, or a message that
// is missing or damaged. It exits 1 when a check fails.

#include "support/board_line.h"

#include "core/app_state.h"
#include "line_window/line_window.h"
#include "platform/telephony/sim_driver.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <QtEndian>

#include <cstdio>

namespace {

constexpr int kReportEvery = 100;
constexpr qint64 kAllowedGrowthKib = 2048;
const QByteArray kCallerDetails = "Caller ID: 5550199\r\nCaller Name: Bo Berg\r\n";

qint64 residentKib()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Runs the events until the condition holds; false after the real milliseconds given. It
// sleeps only until the next event, where a test's wait polls every few milliseconds.
template <typename Condition> bool waitUntil(Condition condition, int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    QTimer deadline; // an event that ends the last wait
    deadline.setSingleShot(true);
    deadline.start(timeoutMs);
    while (!condition()) {
        if (waited.elapsed() >= timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

bool oneCall(BoardLine::Line &line)
{
    BoardLine::Caller caller;
    if (!caller.ring(QStringLiteral("5550199"), QStringLiteral("Bo Berg")))
        return false;
    if (!waitUntil([&caller] { return caller.hasSpoken(); }, 20000))
        return false;
    caller.hangUp();
    return waitUntil(
        [&line] { return line.status() == u"Status: Waiting for Incoming Call" && !line.window().state().CurrentCall; },
        20000);
}

// A message as the call left it: its caller details, its new marker, a wave file whose
// declared length is its data less the second cut at the hang-up, speech in it.
QString damageOf(const QString &folder, const QString &stem)
{
    QFile text(folder + stem + QStringLiteral(".txt"));
    if (!text.open(QIODevice::ReadOnly) || text.readAll() != kCallerDetails)
        return QStringLiteral("caller details");
    if (!QFile::exists(folder + stem + QStringLiteral(".new")))
        return QStringLiteral("new marker");
    QFile wave(folder + stem + QStringLiteral(".wav"));
    if (!wave.open(QIODevice::ReadOnly))
        return QStringLiteral("wave file missing");
    const QByteArray bytes = wave.readAll();
    if (bytes.size() < 44 || !bytes.startsWith("RIFF") || bytes.mid(36, 4) != "data")
        return QStringLiteral("wave header");
    const qint64 declared = qFromLittleEndian<quint32>(bytes.constData() + 40);
    const qint64 data = bytes.size() - 44;
    if (declared != data - 16000 || data < BoardLine::kSpeechMs * 16)
        return QStringLiteral("wave length %1 of %2").arg(declared).arg(data);
    if (bytes.mid(44).count(QByteArray(2, '\0')) * 2 == data)
        return QStringLiteral("only silence");
    return QString();
}

int rowsIn(const QString &table)
{
    return int(BoardLine::columnOf(table, QStringLiteral("formindex")).size());
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const int calls = arguments.size() > 1 ? arguments.at(1).toInt() : 1000;
    const double speed = arguments.size() > 2 ? arguments.at(2).toDouble() : 1000;
    if (calls < 1 || speed <= 0) {
        std::fprintf(stderr, "usage: call_soak_bench [CALLS] [SPEED]\n");
        return 2;
    }

    BoardLine::Line line(speed);
    // A long run keeps no log of what the line did.
    Tel::SimDriver::setLogging(false);
    BoardLine::execVoice(
        QStringLiteral("INSERT INTO phone_book (fname, sname, phone) VALUES ('Bo', 'Berg', '5550199')"));
    gDisconnectRemove = QStringLiteral("1");
    if (!line.activate()) {
        std::fprintf(stderr, "the line did not become active\n");
        return 1;
    }

    QStringList failures;
    qint64 rssAfterFirstBlock = -1;
    qint64 rssHighest = 0;
    QElapsedTimer block;
    block.start();
    for (int call = 1; call <= calls; ++call) {
        if (!oneCall(line)) {
            failures.append(QStringLiteral("call %1 did not complete (%2)").arg(call).arg(line.status()));
            break;
        }
        if (call % kReportEvery != 0 && call != calls)
            continue;
        const qint64 rss = residentKib();
        const int inBlock = call % kReportEvery == 0 ? kReportEvery : call % kReportEvery;
        const double perSecond = inBlock * 1000.0 / qMax<qint64>(1, block.elapsed());
        std::printf("calls=%d rss_kib=%lld calls_per_s=%.1f\n", call, rss, perSecond);
        std::fflush(stdout);
        if (call == kReportEvery)
            rssAfterFirstBlock = rss;
        else if (call > kReportEvery)
            rssHighest = qMax(rssHighest, rss);
        block.restart();
    }

    const int done = failures.isEmpty() ? calls : 0;
    const qint64 growth = rssAfterFirstBlock > 0 && rssHighest > 0 ? rssHighest - rssAfterFirstBlock : 0;
    if (growth >= kAllowedGrowthKib)
        failures.append(
            QStringLiteral("resident memory grew by %1 KiB after the first %2 calls").arg(growth).arg(kReportEvery));
    const QStringList leftInTemp
        = QDir(gProgramDir + QStringLiteral("temp")).entryList(QDir::Files | QDir::NoDotAndDotDot);
    if (!leftInTemp.isEmpty())
        failures.append(QStringLiteral("left in temp/: ") + leftInTemp.join(QStringLiteral(", ")));
    if (rowsIn(QStringLiteral("off_hook")) != 0)
        failures.append(QStringLiteral("off_hook rows after the calls"));
    // The line holds its device row while active.
    line.window().Connect_Disconnect();
    if (!waitUntil([&line] { return !line.window().isLineActive(); }, 10000))
        failures.append(QStringLiteral("the line did not deactivate"));
    for (const char *table : { "off_hook", "booting", "tapidevicestack" }) {
        if (rowsIn(QLatin1String(table)) != 0)
            failures.append(QStringLiteral("rows in %1 after deactivation").arg(QLatin1String(table)));
    }

    const QString box = gProgramDir + QStringLiteral("messages/box205/");
    const QStringList waves = QDir(box).entryList({ QStringLiteral("v1*.wav") }, QDir::Files);
    if (waves.size() != done)
        failures.append(QStringLiteral("%1 messages for %2 calls").arg(waves.size()).arg(done));
    int damaged = 0;
    for (const QString &wave : waves) {
        const QString stem = wave.chopped(4);
        const QString damage = damageOf(box, stem);
        if (!damage.isEmpty() && ++damaged <= 5)
            failures.append(stem + QStringLiteral(": ") + damage);
    }

    for (const QString &failure : std::as_const(failures))
        std::fprintf(stderr, "FAILED: %s\n", qPrintable(failure));
    if (failures.isEmpty())
        std::printf("ok: %d calls, %lld messages intact, rss growth after the first %d calls %lld KiB\n", done,
            qint64(waves.size()), kReportEvery, growth);
    return failures.isEmpty() ? 0 : 1;
}

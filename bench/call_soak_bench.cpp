// call_soak_bench [N] [SPEED] [--random-hangups SEED]: N whole calls (ring, answer,
// greeting, keys, a message left, hang-up) through one simulated board line, the simulator
// and the line timers SPEED times faster than real time (default 1000). Every 100 calls it
// prints
//   calls=N rss_kib=K calls_per_s=R
// (resident memory; calls per real second over those 100 calls). At the end it checks what
// a long run must not leave behind: resident memory growing by 2 MB or more after the first
// 100 calls, files in temp/, rows in off_hook, booting or tapidevicestack, or a message that
// is missing or damaged. It exits 1 when a check fails.
//
// With --random-hangups the line runs the call tour (tests/support/call_tour.h) and each
// caller hangs up in a waiting state drawn at random (seeded), while a line-console client
// watches the line with the events' bytes and never reads. The last line is then
//   hangup_states=S:n,...
// (the call state at each hang-up and how often); every message the hang-ups in recording
// or listening back left must be whole.

#include "support/board_line.h"
#include "support/call_tour.h"
#include "support/deaf_watcher.h"

#include "core/app_state.h"
#include "core/port_record.h"
#include "line/call_state.h"
#include "line/line_control.h"
#include "line_window/line_window.h"
#include "platform/telephony/line_console_server.h"
#include "platform/telephony/sim_driver.h"
#include "telephony/port_table.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <QMap>
#include <QtEndian>

#include <cstdio>
#include <optional>
#include <random>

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

bool lineWaits(BoardLine::Line &line)
{
    return waitUntil(
        [&line] { return line.status() == u"Status: Waiting for Incoming Call" && !line.window().state().CurrentCall; },
        20000);
}

bool oneCall(BoardLine::Line &line)
{
    BoardLine::Caller caller;
    if (!caller.ring(QStringLiteral("5550199"), QStringLiteral("Bo Berg")))
        return false;
    if (!waitUntil([&caller] { return caller.hasSpoken(); }, 20000))
        return false;
    caller.hangUp();
    return lineWaits(line);
}

// A caller on the tour who hangs up once the call waits in the state; the call state then
// is counted.
bool tourCall(BoardLine::Line &line, CallTour::Waiting waiting, QMap<qint32, int> &hangupStates)
{
    CallTour::Caller caller(waiting);
    if (!caller.ring(1, QStringLiteral("5550199")))
        return false;
    if (!waitUntil([&] { return CallTour::reached(line.window(), waiting); }, 20000))
        return false;
    ++hangupStates[line.window().GetStatus()];
    Tel::SimDriver::hangUp(caller.call());
    return lineWaits(line);
}

// The tour in place of the line's script, answering at the second ring.
void takeTheTour(BoardLine::Line &line)
{
    ScriptFrm &window = line.window();
    window.InitScript();
    window.script().LineDevice = BoundDevice::fromPortRecord(gPortTable[2]);
    window.script().Actions[1].Param[1] = QStringLiteral("2");
    CallTour::build(window, line.folder(), QStringLiteral("205"));
}

QString hangupStatesLine(const QMap<qint32, int> &states)
{
    QStringList items;
    for (auto it = states.cbegin(); it != states.cend(); ++it)
        items.append(QStringLiteral("%1:%2").arg(it.key()).arg(it.value()));
    return QStringLiteral("hangup_states=") + items.join(u',');
}

// A message as the call left it: its caller details, its new marker, a wave file whose
// declared length is its data less the second cut at the hang-up, speech in it. A message
// of the tour (spoken false: the caller said nothing, and hung up while recording or
// listening back) needs its comment file, its marker and a whole wave file.
QString damageOf(const QString &folder, const QString &stem, bool spoken)
{
    QFile text(folder + stem + QStringLiteral(".txt"));
    if (!text.open(QIODevice::ReadOnly) || (spoken && text.readAll() != kCallerDetails))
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
    if (!spoken)
        return declared <= data ? QString() : QStringLiteral("wave length %1 of %2").arg(declared).arg(data);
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
    QStringList arguments = QCoreApplication::arguments();
    std::optional<std::mt19937> hangups;
    bool usable = true;
    const qsizetype option = arguments.indexOf(QStringLiteral("--random-hangups"));
    if (option > 0) {
        usable = option + 1 < arguments.size();
        const uint seed = usable ? arguments.at(option + 1).toUInt(&usable) : 0;
        hangups.emplace(seed);
        arguments.remove(option, qMin<qsizetype>(2, arguments.size() - option));
    }
    const int calls = arguments.size() > 1 ? arguments.at(1).toInt() : 1000;
    const double speed = arguments.size() > 2 ? arguments.at(2).toDouble() : 1000;
    if (!usable || calls < 1 || speed <= 0 || arguments.size() > 3) {
        std::fprintf(stderr, "usage: call_soak_bench [CALLS] [SPEED] [--random-hangups SEED]\n");
        return 2;
    }

    BoardLine::Line line(speed);
    if (hangups)
        takeTheTour(line);
    // A long run keeps no log of what the line did.
    Tel::SimDriver::setLogging(false);
    BoardLine::execVoice(
        QStringLiteral("INSERT INTO phone_book (fname, sname, phone) VALUES ('Bo', 'Berg', '5550199')"));
    gDisconnectRemove = QStringLiteral("1");
    if (!line.activate()) {
        std::fprintf(stderr, "the line did not become active\n");
        return 1;
    }

    // A watcher that never reads: the program must drop it rather than hold its events.
    std::unique_ptr<Tel::LineConsoleServer> console;
    std::unique_ptr<DeafWatcher> deaf;
    if (hangups) {
        console = std::make_unique<Tel::LineConsoleServer>(gProgramDir);
        if (console->listen())
            deaf = std::make_unique<DeafWatcher>(console->socketPath(), 1);
    }

    QStringList failures;
    if (hangups && !(deaf && deaf->connected()))
        failures.append(QStringLiteral("the line console watcher could not connect"));
    QMap<qint32, int> hangupStates;
    std::uniform_int_distribution<int> pick(0, int(std::size(CallTour::kAllWaiting)) - 1);
    qint64 rssAfterFirstBlock = -1;
    qint64 rssHighest = 0;
    QElapsedTimer block;
    block.start();
    for (int call = 1; call <= calls; ++call) {
        const bool completed
            = hangups ? tourCall(line, CallTour::kAllWaiting[pick(*hangups)], hangupStates) : oneCall(line);
        if (!completed) {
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
    if (!waitUntil([&line] { return !line.window().lineControl().isActive(); }, 10000))
        failures.append(QStringLiteral("the line did not deactivate"));
    for (const char *table : { "off_hook", "booting", "tapidevicestack" }) {
        if (rowsIn(QLatin1String(table)) != 0)
            failures.append(QStringLiteral("rows in %1 after deactivation").arg(QLatin1String(table)));
    }

    const QString box = gProgramDir + QStringLiteral("messages/box205/");
    const QStringList waves = QDir(box).entryList({ QStringLiteral("v1*.wav") }, QDir::Files);
    const int messagesLeft = hangups
        ? (failures.isEmpty() ? hangupStates.value(StateRecordingMessage) + hangupStates.value(StatePlayingMessage)
                              : int(waves.size()))
        : done;
    if (waves.size() != messagesLeft)
        failures.append(QStringLiteral("%1 messages for %2 calls").arg(waves.size()).arg(messagesLeft));
    int damaged = 0;
    for (const QString &wave : waves) {
        const QString stem = wave.chopped(4);
        const QString damage = damageOf(box, stem, !hangups);
        if (!damage.isEmpty() && ++damaged <= 5)
            failures.append(stem + QStringLiteral(": ") + damage);
    }

    // A short run may not send it enough to pass the limit.
    if (deaf && calls >= kReportEvery && !deaf->droppedByServer())
        failures.append(QStringLiteral("the watcher that never reads was not dropped"));

    for (const QString &failure : std::as_const(failures))
        std::fprintf(stderr, "FAILED: %s\n", qPrintable(failure));
    if (failures.isEmpty())
        std::printf("ok: %d calls, %lld messages intact, rss growth after the first %d calls %lld KiB\n", done,
            qint64(waves.size()), kReportEvery, growth);
    if (hangups)
        std::printf("%s\n", qPrintable(hangupStatesLine(hangupStates)));
    return failures.isEmpty() ? 0 : 1;
}

// One step of a call on simulated board line 1: from the caller's key "1" reaching the line
// during a Get 1 Digit menu to the start of the Play Greeting of branch 301. The script loops
// (Label, Get 1 Digit, under 301 Play Greeting and Go To Label), so each iteration is one such
// step. The step timer's own wait (armed to fired) is subtracted: what remains is the work
// of the line and the engine. Lines and timers run sped up; debugging is off.
// Counters: median_ms and p99_ms of that time; cpu_median_ms and cpu_p99_ms of the program
// thread's processor time over the same stretch, which a shared machine's other work does
// not lengthen (time the thread waited to run is not in it).

#include "bench_stats.h"
#include "offscreen_main.h"
#include "support/answering_script.h"
#include "support/fixture.h"

#include "core/app_state.h"
#include "core/schema.h"
#include "core/timer.h"
#include "line/line_control.h"
#include "line_window/line_window.h"
#include "platform/telephony/sim_driver.h"
#include "script/action_builders.h"
#include "script/action_types.h"
#include "telephony/avi_wave.h"
#include "telephony/port_table.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include <time.h>

using Tel::SimDriver;

namespace {

QByteArray boardAddress(const char *name)
{
    return QByteArray("[address]\nname=") + name
        + "\nprovider=d41mt.tsp\nwaveout=3\naddresstypes=1\nterminals=1\nAC_MONITORDIGITSUPPORT=6\n"
          "AC_ADDRESSCAPFLAGS=0\nAC_CALLFEATURES1=-2147483647\n";
}

QByteArray prompt(int milliseconds, char value)
{
    const QByteArray samples(milliseconds * 16, value);
    return waveHeader(pcmFormat(1, 8000, 16), quint32(samples.size())) + samples;
}

void makeOld(const QString &path)
{
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        file.setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime);
}

qint64 threadCpuNs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// One moment of a step on both clocks.
struct Moment {
    qint64 wall = -1;
    qint64 cpu = -1;
};

bool waitFor(const std::function<bool()> &done, int milliseconds = 10000)
{
    QDeadlineTimer deadline(milliseconds);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

void BM_EngineStep(benchmark::State &state)
{
    ProgramFolderFixture folder(2);
    gDebugOn = 0;
    createMissingDatabases();
    folder.writeFile(QStringLiteral("telephony.ini"), boardAddress("Board A") + boardAddress("Board B"));
    QDir().mkpath(folder.path(QStringLiteral("temp")));
    // Prompts as a program folder holds them: written long before the calls.
    folder.writeFile(QStringLiteral("uservox/menu.wav"), prompt(2000, 'M'));
    folder.writeFile(QStringLiteral("uservox/chosen.wav"), prompt(100, 'C'));
    makeOld(folder.path(QStringLiteral("uservox/menu.wav")));
    makeOld(folder.path(QStringLiteral("uservox/chosen.wav")));
    SimDriver::reset();
    SimDriver::setLogging(false);
    BuildPortTable();
    setSimulationSpeed(20);

    std::unique_ptr<ScriptFrm> window = newAnsweringScript(1);
    ScriptModel &script = window->script();
    script.LineDevice = BoundDevice::fromPortRecord(gPortTable[2]);
    script.Actions[1].Param[1] = QStringLiteral("1");
    const int label = ActionBuilders::buildAction(script, ActionLabel, 1, QString());
    script.Actions[label].Param[1] = QStringLiteral("top");
    const int menu = ActionBuilders::buildAction(script, ActionGet1Digit, label, QStringLiteral("1"));
    script.Actions[menu].Param[1] = QStringLiteral("menu.wav");
    script.Actions[menu].Param[5] = QStringLiteral("0");
    int branch = 0;
    for (const QString &child : script.Tree.childrenOf(script.Actions[menu].Key)) {
        if (script.Actions[script.Tree.tagOf(child)].Type == BranchDigit1)
            branch = script.Tree.tagOf(child);
    }
    const int greeting = ActionBuilders::buildAction(script, ActionPlayGreeting, branch, QString());
    script.Actions[greeting].Param[1] = QStringLiteral("file");
    script.Actions[greeting].Param[2] = QStringLiteral("chosen.wav");
    script.Actions[greeting].Param[4] = QStringLiteral("no");
    const int jump = ActionBuilders::buildAction(script, ActionGoToLabel, greeting, QString());
    script.Actions[jump].Param[1] = QStringLiteral("top");

    window->Connect_Disconnect();
    if (!waitFor([&] { return window->lineControl().isActive(); })) {
        state.SkipWithError("the line did not activate");
        return;
    }

    QElapsedTimer clock;
    clock.start();
    const auto now = [&clock] { return Moment { clock.nsecsElapsed(), threadCpuNs() }; };
    Moment keyAt;
    Moment greetingAt;
    int menuPlays = 0;
    Moment stepArmedAt;
    Moment stepWait { 0, 0 };
    Tel::CallPtr call;
    // The line's watchers are called the moment a key reaches the line and a playback starts.
    const int watch = SimDriver::watch([&](const SimDriver::LineEvent &event) {
        if (event.kind == u"keys")
            keyAt = now();
        else if (event.kind == u"play" && event.bytes.endsWith('C'))
            greetingAt = now();
        else if (event.kind == u"play" && event.bytes.endsWith('M'))
            ++menuPlays;
    });
    Timer::setObserver([&](const Timer &timer, Timer::Happening happening) {
        if (timer.objectName() != u"DoActionTimer" || keyAt.wall < 0 || greetingAt.wall >= 0)
            return;
        const Moment at = now();
        if (happening == Timer::Happening::Armed) {
            stepArmedAt = at;
        } else if (stepArmedAt.wall >= 0) {
            stepWait.wall += at.wall - stepArmedAt.wall;
            stepWait.cpu += at.cpu - stepArmedAt.cpu;
        }
    });

    call = SimDriver::ring(1, QStringLiteral("5551234"));
    std::vector<double> steps;
    std::vector<double> cpuSteps;
    for (auto _ : state) {
        const int menuBefore = menuPlays;
        if (!waitFor([&] { return menuPlays > menuBefore; })) {
            state.SkipWithError("the menu did not play");
            break;
        }
        keyAt = {};
        greetingAt = {};
        stepArmedAt = {};
        stepWait = { 0, 0 };
        SimDriver::pressKeys(call, QStringLiteral("1"), 20);
        if (!waitFor([&] { return greetingAt.wall >= 0; })) {
            state.SkipWithError("the greeting did not start");
            break;
        }
        const double seconds = double(greetingAt.wall - keyAt.wall - stepWait.wall) / 1e9;
        steps.push_back(seconds);
        cpuSteps.push_back(double(greetingAt.cpu - keyAt.cpu - stepWait.cpu) / 1e9);
        state.SetIterationTime(std::max(seconds, 0.0));
    }
    Timer::setObserver({});
    SimDriver::unwatch(watch);
    SimDriver::hangUp(call);
    waitFor([&] { return !window->state().CurrentCall; });
    state.counters["median_ms"] = percentile(steps, 0.5) * 1e3;
    state.counters["p99_ms"] = percentile(steps, 0.99) * 1e3;
    state.counters["cpu_median_ms"] = percentile(cpuSteps, 0.5) * 1e3;
    state.counters["cpu_p99_ms"] = percentile(cpuSteps, 0.99) * 1e3;
    window.reset();
    setSimulationSpeed(1);
}
BENCHMARK(BM_EngineStep)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace

int main(int argc, char **argv)
{
    return offscreenBenchmarkMain(argc, argv);
}

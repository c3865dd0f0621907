// Loading a 5,000-node script into a line window: reading and checking the file, replacing
// the model and rebuilding the tree view and the key list; and the property panel drawn
// for every node of it, as activation does.

#include "core/app_state.h"
#include "editor/script_editor.h"
#include "line_window/line_window.h"
#include "script/action_types.h"
#include "script/default_scripts.h"
#include "script/script_file.h"
#include "telephony/port_table.h"

#include <QApplication>
#include <QQueue>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int kNodes = 5000;

// Menus of Get 1 Digit nested under each other's branches, each branch closed by its end
// node, until the script holds kNodes nodes.
QByteArray fiveThousandNodeScript()
{
    ScriptModel model;
    DefaultScripts::fillAnsweringScript(model);
    QQueue<int> anchors;
    anchors.enqueue(1);
    const qint16 branches[] = { BranchDigit1, BranchDigit2, BranchDigit3, BranchDigitInvalid };
    while (model.Actions.count() + 9 <= kNodes) {
        const int anchor = anchors.dequeue();
        const int menu
            = model.AddChildAction(anchor, kTrue, QStringLiteral("Main menu"), ActionGet1Digit, kFalse, kTrue);
        model.Actions[menu].Param[1] = QStringLiteral("default/menu.wav");
        for (qint16 branch : branches) {
            const int result = model.AddChildAction(menu, kTrue, QStringLiteral(" "), branch, kTrue, kFalse);
            model.AddChildAction(result, kTrue, QStringLiteral("Hangup the line"), ActionEnd, kFalse, kFalse);
            anchors.enqueue(result);
        }
    }
    while (model.Actions.count() < kNodes)
        model.AddChildAction(1, kTrue, QStringLiteral("Look up"), ActionSqlQuery, kTrue, kTrue);
    QByteArray bytes;
    ScriptFile::encode(ScriptFile::contentOf(model), bytes, nullptr);
    return bytes;
}

// Makes the folder the program folder and writes the 5,000-node script into it.
QString writeScriptInProgramFolder(const QTemporaryDir &folder)
{
    gProgramDir = folder.path() + QStringLiteral("/");
    BuildPortTable();
    const QString path = gProgramDir + QStringLiteral("big.cfe");
    ScriptFile::writeFile(path, fiveThousandNodeScript(), nullptr);
    return path;
}

void BM_LoadFiveThousandNodeScript(benchmark::State &state)
{
    QTemporaryDir folder;
    const QString path = writeScriptInProgramFolder(folder);

    ScriptFrm window;
    window.setTag(QStringLiteral("Index 1"));
    for (auto _ : state) {
        if (!window.LoadScript(path, QString(), false) || window.script().Tree.count() != kNodes)
            state.SkipWithError("the script did not load");
    }
    state.counters["nodes"] = window.script().Tree.count();
}
BENCHMARK(BM_LoadFiveThousandNodeScript)->Unit(benchmark::kMillisecond);

// The parts of the load without widgets: the file read and checked, the model's tree rebuilt.
void BM_ParseAndCheckFile(benchmark::State &state)
{
    const QByteArray bytes = fiveThousandNodeScript();
    for (auto _ : state) {
        ScriptFileContent content;
        if (!ScriptFile::parse(bytes, content, nullptr) || !ScriptFile::checkTree(content.Actions, nullptr))
            state.SkipWithError("the script did not parse");
        benchmark::DoNotOptimize(content);
    }
}
BENCHMARK(BM_ParseAndCheckFile)->Unit(benchmark::kMillisecond);

void BM_RebuildModelTree(benchmark::State &state)
{
    ScriptFileContent content;
    ScriptFile::parse(fiveThousandNodeScript(), content, nullptr);
    ScriptModel model;
    model.Actions.replaceAll(content.Actions);
    for (auto _ : state)
        model.rebuildTree();
}
BENCHMARK(BM_RebuildModelTree)->Unit(benchmark::kMillisecond);

// One iteration draws the panel for one node; the nodes are taken in turn in the order of
// the tree, so the time per iteration is the time per node of a whole pass.
void BM_RedrawNodeInfoEveryNode(benchmark::State &state)
{
    QTemporaryDir folder;
    const QString path = writeScriptInProgramFolder(folder);
    ScriptFrm window;
    window.setTag(QStringLiteral("Index 1"));
    if (!window.LoadScript(path, QString(), false))
        state.SkipWithError("the script did not load");
    gDebugOn = qint16(state.range(0));
    const int count = window.script().Tree.count();
    int position = 0;
    for (auto _ : state) {
        window.editor().RedrawNodeInfo(window.script().Tree.nodeAt(position % count + 1));
        ++position;
    }
    gDebugOn = 0;
}
BENCHMARK(BM_RedrawNodeInfoEveryNode)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

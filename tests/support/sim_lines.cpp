/*
 * Puts answering scripts into line windows on the simulated lines that Program sets up, and
 * activates such a line. A message window is an answering window whose script then gets the
 * mailbox action added.
 */
#include "support/sim_lines.h"

#include "support/answering_script.h"

#include "line/line_control.h"
#include "line_window/line_window.h"

#include <QTest>

namespace SimLines {

Lines::Lines(int edition, const QByteArray &addresses, const QByteArray &modems)
    : folder(edition)
    , program(std::make_unique<Program>(folder, addresses, modems))
{
}

Lines::~Lines()
{
    // The windows go first, while the simulation still runs at the speed Program set.
    windows.clear();
    program.reset();
}

ScriptFrm &Lines::answeringWindow(int number, int line, int rings)
{
    windows.push_back(newAnsweringScript(number));
    ScriptFrm &window = *windows.back();
    answeringScript(window.script(), line, rings);
    return window;
}

ScriptFrm &Lines::messageWindow(int number, int line, const QString &mailbox, bool greeting)
{
    ScriptFrm &window = answeringWindow(number, line);
    leaveMessage(window.script(), mailbox, greeting);
    return window;
}

bool Lines::activate(ScriptFrm &line)
{
    line.Connect_Disconnect();
    return QTest::qWaitFor([&line] { return line.lineControl().isActive(); }, 10000);
}

} // namespace SimLines

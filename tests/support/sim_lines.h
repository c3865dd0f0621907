#pragma once
// Simulated lines of any kind for whole-call tests: a program folder of an edition with the
// lines' device table, the beep, the lines and timers sped up, and line windows whose
// scripts the tests build; the mailbox rows and message-waiting rows the calls use.

#include "support/fixture.h"
#include "support/sim_program.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class ScriptFrm;

namespace SimLines {

// A program folder of an edition with the given lines, the device table built, the beep in
// place and the simulated lines sped up.
struct Lines {
    Lines(int edition, const QByteArray &addresses, const QByteArray &modems = {});
    ~Lines();

    // Window "Index <number>" on the device of address `line` whose script answers at the
    // second ring and leaves a message in the mailbox, kept at once when it ends.
    ScriptFrm &messageWindow(int number, int line, const QString &mailbox, bool greeting);
    // Window "Index <number>" on the device of address `line` with the default answering
    // script, answering at the ring given.
    ScriptFrm &answeringWindow(int number, int line, int rings = 2);
    // Activates the line; false when it is not waiting for calls within ten seconds.
    static bool activate(ScriptFrm &line);

    ProgramFolderFixture folder;
    std::unique_ptr<Program> program;
    std::vector<std::unique_ptr<ScriptFrm>> windows;
};

} // namespace SimLines

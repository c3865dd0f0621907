#pragma once
// Simulated lines without windows: a program folder of an edition with the lines' device
// table, the beep and the lines sped up; the scripts and mailbox rows whole-call tests use.

#include "support/fixture.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class ScriptModel;

namespace SimLines {

// One [address] entry of telephony.ini.
QByteArray address(const char *name, const char *provider, int waveOut);
// An 8 kHz 8-bit wave file of the samples.
QByteArray waveFile(const QByteArray &samples);
// Samples that are not silence, different for each step, so a test can tell prompts apart.
QByteArray toneSamples(int bytes, int step);
// A mailbox that takes and gives messages, PIN 1234, notifying the number.
void addMailbox(const QString &number, const QString &notify);
QStringList msgwaitingRows();

// The program folder's lines: the device table built from the addresses (and modems), the
// beep in place and the simulated lines sped up; undone by the destructor.
struct Program {
    Program(ProgramFolderFixture &folder, const QByteArray &addresses, const QByteArray &modems = {});
    ~Program();
};

// The default answering script on the device of address `line`, answering at the ring given.
void answeringScript(ScriptModel &script, int line, int rings = 2);
// Then a message into the mailbox, kept at once when it ends, after the mailbox greeting
// when asked for.
void leaveMessage(ScriptModel &script, const QString &mailbox, bool greeting);

} // namespace SimLines

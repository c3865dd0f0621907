#pragma once
// The program folder a person names on the command line: `parlomax --program-folder DIR`.
// Without it the program folder is the executable's own.

#include <QString>
#include <QStringList>

struct ProgramFolderOption {
    enum State { NotGiven, Given, MissingValue };
    State state = NotGiven;
    QString folder; // as given
};

// Reads the option from the arguments Qt left (its own options already taken); the last
// one given counts, as in parlomax-line. An empty value counts as a missing one.
ProgramFolderOption programFolderOption(const QStringList &arguments);

// What the program finds of its folder at the start.
enum class FolderRoom { Writable, FullDisk, NotWritable };
// Makes the folder (and the folders above it) when missing and proves that the program can
// write there by creating a file, writing a byte into it and removing it: permission bits say
// nothing for root. A disk with no room for the byte or for the file (no free inode) is a full
// disk, not a folder the program may not write.
FolderRoom makeWritableFolder(const QString &folder);
// Whether the program starts on the folder (shown as `shownName`): one it cannot write is
// refused with a message that names it; on a full disk it starts, standard error says so, and
// what it writes waits for room.
bool acceptProgramFolder(const QString &folder, const QString &shownName);

// The folder as the program records it: absolute, so no stored path depends on the working
// folder the program was started in.
QString absoluteProgramFolder(const QString &folder);

extern const char kProgramUsage[];

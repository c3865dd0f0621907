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

// Makes the folder (and the folders above it) when missing and proves that the program can
// write there by creating and removing a file: permission bits say nothing for root.
bool makeWritableFolder(const QString &folder);

// The folder as the program records it: absolute, so no stored path depends on the working
// folder the program was started in.
QString absoluteProgramFolder(const QString &folder);

extern const char kProgramUsage[];

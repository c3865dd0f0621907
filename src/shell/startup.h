#pragma once
// The start-up procedure of the program.

#include <QString>

// Runs the start-up in its fixed order. Returns false when the program must end at once
// (another instance runs); true once the main window has been shown or loaded.
bool Main();

// The steps of the start-up before the fax printer window loads, and the one after it.
void selectEdition(const QString &editionCode);
void readStartupSettings(const QString &executableDir);
void clearDialerSwitchForManyLines();
QString programFolderOf(const QString &executableDir);

// The lock that keeps a second instance of the same settings root from starting; a lock
// left by a crashed instance does not count.
bool acquireSingleInstanceLock();
void releaseSingleInstanceLock();
QString singleInstanceLockPath();

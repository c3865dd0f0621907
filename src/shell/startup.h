#pragma once
// The start-up procedure of the program.

#include "core/app_state.h"
#include "core/end_process.h"
#include "core/program_folder_lock.h"

#include <QString>

#include <functional>

// Lets the code without windows show its messages and mirror its log through the windows,
// load the status and dialer windows through their doors and show a refused modem's notice.
void installWindowHooks();
// The dialer window, its printed-fax timer wired to open the compose window for its file.
class DialerForm;
DialerForm *dialerForPrintedFax();
// Runs the start-up in its fixed order. Returns false when the program must end at once
// (another instance runs); true once the main window has been shown or loaded. The
// program folder is the executable's when programFolder is empty (--program-folder names
// another); the edition is the code the executable was built for.
bool Main(const QString &programFolder, const QString &editionCode);

// Shows the message-store check window while messages deleted by telephone are purged.
void CheckDatabase();

// The steps of the start-up before the fax printer window loads, and the one after it.
void selectEdition(const QString &editionCode);
void readStartupSettings(const QString &executableDir);
void clearDialerSwitchForManyLines();
QString programFolderOf(const QString &executableDir);

// The lock that keeps a second program from starting on gProgramDir, whoever starts it; a
// killed or crashed program leaves nothing that counts.
ProgramFolderLock::Result acquireSingleInstanceLock(QString *error = nullptr);
void releaseSingleInstanceLock();

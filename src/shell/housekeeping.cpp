/*
 * Checks every ten seconds, on a timer owned by the application object, that the program folder's
 * path still leads to the locked folder. A failed check logs the reason, stops every line and
 * turns the timer off; a null lock skips that tick. checkProgramFolder can also be called
 * directly.
 */
#include "shell/housekeeping.h"

#include "core/app_state.h"
#include "core/debug_log.h"
#include "core/program_folder_lock.h"
#include "core/timer.h"
#include "session/line_session.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>

namespace {

constexpr int kHousekeepingMs = 10000;

void stopLinesOfAReplacedFolder()
{
    // The folder is no longer its own: the entry goes to standard error, not into the folder.
    LogError(QStringLiteral("main"), 0,
        QStringLiteral("The program folder %1 is no longer the folder this program started on: it was moved, "
                       "replaced or removed while the program ran. The lines are stopped; start the program "
                       "again on the folder it is to use.")
            .arg(QDir::cleanPath(gProgramDir)),
        QStringLiteral("Housekeeping:checkProgramFolder"));
    LineSession::stopEveryLine();
}

} // namespace

bool checkProgramFolder(const ProgramFolderLock &lock)
{
    if (lock.pathNamesTheLockedFolder() && ProgramFolder::isStillOwn())
        return true;
    stopLinesOfAReplacedFolder();
    return false;
}

void startHousekeeping(const ProgramFolderLock *(*heldLock)())
{
    // The application owns the timer, so a QPointer is kept: it turns null when the timer is
    // deleted, and while it is set a second call returns at once.
    static QPointer<Timer> timer;
    if (timer || !QCoreApplication::instance())
        return;
    timer = new Timer(QStringLiteral("HousekeepingTimer"), QCoreApplication::instance(), kHousekeepingMs);
    QObject::connect(timer, &Timer::tick, timer, [heldLock] {
        const ProgramFolderLock *lock = heldLock();
        // Told once: the lines stay stopped until the program starts again.
        if (lock && !checkProgramFolder(*lock))
            timer->setEnabled(false);
    });
    timer->setEnabled(true);
}

#pragma once
// The one running program of a program folder: a kernel lock (flock) on the folder itself.
// The kernel lets it go when the process ends, however it ends; no file stands for it, so
// nothing a user deletes, leaves behind or links elsewhere in the folder loses or blocks the
// lock. It does not depend on the user's session (its runtime folder or settings), so two
// folders run side by side and one folder never twice.

#include <QString>

class ProgramFolderLock {
public:
    enum class Result { Held, HeldByAnother, Unavailable };

    explicit ProgramFolderLock(const QString &programDir);
    ~ProgramFolderLock();
    ProgramFolderLock(const ProgramFolderLock &) = delete;
    ProgramFolderLock &operator=(const ProgramFolderLock &) = delete;

    // Unavailable: the folder cannot be opened or locked (*error says why).
    Result tryLock(QString *error = nullptr);
    bool isLocked() const { return m_fd >= 0; }
    // Whether the folder's path still names the folder that was locked (the same device and
    // inode): false once that folder was moved away and another put in its place (a restore, a
    // sync tool) or none. The program works on its folder by path, so it would then write into
    // a folder it does not hold. True while nothing is locked.
    bool pathNamesTheLockedFolder() const;
    // The folder as locked (clean, without a closing "/").
    QString folder() const;

private:
    QString m_folder;
    int m_fd = -1;
};

// The folder this run holds, for everything that writes into it by path. Once its path is
// found naming another folder (or none), the program writes nothing there again for the rest of
// the run, even if its own folder comes back: whatever stood there meanwhile may have started
// its own program, and the lines were stopped.
namespace ProgramFolder {

// The lock this run holds from now on (null: none, then the folder always counts as its own).
void hold(const ProgramFolderLock *lock);
// False once the path was found naming another folder than the one held: looks again (one
// stat) while it has not. Safe on any thread.
bool isStillOwn();
// Forgets the lock and that the folder was lost (a test's next folder).
void release();

} // namespace ProgramFolder

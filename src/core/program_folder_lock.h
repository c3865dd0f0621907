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

private:
    QString m_folder;
    int m_fd = -1;
};

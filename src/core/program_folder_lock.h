#pragma once
// The one running program of a program folder: a kernel lock (flock) on a file in the folder.
// The kernel lets it go when the process ends, however it ends, so a file left by a killed
// program never blocks the next start; the lock does not depend on the user's session (its
// runtime folder or settings), so two folders run side by side and one folder never twice.

#include <QString>

class ProgramFolderLock {
public:
    enum class Result { Held, HeldByAnother, Unavailable };

    explicit ProgramFolderLock(const QString &programDir);
    ~ProgramFolderLock();
    ProgramFolderLock(const ProgramFolderLock &) = delete;
    ProgramFolderLock &operator=(const ProgramFolderLock &) = delete;

    // Unavailable: the file cannot be made or locked (*error says why).
    Result tryLock(QString *error = nullptr);
    bool isLocked() const { return m_fd >= 0; }

    static QString lockPath(const QString &programDir);

private:
    QString m_path;
    int m_fd = -1;
};

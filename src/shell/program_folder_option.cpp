/*
 * Reads the program folder from the command line and decides whether the program can run with it.
 * Parsing only extracts the text; acceptance creates the folder and tests it by really writing a
 * file. A full disk is reported on stderr but accepted, while any other failure shows a message
 * box and is refused.
 */
#include "shell/program_folder_option.h"

#include "widgets/message_box.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <utility>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

const char kProgramUsage[] = "usage: parlomax [--program-folder DIR]\n";

ProgramFolderOption programFolderOption(const QStringList &arguments)
{
    static const QString kOption = QStringLiteral("--program-folder");
    ProgramFolderOption option;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments.at(i) != kOption)
            continue;
        if (i + 1 >= arguments.size() || arguments.at(i + 1).isEmpty())
            return { ProgramFolderOption::MissingValue, QString() };
        // Stepping over the value keeps it from being read as an option itself. A later occurrence
        // replaces an earlier one: "--program-folder a --program-folder b" gives b.
        option = { ProgramFolderOption::Given, arguments.at(++i) };
    }
    return option;
}

namespace {

bool isFullDisk(int error)
{
    return error == ENOSPC || error == EDQUOT;
}

// A file created, one byte written into it and removed again.
FolderRoom probeWrite(const QString &folder)
{
    // mkostemp overwrites the X's in this buffer, so it must be writable and afterwards holds the
    // name to unlink.
    QByteArray name = QFile::encodeName(QDir(folder).filePath(QStringLiteral(".write-test-XXXXXX")));
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return isFullDisk(errno) ? FolderRoom::FullDisk : FolderRoom::NotWritable;
    // Creating an empty file can succeed on a full disk, so only a written byte proves there is
    // room.
    ssize_t written = -1;
    do
        written = ::write(fd, "x", 1);
    while (written < 0 && errno == EINTR);
    // Saved before close and unlink, which may change errno.
    const int failure = written == 1 ? 0 : errno;
    ::close(fd);
    ::unlink(name.constData());
    if (written == 1)
        return FolderRoom::Writable;
    return isFullDisk(failure) ? FolderRoom::FullDisk : FolderRoom::NotWritable;
}

// Said once, though the folder is looked at both when the option names it and at the start.
void sayFullDisk(const QString &shownName)
{
    static bool told = false;
    if (std::exchange(told, true))
        return;
    std::fputs(qPrintable(QStringLiteral("The disk of the program folder %1 is full: the program starts and writes "
                                         "what it must once there is room.\n")
                              .arg(shownName)),
        stderr);
    std::fflush(stderr);
}

} // namespace

FolderRoom makeWritableFolder(const QString &folder)
{
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folder))
        return FolderRoom::NotWritable;
    return probeWrite(folder);
}

bool acceptProgramFolder(const QString &folder, const QString &shownName)
{
    switch (makeWritableFolder(folder)) {
    case FolderRoom::Writable:
        return true;
    case FolderRoom::FullDisk:
        sayFullDisk(shownName);
        return true;
    case FolderRoom::NotWritable:
        break;
    }
    Msg::messageBox(QStringLiteral("The program folder ") + shownName + QStringLiteral(" cannot be written."));
    return false;
}

QString absoluteProgramFolder(const QString &folder)
{
    return QDir::isAbsolutePath(folder) ? folder : QDir::current().absoluteFilePath(folder);
}

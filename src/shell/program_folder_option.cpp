#include "shell/program_folder_option.h"

#include <QDir>
#include <QTemporaryFile>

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
        option = { ProgramFolderOption::Given, arguments.at(++i) };
    }
    return option;
}

bool makeWritableFolder(const QString &folder)
{
    if (!QDir().mkpath(folder))
        return false;
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".write-test-XXXXXX")));
    return probe.open();
}

QString absoluteProgramFolder(const QString &folder)
{
    return QDir::isAbsolutePath(folder) ? folder : QDir::current().absoluteFilePath(folder);
}

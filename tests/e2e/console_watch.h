#pragma once
// The line console's watch as the tests read it: one event a line, waited for by its text.

#include "installed_program.h"

#include <QProcess>
#include <QStringList>
#include <QTest>

// Starts `watch LINE` against the running program; true once the console says it watches.
inline bool startWatch(const InstalledProgram &installed, QProcess &watch, int line = 1, int timeoutMs = 60000)
{
    if (!installed.startConsole(watch, { QStringLiteral("watch"), QString::number(line) }))
        return false;
    QByteArray said;
    return QTest::qWaitFor([&] { return (said += watch.readAllStandardError()).contains("watching"); }, timeoutMs);
}

// Reads the watch's output until a line holds the text; every line read so far in *seen.
inline bool watchShows(QProcess &watch, QStringList *seen, const QString &text, int timeoutMs = 60000)
{
    return QTest::qWaitFor(
        [&] {
            *seen += QString::fromUtf8(watch.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
            return seen->filter(text).size() > 0;
        },
        timeoutMs);
}

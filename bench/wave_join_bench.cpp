// wave_join_bench OUTPUT INPUT...: joins the wave files with CombineWaveFiles, so a join can
// be timed against other tools on the same files (for example `sox INPUT... OUTPUT`).

#include "telephony/avi_wave.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    if (arguments.size() < 2) {
        std::fprintf(stderr, "usage: wave_join_bench OUTPUT INPUT...\n");
        return 2;
    }
    QString promptList;
    for (const QString &input : arguments.mid(1)) {
        if (input.contains(u',')) {
            std::fprintf(stderr, "a prompt path cannot hold a comma: %s\n", qPrintable(input));
            return 2;
        }
        promptList += input + u',';
    }
    QElapsedTimer clock;
    clock.start();
    QString error;
    const bool joined = CombineWaveFiles(promptList, arguments.first(), &error);
    const qint64 elapsed = clock.nsecsElapsed();
    if (!joined) {
        std::fprintf(stderr, "join failed: %s\n", qPrintable(error));
        return 1;
    }
    std::fprintf(stderr, "joined %lld files in %.3f ms\n", qint64(arguments.size() - 1), double(elapsed) / 1e6);
    return 0;
}

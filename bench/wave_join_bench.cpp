// wave_join_bench OUTPUT INPUT...: joins the wave files with CombineWaveFiles, so a join can
// be timed against other tools on the same files (for example `sox INPUT... OUTPUT`). It
// makes no application object: the join's yield to the event loop then has nothing to do.

#include "telephony/avi_wave.h"

#include <QString>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: wave_join_bench OUTPUT INPUT...\n");
        return 2;
    }
    QString promptList;
    for (int i = 2; i < argc; ++i) {
        const QString input = QString::fromLocal8Bit(argv[i]);
        if (input.contains(u',')) {
            std::fprintf(stderr, "a prompt path cannot hold a comma: %s\n", argv[i]);
            return 2;
        }
        promptList += input + u',';
    }
    QString error;
    if (!CombineWaveFiles(promptList, QString::fromLocal8Bit(argv[1]), &error)) {
        std::fprintf(stderr, "join failed: %s\n", qPrintable(error));
        return 1;
    }
    return 0;
}

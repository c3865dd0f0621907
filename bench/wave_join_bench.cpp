// wave_join_bench OUTPUT INPUT...: joins the wave files as CombineWaveFiles does, through
// the same join without Qt, so a join can be timed against other tools on the same files
// (for example `sox INPUT... OUTPUT`).

#include "core/wave_file.h"

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char *argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: wave_join_bench OUTPUT INPUT...\n");
        return 2;
    }
    std::string promptList;
    for (int i = 2; i < argc; ++i) {
        if (std::strchr(argv[i], ',')) {
            std::fprintf(stderr, "a prompt path cannot hold a comma: %s\n", argv[i]);
            return 2;
        }
        promptList += argv[i];
        promptList += ',';
    }
    Wave::Error error;
    if (!Wave::combine(promptList, argv[1], &error)) {
        const std::string reason = error.kind == Wave::Error::None
            ? "the output is not found as a file with a three-letter extension"
            : Wave::errorText(error, std::strerror(error.systemError));
        std::fprintf(stderr, "join failed: %s\n", reason.c_str());
        return 1;
    }
    return 0;
}

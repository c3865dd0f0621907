// Writes an empty recording: the 44-byte header of 8000 Hz 16-bit mono and no samples. The
// greeting editor starts every new recording from it (sysvox/base.wav).

#include "core/wave_header.h"

#include <cstdio>
#include <fstream>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_empty_wave <file.wav>\n");
        return 2;
    }
    const std::string bytes = Wave::header(Wave::pcmFormat(1, 8000, 16), 0);
    std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), std::streamsize(bytes.size()));
    file.close();
    if (!file) {
        std::fprintf(stderr, "make_empty_wave: %s cannot be written\n", argv[1]);
        return 1;
    }
    return 0;
}

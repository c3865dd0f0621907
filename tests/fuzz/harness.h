#pragma once
// What the fuzz targets share: the program folder they work in, the files they write from
// the fuzzer's bytes, and the check that stops the run when a property does not hold.
// Each target defines LLVMFuzzerTestOneInput; libFuzzer or the corpus replay calls it.

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace Fuzz {

// Prepares the program-wide state for the edition once (the first call wins) and answers
// the program folder (ends in "/"), which lives until the process ends.
QString programFolder(int edition = 2);
// Writes the bytes to a file of the program folder and answers its path.
QString writeFile(const QString &name, const QByteArray &bytes);
QByteArray readFile(const QString &path);
QByteArray bytesOf(const std::uint8_t *data, std::size_t size);
// The input cut at each "\n==\n" into at most count parts (missing parts are empty), so one
// input can stand for several files.
QList<QByteArray> split(const QByteArray &input, int count);
[[noreturn]] void fail(const char *condition, const char *file, int line);
// Removes the program folder and ends the application while main still runs, as a program
// does (the replay calls it; a fuzzer ends with the process).
void shutDown();
// A target whose reader needs longer inputs than scripts/fuzz.sh gives every target calls
// this from a static initialiser: libFuzzer is then told the longer length.
bool setLongestInput(std::size_t bytes);

} // namespace Fuzz

// A property of the reader: when it fails the run aborts, and libFuzzer keeps the input.
#define FUZZ_CHECK(condition) ((condition) ? void() : Fuzz::fail(#condition, __FILE__, __LINE__))

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);

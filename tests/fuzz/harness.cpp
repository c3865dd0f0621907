/*
 * Holds the state a fuzz run shares, one application, one program folder and one length, in
 * function-local statics. LLVMFuzzerInitialize builds the application and passes on any length a
 * target set earlier, while the folder appears when programFolder is first called, directly or
 * through writeFile. A failed check ends in fail, which aborts the process.
 */
#include "harness.h"

#include "support/fixture.h"

#include <QApplication>
#include <QFile>
#include <QSaveFile>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace Fuzz {

namespace {

std::unique_ptr<ProgramFolderFixture> &folderSlot()
{
    static std::unique_ptr<ProgramFolderFixture> folder;
    return folder;
}

std::unique_ptr<QApplication> &applicationSlot()
{
    static std::unique_ptr<QApplication> application;
    return application;
}

std::size_t &longestInputSlot()
{
    static std::size_t bytes = 0;
    return bytes;
}

} // namespace

QString programFolder(int edition)
{
    std::unique_ptr<ProgramFolderFixture> &folder = folderSlot();
    if (!folder)
        folder = std::make_unique<ProgramFolderFixture>(edition);
    return folder->programDir();
}

bool setLongestInput(std::size_t bytes)
{
    longestInputSlot() = bytes;
    // The result lets a call stand as the initialiser of a static variable.
    return true;
}

void shutDown()
{
    // The folder goes first, while the application still exists.
    folderSlot().reset();
    applicationSlot().reset();
}

QString writeFile(const QString &name, const QByteArray &bytes)
{
    const QString path = programFolder() + name;
    QFile file(path);
    // Truncate drops the tail of a longer earlier input; a short write fails like a failed open.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        fail("the input file can be written", __FILE__, __LINE__);
    return path;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray bytesOf(const std::uint8_t *data, std::size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

QList<QByteArray> split(const QByteArray &input, int count)
{
    static const QByteArray separator("\n==\n");
    QList<QByteArray> parts;
    qsizetype from = 0;
    // Stopping at count - 1 leaves later separators in the last part: with count 2,
    // "a\n==\nb\n==\nc" gives "a" and "b\n==\nc".
    while (parts.size() < count - 1) {
        const qsizetype at = input.indexOf(separator, from);
        if (at < 0)
            break;
        parts.append(input.mid(from, at - from));
        from = at + separator.size();
    }
    parts.append(input.mid(from));
    while (parts.size() < count)
        parts.append(QByteArray());
    return parts;
}

void fail(const char *condition, const char *file, int line)
{
    std::fprintf(stderr, "%s:%d: the property does not hold: %s\n", file, line, condition);
    std::abort();
}

} // namespace Fuzz

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // The readers show no windows, but some of them load forms; nothing may wait for a person.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication keeps references to these, so they must outlive this call.
    static int appArgc = 1;
    static char appName[] = "parlomax-fuzz";
    static char *appArgv[] = { appName, nullptr };
    Fuzz::applicationSlot() = std::make_unique<QApplication>(appArgc, appArgv);
    // libFuzzer reads its options after this call, and the last -max_len wins.
    if (const std::size_t longest = Fuzz::longestInputSlot(); longest > 0) {
        // The caller's argv will point into these after the return, hence static.
        static std::string option;
        static std::vector<char *> arguments;
        option = "-max_len=" + std::to_string(longest);
        arguments.assign(*argv, *argv + *argc);
        arguments.push_back(option.data());
        // argv ends in a null that argc does not count.
        arguments.push_back(nullptr);
        *argc += 1;
        *argv = arguments.data();
    }
    return 0;
}

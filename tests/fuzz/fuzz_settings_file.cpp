// The settings file: never a crash, whatever it holds, for the reads the program makes.

#include "harness.h"

#include "core/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Fuzz::programFolder();
    const QString path = Settings::filePath();
    // Opening a file for writing does not create missing folders, so without this the check on the
    // open below could fail.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(reinterpret_cast<const char *>(data), qint64(size));
    // QFile buffers its writes; closing flushes them before the reads below.
    file.close();

    for (const char *section : { "settings", "Options", "FAX", "startup", "Directories" }) {
        const QString name = QString::fromLatin1(section);
        // Looks up again, by name, each key the section listing gave.
        for (const auto &[key, value] : Settings::readSection(name))
            Settings::read(name, key, QString());
    }
    // Runs even when the input yields no sections or keys.
    Settings::read(QStringLiteral("settings"), QStringLiteral("debuglines"), QStringLiteral("0"));
    return 0;
}

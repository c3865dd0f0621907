#include "core/whole_file.h"

#include "core/timer.h"

#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSaveFile>
#include <QThread>

namespace {

constexpr int kRetryMs = 5000;

struct KeptFile {
    QString path;
    QByteArray bytes;
};

QList<KeptFile> gKeptFiles;

} // namespace

bool commitWholeFile(QSaveFile &file)
{
    return file.flush() && file.commit();
}

bool replaceWholeFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && commitWholeFile(file);
}

bool replaceWholeFileWhenPossible(const QString &path, const QByteArray &bytes)
{
    writeKeptFiles();
    gKeptFiles.removeIf([&](const KeptFile &kept) { return kept.path == path; });
    if (replaceWholeFile(path, bytes))
        return true;
    gKeptFiles.append({ path, bytes });
    retryUntilWritten(QStringLiteral("KeptFilesTimer"), [] { return writeKeptFiles() == 0; });
    return false;
}

int writeKeptFiles()
{
    gKeptFiles.removeIf([](const KeptFile &kept) { return replaceWholeFile(kept.path, kept.bytes); });
    return int(gKeptFiles.size());
}

void retryUntilWritten(const QString &name, const std::function<bool()> &writeKept)
{
    // The timers belong to the thread of the application's events.
    if (!QCoreApplication::instance() || QThread::currentThread() != QCoreApplication::instance()->thread())
        return;
    static QHash<QString, QPointer<Timer>> timers;
    QPointer<Timer> &timer = timers[name];
    if (!timer) {
        timer = new Timer(name, QCoreApplication::instance(), kRetryMs);
        QObject::connect(timer, &Timer::tick, timer, [timer = timer.data(), writeKept] {
            timer->setEnabled(false);
            if (!writeKept())
                timer->setEnabled(true);
        });
    }
    if (!timer->Enabled())
        timer->setEnabled(true);
}

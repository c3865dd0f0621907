#include "core/kept_writes.h"

#include "core/program_folder_lock.h"
#include "core/timer.h"

#include <QCoreApplication>
#include <QMutex>
#include <QPointer>
#include <QThread>

#include <array>

namespace {

constexpr int kKeptWritesRetryMs = 5000;
constexpr int kKinds = static_cast<int>(KeptWrites::Kind::FaxOutcomes) + 1;

struct KeptKind {
    std::function<bool()> write;
    quint64 keptTimes = 0; // tells a kind kept again while its write ran
};

struct Registry {
    QMutex mutex;
    std::array<KeptKind, kKinds> kinds;
};

Registry &registry()
{
    static Registry r;
    return r;
}

bool onApplicationThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

void armTimer();

// Once the program folder's path names another folder, only the error entries are still
// tried (they then go to standard error): every other kind would write into a folder that is
// not this run's, so it stays kept, untried.
bool mayTry(int kind, bool folderIsOwn)
{
    return folderIsOwn || kind == static_cast<int>(KeptWrites::Kind::ErrorLogs);
}

// Each kind's write runs without the lock held: a write may keep more of its kind.
bool tryEveryKind()
{
    const bool folderIsOwn = ProgramFolder::isStillOwn();
    bool allWritten = true;
    for (int i = 0; i < kKinds; ++i) {
        KeptKind kept;
        {
            QMutexLocker lock(&registry().mutex);
            kept = registry().kinds[i];
        }
        if (!kept.write)
            continue;
        if (!mayTry(i, folderIsOwn)) {
            allWritten = false;
            continue;
        }
        const bool written = kept.write();
        QMutexLocker lock(&registry().mutex);
        // Kept again while it ran: left for the next try.
        if (written && registry().kinds[i].keptTimes == kept.keptTimes)
            registry().kinds[i].write = nullptr;
        else
            allWritten = false;
    }
    return allWritten;
}

Timer *retryTimer()
{
    static QPointer<Timer> timer;
    if (!timer) {
        timer
            = new Timer(QString::fromLatin1(KeptWrites::kTimerName), QCoreApplication::instance(), kKeptWritesRetryMs);
        QObject::connect(timer, &Timer::tick, timer, [] {
            retryTimer()->setEnabled(false);
            if (!tryEveryKind())
                armTimer();
        });
    }
    return timer;
}

void armTimer()
{
    if (!onApplicationThread()) {
        // The timer belongs to the thread of the application's events.
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app, [] { armTimer(); }, Qt::QueuedConnection);
        return;
    }
    Timer *timer = retryTimer();
    if (!timer->Enabled())
        timer->setEnabled(true);
}

} // namespace

namespace KeptWrites {

void keep(Kind kind, std::function<bool()> writeKept)
{
    {
        QMutexLocker lock(&registry().mutex);
        KeptKind &kept = registry().kinds[static_cast<int>(kind)];
        kept.write = std::move(writeKept);
        ++kept.keptTimes;
    }
    armTimer();
}

bool writeAllNow()
{
    if (!tryEveryKind())
        return false;
    // Nothing is left for the timer: a keep from another thread meanwhile arms it again.
    if (onApplicationThread())
        retryTimer()->setEnabled(false);
    return true;
}

bool isKept(Kind kind)
{
    QMutexLocker lock(&registry().mutex);
    return static_cast<bool>(registry().kinds[static_cast<int>(kind)].write);
}

} // namespace KeptWrites

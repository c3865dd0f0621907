/*
 * Each name gets one timer, created by its first call and connected to that call's writeKept;
 * later calls only switch it on again.
 */
#include "core/kept_file_retry.h"

#include "core/timer.h"

#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <QThread>

namespace {

constexpr int kRetryMs = 5000;

} // namespace

void retryUntilWritten(const QString &name, const std::function<bool()> &writeKept)
{
    // The timers belong to the thread of the application's events.
    if (!QCoreApplication::instance() || QThread::currentThread() != QCoreApplication::instance()->thread())
        return;
    // QPointer turns null when its timer is deleted, so the next call builds a new one instead of
    // using a dangling pointer.
    static QHash<QString, QPointer<Timer>> timers;
    QPointer<Timer> &timer = timers[name];
    if (!timer) {
        timer = new Timer(name, QCoreApplication::instance(), kRetryMs);
        QObject::connect(timer, &Timer::tick, timer, [timer = timer.data(), writeKept] {
            // Stopped first, so the timer does not tick again while the write is still running.
            timer->setEnabled(false);
            if (!writeKept())
                timer->setEnabled(true);
        });
    }
    if (!timer->Enabled())
        timer->setEnabled(true);
}

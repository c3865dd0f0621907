#pragma once
// The kept writes' registry driven as its timer would drive it, with no wait for the clock.

#include "core/kept_writes.h"
#include "core/timer.h"

#include <QCoreApplication>

// The registry's timer while it is armed; null when nothing armed it.
inline Timer *armedKeptWritesTimer()
{
    auto *timer = QCoreApplication::instance()->findChild<Timer *>(
        QString::fromLatin1(KeptWrites::kTimerName), Qt::FindDirectChildrenOnly);
    return timer && timer->Enabled() ? timer : nullptr;
}

// Runs the registry's tick now, as its interval would; false when the timer was not armed.
inline bool fireKeptWritesTimer()
{
    Timer *timer = armedKeptWritesTimer();
    if (timer)
        timer->fire();
    return timer != nullptr;
}

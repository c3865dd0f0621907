/*
 * Records which shared timers one call started and which intervals it changed, so that
 * stopTimers() can undo both when the call ends. The timers are held through QPointer, so one
 * destroyed in the meantime is skipped.
 */
#include "line/active_call.h"

#include "core/timer.h"

#include <atomic>

namespace {

quint64 nextSerial()
{
    static std::atomic<quint64> serial { 0 };
    return ++serial;
}

} // namespace

ActiveCall::ActiveCall()
    : m_serial(nextSerial())
{
}

void ActiveCall::setInterval(Timer *timer, int milliseconds)
{
    if (!timer)
        return;
    const bool known = std::any_of(
        m_intervals.cbegin(), m_intervals.cend(), [timer](const SetInterval &set) { return set.timer == timer; });
    // Only the first change is recorded: a timer at 1000 that is set to 500 and then to 200 goes
    // back to 1000.
    if (!known)
        m_intervals.append({ timer, timer->Interval() });
    timer->setInterval(milliseconds);
}

void ActiveCall::arm(Timer *timer)
{
    if (!timer)
        return;
    if (!m_armed.contains(timer))
        m_armed.append(timer);
    timer->setEnabled(true);
}

void ActiveCall::disarm(Timer *timer)
{
    if (!timer)
        return;
    // An interval set for the call stays in force until stopTimers().
    m_armed.removeAll(timer);
    timer->setEnabled(false);
}

bool ActiveCall::owns(const Timer *timer) const
{
    return timer && std::any_of(m_armed.cbegin(), m_armed.cend(), [timer](const QPointer<Timer> &armed) {
        return armed == timer;
    });
}

void ActiveCall::stopTimers()
{
    for (const QPointer<Timer> &timer : std::as_const(m_armed)) {
        if (timer)
            timer->setEnabled(false);
    }
    m_armed.clear();
    for (const SetInterval &set : std::as_const(m_intervals)) {
        if (set.timer)
            set.timer->setInterval(set.before);
    }
    m_intervals.clear();
}

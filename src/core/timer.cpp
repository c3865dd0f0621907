/*
 * Wraps a QTimer whose real interval is the nominal one divided by a global time scale, and keeps
 * a program clock on that same scale. Changes of interval, enabled state or scale all go through
 * restart(), which arms or stops the QTimer and reports arming to the observer.
 */
#include "core/timer.h"

#include <QElapsedTimer>
#include <QList>

namespace {

double gTimeScale = 1.0;

// The program clock: programMs() = base + wall-clock milliseconds since the base was taken
// times the scale; a new scale takes a new base, so the clock never jumps.
struct ProgramClock {
    QElapsedTimer wall;
    double baseMs = 0;
};

ProgramClock &programClock()
{
    static ProgramClock clock = [] {
        ProgramClock started;
        started.wall.start();
        return started;
    }();
    return clock;
}

double programMsNow()
{
    const ProgramClock &clock = programClock();
    return clock.baseMs + double(clock.wall.nsecsElapsed()) / 1e6 * gTimeScale;
}

Timer::Observer &observer()
{
    static Timer::Observer watcher;
    return watcher;
}

// Holds plain pointers without owning them; the destructor must take its timer out, or a later
// scale change would restart a dead object.
QList<Timer *> &liveTimers()
{
    static QList<Timer *> timers;
    return timers;
}

} // namespace

Timer::Timer(const QString &name, QObject *parent, int interval, bool enabled)
    : QObject(parent)
    , m_interval(interval)
    , m_enabled(enabled)
{
    setObjectName(name);
    connect(&m_timer, &QTimer::timeout, this, &Timer::fired);
    liveTimers().append(this);
    restart();
}

Timer::~Timer()
{
    liveTimers().removeOne(this);
}

void Timer::setTimeScale(double factor)
{
    ProgramClock &clock = programClock();
    // The base is read before the wall clock and scale change. After 1000 ms at scale 1, a change
    // to 10 keeps 1000 as base, and 50 real ms later the clock reads 1500.
    clock.baseMs = programMsNow();
    clock.wall.restart();
    gTimeScale = factor > 0 ? factor : 1.0;
    for (Timer *timer : std::as_const(liveTimers()))
        timer->restart();
}

double Timer::timeScale()
{
    return gTimeScale;
}

qint64 Timer::programMs()
{
    return qint64(programMsNow());
}

int Timer::realInterval() const
{
    // Rounds to the nearest millisecond but not below 1, since a QTimer of 0 fires on every pass
    // of the event loop.
    return qMax(1, int(double(m_interval) / gTimeScale + 0.5));
}

void Timer::setInterval(int milliseconds)
{
    m_interval = qMax(0, milliseconds);
    restart();
}

void Timer::setEnabled(bool enabled)
{
    m_enabled = enabled;
    restart();
}

void Timer::fire()
{
    fired();
}

void Timer::fired()
{
    // The observer hears of the firing before the tick's handlers can re-arm the timer.
    if (observer())
        observer()(*this, Happening::Fired);
    Q_EMIT tick();
}

void Timer::setObserver(Observer watcher)
{
    observer() = std::move(watcher);
}

void Timer::restart()
{
    if (m_enabled && m_interval > 0) {
        m_timer.start(realInterval());
        if (observer())
            observer()(*this, Happening::Armed);
    } else
        m_timer.stop();
}

#include "core/timer.h"

#include <QList>

namespace {

double gTimeScale = 1.0;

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
    connect(&m_timer, &QTimer::timeout, this, &Timer::tick);
    liveTimers().append(this);
    restart();
}

Timer::~Timer()
{
    liveTimers().removeOne(this);
}

void Timer::setTimeScale(double factor)
{
    gTimeScale = factor > 0 ? factor : 1.0;
    for (Timer *timer : std::as_const(liveTimers()))
        timer->restart();
}

double Timer::timeScale()
{
    return gTimeScale;
}

int Timer::realInterval() const
{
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
    Q_EMIT tick();
}

void Timer::restart()
{
    if (m_enabled && m_interval > 0)
        m_timer.start(realInterval());
    else
        m_timer.stop();
}

#pragma once
// The timer of the system's windows. An interval of 0 is inert (it never fires, unlike a
// QTimer of 0); enabling (re)starts the interval; changing the interval of an enabled timer
// restarts it. A timer that acts once disables itself first in its handler; a polling
// timer re-arms itself at the end of its tick.

#include <QObject>
#include <QTimer>

#include <functional>

class Timer : public QObject {
    Q_OBJECT
public:
    explicit Timer(const QString &name, QObject *parent = nullptr, int interval = 0, bool enabled = false);
    ~Timer() override;

    int Interval() const { return m_interval; }
    void setInterval(int milliseconds);
    bool Enabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    // Runs the tick at once, as if the interval had passed (for tests and callers that
    // want the tick now).
    void fire();
    // A precise timer fires within a millisecond; a coarse one (the default) may fire up to
    // 5% of its interval late.
    void setPrecise(bool precise) { m_timer.setTimerType(precise ? Qt::PreciseTimer : Qt::CoarseTimer); }
    // A free text the timer's owner keeps with it (for example a wait limit).
    QString Tag() const { return m_tag; }
    void setTag(const QString &tag) { m_tag = tag; }

    // Every timer runs its intervals this many times faster than they read (1 by default),
    // so a test that speeds up the simulated lines speeds up the line timers alike. Running
    // timers are restarted on the new scale.
    static void setTimeScale(double factor);
    static double timeScale();
    // The program's clock in milliseconds: monotonic, running at the time scale, so what
    // keeps time by it (the null sound devices) follows the timers. Its start is arbitrary.
    static qint64 programMs();

    // Tells a watcher (a test) every time a timer is armed or fires; an empty one stops.
    enum class Happening { Armed, Fired };
    using Observer = std::function<void(const Timer &timer, Happening happening)>;
    static void setObserver(Observer observer);

Q_SIGNALS:
    void tick();

private:
    void restart();
    void fired();
    int realInterval() const;

    QTimer m_timer;
    int m_interval = 0;
    bool m_enabled = false;
    QString m_tag;
};

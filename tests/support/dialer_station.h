#pragma once
// A station whose operator uses the dialer: a program folder of an edition with simulated
// lines, the device table built, and the dialer window dialling on line 1. Every status the
// dialer shows is kept in order.

#include "support/sim_lines.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

class DialerForm;

namespace DialerStation {

// The telephony.ini entry of a simulated voice modem.
QByteArray modemAddress(const char *name, int waveOut);

class Station {
public:
    // Simulated lines and line timers run `speed` times faster than real time.
    Station(int edition, const QByteArray &addresses, double speed = 10);
    ~Station();

    DialerForm &dialer() { return *m_dialer; }
    SimLines::Lines &lines() { return m_lines; }
    // Types the number into the number box and presses the dial/hang-up button.
    void dial(const QString &number);
    void press();
    QString buttonTag() const;
    bool buttonEnabled() const;
    QString status() const;
    QString numberBox() const;
    // The statuses shown since the station opened or since the last clearStatuses().
    const QStringList &statuses() const { return m_statuses; }
    void clearStatuses() { m_statuses.clear(); }

private:
    SimLines::Lines m_lines;
    std::unique_ptr<DialerForm> m_dialer;
    QStringList m_statuses;
};

} // namespace DialerStation

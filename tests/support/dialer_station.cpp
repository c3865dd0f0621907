/*
 * Runs the dialer window on simulated lines and works it through its own widgets, as an operator
 * would. The lines are set up first, then the dialer takes its ports from them, and its status
 * signal feeds the kept list.
 */
#include "support/dialer_station.h"

#include "core/app_state.h"
#include "core/port_record.h"
#include "dialer/dialer_form.h"
#include "platform/audio/audio_output.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace DialerStation {

QByteArray modemAddress(const char *name, int waveOut)
{
    return SimLines::address(name, "unimdm.tsp", waveOut);
}

Station::Station(int edition, const QByteArray &addresses, double speed)
    : m_lines(edition, addresses)
{
    setSimulationSpeed(speed);
    Audio::setNullDevice(true);
    gDialerWindowEnabled = kTrue;
    m_dialer = std::make_unique<DialerForm>();
    QObject::connect(m_dialer.get(), &DialerForm::dialStatusShown, m_dialer.get(),
        [this](const QString &text) { m_statuses.append(text); });
    // The signal is connected by now, so statuses shown while the ports are added are kept too.
    m_dialer->AddPorts();
    gDialerPort = gPortTable[2].PortIndex;
}

Station::~Station()
{
    // The dialer goes first, while the port table and the status list it reports to still exist.
    m_dialer.reset();
    gPortTable.clear();
    Audio::setNullDevice(false);
}

void Station::dial(const QString &number)
{
    m_dialer->NumberToDial->setPlainText(number);
    press();
}

void Station::press()
{
    m_dialer->DialHangupButton->click();
}

QString Station::buttonTag() const
{
    return m_dialer->DialHangupButton->property("tag").toString();
}

bool Station::buttonEnabled() const
{
    return m_dialer->DialHangupButton->isEnabled();
}

QString Station::status() const
{
    return m_dialer->DialStatus->text();
}

QString Station::numberBox() const
{
    return m_dialer->NumberToDial->toPlainText();
}

} // namespace DialerStation

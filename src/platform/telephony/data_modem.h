#pragma once
// The data modem of a simulated modem-line call: AT command lines in, result lines out.
// Once it has connected ("ATA", or "ATD" answered by a driver fax machine) it carries the
// call's audio to and from the fax endpoint attached to it.

#include "platform/fax/fax_endpoint.h"
#include "platform/fax/fax_modem.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

namespace Tel {

class SimCall;

class DataModem : public Fax::Modem {
    Q_OBJECT
public:
    explicit DataModem(std::weak_ptr<SimCall> call);
    ~DataModem() override;

    void command(const QString &line) override;
    void attachEndpoint(Fax::Endpoint *endpoint) override;
    Fax::Endpoint *endpoint() const { return m_endpoint; }
    bool isConnected() const { return m_connected && !m_closed; }
    bool isClosed() const { return m_closed; }
    // The call stays until the line drops it.
    void close() override;

    // Whether an "AT" line consists only of the settings this modem accepts.
    static bool isSettingsLine(const QString &line);
    // Digits, the dialling modifiers and the tone keys.
    static bool isDialString(const QString &text);
    static int aliveCount();

private:
    std::weak_ptr<SimCall> m_call;
    QPointer<Fax::Endpoint> m_endpoint;
    bool m_connected = false;
    bool m_closed = false;
    bool m_dialling = false;
    std::weak_ptr<SimCall> m_ringing; // another line this modem dialled, until it answers

    void post(const QString &text);
    void answer();
    void startWaitingFax();
    void dial(const QString &dialString);
    void dialOutcome(const QString &number);
    void dialLine(int called);
    void lineAnswered();
    void stopRinging();
    std::shared_ptr<SimCall> liveCall() const;
};

// One AT command line as the fax modems read it (blanks and case aside).
struct AtLine {
    enum class Kind { Answer, Dial, HangUp, Settings, Unknown };
    Kind kind = Kind::Unknown;
    QString dialString; // Dial: what follows the D, blanks around it dropped
};
AtLine readAtLine(const QString &text);
// The modem command of a call on the address, in the driver's log and on the line console.
void noteModemCommand(int address, const QString &text);

// The modem of the live pass-through call whose "comm/datamodem" identifier is the handle,
// made at the first request and deleted with its call; nullptr (*error E_INVALIDSTATE) when
// no such call is up.
DataModem *openDataModem(quint32 portHandle, int *error = nullptr);
// The fax modem of the handle, a modem line's data modem or a SIP line's fax modem; nullptr
// (*error E_INVALIDSTATE) when no such call is up.
Fax::Modem *openFaxModem(quint32 portHandle, int *error = nullptr);

} // namespace Tel

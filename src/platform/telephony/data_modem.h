#pragma once
// The data modem of a simulated modem-line call: AT command lines in, result lines out.
// Once it has connected ("ATA", or "ATD" answered by a driver fax machine) it carries the
// call's audio to and from the fax endpoint attached to it.

#include "platform/fax/fax_endpoint.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

namespace Tel {

class SimCall;

class DataModem : public QObject {
    Q_OBJECT
public:
    explicit DataModem(std::weak_ptr<SimCall> call);
    ~DataModem() override;

    // One command line; its result line follows from the event loop.
    void command(const QString &line);
    // The endpoint that speaks on the line while the modem is connected (not owned).
    void attachEndpoint(Fax::Endpoint *endpoint);
    Fax::Endpoint *endpoint() const { return m_endpoint; }
    bool isConnected() const { return m_connected && !m_closed; }
    bool isClosed() const { return m_closed; }
    // On hook for good; the call stays until the line drops it.
    void close();

    // Whether an "AT" line consists only of the settings this modem accepts.
    static bool isSettingsLine(const QString &line);
    static int aliveCount();

signals:
    void resultLine(const QString &text);

private:
    std::weak_ptr<SimCall> m_call;
    QPointer<Fax::Endpoint> m_endpoint;
    bool m_connected = false;
    bool m_closed = false;
    bool m_dialling = false;

    void post(const QString &text);
    void answer();
    void dial(const QString &dialString);
    void dialOutcome(const QString &number);
    std::shared_ptr<SimCall> liveCall() const;
};

// The modem of the live pass-through call whose "comm/datamodem" identifier is the handle,
// made at the first request and deleted with its call; nullptr (*error E_INVALIDSTATE) when
// no such call is up.
DataModem *openDataModem(quint32 portHandle, int *error = nullptr);

} // namespace Tel

#pragma once
// The far end of a SIP line's calls in the tests, the SIP counterpart of BoardLine::Caller: a
// second SIP line of the same program. It rings, records what it hears from the answer on,
// speaks a wave, presses keys and hangs up, through the call-control model as any program
// would.

#include "platform/telephony/telephony.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

class SipCaller : public QObject {
public:
    // Calls from this address of the loaded lines; what it hears goes to the AVI file.
    SipCaller(int address, QString heardPath);
    ~SipCaller() override;

    // False when the call cannot be made or started.
    bool ring(const QString &destination);
    bool isConnected() const { return m_state == Tel::CS_CONNECTED; }
    bool hasEnded() const { return m_state == Tel::CS_DISCONNECTED; }
    // Starts speaking the wave; hasSpoken() once all of it went out.
    bool speak(const QString &wavePath);
    bool hasSpoken() const { return m_spoken; }
    bool pressKeys(const QString &keys);
    void hangUp();
    // What it heard, 8000 Hz 16-bit mono, once its recording has ended with the call.
    bool recordingEnded() const { return m_recordingEnded; }
    QByteArray heard() const;
    Tel::CallPtr call() const { return m_call; }

private:
    void onEvent(quint32 code, const Tel::Event &event);
    void startRecording();

    int m_address;
    QString m_heardPath;
    std::unique_ptr<Tel::TapiObject> m_tapi;
    Tel::CallPtr m_call;
    Tel::TerminalPtr m_recorder;
    Tel::TerminalPtr m_player;
    int m_state = Tel::CS_IDLE;
    bool m_spoken = false;
    bool m_recordingEnded = false;
};

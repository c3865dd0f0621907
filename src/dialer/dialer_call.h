#pragma once
// The dialer's own call, from the dial to its end: the telephony object it dials with (made at
// the first dial, shut down with its owner), the address and the call, and the streams of its
// IP and video calls. No widgets: it tells what happened through its signals, and the dialer
// window shows it.

#include "platform/telephony/telephony.h"
#include "telephony/call_media.h"

#include <QObject>
#include <QString>
#include <QtGlobal>

#include <memory>

class DialerCall : public QObject {
    Q_OBJECT
public:
    explicit DialerCall(QObject *parent = nullptr);
    ~DialerCall() override;

    // Places a call to destination from the address of the port: to an IP address with the
    // caller's identity and the operator's terminals in the IP editions, with video where the
    // video edition's address offers it, set as the operator's sound controls are. False when it
    // failed before the connect started; the call is then forgotten.
    bool dial(qint32 port, const QString &destination, const CallMedia::SoundControls &sound);
    // Why the last dial failed before its connect started.
    enum class DialFailure { Line, Address, Refused };
    DialFailure lastFailure() const { return m_failure; }
    // Ends the call normally; nothing without one.
    void hangUp();
    // Nothing without a call.
    void sendDigits(const QString &digits);
    // The user-user information the far end sent, decoded, then released for the next.
    QString takeUserUserInfo();

    // The telephony object's events.
    void gobjTapiWithEvents_Event(quint32 TapiEvent, const Tel::Event &pEvent);

    // None between calls.
    const Tel::CallPtr &call() const { return m_call; }
    // The address of the last dial.
    const Tel::AddressPtr &address() const { return m_address; }
    // 1 while the call exists, else 0.
    qint32 count() const { return m_count; }
    CallMedia::CallMediaState &media() { return m_media; }

    // Writes the text and the time to the dialer's log while debugging is on.
    static void trace(const QString &text);

Q_SIGNALS:
    void countChanged(qint32 count);
    // A disconnected call is still held while this is told, and forgotten after.
    void stateChanged(qint32 state, qint32 cause, const Tel::CallPtr &call);
    // Information on the call changed: the far end may have sent user-user information.
    void infoChanged();

private:
    bool placeCall(qint32 port, const QString &destination, const CallMedia::SoundControls &sound);
    bool makeTapiObject();
    Tel::CallPtr createCall(const QString &destination, int *error) const;
    void selectIpTerminals(const CallMedia::SoundControls &sound);
    void forget();
    void setCount(qint32 count);

    std::unique_ptr<Tel::TapiObject> m_tapi;
    Tel::AddressPtr m_address;
    Tel::CallPtr m_call;
    qint32 m_count = 0;
    DialFailure m_failure = DialFailure::Line;
    CallMedia::CallMediaState m_media;
};

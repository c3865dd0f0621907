#pragma once
// Inside of the simulated provider: shared by the object model (sim_provider.cpp), the older
// line interface (sim_line_device.cpp) and the test driver (sim_driver.cpp). Not for callers.

#include "platform/telephony/line_device.h"
#include "platform/telephony/sim_driver.h"
#include "platform/telephony/telephony.h"

#include <QElapsedTimer>
#include <QMap>
#include <QPointer>

#include <functional>

namespace Tel {

class SimCall;
class SimTerminal;

struct SimLine {
    enum class Terminals { Yes, No, Error };
    QString name;
    QString provider; // as the file gives it
    qint32 addressTypes = 0;
    Terminals terminals = Terminals::Yes;
    qint32 waveOut = 0;
    bool video = false;
    bool camera = false;
    QMap<int, qint32> capabilities;
    SimDriver::Fate outgoingFate = SimDriver::Fate::Answer;
    SimDriver::Fate consultationFate = SimDriver::Fate::Answer;

    // Lines that ring before they are answered (boards and modems); ISDN and IP lines offer once.
    bool rings() const;
    bool isModem() const;
};

struct SimRegistration {
    QPointer<TapiObject> object;
    int address = 0;
    bool owner = false;
    bool monitor = false;
    int mediaTypes = 0;
    int callbackInstance = 0;
    int cookie = 0;
};

struct SimLineApp {
    LineCallback callback;
};
struct SimOpenLine {
    quint32 app = 0;
    int address = 0;
    quint32 instance = 0;
};
struct SimConsultation {
    quint32 line = 0;
    std::weak_ptr<SimCall> original;
};
struct SimPhone {
    quint32 app = 0;
    quint32 instance = 0;
};

class Provider : public QObject {
public:
    static Provider &instance();

    void reset();
    // Reads the address file (writing the defaults first when missing); false on failure.
    bool load();
    const SimLine *line(int address) const;
    SimLine *line(int address);
    int lineCount() const { return int(m_lines.size()); }

    qint64 nowMs() const;
    int toRealMs(qint64 simulatedMs) const;
    void setSpeedUp(double factor);
    // Runs a step after a simulated delay, on the event loop.
    void after(qint64 simulatedMs, std::function<void()> step);

    void post(TapiObject *object, const Event &event);
    // Posts a callback message to one open line; dropped when the line has closed meanwhile.
    void postLine(
        quint32 line, quint32 device, quint32 message, quint32 param1, quint32 param2 = 0, quint32 param3 = 0);
    // Posts to every open line of an address.
    void postLinesOf(int address, quint32 device, quint32 message, quint32 param1, quint32 param2 = 0);
    quint32 nextHandle() { return m_nextHandle++; }

    QList<SimRegistration> registrationsOf(int address) const;
    std::shared_ptr<SimCall> callByHandle(quint32 handle) const;

    // State open to the three parts of the provider.
    QList<SimLine> m_lines;
    QList<SimRegistration> m_registrations;
    QList<std::shared_ptr<SimCall>> m_calls;
    SimDriver::Log m_log;
    QMap<quint32, SimLineApp> m_lineApps;
    QMap<quint32, SimOpenLine> m_openLines;
    QMap<quint32, SimConsultation> m_consultations;
    QMap<quint32, SimLineApp> m_phoneApps;
    QMap<quint32, SimPhone> m_phones;
    bool m_loaded = false;
    bool m_initializeFails = false;
    int m_ringIntervalMs = 6000;
    int m_hubBeforeRings = -1; // -1: by edition
    int m_nextCookie = 1;

private:
    Provider();
    double m_speedUp = 1.0;
    qint64 m_simulatedBase = 0;
    QElapsedTimer m_clock;
    quint32 m_nextHandle = 0x1001;
};

class SimCall final : public Call {
public:
    SimCall(int address, bool outgoing);

    AddressPtr address() const override;
    int state() const override { return m_state; }
    int privilege() const override { return m_privilege; }
    quint32 handle() const override { return m_handle; }
    QString callerIdNumber() const override { return m_callerId; }
    QString callerIdName() const override { return m_callerName; }
    QString calledIdNumber() const override { return m_calledId; }
    QByteArray userUserInfo() const override { return m_userUserInfo; }
    int setUserUserInfo(const QByteArray &bytes) override;
    int releaseUserUserInfo() override;
    int bearerMode() const override { return m_bearerMode; }
    int setBearerMode(int mode) override;
    int answer() override;
    int connect(bool synchronous) override;
    int disconnect(int code) override;
    int setMediaType(int mediaType) override;
    int selectTerminal(const TerminalPtr &terminal) override;
    int unselectTerminal(const TerminalPtr &terminal) override;
    TerminalPtr requestTerminal(const QString &terminalClass, int mediaType, int direction, int *error) override;
    QList<StreamPtr> streams() override;
    int detectDigits(int digitMode) override;
    int generateDigits(const QString &digits, int digitMode) override;
    int detectTones(const QList<DetectTone> &tones) override;
    QByteArray deviceId(const QString &deviceClass, int *error) const override;

    // Provider side.
    void setState(int state, int cause);
    void postToObservers(Event event);
    void farEndHangUp();
    void receiveKey(QChar key);
    void receiveAudio(const QByteArray &format, const QByteArray &samples);
    void restartToneWatch(qint64 extraMs);
    void ringOnce(int ringsLeft);

    int m_address;
    bool m_outgoing;
    bool m_foreign = false;
    int m_state = CS_IDLE;
    int m_privilege = CP_OWNER;
    quint32 m_handle;
    QString m_callerId;
    QString m_callerName;
    QString m_calledId;
    QString m_destination;
    QByteArray m_userUserInfo;
    int m_bearerMode = LINEBEARERMODE_VOICE;
    int m_mediaTypes = TAPIMEDIATYPE_AUDIO;
    int m_digitMode = 0;
    quint32 m_monitorMedia = 0;
    QList<DetectTone> m_tones;
    int m_toneGeneration = 0;
    QPointer<TapiObject> m_creator;
    QList<QPointer<TapiObject>> m_observers;
    QList<TerminalPtr> m_selected;
    QList<StreamPtr> m_streams;

private:
    void endMedia();
    void placeOutcome(SimDriver::Fate fate);
};

} // namespace Tel

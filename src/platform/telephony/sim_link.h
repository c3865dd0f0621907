#pragma once
// The audio between a simulated call's line side and its far end, exchanged in 20 ms blocks
// in lockstep. The far end is a driver fax machine, or the line side of another line's call
// (one line of the program calling another). A line side is the call's data modem once it has
// connected, else the voice call, which sends silence and listens for the fax tone.
//
// While either side is not a fax endpoint the link follows the provider's clock; while both
// are it runs flat out, in slices that leave the event loop its turn, so the T.30 timers of
// both ends follow the line's audio rather than the wall clock.

#include "platform/telephony/sim_driver.h"

#include <QObject>
#include <QTimer>

#include <memory>

struct modem_connect_tones_rx_state_s;

namespace Fax {
class Endpoint;
}

namespace Tel {

class SimCall;

// A fax machine at the far end of a call: it sends one file or receives into one, reports
// its outcome to the log and the watchers, and a sending machine goes on hook once done.
class SimFaxMachine : public QObject {
    Q_OBJECT
public:
    enum class Role { Sending, Receiving };
    SimFaxMachine(int address, Role role, const QString &file, const QString &ident);
    ~SimFaxMachine() override;

    Fax::Endpoint &endpoint() { return *m_endpoint; }
    // Blocks of audio since the machine's fax ended; a sending machine hangs up after a few.
    int blocksSinceEnd() const { return m_blocksSinceEnd; }
    void countBlock();
    // The call has gone: the fax ends as a dropped call.
    void callGone();
    bool hasEnded() const;
    bool isSending() const { return m_role == Role::Sending; }
    static int aliveCount();

private:
    int m_address;
    Role m_role;
    QString m_file;
    std::unique_ptr<Fax::Endpoint> m_endpoint;
    int m_blocksSinceEnd = 0;
    bool m_callGone = false;
    void report(int code, const QString &text);
};

// Listens in what a voice call hears for a fax machine: the calling tone (CNG) of one that
// calls, or the answer of one that answers (its CED, or the V.21 preamble of its first message
// when it sends no CED). The simulated lines and the SIP lines listen with it alike.
class FaxToneWatch {
public:
    enum class Tone { Calling, Answer };
    explicit FaxToneWatch(Tone tone = Tone::Calling);
    ~FaxToneWatch();
    FaxToneWatch(const FaxToneWatch &) = delete;
    FaxToneWatch &operator=(const FaxToneWatch &) = delete;
    // True once the tone has been heard.
    bool hear(const qint16 *samples, int count);

private:
    static bool isTone(Tone tone, int code);

    modem_connect_tones_rx_state_s *m_detector = nullptr;
    Tone m_tone;
    bool m_heard = false;
};

class SimLink : public QObject {
    Q_OBJECT
public:
    SimLink(SimCall &call, std::unique_ptr<SimFaxMachine> machine);
    // Between two lines' calls; each one ending hangs up the other.
    SimLink(SimCall &call, const std::shared_ptr<SimCall> &peer);
    ~SimLink() override;

    // One of the ends has gone: the machine ends (a dropped call unless it had ended), the
    // other line's call is hung up, and the link carries nothing more.
    void stop();
    bool isFlatOut() const;
    static int aliveCount();

    static constexpr int kBlockMs = 20;
    static constexpr int kFlatOutSlice = 50; // blocks per event-loop turn
    static constexpr int kHangUpAfterBlocks = 25; // 500 ms of audio after a sender's end

private:
    SimCall &m_call;
    std::unique_ptr<SimFaxMachine> m_machine; // or:
    std::weak_ptr<SimCall> m_peer;
    std::weak_ptr<SimCall> m_callHeld; // m_call, for a link between lines
    QTimer m_timer;
    qint64 m_baseMs = 0; // provider time at which block m_baseBlocks was due
    qint64 m_baseBlocks = 0;
    qint64 m_blocks = 0;
    bool m_stopped = false;
    bool m_hangUpAsked = false;

    void tick();
    void step();
    void rebase();
    void start();
    Fax::Endpoint *farEndpoint() const;
    void farTransmit(qint16 *block);
    void farReceive(const qint16 *block);
};

} // namespace Tel

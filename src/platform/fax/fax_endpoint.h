#pragma once
// One T.30 fax endpoint: it calls or answers, sends one fax TIFF or receives into one, and
// reports what happens. It runs over 8 kHz 16-bit audio, 20 ms blocks each way (a simulated
// line's data modem, a SIP call's G.711), or over T.38, IFP packets each way (a SIP call's
// UDPTL); a fax that began on audio can move to T.38 when the call's media changes. The caller
// carries the audio or the packets; the endpoint knows nothing of telephony.
//
// Threads: the driver (the line's modem) calls transmit/receive or advance/receiveIfp, and
// terminate, on its own thread, while the program's thread reads the state; every public
// method may be called from any thread, and spandsp is never entered by two at once. Signals
// are emitted by the thread whose call caused them, after the call's work and outside the
// endpoint's lock: a receiver with a context object on another thread gets them queued.

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

namespace Fax {

constexpr int kBlockSamples = 160; // 20 ms at 8000 Hz

class Endpoint : public QObject {
    Q_OBJECT
public:
    enum class Role { Calling, Answering };
    enum class Transport { Audio, T38 };
    struct Options {
        Role role = Role::Answering;
        QString ident; // station ident; spandsp takes at most 20 characters: the rest is cut
        bool ecm = true;
        QString sendFile; // a fax TIFF to send, or empty
        QString receiveFile; // the TIFF to receive into, or empty
    };
    // T.38 as the call's session description settled it.
    struct T38Options {
        enum class RateManagement { TransferredTcf, LocalTcf };
        int version = 0; // T38FaxVersion, 0..3
        int maxBitRate = 14400; // T38MaxBitRate: the fastest image modem offered
        RateManagement rateManagement = RateManagement::TransferredTcf; // UDPTL transfers it
        int farMaxDatagram = 400; // T38FaxMaxDatagram of the far end: the longest IFP it takes
    };
    // One IFP packet to send; `repeats` is how often spandsp would have it sent (indicators
    // and the ends of bursts more than once), for the transport's redundancy.
    using IfpSender = std::function<void(const uint8_t *ifp, int length, int repeats)>;

    // On audio.
    explicit Endpoint(const Options &options, QObject *parent = nullptr);
    // On T.38 from the start.
    Endpoint(const Options &options, const T38Options &t38, QObject *parent = nullptr);
    ~Endpoint() override;

    // Audio: the next block the endpoint sends (silence fills what spandsp leaves, and all of
    // it on T.38).
    void transmit(qint16 *block);
    // Audio: the block the endpoint hears (nothing on T.38).
    void receive(const qint16 *block);

    // T.38: where the packets go. The sender is called from inside advance() and
    // receiveIfp(), on their thread, outside the endpoint's lock; it must not call back.
    void setIfpSender(IfpSender sender);
    // T.38: a packet the transport delivered, in order; gaps in `sequence` are lost packets.
    void receiveIfp(const uint8_t *ifp, int length, uint16_t sequence);
    // T.38: the call's time moved on by `samples` (8 kHz): timers run and what is due is sent.
    void advance(int samples);

    // The call's media became T.38: the fax on audio ends unreported and T.30 starts afresh
    // over T.38 with the same role, ident and files (a receive file begun is started over).
    // What was reported before is not reported again. False when it already runs on T.38 or
    // has finished.
    bool switchToT38(const T38Options &t38);
    Transport transport() const;

    // The call has gone: the fax ends now (spandsp's "call dropped" unless already ended).
    void terminate();

    bool isFinished() const;
    int completionCode() const;
    QString completionText() const;
    // Confirmed (sending), or received and whole in the receive file (receiving).
    int pagesDone() const;
    // Receiving: pages received whose writing failed (a full disk). The first of them was
    // never confirmed: the fax ended before its answer, and the file holds the pages before it.
    int pagesNotStored() const;
    // Why the file could not be cut back to its whole pages (it is kept as it is); else empty.
    QString storeProblem() const;
    QString remoteIdent() const;

    // Endpoints alive now, for the checks that nothing outlives its call.
    static int aliveCount();

    struct State; // spandsp's side, out of the header

signals:
    // Emitted after the call that caused them, never from inside spandsp: a slot may
    // deleteLater() the endpoint, not delete it, and no connection may block on another thread.
    void remoteIdentReceived(const QString &ident);
    void pageStarted(int page); // 1-based
    void pageSent(int page); // the sender has sent the page's post-page command
    void pageEnded(int pagesDone);
    void finished(int code, const QString &text);
    void traceLine(const QString &text);

private:
    std::unique_ptr<State> m_state;
    void emitPending();
    void sendPendingIfps();
};

} // namespace Fax

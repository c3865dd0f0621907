#pragma once
// One T.30 fax endpoint on 8 kHz 16-bit audio, 20 ms blocks each way: it calls or answers,
// sends one fax TIFF or receives into one, and reports what happens. The caller carries the
// audio (a simulated line, a data modem); the endpoint knows nothing of telephony.

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace Fax {

constexpr int kBlockSamples = 160; // 20 ms at 8000 Hz

class Endpoint : public QObject {
    Q_OBJECT
public:
    enum class Role { Calling, Answering };
    struct Options {
        Role role = Role::Answering;
        QString ident; // station ident; spandsp takes at most 20 characters: the rest is cut
        bool ecm = true;
        QString sendFile; // a fax TIFF to send, or empty
        QString receiveFile; // the TIFF to receive into, or empty
    };

    explicit Endpoint(const Options &options, QObject *parent = nullptr);
    ~Endpoint() override;

    // The next block the endpoint sends (silence fills what spandsp leaves).
    void transmit(qint16 *block);
    // The block the endpoint hears.
    void receive(const qint16 *block);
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
    QString storeProblem() const { return m_storeProblem; }
    QString remoteIdent() const;

    // Endpoints alive now, for the checks that nothing outlives its call.
    static int aliveCount();

    struct State; // spandsp's side, out of the header

signals:
    // Emitted after the block that caused them, never from inside spandsp: a slot may
    // deleteLater() the endpoint, not delete it.
    void remoteIdentReceived(const QString &ident);
    void pageStarted(int page); // 1-based
    void pageSent(int page); // the sender has sent the page's post-page command
    void pageEnded(int pagesDone);
    void finished(int code, const QString &text);
    void traceLine(const QString &text);

private:
    std::unique_ptr<State> m_state;
    QString m_storeProblem;
    void emitPending();
    void endUnstoredReceive();
};

} // namespace Fax

#pragma once
// A relay between two SIP lines of one test, on 127.0.0.1, that carries their calls' media
// over a poor network. The caller dials the relay's port; each SIP message goes on at once to
// the other side, its Contact and its description's streams rewritten to ports of the relay
// facing the side it goes to, so that the calls' requests and every stream (sound, picture,
// fax) pass through it. Media datagrams are dropped and delayed as its seeded random sources
// say: the same seed takes the same decisions, packet for packet each way. It runs in a thread of its
// own, so its delays do not wait on the test's event loop.

#include <QByteArray>
#include <QtGlobal>

#include <atomic>
#include <memory>
#include <thread>

class LossyRelay {
public:
    struct Network {
        double lostShare = 0; // of the media datagrams, each way
        // Each media datagram is held between 0 and this: as many of the 20 ms datagrams that
        // follow it the same way go before it.
        int jitterMs = 0;
        quint32 seed = 1;
    };

    explicit LossyRelay(const Network &network);
    ~LossyRelay();
    LossyRelay(const LossyRelay &) = delete;
    LossyRelay &operator=(const LossyRelay &) = delete;

    // The calls go on to the line listening on the port; false when the relay's sockets cannot
    // be opened.
    bool start(quint16 answererPort);
    // Where the caller's INVITE goes.
    quint16 port() const { return m_callerFacingPort; }
    int lostMedia() const { return m_lost; }

    struct State; // the thread's own, out of the header

private:
    void run();

    std::unique_ptr<State> m_state;
    quint16 m_callerFacingPort = 0;
    std::atomic<int> m_lost { 0 };
    std::atomic<bool> m_stopping { false };
    std::thread m_thread;
};

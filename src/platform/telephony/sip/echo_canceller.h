#pragma once
// Takes the far end's voice out of the microphone where the room carried it back from the
// speaker, so the far end does not hear itself. An adaptive filter (speexdsp's acoustic echo
// canceller) learns the room from what the speaker played; it follows an echo up to the tail.

#include <QtGlobal>

#include <memory>

namespace Tel {

class EchoCanceller {
public:
    EchoCanceller(int frameSamples, int tailMs, int sampleRate);
    ~EchoCanceller();
    EchoCanceller(const EchoCanceller &) = delete;
    EchoCanceller &operator=(const EchoCanceller &) = delete;

    // One frame of the microphone, in place; played: the speaker's frame of the same moment.
    void cancel(qint16 *microphone, const qint16 *played);
    // Forgets the room learnt.
    void reset();

private:
    struct State;
    std::unique_ptr<State> d;
};

} // namespace Tel

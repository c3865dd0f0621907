/*
 * Wraps the speexdsp echo canceller: the constructor sizes it, each cancel() filters one frame
 * through a scratch buffer back into the microphone's, and reset() restarts its learning.
 */
#include "platform/telephony/sip/echo_canceller.h"

#include <speex/speex_echo.h>

#include <cstring>
#include <vector>

namespace Tel {

struct EchoCanceller::State {
    SpeexEchoState *echo = nullptr;
    std::vector<spx_int16_t> cleaned;

    ~State()
    {
        if (echo)
            speex_echo_state_destroy(echo);
    }
};

EchoCanceller::EchoCanceller(int frameSamples, int tailMs, int sampleRate)
    : d(std::make_unique<State>())
{
    // speexdsp takes the tail in samples: 128 ms at 8000 Hz gives 128 * 8000 / 1000 = 1024.
    d->echo = speex_echo_state_init(frameSamples, tailMs * sampleRate / 1000);
    speex_echo_ctl(d->echo, SPEEX_ECHO_SET_SAMPLING_RATE, &sampleRate);
    d->cleaned.resize(size_t(frameSamples));
}

EchoCanceller::~EchoCanceller() = default;

void EchoCanceller::cancel(qint16 *microphone, const qint16 *played)
{
    speex_echo_cancellation(d->echo, microphone, played, d->cleaned.data());
    // Copies exactly the frameSamples set at construction, so both callers' buffers must hold that
    // many.
    std::memcpy(microphone, d->cleaned.data(), d->cleaned.size() * sizeof(spx_int16_t));
}

void EchoCanceller::reset()
{
    speex_echo_state_reset(d->echo);
}

} // namespace Tel

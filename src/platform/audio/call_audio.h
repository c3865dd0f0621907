#pragma once
// The sound card's side of a call carried over the network: full duplex, in 20 ms frames of
// 8000 Hz 16-bit mono. The network's thread takes the microphone's frames and gives the
// speaker's; the devices belong to the thread that opened the endpoint, which also closes it.
// On a desktop these are the default input and output (Qt Multimedia); under the null devices
// the microphone says the null input's wave, then silence, and the speaker keeps what it
// played: PARLOMAX_NULL_SOUND_PLAYED names a wave file it is written to when a call whose
// speaker played ends.

#include <QtGlobal>

#include <atomic>
#include <memory>

namespace Audio {

constexpr int kCallSampleRate = 8000;
constexpr int kCallFrameSamples = kCallSampleRate / 50;
// Volumes run from 0 (silence) to 65535, which passes the frames as they are: a volume is the
// share of the full level, as a sound card's is, so no volume makes a frame louder or clips it.
constexpr int kMaxCallVolume = 65535;

class CallEndpoint {
public:
    virtual ~CallEndpoint() = default;

    // Any thread: the microphone's next frame at its volume (silence while it has none), and
    // a frame for the speaker, played at its volume.
    void capture(qint16 *frame);
    void render(const qint16 *frame);
    void setMicrophoneVolume(int volume);
    void setSpeakerVolume(int volume);
    // The opening thread: the call has ended; the devices stop.
    virtual void close() = 0;

protected:
    virtual void readMicrophone(qint16 *frame) = 0;
    virtual void playSpeaker(const qint16 *frame) = 0;

private:
    std::atomic<int> m_microphoneVolume { kMaxCallVolume };
    std::atomic<int> m_speakerVolume { kMaxCallVolume };
};

// The null endpoint while the null devices are on, the desktop's otherwise. A device that
// cannot be opened, or fails during the call, is traced on "tapi" and stays silent: the call
// goes on.
std::shared_ptr<CallEndpoint> openCallEndpoint();

} // namespace Audio

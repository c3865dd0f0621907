#pragma once
// The speaker and the microphone of an address: one object per direction for as long as the
// address's lines are loaded, so the level set on it holds from call to call. Selected on a
// call that carries sound over the network, it joins the call to the sound card's endpoint.

#include "platform/telephony/telephony.h"

namespace Audio {
class CallEndpoint;
}

namespace Tel {

class StaticAudioTerminal final : public Terminal {
public:
    explicit StaticAudioTerminal(int direction);

    QString terminalClass() const override;
    QString name() const override;
    int mediaType() const override { return TAPIMEDIATYPE_AUDIO; }
    int direction() const override { return m_direction; }
    // Active while it carries a call.
    int state() const override { return m_endpoint ? TMS_ACTIVE : TMS_IDLE; }
    int volume() const override { return m_volume; }
    int setVolume(int volume) override;

    void join(const std::shared_ptr<Audio::CallEndpoint> &endpoint);
    void leave() { m_endpoint.reset(); }

private:
    void applyVolume();

    int m_direction;
    int m_volume = kStartVolume;
    std::shared_ptr<Audio::CallEndpoint> m_endpoint;
};

} // namespace Tel

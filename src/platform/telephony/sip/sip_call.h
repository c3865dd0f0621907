#pragma once
// The calls of the SIP lines as the call-control model shows them. They share the simulated
// provider's registrations and posting, so windows and monitors hear of them as of any
// other call; the SIP agent (sip_agent.h) carries their signalling.

#include "platform/telephony/sim_provider.h"
#include "platform/telephony/sip/sip_line_config.h"
#include "platform/telephony/sip/sip_media.h"
#include "platform/telephony/sip/sip_video.h"

namespace Tel {

struct SipEvent;
class SipCallVideo;
class SipFaxModem;
class SipFileTerminal;

class SipCall final : public ProviderCall {
public:
    SipCall(int address, bool outgoing, int id);
    ~SipCall() override;

    int state() const override { return m_state; }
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
    int selectTerminal(const TerminalPtr &terminal) override;
    int selectTerminalOnStream(const TerminalPtr &terminal, int streamMediaType, int streamDirection) override;
    int unselectTerminal(const TerminalPtr &terminal) override;
    TerminalPtr requestTerminal(const QString &terminalClass, int mediaType, int direction, int *error) override;
    QList<StreamPtr> streams() override;
    int detectDigits(int digitMode) override;
    int generateDigits(const QString &digits, int digitMode) override;
    int detectTones(const QList<DetectTone> &tones) override;
    QByteArray deviceId(const QString &deviceClass, int *error) const override;
    // While G3 fax is monitored the call listens for a calling fax's tone, reported once.
    void monitorMedia(quint32 mediaModes) override;

    // From the agent's events.
    void setState(int state, int cause);
    void answered();
    void ended(int cause);
    void established();
    void receiveUserUserInfo(const QByteArray &bytes);
    void userUserInfoSent();
    // The file terminal whose audio the call sends, and the one that keeps what it hears.
    void playing(const std::shared_ptr<SipFileTerminal> &terminal) { m_player = terminal; }
    void recording(const std::shared_ptr<SipFileTerminal> &terminal) { m_recorder = terminal; }
    void playedOut();
    void heard();
    void receiveKey(QChar key);
    void keysSent();
    void faxToneHeard();
    void answerToneHeard();
    // Where the call's fax runs now ("T.38" or "G.711"), or the status that refused T.38.
    void faxTransport(const QString &transport, int refusal);

    // A fax call: the modem of its pass-through call, made at the first request.
    SipFaxModem *faxModem();
    // A data call made without a destination: it is off hook and waits for its modem to dial.
    bool waitsForModemDial() const { return m_dataCall && m_state == CS_CONNECTED && !m_dialling && !m_established; }
    // The modem dials the destination over SIP; false when the line cannot call it.
    bool dialByModem(const QString &destination);
    void hangUpModemDial();
    // The SIP session of the call is up: the far end is there to fax with.
    bool hasFarEnd() const { return m_state == CS_CONNECTED && (!m_dataCall || m_established); }
    // The call carries video both ways: it gets the video streams and terminals.
    void carryVideo(std::shared_ptr<SipVideo> video);
    void pictureArrived();

    int m_id;
    int m_state = CS_IDLE;
    bool m_dialling = false; // connect() sent the INVITE; no final answer yet
    QString m_callerId;
    QString m_callerName;
    QString m_calledId;
    QString m_requestUri;
    bool m_established = false; // the agent's session is up: INFO may go
    QByteArray m_userUserInfo; // delivered, not yet released
    QList<QByteArray> m_waitingUserUserInfo; // received after it
    QByteArray m_inviteUserUserInfo; // what the INVITE carries
    QList<QByteArray> m_unsentUserUserInfo; // for INFOs, one outstanding at a time
    bool m_infoOutstanding = false;
    int m_bearerMode = LINEBEARERMODE_VOICE;
    bool m_dataCall = false;
    SipFaxModem *m_faxModem = nullptr;
    QList<TerminalPtr> m_selected;
    QList<StreamPtr> m_streams;
    std::shared_ptr<SipAudio> m_audio;
    std::weak_ptr<SipFileTerminal> m_player;
    std::weak_ptr<SipFileTerminal> m_recorder;
    int m_digitMode = 0; // detected digits are reported while not 0
    bool m_faxToneHeard = false;
    std::shared_ptr<Audio::CallEndpoint> m_endpoint; // while a static terminal carries the call
    std::shared_ptr<SipVideo> m_video; // a call with video
    std::shared_ptr<SipCallVideo> m_videoTerminals;

private:
    int takeOffHook();
    void endMedia();
    // Joins the call to the sound card while it is connected and a static terminal is
    // selected, and leaves it otherwise.
    void updateEndpoint();
    void deliverUserUserInfo(const QByteArray &bytes);
    void sendNextUserUserInfo();
};

// Starts the agent with the SIP lines of the address file, or stops it when there are none;
// the calls of the lines before end.
void startSipLines(const QList<SipLineConfig> &lines);
void stopSipLines();
// Why the registrar does not hold the SIP line's account; empty while it does or without one.
QString sipRegistrationFailure(int address);
bool sipRegistrationPending(int address);

// The call of a SIP line with the handle, while the line has it; nullptr when none.
std::shared_ptr<SipCall> sipCallByHandle(quint32 handle);
// The calls a SIP line has, ringing, being made or up.
int sipLiveCallCount(int address);
// The SIP line's live pass-through call; nullptr when none.
std::shared_ptr<SipCall> sipFaxCallOf(int address);
// SIP lines take fax calls in the editions that fax.
bool sipLinesFax();

// A new outgoing call on a SIP line; nullptr with *error E_INVALIDARG when the destination
// is not one the line may call. A data call without a destination, on a line that faxes,
// waits for its modem to dial.
CallPtr createSipCall(TapiObject *object, int address, const QString &destination, int mediaTypes, int *error);

} // namespace Tel

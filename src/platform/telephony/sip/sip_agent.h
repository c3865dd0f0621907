#pragma once
// The SIP user agents of the SIP lines. libre runs in one thread of its own: the program's
// thread reaches it through a message queue, except for the answer to an offered call, which
// it sends itself inside the loop's lock so that no thread switch comes before the 200; what
// happens on the lines comes back posted to the program's thread.

#include "platform/telephony/sip/sip_line_config.h"
#include "platform/telephony/sip/sip_media.h"
#include "platform/telephony/sip/sip_video.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace Fax {
class Endpoint;
}

namespace Tel {

// What a line saw; cause is a CEC_* value.
struct SipEvent {
    enum class Kind {
        Offered, // an INVITE the line accepted: it is ringing
        Progress, // the far end of an outgoing call rings
        Answered, // the call is up
        Ended, // the call ended with the cause
        Refused, // an INVITE from an address the line does not take calls from (403)
        UserUserInfo, // user-user information came in an INFO
        UserUserInfoSent, // the far end answered the INFO that carried ours
        Registering, // the line's REGISTER went out; the registrar has not answered yet
        Registered, // the registrar took the line's registration
        RegistrationFailed, // the registrar refused it or did not answer; it is tried again later
        Trace, // a line of the "tapi" trace
        PlayedOut, // what the call was given to send has gone
        Heard, // frames the call heard wait in its audio
        Key, // the far end pressed the key in text
        KeysSent, // the keys the call was given have gone
        Picture, // a picture from the far end waits in the call's video
        FaxTone, // the call heard a calling fax's tone
        AnswerTone, // the call heard a fax answer
        // The call's fax moved to another transport, or stays where it was: text "T.38" or
        // "G.711"; cause 0, or the SIP status (or 408 without an answer) that refused T.38.
        FaxTransport,
    };
    Kind kind = Kind::Trace;
    int call = 0;
    int address = 0;
    int cause = 0;
    QString callerId;
    QString callerName;
    QString calledId;
    QString source;
    QString text;
    QByteArray bytes; // Offered: what the INVITE carried; UserUserInfo: what came
    std::shared_ptr<SipAudio> audio; // Offered: the call's sound
    std::shared_ptr<SipVideo> video; // Offered: the call's picture, when the line took the offered video
};

// User-user information larger than this is refused (413).
constexpr int kMaxUserUserInfoBytes = 8192;
// Received user-user information waiting for its release beyond the one delivered.
constexpr int kMaxWaitingUserUserInfo = 16;

class SipAgentLoop;

class SipAgent : public QObject {
public:
    static SipAgent &instance();
    ~SipAgent() override;

    // Starts the lines in the agent's thread and returns once they listen (or failed, which
    // is traced); the running lines end first.
    void start(const QList<SipLineConfig> &lines);
    void stop();
    bool isRunning() const { return bool(m_loop); }
    // Where the events go, on the program's thread.
    void setEventHandler(std::function<void(const SipEvent &)> handler) { m_handler = std::move(handler); }

    int newCall();
    // The sound of a call, telling the program's thread of what happens to it.
    static std::shared_ptr<SipAudio> newAudio(int call, int address);
    // The picture of a call made or taken with video, telling the program's thread of pictures.
    static std::shared_ptr<SipVideo> newVideo(int call, int address);
    // The user-user information, when any, rides on the INVITE. A call given a video offers a
    // video stream beside the sound.
    void dial(int call, int address, const QString &requestUri, const std::shared_ptr<SipAudio> &audio,
        const QByteArray &userUserInfo = {}, const std::shared_ptr<SipVideo> &video = nullptr);
    void answer(int call);
    // An offered call refused with the status (603 rejected, 486 busy).
    void reject(int call, int status);
    // CANCEL or BYE as the call stands.
    void hangUp(int call);
    // Keys as telephone-events; "," pauses.
    void sendKeys(int call, const QByteArray &keys);
    // User-user information in an INFO of the answered call.
    void sendUserUserInfo(int call, const QByteArray &bytes);
    // The program let go of the user-user information it was given: one more may wait.
    void releaseUserUserInfo(int call);
    // The fax endpoint speaks on the call: on its sound (G.711) until the call's media moves to
    // T.38 (asked for by either side), where the agent moves it onto the fax stream and
    // switches it over. Null lets go: it returns once the agent's thread no longer touches the
    // endpoint before. FaxTransport events tell where the fax runs.
    void carryFax(int call, Fax::Endpoint *endpoint);
    // Asks the far end to carry the call's fax by T.38 (a re-INVITE), when the line allows it.
    void requestT38(int call);
    // Registers the line with its registrar again after a failure.
    void registerLine(int address);

    // From the agent's thread.
    void post(const SipEvent &event);

private:
    SipAgent() = default;
    void dialVia(int call, int address, const QByteArray &requestUri, const std::optional<struct sa> &nextHop,
        const std::shared_ptr<SipAudio> &audio, const QByteArray &userUserInfo, const std::shared_ptr<SipVideo> &video);
    // The call ends as one to an address that does not exist.
    void endUnresolved(int call, int address, const QString &host, const QString &why);
    void forgetLookups();

    std::unique_ptr<SipAgentLoop> m_loop;
    std::map<int, int> m_lookups; // a call's host name lookup, by call
    std::function<void(const SipEvent &)> m_handler;
};

} // namespace Tel

/*
 * Places and follows the dialer's own single call through the telephony backend. dial creates the
 * backend object on first use, takes the port's address, creates the call and connects it; from
 * then on the backend's events drive the state, and the disconnected event drops the call. m_count
 * mirrors this as 1 or 0 and is announced through countChanged. After a failed dial, m_failure
 * holds the reason.
 */
#include "dialer/dialer_call.h"

#include "core/app_state.h"
#include "core/debug_log.h"
#include "core/edition_and_units.h"
#include "core/settings.h"
#include "platform/telephony/backend.h"
#include "telephony/user_user_info.h"

#include <QDateTime>

namespace {

const quint32 kDialerEventFilter = 0x1FFFF;

bool usesCamera()
{
    return Settings::read(QStringLiteral("ipdialer"), QStringLiteral("usecamera"), QStringLiteral("1")) == u"1";
}

} // namespace

DialerCall::DialerCall(QObject *parent)
    : QObject(parent)
{
}

// Its calls stay with the provider; only the object's registrations end.
DialerCall::~DialerCall()
{
    if (m_tapi)
        m_tapi->shutdown();
}

void DialerCall::trace(const QString &text)
{
    if (gDebugOn == 1)
        DebugLog(QStringLiteral("dialer"), text + QDateTime::currentDateTime().toString());
}

bool DialerCall::dial(qint32 port, const QString &destination, const CallMedia::SoundControls &sound)
{
    // placeCall can fail with m_call already set, when connect does not succeed, so forget clears
    // it and announces a count of 0.
    if (!placeCall(port, destination, sound)) {
        forget();
        return false;
    }
    setCount(1);
    return true;
}

bool DialerCall::placeCall(qint32 port, const QString &destination, const CallMedia::SoundControls &sound)
{
    // The general reason is set first, so each early return below reports it unless a more exact
    // one replaces it. It has a meaning only after a failure, since a successful call leaves it at
    // Line.
    m_failure = DialFailure::Line;
    if (!makeTapiObject())
        return false;
    m_address = m_tapi->address(port);
    if (!m_address)
        return false;
    int error = Tel::S_OK;
    m_call = createCall(destination, &error);
    if (!m_call) {
        if (error == Tel::E_INVALIDARG)
            m_failure = DialFailure::Address;
        return false;
    }
    if (isIpPhoneEdition()) {
        // The caller's identity rides on the invitation, so the called station knows who calls
        // while it rings.
        m_call->setUserUserInfo(UserUserInfo::encodeIdentity());
        selectIpTerminals(sound);
    }
    // The identity and terminals have to be on the call before this. Any result but S_OK is a
    // failure, and only a refusal has a reason of its own.
    const int connected = m_call->connect(false);
    if (connected == Tel::E_REFUSED)
        m_failure = DialFailure::Refused;
    return connected == Tel::S_OK;
}

bool DialerCall::makeTapiObject()
{
    if (m_tapi)
        return true;
    // Held in a local until initialize succeeds, so a failed object is destroyed and the next dial
    // starts afresh. m_tapi is then reused for later calls, which keeps the event connection to
    // one.
    std::unique_ptr<Tel::TapiObject> object = Tel::createTapiObject();
    if (!object || object->initialize() != Tel::S_OK)
        return false;
    m_tapi = std::move(object);
    m_tapi->setEventFilter(kDialerEventFilter);
    connect(m_tapi.get(), &Tel::TapiObject::event, this, &DialerCall::gobjTapiWithEvents_Event);
    return true;
}

Tel::CallPtr DialerCall::createCall(const QString &destination, int *error) const
{
    // Video is asked for only when both the edition and this address support it; otherwise the
    // call is created with audio alone.
    const bool video = isVideoPhoneEdition() && m_address->supportsMediaType(Tel::TAPIMEDIATYPE_VIDEO);
    const int media = video ? Tel::TAPIMEDIATYPE_AUDIO | Tel::TAPIMEDIATYPE_VIDEO : Tel::TAPIMEDIATYPE_AUDIO;
    return m_address->createCall(destination,
        isIpPhoneEdition() ? Tel::LINEADDRESSTYPE_IPADDRESS : Tel::LINEADDRESSTYPE_PHONENUMBER, media, error);
}

// The speaker and microphone, then in the video phone the video window and the camera, each
// when the address offers it, go onto the call's streams; a call whose terminals were not all
// selected goes on with those that were. The levels and mute hold from the call's first frame.
void DialerCall::selectIpTerminals(const CallMedia::SoundControls &sound)
{
    QList<Tel::TerminalPtr> terminals = { m_address->defaultStaticTerminal(Tel::TAPIMEDIATYPE_AUDIO, Tel::TD_RENDER),
        m_address->defaultStaticTerminal(Tel::TAPIMEDIATYPE_AUDIO, Tel::TD_CAPTURE) };
    if (isVideoPhoneEdition() && m_address->supportsMediaType(Tel::TAPIMEDIATYPE_VIDEO)) {
        terminals.append(m_address->createTerminal(
            QString::fromLatin1(Tel::kVideoWindowTerminalClass), Tel::TAPIMEDIATYPE_VIDEO, Tel::TD_RENDER));
        if (usesCamera())
            terminals.append(m_address->defaultStaticTerminal(Tel::TAPIMEDIATYPE_VIDEO, Tel::TD_CAPTURE));
    }
    // Removes the null entries, left by terminals the address did not supply, before the list goes
    // to the streams.
    terminals.removeAll(Tel::TerminalPtr());
    CallMedia::selectTerminalsOnStreams(m_call, terminals, m_media);
    CallMedia::applyAtMediaStart(m_address, m_call, m_media, sound);
}

void DialerCall::hangUp()
{
    // Only asks for the end: m_call and the count stay until the disconnected event arrives.
    if (m_call)
        m_call->disconnect(Tel::DC_NORMAL);
}

void DialerCall::sendDigits(const QString &digits)
{
    if (m_call)
        m_call->generateDigits(digits, Tel::LINEDIGITMODE_DTMF);
}

QString DialerCall::takeUserUserInfo()
{
    if (!m_call)
        return QString();
    // The text is decoded before the release, because it is read from the information that the
    // release gives up.
    const QString text = UserUserInfo::decode(m_call->userUserInfo());
    m_call->releaseUserUserInfo();
    return text;
}

// Call information and call state are passed on as signals; other events are only traced.
void DialerCall::gobjTapiWithEvents_Event(quint32 TapiEvent, const Tel::Event &pEvent)
{
    trace(QStringLiteral("Tapi Event: %1").arg(TapiEvent));
    if (TapiEvent == Tel::TE_CALLINFOCHANGE) {
        emit infoChanged();
        return;
    }
    if (TapiEvent != Tel::TE_CALLSTATE)
        return;
    const bool ended = pEvent.callState == Tel::CS_DISCONNECTED;
    // The count drops before stateChanged, so its listeners already find no call counted. m_call
    // is reset only after the signal, so they can still use it, for example through
    // takeUserUserInfo.
    if (ended)
        setCount(0);
    emit stateChanged(pEvent.callState, pEvent.cause, pEvent.call);
    if (ended)
        m_call.reset();
}

// Lets go of the call without disconnecting it; hangUp is the way to end one that is running.
void DialerCall::forget()
{
    m_call.reset();
    setCount(0);
}

void DialerCall::setCount(qint32 count)
{
    // Stored before the signal, so a slot that reads the count sees the new value. The signal goes
    // out even when the value is the same.
    m_count = count;
    emit countChanged(count);
}

/*
 * Plays the line's part between the engine and a test through the LineEvents and LineState it was
 * given. What the engine asks to start only lands in calls, and nothing ends by itself: the test
 * ends it with playFinished, recordFinished or digitsGenerated, or endCallMedia ends a recording.
 * Sending digits and ending a recording work on the Call in the state, so offerCall or ring has to
 * come first.
 */
#include "support/fake_line_media.h"

#include "core/timer.h"
#include "line/line_state.h"

#include <memory>

FakeLineMedia::FakeLineMedia(LineEvents &events, LineState &state, Timer *digitPauze)
    : m_events(events)
    , m_state(state)
    , m_digitPauze(digitPauze)
{
}

QStringList FakeLineMedia::callsStartingWith(const QString &prefix) const
{
    QStringList found;
    for (const QString &call : calls) {
        if (call.startsWith(prefix))
            found.append(call);
    }
    return found;
}

// The new ActiveCall starts without the pending digits and message files of the call before.
void FakeLineMedia::offerCall()
{
    m_state.CurrentCall = std::make_shared<FakeCall>();
    m_state.Call = std::make_shared<ActiveCall>();
}

// Only CurrentCall goes; Call stays, because endCallMedia still reads the message files from it
// after a hang-up.
void FakeLineMedia::dropCall()
{
    m_state.CurrentCall.reset();
}

void FakeLineMedia::ring()
{
    // Later rings of the same call keep its ActiveCall and what the engine has stored there.
    if (!m_state.CurrentCall)
        offerCall();
    m_events.VoiceEventRing();
}

void FakeLineMedia::connect()
{
    m_events.VoiceEventVoiceConnect();
}

void FakeLineMedia::hangUp()
{
    dropCall();
    m_events.VoiceEventHangup();
}

void FakeLineMedia::key(char character)
{
    // The event carries the character code: '5' arrives as 53.
    m_events.VoiceEventDTMFDigit(qint16(character));
}

void FakeLineMedia::keys(const QString &characters)
{
    for (QChar character : characters)
        key(character.toLatin1());
}

void FakeLineMedia::playFinished()
{
    m_events.VoiceEventVoicePlayFinished();
}

void FakeLineMedia::recordFinished(const RecordResult &result)
{
    // Cleared before the event, so an endCallMedia called while the engine handles it does not
    // report the recording twice.
    m_recording = false;
    m_events.VoiceEventVoiceRecordFinished(result);
}

void FakeLineMedia::digitsGenerated()
{
    if (!m_state.Call->PendingDigits.isEmpty())
        m_state.Call->arm(m_digitPauze);
    else
        m_events.VoiceEventDTMFSent();
}

qint16 FakeLineMedia::Tapiplaywavestart(const QString &FileName, qint16 DetectDigits, qint32 WaitSeconds)
{
    // The request is recorded even when playStarts makes it fail; -1 means started and 0 means
    // not.
    calls.append(QStringLiteral("play %1 %2 %3").arg(FileName).arg(DetectDigits).arg(WaitSeconds));
    return playStarts ? -1 : 0;
}

void FakeLineMedia::TapiPlayWavestop()
{
    calls.append(QStringLiteral("stop play"));
}

qint16 FakeLineMedia::TapiRecordWaveStart(const QString &FileName, qint32 MaxSeconds)
{
    calls.append(QStringLiteral("record %1 %2").arg(FileName).arg(MaxSeconds));
    m_recording = recordStarts;
    return recordStarts ? -1 : 0;
}

void FakeLineMedia::endCallMedia()
{
    if (!m_recording)
        return;
    // A recording the caller's hang-up ended joins the call's first message.
    ActiveCall &call = *m_state.Call;
    // The file is switched before the event, so the engine already finds the joined message when
    // it hears that the recording ended.
    if (recordOutcomeAtEnd.written && call.CallerHungUp != 0 && !call.CallMessageFile.isEmpty())
        call.MessageFile = call.CallMessageFile;
    recordFinished(recordOutcomeAtEnd);
}

void FakeLineMedia::TapiRecordWaveStop()
{
    // m_recording stays set: the recording ends only with recordFinished or endCallMedia.
    calls.append(QStringLiteral("stop record"));
}

void FakeLineMedia::TapiEnableDetectDigits()
{
    calls.append(QStringLiteral("detect digits"));
}

void FakeLineMedia::TapiGenerateDigits(const QString &Digits)
{
    const qsizetype comma = Digits.indexOf(QLatin1Char(','));
    const QString part = comma < 0 ? Digits : Digits.left(comma);
    // The comma stays at the front of the rest: "12,34" generates "12" and leaves ",34". Given
    // ",34", the part is empty, so the timer is armed and no "generate" is recorded; an empty
    // string does neither.
    m_state.Call->PendingDigits = comma < 0 ? QString() : Digits.mid(comma);
    if (part.isEmpty()) {
        if (!m_state.Call->PendingDigits.isEmpty())
            m_state.Call->arm(m_digitPauze);
        return;
    }
    calls.append(QStringLiteral("generate ") + part);
}

void FakeLineMedia::TapiAnswer()
{
    calls.append(QStringLiteral("answer"));
}

void FakeLineMedia::TapiDisconnect(qint32 Reason)
{
    calls.append(QStringLiteral("disconnect %1").arg(Reason));
}

QString FakeLineMedia::TapicallerID()
{
    return callerId;
}

QString FakeLineMedia::TapiCallerName()
{
    return callerName;
}

QString FakeLineMedia::TapiCallerCompany()
{
    return callerCompany;
}

QString FakeLineMedia::TapiCalledID()
{
    return calledId;
}

bool FakeLineMedia::dbsRequestPickup()
{
    return pickupAllowed;
}

bool FakeLineMedia::TapiCheckStack()
{
    return !lineActive;
}

void FakeLineMedia::DbsSetHookStatus(bool OffHook)
{
    calls.append(OffHook ? QStringLiteral("off hook") : QStringLiteral("on hook"));
}

void FakeLineMedia::OpenTapi2Line(qint16 DeviceId)
{
    calls.append(QStringLiteral("open line %1").arg(DeviceId));
}

void FakeLineMedia::MonitorFaxTone()
{
    calls.append(QStringLiteral("monitor fax tone"));
}

void FakeLineMedia::SetupTransfer()
{
    calls.append(QStringLiteral("setup transfer"));
}

void FakeLineMedia::StartFaxReceiveOnCall()
{
    calls.append(QStringLiteral("receive fax"));
}

void FakeLineMedia::Connect_Disconnect()
{
    calls.append(QStringLiteral("connect_disconnect"));
}

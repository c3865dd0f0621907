#pragma once
// The call side of line control: what the call engine asks of the line (LineMedia) and the
// event sink that turns the telephony object's events into the engine's call events. The
// media of the current call go to LineMediaControl, the caller's identity to
// CallerIdentification; answering, dropping, the operator's take-over, the supervised
// transfer, the fax hand-over and the user-user information of IP calls are done here.
//
// The sink handles one event to its end before the next: no handler yields to the message
// loop, so events are seen in the order the line sent them.

#include "line/line_events.h"
#include "line/line_media.h"
#include "platform/telephony/telephony.h"
#include "telephony/call_media.h"
#include "telephony/call_video.h"
#include "telephony/user_user_info.h"

#include <QObject>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>

class CallerIdentification;
class LineMediaControl;
class LineHost;
struct LineState;

class LineCalls : public QObject, public LineMedia {
public:
    explicit LineCalls(LineHost &host);
    ~LineCalls() override;

    // LineMedia.
    qint16 Tapiplaywavestart(const QString &FileName, qint16 DetectDigits, qint32 WaitSeconds) override;
    void TapiPlayWavestop() override;
    qint16 TapiRecordWaveStart(const QString &FileName, qint32 MaxSeconds) override;
    void TapiRecordWaveStop() override;
    void TapiEnableDetectDigits() override;
    void TapiGenerateDigits(const QString &Digits) override;
    void TapiAnswer() override;
    void TapiDisconnect(qint32 Reason) override;
    QString TapicallerID() override;
    QString TapiCallerName() override;
    QString TapiCallerCompany() override;
    CallerDetails TapiCallerDetails() override;
    QString TapiCalledID() override;
    bool dbsRequestPickup() override;
    bool TapiCheckStack() override;
    void DbsSetHookStatus(bool OffHook) override;
    void OpenTapi2Line(qint16 DeviceId) override;
    void MonitorFaxTone() override;
    void SetupTransfer() override;
    void StartFaxReceiveOnCall() override;
    void Connect_Disconnect() override;
    void endCallMedia() override;

    // The event sink.
    void gobjTapiWithEvents_Event(quint32 TapiEvent, const Tel::Event &pEvent);
    // Shows why the registrar does not hold the line (refused, or not answered yet); cleared once it does.
    void showRegistration(const Tel::Address &address);
    // The operator takes over the call: the running step ends, the hand-over follows.
    void StopProcess();
    // A fax was detected on the voice call: the running step ends so the call turns to fax.
    void FAXDetectedFax();
    // Reads the wave-out device of the current call into the line state (-1: none).
    void GetWaveOutDevice();
    // Reads the data modem port of the call into the line slot's first fax port handle;
    // false (and an error entry) when the call has none.
    bool ReadPortHandle(const Tel::CallPtr &call);
    // Sends a chat line on the connected current call.
    void TransmitUserData(const QString &Data);

    // Timer ticks.
    void RestartTimer_Timer();
    void SetCameraWindowTimer_Timer();
    void UpdateIPDialerTimer_Timer();

    LineMediaControl &media() { return *m_media; }
    // The streams and preview of this line's IP or video calls.
    CallMedia::CallMediaState &callMedia() { return m_callMedia; }
    // The dialer's levels reach this line's current call (its sound terminals); failing steps
    // logged on the line's tag, the others still run.
    void SetSoundCard(const QString &What, const CallMedia::SoundControls &controls);
    // The dialer's level labels and boxes show the volumes of this line's sound terminals.
    void InitVolumeControls();
    // The camera's speed and quality from the operator's sliders on this line's last video
    // capture stream; failing steps logged on the line's tag.
    void SetCamera();
    // Every terminal in use on the call (1), or 2; failing steps logged on the line's tag.
    qint32 terminalsInUse(const Tel::CallPtr &call, QList<Tel::TerminalPtr> &terminals) const;
    // The interval of TransferNoAnswerTimer for a no-answer time text: 15 s plus the
    // leading number of seconds when that is above 0 and below 51.
    static int transferWaitMs(const QString &noAnswerSeconds);
    // The operator at the dialer window takes the call over (none without a dialer window).
    static void handCallToOperator();
    // Whether the last call notification was taken (false once rejected).
    bool callTaken() const { return m_callTaken; }
    // The identity an IP caller sent, held until the dialer window has been told of it.
    const UserUserInfo::Identity &ipCaller() const { return m_ipCaller; }

private:
    class EventsToSession;

    LineState &state() const;
    QString tag() const;
    void trace(const QString &text) const;
    void logError(const QString &place, const QString &description) const;
    bool isProvider(const char *provider) const;
    bool holdsBoardSlot() const;

    void addressEvent(const Tel::Event &event);
    void callNotification(const Tel::Event &event);
    void callStateEvent(const Tel::Event &event);
    void outgoingCallState(const Tel::CallPtr &call, int callState);
    void currentCallState(const Tel::CallPtr &call, int callState);
    void currentCallConnected(const Tel::CallPtr &call);
    void currentCallDisconnected();
    void callHubEvent(const Tel::Event &event);
    void userUserInfoChanged();
    // The dialer window shows the connected call (video and IP phone editions).
    void showCallInDialer(const Tel::CallPtr &call);
    // The connected call's video windows: the far end's captioned with the caller while they
    // float; docked in the dialer window's boxes otherwise.
    CallMedia::VideoPlacement videoPlacement() const;
    void resetDialer();
    bool dialerHasOwnCall() const;
    void transferDialStep();
    void transferOutcomeStep();
    void dropConsultationCall();
    void traceOnly(quint32 code);
    int answerWithHookRow(const Tel::CallPtr &call);
    void selectAnswerTerminals(const Tel::CallPtr &call);
    CallMedia::ErrorSink errorSink() const;

    LineHost &m_host;
    std::unique_ptr<EventsToSession> m_events;
    std::unique_ptr<LineMediaControl> m_media;
    std::unique_ptr<CallerIdentification> m_callerId;
    bool m_callTaken = false;
    bool m_registrationShown = false; // the status panel shows that the registrar does not hold the line
    UserUserInfo::Identity m_ipCaller;
    CallMedia::CallMediaState m_callMedia;
};

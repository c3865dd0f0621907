#pragma once
// A line for engine tests without a telephony line: it records what the engine asked of it
// (one text per call, in order) and lets the test raise the line's events. Digit strings are
// sent as the line sends them: up to the first ",", the rest left in PendingDigits for the
// pause timer.

#include "line/line_events.h"
#include "line/line_media.h"
#include "platform/telephony/telephony.h"

#include <QStringList>

struct LineState;
class Timer;

// A call that exists and does nothing: the engine only asks whether there is one.
class FakeCall : public Tel::Call {
public:
    Tel::AddressPtr address() const override { return nullptr; }
    int state() const override { return 0; }
    int privilege() const override { return 0; }
    quint32 handle() const override { return 0; }
    QString callerIdNumber() const override { return QString(); }
    QString callerIdName() const override { return QString(); }
    QString calledIdNumber() const override { return QString(); }
    QByteArray userUserInfo() const override { return QByteArray(); }
    int setUserUserInfo(const QByteArray &) override { return 0; }
    int releaseUserUserInfo() override { return 0; }
    int bearerMode() const override { return 0; }
    int setBearerMode(int) override { return 0; }
    int answer() override { return 0; }
    int connect(bool) override { return 0; }
    int disconnect(int) override { return 0; }
    int setMediaType(int) override { return 0; }
    int selectTerminal(const Tel::TerminalPtr &) override { return 0; }
    int unselectTerminal(const Tel::TerminalPtr &) override { return 0; }
    Tel::TerminalPtr requestTerminal(const QString &, int, int, int * = nullptr) override { return nullptr; }
    QList<Tel::StreamPtr> streams() override { return {}; }
    int detectDigits(int) override { return 0; }
    int generateDigits(const QString &, int) override { return 0; }
    int detectTones(const QList<Tel::DetectTone> &) override { return 0; }
    QByteArray deviceId(const QString &, int * = nullptr) const override { return QByteArray(); }
};

class FakeLineMedia : public LineMedia {
public:
    FakeLineMedia(LineEvents &events, LineState &state, Timer *digitPauze);

    // What the engine asked, e.g. "play /p/uservox/menu.wav 1 0", "stop play",
    // "record /p/messages/box205/v11.txt 30", "generate 4", "disconnect 0", "answer".
    QStringList calls;
    // Calls whose text starts with the prefix.
    QStringList callsStartingWith(const QString &prefix) const;

    // Answers of the line.
    bool playStarts = true;
    bool recordStarts = true;
    // How a recording the end of the call stops turns out.
    RecordResult recordOutcomeAtEnd { true, {}, {} };
    bool pickupAllowed = true;
    // False once the line is deactivated (TapiCheckStack).
    bool lineActive = true;
    QString callerId;
    QString callerName;
    QString callerCompany;
    QString calledId;

    // The line's side of a call: a call exists (rings may come) or is gone.
    void offerCall();
    void dropCall();
    // Events as the line raises them.
    void ring();
    void connect();
    // The far end hangs up: the call is gone, then the engine hears of it.
    void hangUp();
    void key(char character);
    void keys(const QString &characters);
    void playFinished();
    void recordFinished(const RecordResult &result = RecordResult { true, {}, {} });
    // The generation of the sent part ended: the pause timer takes the rest, or the string
    // is complete.
    void digitsGenerated();

    // LineMedia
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
    QString TapiCalledID() override;
    bool dbsRequestPickup() override;
    bool TapiCheckStack() override;
    void DbsSetHookStatus(bool OffHook) override;
    void OpenTapi2Line(qint16 DeviceId) override;
    void MonitorFaxTone() override;
    void SetupTransfer() override;
    void StartFaxReceiveOnCall() override;
    void Connect_Disconnect() override;
    // A recording still running is converted now (and joined to the call's first message
    // after a hang-up), as the line does.
    void endCallMedia() override;

private:
    bool m_recording = false;
    LineEvents &m_events;
    LineState &m_state;
    Timer *m_digitPauze;
};

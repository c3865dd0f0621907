#pragma once
// Inside of the simulated provider: shared by the object model (sim_provider.cpp), the older
// line interface (sim_line_device.cpp), the driver (sim_driver.cpp) and the line console's
// server. Not for callers.

#include "platform/telephony/backend.h"
#include "platform/telephony/line_device.h"
#include "platform/telephony/sim_driver.h"
#include "platform/telephony/sim_media.h"
#include "platform/telephony/telephony.h"

#include <QElapsedTimer>
#include <QMap>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace Tel {

class DataModem;
class FaxToneWatch;
class SimCall;
class SimFaxMachine;
class SimLink;
class SimTerminal;

constexpr qint64 kFarEndDialMs = 2000; // from a dial to the far end's answer, busy tone or rejection
constexpr qint64 kFarEndNoAnswerMs = 30000; // ringing at the far end until the call gives up
constexpr qint64 kModemBusyNoticedMs = 1000; // from a modem's connected to the busy tone it hears

// A dialled number as the network reads it: blanks, "-", "(" and ")" dropped.
QString plainDialNumber(const QString &text);

// The older line interface's LINECALLSTATE_* of a call state.
quint32 lineCallStateOf(int state, int cause);

// The "comm/datamodem" identifier of a modem line's calls, and of a SIP line's fax calls.
inline quint32 dataModemId(int address)
{
    return 0x200 + quint32(address);
}

struct SimLine {
    enum class Terminals { Yes, No, Error };
    QString name;
    QString provider; // as the file gives it
    QString number; // what another line dials to reach this one
    qint32 addressTypes = 0;
    Terminals terminals = Terminals::Yes;
    qint32 waveOut = 0;
    bool video = false;
    bool camera = false;
    // The quality control ranges of its video capture stream (SQP_*), from "frameinterval=" and
    // "bitrate=".
    QMap<int, PropertyRange> videoQuality;
    QMap<int, qint32> capabilities;
    SimDriver::Fate outgoingFate = SimDriver::Fate::Answer;
    SimDriver::Fate consultationFate = SimDriver::Fate::Answer;
    qint64 answerAfterMs = SimDriver::kDefaultAnswerAfterMs;
    // A started playback stays active until it is stopped.
    bool playbackStalls = false;
    bool answerRefused = false;
    // A far-end call was made on the line (its hang-up may come after the call has ended).
    bool hadCall = false;
    // A fax machine waiting for the line's next data call with an empty destination (a manual
    // receive): it sends this file once that call's modem answers.
    QString waitingFaxFile;
    QString waitingFaxIdent;
    // The address's microphone and speaker (by direction), made when first asked for.
    mutable TerminalPtr staticAudio[2];
    // The echo cancellation its audio capture streams offer; none without the control.
    std::optional<PropertyRange> echoCancellation = PropertyRange { 0, 1, 1, 0, kPropertyFlagManual };

    // Lines that ring before they are answered (boards and modems); ISDN and IP lines offer once.
    bool rings() const;
    bool isModem() const;
    bool isSip() const;
};

struct SimRegistration {
    QPointer<TapiObject> object;
    int address = 0;
    bool owner = false;
    bool monitor = false;
    int mediaTypes = 0;
    int callbackInstance = 0;
    int cookie = 0;
};

struct SimLineApp {
    LineCallback callback;
};
struct SimOpenLine {
    quint32 app = 0;
    int address = 0;
    quint32 instance = 0;
};
struct SimConsultation {
    quint32 line = 0;
    std::weak_ptr<SimCall> original;
    int address = 0;
};
struct SimPhone {
    quint32 app = 0;
    quint32 instance = 0;
    int address = 0; // the line whose speakerphone it is
};

class Provider : public QObject {
public:
    static Provider &instance();

    // The program folder and edition of the running backend; forgets everything.
    void configure(const BackendParameters &parameters);
    const BackendParameters &parameters() const { return m_parameters; }
    void reset();
    // Reads the address file (writing the defaults first when missing); false on failure.
    bool load();
    // The line whose number is the one given (compared as dialled digits); 0 when none.
    int addressOfNumber(const QString &number) const;
    const SimLine *line(int address) const;
    SimLine *line(int address);
    int lineCount() const { return int(m_lines.size()); }

    qint64 nowMs() const;
    int toRealMs(qint64 simulatedMs) const;
    void setSpeedUp(double factor);
    // Runs a step after a simulated delay, on the event loop.
    void after(qint64 simulatedMs, std::function<void()> step);

    void post(TapiObject *object, const Event &event);
    // Hands over now, in posting order, every event and callback message posted so far, instead
    // of at the event loop's next turn; what their handlers post waits for that turn as usual.
    void deliverPosted();
    // Posts a callback message to one open line; dropped when the line has closed meanwhile.
    void postLine(
        quint32 line, quint32 device, quint32 message, quint32 param1, quint32 param2 = 0, quint32 param3 = 0);
    // Posts to every open line of an address.
    void postLinesOf(int address, quint32 device, quint32 message, quint32 param1, quint32 param2 = 0);
    quint32 nextHandle() { return m_nextHandle++; }

    QList<SimRegistration> registrationsOf(int address) const;
    // Whether an incoming call reports its call hub before the rings.
    bool hubEventBeforeRings() const;
    // Tells a new registration of the calls offered on its address before it came, as a
    // provider reports the calls present when a line opens: it counts their further rings.
    void offerPresentCalls(const SimRegistration &registration);

    // Calls: the provider holds a call only while it is live (offered, dialling, connected,
    // held); after that it lives as long as some object or caller holds it.
    void track(const std::shared_ptr<SimCall> &call);
    void setLive(const std::shared_ptr<SimCall> &call, bool live);
    std::shared_ptr<SimCall> callByHandle(quint32 handle);
    // The calls of an address still alive, in the order they were made.
    QList<std::shared_ptr<SimCall>> callsOf(int address);
    bool hasLiveCall(int address) const;
    int liveCallCount() const { return int(m_liveCalls.size()); }

    // What the system did, kept only while logging is on, and then only the latest entries.
    bool logging() const { return m_logLimit > 0; }
    void setLogging(int limit);
    template <typename Entry> void record(QList<Entry> &entries, Entry entry)
    {
        if (!logging())
            return;
        entries.append(std::move(entry));
        while (entries.size() > m_logLimit)
            entries.removeFirst();
    }
    qint64 logBytes() const;

    // Line events for the watchers (the line console).
    int addWatcher(std::function<void(const SimDriver::LineEvent &)> watcher);
    void removeWatcher(int id);
    void tell(int address, const QString &kind, const QString &detail = QString(), const QByteArray &bytes = {});
    bool watched() const { return !m_watchers.isEmpty(); }
    // A new file for a driver fax machine (to receive into, or the pages of a fax it sends),
    // in the program folder's temp/. It goes with dropFaxFile, at the next reset and when
    // the program ends.
    QString newFaxFile();
    // Removes a file newFaxFile made; any other file (a test's or a person's) stays.
    void dropFaxFile(const QString &path);
    void dropFaxFiles();
    // A driver fax machine's outcome: to the log, the line's watchers and the fax watchers.
    void reportFax(const SimDriver::FaxResult &result);

    QList<SimLine> m_lines;
    QList<SimRegistration> m_registrations;
    SimDriver::Log m_log;
    QMap<quint32, SimLineApp> m_lineApps;
    QMap<quint32, SimOpenLine> m_openLines;
    QMap<quint32, SimConsultation> m_consultations;
    QMap<quint32, SimLineApp> m_phoneApps;
    QMap<quint32, SimPhone> m_phones;
    bool m_loaded = false;
    bool m_initializeFails = false;
    bool m_lineInitializeFails = false;
    int m_ringIntervalMs = 6000;
    int m_hubBeforeRings = -1; // -1: by edition
    int m_nextCookie = 1;
    QMap<int, std::function<void(const SimDriver::FaxResult &)>> m_faxWatchers;
    int m_nextFaxWatcher = 1;

private:
    Provider();
    BackendParameters m_parameters;
    QList<std::shared_ptr<SimCall>> m_liveCalls;
    QList<std::weak_ptr<SimCall>> m_knownCalls;
    QMap<int, std::function<void(const SimDriver::LineEvent &)>> m_watchers;
    int m_nextWatcher = 1;
    int m_logLimit = 0;
    double m_speedUp = 1.0;
    qint64 m_simulatedBase = 0;
    QElapsedTimer m_clock;
    quint32 m_nextHandle = 0x1001;
    QStringList m_faxFiles; // made by newFaxFile, not dropped yet
};

// The one provider, as the simulator's sources reach it.
inline Provider &provider()
{
    return Provider::instance();
}

class SimLineDevice final : public LineDevice {
public:
    qint32 lineInitialize(
        quint32 *lineApp, LineCallback callback, const QString &appName, quint32 *numDevices) override;
    qint32 lineShutdown(quint32 lineApp) override;
    qint32 lineOpen(quint32 lineApp, quint32 deviceId, quint32 *line, quint32 apiVersion, quint32 extVersion,
        quint32 callbackInstance, quint32 privileges, quint32 mediaModes, const QByteArray &callParams) override;
    qint32 lineClose(quint32 line) override;
    qint32 lineMonitorMedia(quint32 call, quint32 mediaModes) override;
    qint32 lineGetLineDevStatus(quint32 line, LineDevStatus *status) override;
    qint32 lineDrop(quint32 call, const QByteArray &userUserInfo) override;
    qint32 lineSetCallPrivilege(quint32 call, quint32 privilege) override;
    qint32 lineSetupTransfer(quint32 call, quint32 *consultCall, const QByteArray &callParams) override;
    qint32 lineDial(quint32 call, const QString &destination, quint32 countryCode) override;
    qint32 phoneInitialize(
        quint32 *phoneApp, PhoneCallback callback, const QString &appName, quint32 *numDevices) override;
    qint32 phoneShutdown(quint32 phoneApp) override;
    qint32 phoneOpen(quint32 phoneApp, quint32 deviceId, quint32 *phone, quint32 apiVersion, quint32 extVersion,
        quint32 callbackInstance, quint32 privilege) override;
    qint32 phoneClose(quint32 phone) override;
    qint32 phoneSetHookSwitch(quint32 phone, quint32 hookSwitchDevices, quint32 hookSwitchMode) override;
    qint32 phoneSetGain(quint32 phone, quint32 hookSwitchDevice, quint32 gain) override;
    qint32 phoneSetVolume(quint32 phone, quint32 hookSwitchDevice, quint32 volume) override;
};

class SimTapiObject final : public TapiObject {
public:
    explicit SimTapiObject(QObject *parent = nullptr);
    ~SimTapiObject() override;

    int initialize() override;
    void shutdown() override;
    bool isInitialized() const override { return m_initialized; }
    void setEventFilter(quint32 filter) override { m_filter = filter; }
    quint32 eventFilter() const override { return m_filter; }
    int addressCount() const override;
    AddressPtr address(int index) const override;
    int registerCallNotifications(
        const AddressPtr &address, bool monitor, bool owner, int mediaTypes, int callbackInstance, int *error) override;
    int unregisterNotifications(int cookie) override;

private:
    bool m_initialized = false;
    quint32 m_filter = 0;
    QList<AddressPtr> m_addresses;
};

class SimAddress final : public Address {
public:
    SimAddress(TapiObject *object, int index);

    int index() const override { return m_index; }
    TapiObject *object() const override { return m_object.data(); }
    QString name() const override;
    QString serviceProviderName() const override;
    bool capability(int code, qint32 *value) const override;
    bool hasTerminalSupport(int *error) const override;
    bool supportsMediaType(int mediaType) const override;
    QString registrationFailure() const override;
    bool registrationPending() const override;
    CallPtr createCall(const QString &destination, int addressType, int mediaTypes, int *error) override;
    TerminalPtr defaultStaticTerminal(int mediaType, int direction, int *error) const override;
    TerminalPtr createTerminal(const QString &terminalClass, int mediaType, int direction, int *error) override;

private:
    QPointer<TapiObject> m_object;
    int m_index;
};

// A call as the registrations see it, whichever line carries it: whom it is posted to and
// who owns it.
class ProviderCall : public Call {
public:
    ProviderCall(int address, bool outgoing);

    AddressPtr address() const override;
    int privilege() const override { return m_privilege; }
    quint32 handle() const override { return m_handle; }
    int setMediaType(int mediaType) override
    {
        m_mediaTypes = mediaType;
        return S_OK;
    }

    void postToObservers(Event event);
    // A file terminal of this call changed its state.
    void postTerminalState(const TerminalPtr &terminal, int state, int cause);
    void postTo(TapiObject *object, Event event);
    void postHub(int hubEvent, const QList<CallPtr> &calls);
    // The older line interface's media monitoring (LINEMEDIAMODE_*); a fax tone heard is
    // reported to the address's open lines while G3 fax is among them.
    virtual void monitorMedia(quint32 mediaModes) { m_monitorMedia = mediaModes; }
    void reportFaxTone();

    int m_address;
    bool m_outgoing;
    int m_privilege = CP_OWNER;
    quint32 m_handle;
    int m_mediaTypes = TAPIMEDIATYPE_AUDIO;
    QPointer<TapiObject> m_creator;
    QList<QPointer<TapiObject>> m_observers;
    quint32 m_monitorMedia = 0;
};

class SimCall final : public ProviderCall {
public:
    SimCall(int address, bool outgoing);
    ~SimCall() override;
    // SimCall objects alive now.
    static int aliveCount();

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
    int unselectTerminal(const TerminalPtr &terminal) override;
    TerminalPtr requestTerminal(const QString &terminalClass, int mediaType, int direction, int *error) override;
    QList<StreamPtr> streams() override;
    StreamControls videoCaptureControls() const;
    int detectDigits(int digitMode) override;
    int generateDigits(const QString &digits, int digitMode) override;
    int detectTones(const QList<DetectTone> &tones) override;
    QByteArray deviceId(const QString &deviceClass, int *error) const override;

    // Provider side.
    bool isLive() const;
    void setState(int state, int cause);
    // The far end hangs up; on a board or modem line the disconnect follows a little later.
    void farEndHangUp();
    // The call ends for the line now.
    void farEndGone();
    void receiveKey(QChar key);
    // The far end's audio from now on; returns how long it plays.
    qint64 receiveAudio(const Media::Wave &wave);
    void restartToneWatch(qint64 extraMs);
    void ringOnce(int ringsLeft);
    // Fax: a driver fax machine at the far end from now on; what the line hears (the fax
    // tone is listened for while the line monitors G3 fax); the tone reported to the lines.
    void startFaxLink(std::unique_ptr<SimFaxMachine> machine);
    // Another line's call answered this one: their line sides hear each other from now on.
    void startLineLink(const std::shared_ptr<SimCall> &peer);
    void hearFarEnd(const qint16 *samples, int count);
    DataModem *dataModem();

    bool m_foreign = false;
    bool m_farEndGone = false; // hung up, not yet noticed
    int m_state = CS_IDLE;
    QString m_callerId;
    QString m_callerName;
    QString m_calledId;
    QString m_destination;
    QByteArray m_userUserInfo;
    int m_bearerMode = LINEBEARERMODE_VOICE;
    int m_digitMode = 0;
    QList<DetectTone> m_tones;
    int m_toneGeneration = 0;
    QList<TerminalPtr> m_selected;
    QList<StreamPtr> m_streams;
    // Offered with video: the media mode set on the offered call leaves its video streams.
    bool m_videoOffered = false;
    // What the far end said last (in the line's recording format) and when it began: a
    // recording that starts while it lasts hears the rest.
    QByteArray m_speech;
    QByteArray m_speechFormat;
    qint64 m_speechStartedMs = 0;
    // Told once when the call leaves the offered or dialling state: whether it was answered.
    QList<std::function<void(bool)>> m_settledListeners;
    // Fax parts, all ended with the call.
    QPointer<SimLink> m_link;
    QPointer<DataModem> m_modem;
    std::unique_ptr<FaxToneWatch> m_faxToneWatch;
    bool m_faxToneHeard = false;

private:
    void endMedia();
    void endFaxLink();
    void placeOutcome(SimDriver::Fate fate);
    // A voice call on a modem line: the modem tells no busy tone from the far end's hang-up.
    bool isModemVoiceCall() const;
    void modemHearsBusyAfterConnect();
};

// Tells the objects registered on the call's address about it (owners as owner unless the
// call belongs to another application or another object made it; monitors as monitor).
void notifyNewCall(const std::shared_ptr<ProviderCall> &call, bool foreign);
// A stream of a call: it selects on the call the terminals of its media type and direction.
StreamPtr makeCallStream(
    std::weak_ptr<Call> call, const QString &name, int mediaType, int direction, StreamControls controls = {});
// A terminal the call selects itself shows on the first of its streams of the terminal's
// media type and direction, unless a stream holds it already; one it unselects leaves them all.
void showSelectionOnStreams(const QList<StreamPtr> &streams, const TerminalPtr &terminal, bool selected);
// The control of an audio capture stream that offers echo cancellation in the range: every
// setting goes to the driver's log for the address, then to the listener.
StreamControls echoCancellationControl(
    int address, const PropertyRange &range, std::function<void(int property, long value)> listener = {});

} // namespace Tel

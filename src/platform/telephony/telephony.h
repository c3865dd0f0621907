#pragma once
// The call-control model the lines, the fax lines and the dialer stand on: a telephony object
// with its addresses and one event signal, calls with their information and media, file
// playback and recording terminals, streams. Codes and values are the ones the callers
// compare. Every type here is an interface: the backend started at start-up (backend.h)
// implements them; so far that is the simulated provider (sim_provider.cpp), which tests
// and the line console drive through SimDriver (sim_driver.h).
//
// Events are always posted through the Qt event loop, never emitted inside the call that
// caused them, and only when the object's event filter holds the event's bit.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QVideoSink;

namespace Tel {

class Address;
class Call;
class Terminal;
class Stream;
class VideoWindow;
using AddressPtr = std::shared_ptr<Address>;
using CallPtr = std::shared_ptr<Call>;
using TerminalPtr = std::shared_ptr<Terminal>;
using StreamPtr = std::shared_ptr<Stream>;

// Results: 0 success, anything else a failure.
enum Result : int {
    S_OK = 0,
    E_FAIL = -1,
    E_NOTINITIALIZED = -2,
    E_INVALIDSTATE = -3,
    E_NOTSUPPORTED = -4,
    E_REFUSED = -5,
    E_NOITEM = -6,
    E_INVALIDARG = -7,
};

// Event kinds (the event filter is a mask of these).
enum EventCode : quint32 {
    TE_TAPIOBJECT = 0x1,
    TE_ADDRESS = 0x2,
    TE_CALLNOTIFICATION = 0x4,
    TE_CALLSTATE = 0x8,
    TE_CALLMEDIA = 0x10,
    TE_CALLHUB = 0x20,
    TE_CALLINFOCHANGE = 0x40,
    TE_PRIVATE = 0x80,
    TE_REQUEST = 0x100,
    TE_AGENT = 0x200,
    TE_AGENTSESSION = 0x400,
    TE_QOSEVENT = 0x800,
    TE_AGENTHANDLER = 0x1000,
    TE_ACDGROUP = 0x2000,
    TE_QUEUE = 0x4000,
    TE_DIGITEVENT = 0x8000,
    TE_GENERATEEVENT = 0x10000,
    TE_ASRTERMINAL = 0x20000,
    TE_TTSTERMINAL = 0x40000,
    TE_FILETERMINAL = 0x80000,
    TE_TONETERMINAL = 0x100000,
    TE_PHONEEVENT = 0x200000,
    TE_TONEEVENT = 0x400000,
    TE_GATHERDIGITS = 0x800000,
    TE_ADDRESSDEVSPECIFIC = 0x1000000,
};

enum CallStateCode : int {
    CS_IDLE = 0,
    CS_INPROGRESS = 1,
    CS_CONNECTED = 2,
    CS_DISCONNECTED = 3,
    CS_OFFERING = 4,
    CS_HOLD = 5,
    CS_QUEUED = 6,
};

// Why a call state changed (the cause of a call state event).
enum CallStateCause : int {
    CEC_NONE = 0,
    CEC_DISCONNECT_NORMAL = 1,
    CEC_DISCONNECT_BUSY = 2,
    CEC_DISCONNECT_BADADDRESS = 3,
    CEC_DISCONNECT_NOANSWER = 4,
    CEC_DISCONNECT_CANCELLED = 5,
    CEC_DISCONNECT_REJECTED = 6,
    CEC_DISCONNECT_FAILED = 7,
};

enum DisconnectCode : int { DC_NORMAL = 0, DC_NOANSWER = 1, DC_REJECTED = 2 };
enum CallPrivilege : int { CP_OWNER = 0, CP_MONITOR = 1 };
enum AddressEventCode : int { AE_STATE = 0, AE_CAPSCHANGE = 1, AE_RINGING = 2 };
enum CallNotificationKind : int { CNE_OWNER = 0, CNE_MONITOR = 1 };
enum CallHubEventCode : int { CHE_CALLJOIN = 0, CHE_CALLLEAVE = 1, CHE_CALLHUBNEW = 2, CHE_CALLHUBIDLE = 3 };
enum CallInfoChange : int { CIC_USERUSERINFO = 21 };
enum TerminalMediaState : int { TMS_IDLE = 0, TMS_ACTIVE = 1, TMS_PAUSED = 2 };
// Why a file terminal changed state.
enum FileTerminalCause : int { FTEC_NORMAL = 0, FTEC_END_OF_FILE = 1, FTEC_READ_ERROR = 2, FTEC_WRITE_ERROR = 3 };
enum TerminalDirection : int { TD_CAPTURE = 0, TD_RENDER = 1 };

enum MediaType : int {
    TAPIMEDIATYPE_AUDIO = 0x8,
    TAPIMEDIATYPE_DATAMODEM = 0x10,
    TAPIMEDIATYPE_G3FAX = 0x20,
    TAPIMEDIATYPE_VIDEO = 0x8000,
    TAPIMEDIATYPE_MULTITRACK = 0x10000,
};

enum AddressType : int { LINEADDRESSTYPE_PHONENUMBER = 0x1, LINEADDRESSTYPE_IPADDRESS = 0x10 };
enum BearerMode : int { LINEBEARERMODE_VOICE = 0x1, LINEBEARERMODE_DATA = 0x8, LINEBEARERMODE_PASSTHROUGH = 0x40 };
enum DigitMode : int { LINEDIGITMODE_PULSE = 0x1, LINEDIGITMODE_DTMF = 0x2, LINEDIGITMODE_DTMFEND = 0x4 };
enum GenerateTermination : int { LINEGENERATETERM_DONE = 0x1, LINEGENERATETERM_CANCEL = 0x2 };

// Address capabilities by code. AC_ADDRESSTYPES is 0; the others are this layer's own.
enum AddressCapability : int {
    AC_ADDRESSTYPES = 0,
    AC_BEARERMODES,
    AC_MAXACTIVECALLS,
    AC_MAXONHOLDCALLS,
    AC_MAXONHOLDPENDINGCALLS,
    AC_MONITORDIGITSUPPORT,
    AC_ANSWERMODES,
    AC_CALLERIDSUPPORT,
    AC_CALLEDIDSUPPORT,
    AC_ADDRESSCAPFLAGS,
    AC_CALLFEATURES1,
    AC_ADDRESSFEATURES,
    AC_ADDRESSID,
    AC_CALLCOMPLETIONCONDITIONS,
    AC_CALLCOMPLETIONMODES,
    AC_GATHERDIGITSMINTIMEOUT,
    AC_GATHERDIGITSMAXTIMEOUT,
};
// The capability code of a name such as "AC_MAXACTIVECALLS"; -1 for an unknown name.
int addressCapabilityCode(const QString &name);

// Terminal classes.
inline const char *const kFilePlaybackTerminalClass = "{0CB9914C-79CD-47DC-ADB0-327F47CEFB20}";
inline const char *const kFileRecordingTerminalClass = "{521F3D06-C3D0-4511-8617-86B9A783DA77}";
inline const char *const kVideoWindowTerminalClass = "{F7438990-D6EB-11D0-82A6-00AA00B5CA1B}";
// The static terminals of an address (sound card, microphone, camera).
inline const char *const kStaticAudioTerminalClass = "Parlomax.StaticAudio";
inline const char *const kStaticVideoTerminalClass = "Parlomax.StaticVideo";

// One event; the fields that its kind does not use stay at their defaults.
struct Event {
    quint32 code = 0;
    AddressPtr address; // TE_ADDRESS, TE_CALLNOTIFICATION
    int addressEvent = 0; // TE_ADDRESS: AE_*
    CallPtr call; // every call and media event
    int callState = 0; // TE_CALLSTATE: CS_*
    int cause = 0; // TE_CALLSTATE: CEC_*; TE_FILETERMINAL: FTEC_*
    int notification = 0; // TE_CALLNOTIFICATION: CNE_*
    int callbackInstance = 0; // TE_CALLNOTIFICATION: the registration's instance
    int hubEvent = 0; // TE_CALLHUB: CHE_*
    QList<CallPtr> hubCalls; // TE_CALLHUB: the hub's calls, first call first
    int infoChange = 0; // TE_CALLINFOCHANGE: CIC_*
    int digit = 0; // TE_DIGITEVENT: the character code
    int digitMode = 0; // TE_DIGITEVENT: LINEDIGITMODE_*
    int generateTermination = 0; // TE_GENERATEEVENT
    TerminalPtr terminal; // TE_FILETERMINAL
    int terminalState = 0; // TE_FILETERMINAL: TMS_*
    int appSpecific = 0; // TE_TONEEVENT
};

// One tone to watch for; a frequency of 0 is silence.
struct DetectTone {
    int appSpecific = 0;
    int durationMs = 0;
    int frequency = 0;
};

// The telephony object. Several live at once; each has its own filter, registrations and
// calls, and sees the addresses in the same order. Made by createTapiObject() (backend.h).
class TapiObject : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Loads the provider's addresses; S_OK or a failure.
    virtual int initialize() = 0;
    // Ends the object's registrations; its calls stay with the provider.
    virtual void shutdown() = 0;
    virtual bool isInitialized() const = 0;

    virtual void setEventFilter(quint32 filter) = 0;
    virtual quint32 eventFilter() const = 0;

    virtual int addressCount() const = 0;
    // Address 1 to addressCount(); nullptr outside (or before initialize()).
    virtual AddressPtr address(int index) const = 0;

    // Registers for calls on an address; the cookie is above 0, or 0 with *error set. An
    // object registered as monitor also hears of the calls other objects make there.
    virtual int registerCallNotifications(
        const AddressPtr &address, bool monitor, bool owner, int mediaTypes, int callbackInstance, int *error = nullptr)
        = 0;
    virtual int unregisterNotifications(int cookie) = 0;

Q_SIGNALS:
    void event(quint32 code, const Tel::Event &event);
};

// One telephony address as an object sees it.
class Address : public std::enable_shared_from_this<Address> {
public:
    virtual ~Address() = default;

    virtual int index() const = 0; // 1-based position
    virtual TapiObject *object() const = 0;
    virtual QString name() const = 0;
    // The provider file, in the case the provider reports it.
    virtual QString serviceProviderName() const = 0;
    // False when the provider refuses the query.
    virtual bool capability(int code, qint32 *value) const = 0;
    // Whether the address offers media terminals; false when the query fails.
    virtual bool hasTerminalSupport(int *error = nullptr) const = 0;
    virtual bool supportsMediaType(int mediaType) const = 0;
    // Why the registrar does not hold the address's account ("401 Unauthorized", "no answer");
    // empty while it does, or when the address has no account. A change is told by a
    // TE_ADDRESS event AE_STATE.
    virtual QString registrationFailure() const { return {}; }
    // Whether the address's REGISTER waits for the registrar's answer, no refusal known before
    // it; a change is told as above.
    virtual bool registrationPending() const { return false; }

    // A new call in state CS_IDLE; nullptr with *error when the address cannot make it.
    virtual CallPtr createCall(const QString &destination, int addressType, int mediaTypes, int *error = nullptr) = 0;
    // The default static terminal (sound card, microphone, camera); nullptr when none.
    virtual TerminalPtr defaultStaticTerminal(int mediaType, int direction, int *error = nullptr) const = 0;
    // A dynamic terminal (the video window); nullptr with *error when not offered.
    virtual TerminalPtr createTerminal(const QString &terminalClass, int mediaType, int direction, int *error = nullptr)
        = 0;
};

class Call : public std::enable_shared_from_this<Call> {
public:
    virtual ~Call() = default;

    virtual AddressPtr address() const = 0;
    virtual int state() const = 0;
    virtual int privilege() const = 0;
    // The telephony API 2 handle of the same call.
    virtual quint32 handle() const = 0;
    virtual QString callerIdNumber() const = 0;
    virtual QString callerIdName() const = 0;
    virtual QString calledIdNumber() const = 0;

    // User-user information: what the far end sent (until released), and sending.
    virtual QByteArray userUserInfo() const = 0;
    virtual int setUserUserInfo(const QByteArray &bytes) = 0;
    virtual int releaseUserUserInfo() = 0;
    virtual int bearerMode() const = 0;
    virtual int setBearerMode(int mode) = 0;

    virtual int answer() = 0;
    // Starts an outgoing call; a failure returned at once means it was refused.
    virtual int connect(bool synchronous) = 0;
    virtual int disconnect(int code) = 0;
    virtual int setMediaType(int mediaType) = 0;

    virtual int selectTerminal(const TerminalPtr &terminal) = 0;
    virtual int unselectTerminal(const TerminalPtr &terminal) = 0;
    // A terminal selected through one of the call's streams: the stream's media type and
    // direction tell the call what it carries (a video window on the video capture stream is
    // the camera's preview).
    virtual int selectTerminalOnStream(const TerminalPtr &terminal, int streamMediaType, int streamDirection)
    {
        Q_UNUSED(streamMediaType)
        Q_UNUSED(streamDirection)
        return selectTerminal(terminal);
    }
    virtual TerminalPtr requestTerminal(
        const QString &terminalClass, int mediaType, int direction, int *error = nullptr)
        = 0;
    virtual QList<StreamPtr> streams() = 0;

    // Legacy media control.
    virtual int detectDigits(int digitMode) = 0;
    virtual int generateDigits(const QString &digits, int digitMode) = 0;
    // An empty list cancels every tone request of the call.
    virtual int detectTones(const QList<DetectTone> &tones) = 0;
    // The identifier of a device class ("wave/out", "comm/datamodem"), 4 bytes lowest first.
    virtual QByteArray deviceId(const QString &deviceClass, int *error = nullptr) const = 0;
};

// The value of a device identifier: its first four bytes, lowest first. Fewer bytes: 0, *ok false.
inline quint32 deviceIdentifierValue(const QByteArray &bytes, bool *ok = nullptr)
{
    if (ok)
        *ok = bytes.size() >= 4;
    if (bytes.size() < 4)
        return 0;
    quint32 value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | quint8(bytes.at(i));
    return value;
}

class Terminal : public std::enable_shared_from_this<Terminal> {
public:
    virtual ~Terminal() = default;
    virtual QString terminalClass() const = 0;
    virtual QString name() const = 0;
    virtual int mediaType() const = 0;
    virtual int direction() const = 0;
    virtual int state() const = 0; // TMS_*

    // File playback: the play list; file recording: the file it writes. Terminals that are
    // not file terminals have neither, and the call starts and stops them by selecting them.
    virtual int setPlayList(const QStringList &files)
    {
        Q_UNUSED(files)
        return E_NOTSUPPORTED;
    }
    virtual QStringList playList() const { return {}; }
    virtual int setFileName(const QString &path)
    {
        Q_UNUSED(path)
        return E_NOTSUPPORTED;
    }
    virtual QString fileName() const { return {}; }
    virtual int start() { return E_NOTSUPPORTED; }
    virtual int stop() { return E_NOTSUPPORTED; }

    // The level of a static audio terminal (speaker, microphone): 0 (silence) to kMaxVolume,
    // which passes the sound as it is; a level scales it down, never up. kStartVolume at
    // start. Other terminals have none (-1, E_NOTSUPPORTED).
    static constexpr int kMaxVolume = 65535;
    static constexpr int kStartVolume = 32768;
    virtual int volume() const { return -1; }
    virtual int setVolume(int volume)
    {
        Q_UNUSED(volume)
        return E_NOTSUPPORTED;
    }

    // The window of a video window terminal; nullptr for every other terminal.
    virtual VideoWindow *videoWindow() { return nullptr; }
};

// The window a video window terminal shows its picture in. Positions and sizes are pixels; the
// owner is the widget it is docked in, none for a window of its own. The call puts its frames
// into the sink: the far end's picture, or the camera's on a preview.
class VideoWindow {
public:
    // A thin border and no caption bar.
    static constexpr long kStyleThinBorder = 8388608;

    virtual ~VideoWindow() = default;
    virtual int setCaption(const QString &caption) = 0;
    virtual QString caption() const = 0;
    virtual int setWindowStyle(long style) = 0;
    virtual long windowStyle() const = 0;
    virtual int setOwner(QObject *owner) = 0;
    virtual QObject *owner() const = 0;
    virtual int setLeft(int left) = 0;
    virtual int left() const = 0;
    virtual int setTop(int top) = 0;
    virtual int top() const = 0;
    virtual int setWidth(int width) = 0;
    virtual int width() const = 0;
    virtual int setHeight(int height) = 0;
    virtual int height() const = 0;
    virtual int setAutoShow(bool on) = 0;
    virtual bool autoShow() const = 0;
    virtual int setVisible(bool on) = 0;
    virtual bool isVisible() const = 0;
    virtual QVideoSink *videoSink() = 0;
};

// A property's range as a stream's control reports it.
struct PropertyRange {
    long min = 0;
    long max = 0;
    long step = 0;
    long defaultValue = 0;
    long flags = 0;
};

// The flag of a property set by the application rather than left to the device.
constexpr int kPropertyFlagManual = 2;

// Quality control of a video capture stream.
enum StreamQualityProperty : int {
    SQP_MAXBITRATE = 0, // bit/s
    SQP_CURRBITRATE = 1,
    SQP_MINFRAMEINTERVAL = 2, // ms
    SQP_CURRFRAMEINTERVAL = 3,
};

// Audio device control of an audio capture stream.
enum AudioDeviceProperty : int {
    ADP_ECHOCANCELLATION = 2, // 0 off, 1 on
};

// Where a stream's controls come from and where a setting goes: each range is offered only when
// set; the listener hears every accepted setting.
struct StreamControls {
    QMap<int, PropertyRange> quality;
    QMap<int, PropertyRange> audioDevice;
    std::function<void(int property, long value)> qualityListener;
    std::function<void(int property, long value)> audioDeviceListener;
};

class Stream : public std::enable_shared_from_this<Stream> {
public:
    virtual ~Stream() = default;
    virtual QString name() const = 0;
    virtual int mediaType() const = 0;
    virtual int direction() const = 0;
    virtual QList<TerminalPtr> terminals() const = 0;
    virtual QList<StreamPtr> subStreams() const = 0;
    virtual int selectTerminal(const TerminalPtr &terminal) = 0;
    virtual int unselectTerminal(const TerminalPtr &terminal) = 0;

    // Quality control (SQP_*) and audio device control (ADP_*): E_NOTSUPPORTED for a stream
    // without the control or a property it does not offer, E_INVALIDARG for a value outside
    // the range.
    virtual int qualityRange(int property, PropertyRange *range) const
    {
        Q_UNUSED(property)
        Q_UNUSED(range)
        return E_NOTSUPPORTED;
    }
    virtual int setQuality(int property, long value, int flags)
    {
        Q_UNUSED(property)
        Q_UNUSED(value)
        Q_UNUSED(flags)
        return E_NOTSUPPORTED;
    }
    virtual int audioDeviceRange(int property, PropertyRange *range) const
    {
        Q_UNUSED(property)
        Q_UNUSED(range)
        return E_NOTSUPPORTED;
    }
    virtual int setAudioDeviceProperty(int property, long value, int flags)
    {
        Q_UNUSED(property)
        Q_UNUSED(value)
        Q_UNUSED(flags)
        return E_NOTSUPPORTED;
    }
};

} // namespace Tel

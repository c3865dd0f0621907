#pragma once
// The older line interface of the telephony service and its phone device, over the same
// backend as telephony.h: a line device is an address (device = address position - 1) and
// a call handle names the same call as Tel::Call::handle(). Callbacks are posted through
// the Qt event loop; asynchronous requests return a request number above 0 and are
// answered by one LINE_REPLY or PHONE_REPLY. The free functions go to the running
// backend's LineDevice (backend.h).

#include <QByteArray>
#include <QString>

#include <functional>

namespace Tel {

using LineCallback = std::function<void(
    quint32 device, quint32 message, quint32 instance, quint32 param1, quint32 param2, quint32 param3)>;
using PhoneCallback = LineCallback;

enum LineMessage : quint32 {
    LINE_CALLSTATE = 2,
    LINE_LINEDEVSTATE = 8,
    LINE_MONITORMEDIA = 10,
    LINE_REPLY = 12,
};
enum PhoneMessage : quint32 { PHONE_REPLY = 17 };

enum LineCallStateCode : quint32 {
    LINECALLSTATE_IDLE = 0x1,
    LINECALLSTATE_OFFERING = 0x2,
    LINECALLSTATE_DIALTONE = 0x8,
    LINECALLSTATE_DIALING = 0x10,
    LINECALLSTATE_BUSY = 0x40,
    LINECALLSTATE_CONNECTED = 0x100,
    LINECALLSTATE_ONHOLD = 0x400,
    LINECALLSTATE_DISCONNECTED = 0x4000,
};
enum LineMediaMode : quint32 {
    LINEMEDIAMODE_AUTOMATEDVOICE = 0x8,
    LINEMEDIAMODE_DATAMODEM = 0x10,
    LINEMEDIAMODE_G3FAX = 0x20,
};
enum LineCallPrivilegeCode : quint32 {
    LINECALLPRIVILEGE_NONE = 0x1,
    LINECALLPRIVILEGE_MONITOR = 0x2,
    LINECALLPRIVILEGE_OWNER = 0x4,
};

// The line errors this layer returns (the full list of names belongs to the error texts).
enum LineError : qint32 {
    LINEERR_BADDEVICEID = qint32(0x80000002),
    LINEERR_INVALAPPHANDLE = qint32(0x80000014),
    LINEERR_INVALCALLHANDLE = qint32(0x80000018),
    LINEERR_INVALCALLSTATE = qint32(0x8000001C),
    LINEERR_INVALLINEHANDLE = qint32(0x8000002B),
    LINEERR_OPERATIONFAILED = qint32(0x80000048),
    LINEERR_OPERATIONUNAVAIL = qint32(0x80000049),
    LINEERR_UNINITIALIZED = qint32(0x80000050),
};
enum PhoneError : qint32 {
    PHONEERR_BADDEVICEID = qint32(0x90000002),
    PHONEERR_INVALAPPHANDLE = qint32(0x90000009),
    PHONEERR_INVALPHONEHANDLE = qint32(0x9000001A),
};

struct LineDevStatus {
    quint32 dwNumActiveCalls = 0;
    quint32 dwNumOnHoldCalls = 0;
};

// What a backend offers of the older interface; the free functions below forward to it.
class LineDevice {
public:
    virtual ~LineDevice() = default;
    virtual qint32 lineInitialize(quint32 *lineApp, LineCallback callback, const QString &appName, quint32 *numDevices)
        = 0;
    virtual qint32 lineShutdown(quint32 lineApp) = 0;
    virtual qint32 lineOpen(quint32 lineApp, quint32 deviceId, quint32 *line, quint32 apiVersion, quint32 extVersion,
        quint32 callbackInstance, quint32 privileges, quint32 mediaModes, const QByteArray &callParams)
        = 0;
    virtual qint32 lineClose(quint32 line) = 0;
    virtual qint32 lineMonitorMedia(quint32 call, quint32 mediaModes) = 0;
    virtual qint32 lineGetLineDevStatus(quint32 line, LineDevStatus *status) = 0;
    virtual qint32 lineDrop(quint32 call, const QByteArray &userUserInfo) = 0;
    virtual qint32 lineSetCallPrivilege(quint32 call, quint32 privilege) = 0;
    virtual qint32 lineSetupTransfer(quint32 call, quint32 *consultCall, const QByteArray &callParams) = 0;
    virtual qint32 lineDial(quint32 call, const QString &destination, quint32 countryCode) = 0;
    virtual qint32 phoneInitialize(
        quint32 *phoneApp, PhoneCallback callback, const QString &appName, quint32 *numDevices)
        = 0;
    virtual qint32 phoneShutdown(quint32 phoneApp) = 0;
    virtual qint32 phoneOpen(quint32 phoneApp, quint32 deviceId, quint32 *phone, quint32 apiVersion, quint32 extVersion,
        quint32 callbackInstance, quint32 privilege)
        = 0;
    virtual qint32 phoneClose(quint32 phone) = 0;
    virtual qint32 phoneSetHookSwitch(quint32 phone, quint32 hookSwitchDevices, quint32 hookSwitchMode) = 0;
    virtual qint32 phoneSetGain(quint32 phone, quint32 hookSwitchDevice, quint32 gain) = 0;
    virtual qint32 phoneSetVolume(quint32 phone, quint32 hookSwitchDevice, quint32 volume) = 0;
};

qint32 lineInitialize(quint32 *lineApp, LineCallback callback, const QString &appName, quint32 *numDevices);
qint32 lineShutdown(quint32 lineApp);
qint32 lineOpen(quint32 lineApp, quint32 deviceId, quint32 *line, quint32 apiVersion, quint32 extVersion,
    quint32 callbackInstance, quint32 privileges, quint32 mediaModes, const QByteArray &callParams);
qint32 lineClose(quint32 line);
// Reports LINE_MONITORMEDIA when a watched media mode (32: fax tone) is heard; 0 stops.
qint32 lineMonitorMedia(quint32 call, quint32 mediaModes);
// Live calls on the line (offered, dialling, connected, held), other applications' included.
qint32 lineGetLineDevStatus(quint32 line, LineDevStatus *status);
qint32 lineDrop(quint32 call, const QByteArray &userUserInfo);
qint32 lineSetCallPrivilege(quint32 call, quint32 privilege);
// Puts the call on hold and makes a consultation call (its handle in *consultCall).
qint32 lineSetupTransfer(quint32 call, quint32 *consultCall, const QByteArray &callParams);
qint32 lineDial(quint32 call, const QString &destination, quint32 countryCode);

qint32 phoneInitialize(quint32 *phoneApp, PhoneCallback callback, const QString &appName, quint32 *numDevices);
qint32 phoneShutdown(quint32 phoneApp);
qint32 phoneOpen(quint32 phoneApp, quint32 deviceId, quint32 *phone, quint32 apiVersion, quint32 extVersion,
    quint32 callbackInstance, quint32 privilege);
qint32 phoneClose(quint32 phone);
qint32 phoneSetHookSwitch(quint32 phone, quint32 hookSwitchDevices, quint32 hookSwitchMode);
qint32 phoneSetGain(quint32 phone, quint32 hookSwitchDevice, quint32 gain);
qint32 phoneSetVolume(quint32 phone, quint32 hookSwitchDevice, quint32 volume);

} // namespace Tel

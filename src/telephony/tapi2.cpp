/*
 * Turns the callbacks of the line and phone interfaces into calls on the program's own objects,
 * and error codes into text. The four slot callbacks add their slot number and pass everything to
 * lineCallback, which reports selected messages to the receiver given to setLineSlotEvents. On the
 * phone side OpenPhoneDevice registers PHONECALLBACK, and each of its calls advances gPhoneStep
 * and signals the board. The phone handles and the step are globals, so there is one phone device
 * and one chain of steps at a time.
 */
#include "telephony/tapi2.h"

#include "board/program_board.h"
#include "core/app_state.h"
#include "core/debug_log.h"
#include "telephony/line_slot_events.h"

#include <QCoreApplication>

#include <array>

namespace {

// Subtracted from a code, this gives the index into the table below, which is why unused codes
// need a null entry to hold their place. For 0x8000000F the index is 14, the entry
// "LINEERR_INUSE".
constexpr quint32 kFirstLineError = 0x80000001;

// The line error names by code, from kFirstLineError on; the two codes the interface leaves
// unused (0x80000004 and 0x80000031) have none.
constexpr std::array<const char *, 92> kLineErrorNames = {
    "LINEERR_ALLOCATED", // 0x80000001
    "LINEERR_BADDEVICEID", "LINEERR_BEARERMODEUNAVAIL",
    nullptr, // 0x80000004
    "LINEERR_CALLUNAVAIL", "LINEERR_COMPLETIONOVERRUN", "LINEERR_CONFERENCEFULL", "LINEERR_DIALBILLING",
    "LINEERR_DIALDIALTONE",
    "LINEERR_DIALPROMPT", // 0x8000000A
    "LINEERR_DIALQUIET", "LINEERR_INCOMPATIBLEAPIVERSION", "LINEERR_INCOMPATIBLEEXTVERSION", "LINEERR_INIFILECORRUPT",
    "LINEERR_INUSE",
    "LINEERR_INVALADDRESS", // 0x80000010
    "LINEERR_INVALADDRESSID", "LINEERR_INVALADDRESSMODE", "LINEERR_INVALADDRESSSTATE", "LINEERR_INVALAPPHANDLE",
    "LINEERR_INVALAPPNAME", "LINEERR_INVALBEARERMODE", "LINEERR_INVALCALLCOMPLMODE", "LINEERR_INVALCALLHANDLE",
    "LINEERR_INVALCALLPARAMS",
    "LINEERR_INVALCALLPRIVILEGE", // 0x8000001A
    "LINEERR_INVALCALLSELECT", "LINEERR_INVALCALLSTATE", "LINEERR_INVALCALLSTATELIST", "LINEERR_INVALCARD",
    "LINEERR_INVALCOMPLETIONID",
    "LINEERR_INVALCONFCALLHANDLE", // 0x80000020
    "LINEERR_INVALCONSULTCALLHANDLE", "LINEERR_INVALCOUNTRYCODE", "LINEERR_INVALDEVICECLASS",
    "LINEERR_INVALDEVICEHANDLE", "LINEERR_INVALDIALPARAMS", "LINEERR_INVALDIGITLIST", "LINEERR_INVALDIGITMODE",
    "LINEERR_INVALDIGITS", "LINEERR_INVALEXTVERSION",
    "LINEERR_INVALGROUPID", // 0x8000002A
    "LINEERR_INVALLINEHANDLE", "LINEERR_INVALLINESTATE", "LINEERR_INVALLOCATION", "LINEERR_INVALMEDIALIST",
    "LINEERR_INVALMEDIAMODE",
    "LINEERR_INVALMESSAGEID", // 0x80000030
    nullptr, // 0x80000031
    "LINEERR_INVALPARAM", "LINEERR_INVALPARKID", "LINEERR_INVALPARKMODE", "LINEERR_INVALPOINTER",
    "LINEERR_INVALPRIVSELECT", "LINEERR_INVALRATE", "LINEERR_INVALREQUESTMODE", "LINEERR_INVALTERMINALID",
    "LINEERR_INVALTERMINALMODE", // 0x8000003A
    "LINEERR_INVALTIMEOUT", "LINEERR_INVALTONE", "LINEERR_INVALTONELIST", "LINEERR_INVALTONEMODE",
    "LINEERR_INVALTRANSFERMODE",
    "LINEERR_LINEMAPPERFAILED", // 0x80000040
    "LINEERR_NOCONFERENCE", "LINEERR_NODEVICE", "LINEERR_NODRIVER", "LINEERR_NOMEM", "LINEERR_NOREQUEST",
    "LINEERR_NOTOWNER", "LINEERR_NOTREGISTERED", "LINEERR_OPERATIONFAILED", "LINEERR_OPERATIONUNAVAIL",
    "LINEERR_RATEUNAVAIL", // 0x8000004A
    "LINEERR_RESOURCEUNAVAIL", "LINEERR_REQUESTOVERRUN", "LINEERR_STRUCTURETOOSMALL", "LINEERR_TARGETNOTFOUND",
    "LINEERR_TARGETSELF",
    "LINEERR_UNINITIALIZED", // 0x80000050
    "LINEERR_USERUSERINFOTOOBIG", "LINEERR_REINIT", "LINEERR_ADDRESSBLOCKED", "LINEERR_BILLINGREJECTED",
    "LINEERR_INVALFEATURE", "LINEERR_NOMULTIPLEINSTANCE", "LINEERR_INVALAGENTID", "LINEERR_INVALAGENTGROUP",
    "LINEERR_INVALPASSWORD",
    "LINEERR_INVALAGENTSTATE", // 0x8000005A
    "LINEERR_INVALAGENTACTIVITY",
    "LINEERR_DIALVOICEDETECT", // 0x8000005C
};

const char *lineErrorName(quint32 code)
{
    // Null has two sources: a code outside 0x80000001 to 0x8000005C, stopped here before it can
    // index past the table, and the two null entries within it. TapiErrorText treats both alike.
    if (code < kFirstLineError || code - kFirstLineError >= kLineErrorNames.size())
        return nullptr;
    return kLineErrorNames[code - kFirstLineError];
}

} // namespace

// The code is not padded with zeros: 0 gives "Unknown TAPI Error! [0]".
QString TapiErrorText(quint32 ErrorCode)
{
    const char *name = lineErrorName(ErrorCode);
    return (name ? QString::fromLatin1(name) : QStringLiteral("Unknown TAPI Error!")) + QStringLiteral(" [")
        + QString::number(ErrorCode, 16).toUpper() + QStringLiteral("]");
}

quint32 gPhoneApp = 0;
quint32 gPhoneHandle = 0;
quint32 gPhoneDevices = 0;
QString gPhoneStep;

namespace {

constexpr quint32 kPhoneApiVersion = 0x00010004;
constexpr quint32 kPhonePrivilegeOwner = 2;
// What the phone device's callback instance names: the callback itself.
constexpr quint32 kPhoneCallbackInstance = 0x50484F4E;

void debug(const QString &channel, const QString &text)
{
    if (gDebugOn == 1)
        DebugLog(channel, text);
}

// Values are written as signed numbers, so an error code looks different here than in
// TapiErrorText: 0x8000000F appears as -2147483633.
QString argumentsLine(
    quint32 hDevice, quint32 dwMessage, quint32 dwInstance, quint32 dwParam1, quint32 dwParam2, quint32 dwParam3)
{
    const auto part
        = [](const char *name, quint32 value) { return QString::fromLatin1(name) + QString::number(qint32(value)); };
    return QStringList { part("hDevice=", hDevice), part("dwMessage=", dwMessage), part("dwInstance=", dwInstance),
        part("dwParam1=", dwParam1), part("dwParam2=", dwParam2), part("dwParam3=", dwParam3) }
        .join(QStringLiteral(", "));
}

// Holds the one receiver shared by all slots, null until it is set. It comes back by reference so
// that setLineSlotEvents can assign to it.
LineSlotEvents *&slotEvents()
{
    static LineSlotEvents *events = nullptr;
    return events;
}

void lineCallback(int slot, quint32 hDevice, quint32 dwMessage, quint32 dwInstance, quint32 dwParam1, quint32 dwParam2,
    quint32 dwParam3)
{
    debug(QStringLiteral("tapi2_") + QString::number(slot), QStringLiteral("linecallback"));
    debug(QStringLiteral("tapi2"), argumentsLine(hDevice, dwMessage, dwInstance, dwParam1, dwParam2, dwParam3));
    // Line control hears the events once it has set itself as their receiver.
    LineSlotEvents *events = slotEvents();
    switch (dwMessage) {
    // For this message hDevice is the handle of the call, not of the line, and the receiver gets
    // it as such. Call states other than the three below are dropped.
    case Tel::LINE_CALLSTATE:
        if (dwParam1 == Tel::LINECALLSTATE_OFFERING) {
            // Pending events run before the offered call is reported. The receiver was looked up
            // before this point, so nothing that runs here may destroy it.
            QCoreApplication::processEvents();
            if (events)
                events->callOffered(slot, hDevice);
        } else if (dwParam1 == Tel::LINECALLSTATE_BUSY) {
            if (events)
                events->callBusy(slot, hDevice);
        } else if (dwParam1 == Tel::LINECALLSTATE_CONNECTED) {
            if (events)
                events->callConnected(slot, hDevice);
        }
        break;
    case Tel::LINE_MONITORMEDIA:
        // Other media modes are ignored, and the receiver learns only the slot, not the call.
        if (dwParam1 == Tel::LINEMEDIAMODE_G3FAX && events)
            events->faxToneDetected(slot);
        break;
    case Tel::LINE_REPLY:
        // The result of the request is in dwParam2, and its text is logged for slot 1 alone.
        if (slot == 1)
            debug(QStringLiteral("tapi2"), QStringLiteral("Error : ") + TapiErrorText(dwParam2));
        // Reported whether the request succeeded or failed, and without the result, so the
        // receiver cannot tell the two apart from this call.
        if (events)
            events->requestCompleted(slot);
        break;
    default:
        break;
    }
}

} // namespace

// The pointer is kept, not owned: the receiver has to outlive its use here or be replaced first.
// Null detaches it, and line messages are then only logged.
void setLineSlotEvents(LineSlotEvents *events)
{
    slotEvents() = events;
}

void LineCallback1(
    quint32 hDevice, quint32 dwMessage, quint32 dwInstance, quint32 dwParam1, quint32 dwParam2, quint32 dwParam3)
{
    lineCallback(1, hDevice, dwMessage, dwInstance, dwParam1, dwParam2, dwParam3);
}

void LineCallback2(
    quint32 hDevice, quint32 dwMessage, quint32 dwInstance, quint32 dwParam1, quint32 dwParam2, quint32 dwParam3)
{
    lineCallback(2, hDevice, dwMessage, dwInstance, dwParam1, dwParam2, dwParam3);
}

void LineCallback3(
    quint32 hDevice, quint32 dwMessage, quint32 dwInstance, quint32 dwParam1, quint32 dwParam2, quint32 dwParam3)
{
    lineCallback(3, hDevice, dwMessage, dwInstance, dwParam1, dwParam2, dwParam3);
}

void LineCallback4(
    quint32 hDevice, quint32 dwMessage, quint32 dwInstance, quint32 dwParam1, quint32 dwParam2, quint32 dwParam3)
{
    lineCallback(4, hDevice, dwMessage, dwInstance, dwParam1, dwParam2, dwParam3);
}

// A further slot would need both its own callback function and a case here.
Tel::LineCallback lineSlotCallback(int slot)
{
    switch (slot) {
    case 1:
        return LineCallback1;
    case 2:
        return LineCallback2;
    case 3:
        return LineCallback3;
    case 4:
        return LineCallback4;
    default:
        return {};
    }
}

// The message is logged but not examined: any callback counts as the completion of the current
// step. Starting from "gain", the first call signals "gain" and sets "volume", the second signals
// "volume" and sets "finish", and the third emits phoneLevelsSet and leaves the step at "finish".
void PHONECALLBACK(quint32, quint32 dwMessage, quint32, quint32, quint32 dwParam2, quint32)
{
    debug(QStringLiteral("tapi2"),
        QStringLiteral("PHONECALLBACK ") + QString::number(dwMessage) + QStringLiteral(" ")
            + QString::number(qint32(dwParam2)));
    // Without the dialer the steps still advance, but no signal goes out.
    const bool dialer = board().dialerLoaded();
    if (gPhoneStep == u"gain") {
        // The step moves on before the signal, because a slot may issue the next request at once
        // and its callback must already find the new step.
        gPhoneStep = QStringLiteral("volume");
        if (dialer)
            emit board().phoneHookSwitchStep(QStringLiteral("gain"));
    } else if (gPhoneStep == u"volume") {
        gPhoneStep = QStringLiteral("finish");
        if (dialer)
            emit board().phoneHookSwitchStep(QStringLiteral("volume"));
    } else if (gPhoneStep == u"finish") {
        if (dialer)
            emit board().phoneLevelsSet();
    }
}

// Reports nothing to its caller: both results go to the debug log only, where zero means success.
// Phone error codes begin at 0x90000001, outside the line error table, so they are logged as
// unknown with the code in brackets.
void OpenPhoneDevice(quint32 DeviceId)
{
    gPhoneApp = 0;
    gPhoneDevices = 0;
    const qint32 initialized
        = Tel::phoneInitialize(&gPhoneApp, PHONECALLBACK, QStringLiteral("nerio32"), &gPhoneDevices);
    debug(QStringLiteral("tapi2"),
        initialized != 0
            ? TapiErrorText(quint32(initialized)) + QStringLiteral(" - PhoneInitialize")
            : QStringLiteral("NumDevices: ") + QString::number(gPhoneDevices) + QStringLiteral(" - PhoneInitialize"));
    const qint32 opened = Tel::phoneOpen(
        gPhoneApp, DeviceId, &gPhoneHandle, kPhoneApiVersion, 0, kPhoneCallbackInstance, kPhonePrivilegeOwner);
    debug(QStringLiteral("tapi2"),
        opened != 0 ? TapiErrorText(quint32(opened)) + QStringLiteral(" - PhoneOpen") : QStringLiteral("PhoneOpen ok"));
}

// The device is closed before the shutdown because it was opened under that application handle.
// gPhoneApp, gPhoneDevices and gPhoneStep keep their values; the next OpenPhoneDevice resets the
// first two.
void ClosePhoneDevice()
{
    Tel::phoneClose(gPhoneHandle);
    Tel::phoneShutdown(gPhoneApp);
    gPhoneHandle = 0;
}

// Only forgets the values and closes nothing. An open device has to go through ClosePhoneDevice
// first, or its handle is lost.
void resetPhoneDevice()
{
    gPhoneApp = 0;
    gPhoneHandle = 0;
    gPhoneDevices = 0;
    gPhoneStep.clear();
}

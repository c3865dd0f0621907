#pragma once
// What the system uses of the older line interface besides the line assists of the line
// windows: the names of its line error codes; the callbacks, one per line slot (the
// interface hands a callback no window, so each slot's callback knows its slot and reports
// to line control through LineSlotEvents); and the phone device of the dialer's handset
// with the callback that applies its levels one request at a time.

#include "platform/telephony/line_device.h"

#include <QString>
#include <QtGlobal>

// A line error code as its LINEERR_ name, a blank and the code in upper-case hexadecimal in
// brackets, e.g. "LINEERR_INUSE [8000000F]"; "Unknown TAPI Error!" in place of the name for a
// code that is not a line error.
QString TapiErrorText(quint32 ErrorCode);

void LineCallback1(
    quint32 hDevice, quint32 dwMessage, quint32 dwInstance, quint32 dwParam1, quint32 dwParam2, quint32 dwParam3);
void LineCallback2(
    quint32 hDevice, quint32 dwMessage, quint32 dwInstance, quint32 dwParam1, quint32 dwParam2, quint32 dwParam3);
void LineCallback3(
    quint32 hDevice, quint32 dwMessage, quint32 dwInstance, quint32 dwParam1, quint32 dwParam2, quint32 dwParam3);
void LineCallback4(
    quint32 hDevice, quint32 dwMessage, quint32 dwInstance, quint32 dwParam1, quint32 dwParam2, quint32 dwParam3);
// The callback of slot 1 to 4; an empty function for any other number.
Tel::LineCallback lineSlotCallback(int slot);

void PHONECALLBACK(
    quint32 hDevice, quint32 dwMessage, quint32 dwInstance, quint32 dwParam1, quint32 dwParam2, quint32 dwParam3);
void OpenPhoneDevice(quint32 DeviceId);
void ClosePhoneDevice();

// The phone device (one for the program; the dialer's handset).
extern quint32 gPhoneApp;
extern quint32 gPhoneHandle;
extern quint32 gPhoneDevices;
// Next step of the level chain: "gain", "volume", "finish"; anything else does nothing.
extern QString gPhoneStep;
void resetPhoneDevice();

// Hook switch values of the phone requests.
constexpr quint32 kPhoneHookSwitchSpeaker = 0x2;
// Microphone and speaker both on.
constexpr quint32 kPhoneHookSwitchMicSpeaker = 0x8;

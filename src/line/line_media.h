#pragma once
// What the call engine asks of line control: prompts, recordings, touch-tones, answering and
// dropping the call, the caller's identity, the line's rows in the coordination tables, the
// older line interface of a fax or board line and the activation button. The engine calls
// line control only through this interface; engine tests use a fake of it.
// Booleans of 16 bits: -1 true, 0 false.

#include <QString>
#include <QtGlobal>

// A caller's name and company from the phone book.
struct CallerDetails {
    QString name;
    QString company;
};

class LineMedia {
public:
    virtual ~LineMedia() = default;

    // Starts a prompt: true (-1) when it was handed to the line. DetectDigits above 0 turns
    // touch-tone detection on first; WaitSeconds above 0 waits that long after the prompt
    // before its end is reported.
    virtual qint16 Tapiplaywavestart(const QString &FileName, qint16 DetectDigits, qint32 WaitSeconds) = 0;
    // Stops the prompt; the stop reports the end like a natural end.
    virtual void TapiPlayWavestop() = 0;
    // Arms a recording after the beep into FileName (its extension becomes "wav"); true
    // (-1) when armed.
    virtual qint16 TapiRecordWaveStart(const QString &FileName, qint32 MaxSeconds) = 0;
    virtual void TapiRecordWaveStop() = 0;
    virtual void TapiEnableDetectDigits() = 0;
    // Sends the digits up to the first ","; each "," is one second's pause (DigitPauze).
    virtual void TapiGenerateDigits(const QString &Digits) = 0;

    virtual void TapiAnswer() = 0;
    virtual void TapiDisconnect(qint32 Reason) = 0;
    // The caller's number, name and company (by the number already read) and the called
    // number of the current call.
    virtual QString TapicallerID() = 0;
    virtual QString TapiCallerName() = 0;
    virtual QString TapiCallerCompany() = 0;
    virtual QString TapiCalledID() = 0;
    // Name and company together, as a ring asks for them: a line reads them from one entry.
    virtual CallerDetails TapiCallerDetails() { return { TapiCallerName(), TapiCallerCompany() }; }

    // False while another line is activating (a "booting" row exists).
    virtual bool dbsRequestPickup() = 0;
    // True when no active line holds the session's address: the line is no longer active.
    virtual bool TapiCheckStack() = 0;
    // Adds (true) or removes (false) the session's "off_hook" row.
    virtual void DbsSetHookStatus(bool OffHook) = 0;

    // The older line interface: opens the line of the device and claims a slot; fax-tone
    // monitoring of the slot's call; the supervised transfer of the slot's call.
    virtual void OpenTapi2Line(qint16 DeviceId) = 0;
    virtual void MonitorFaxTone() = 0;
    virtual void SetupTransfer() = 0;
    // Switches the current call to fax reception.
    virtual void StartFaxReceiveOnCall() = 0;

    // Activates the line when it is not active, else deactivates it.
    virtual void Connect_Disconnect() = 0;
    // The media half of the end of a call: its prompt stops, a recording still running stops
    // and is converted now, and its terminals are let go; a consultation call it placed
    // for a transfer is dropped.
    virtual void endCallMedia() = 0;
};

#pragma once
// The state a line's line control, call engine and fax side share: the session's
// public variables and the private state that neither the script model (actions,
// variables, file, device copy) nor the editor (the node the panel shows) holds, and that
// more than one component reads. What one component alone writes it keeps itself (the
// engine's EngineLineState, the media control's count-downs, line control's telephony object
// and address, the IP caller's identity and the camera preview of line control's calls). The
// line session owns one and hands it to its components by reference. Booleans of 16 bits: -1 true,
// 0 false.

#include "line/active_call.h"
#include "platform/telephony/telephony.h"

#include <QString>
#include <QtGlobal>

#include <memory>

// The line's speech voice: what the media code asks of it when it speaks a prompt.
struct VoiceSetting {
    qint32 VoicePosition = 0; // in the engine's list of voices; 0 is the default voice
    int Rate = 0; // -10 to 10
    int Volume = 100; // 0 to 100
    int SampleRate = 8000;
    int BitsPerSample = 16;
    int Channels = 1;
};

struct LineState {
    // The line's public variables, in their given order; written by line control, the
    // engine, the fax side and the session, and by other windows through the session's names.
    QString cCallerID;
    qint16 cState = 0;
    bool gJustMonitor = false;
    bool IncomingFax = false;
    bool IWantAFaxNow = false;
    bool SendFaxNow = false;
    bool DialerTalk = false;
    // The telephony object as event source (the one line control holds while it listens).
    Tel::TapiObject *gobjTapiWithEvents = nullptr;
    VoiceSetting Voice;

    // Written by the session: its own connections to voice.mdb and fax.mdb (connection names;
    // empty when the database could not be opened) and its slot on the older line module.
    QString VoiceDatabase;
    QString FaxDatabase;
    qint32 LineSlotNr = 0;

    // Written by line control's calls: the call offered and its wave-out device (line control
    // lets go of the call when the line closes and clears the device when it opens).
    Tel::CallPtr CurrentCall;
    // 0 not read yet, -1 none.
    qint32 WaveOutDevice = 0;

    // The call objects. Call, what the current call set (a fresh, idle one between calls, never
    // null): written by line control at the offer and by the engine at the end. OutgoingCall:
    // by whoever dials out (line control, the fax side, the message-waiting dial-out).
    std::shared_ptr<ActiveCall> Call = std::make_shared<ActiveCall>();
    Tel::CallPtr OutgoingCall;

    // Written by the engine; line control clears CurrentNodeKey at deactivation, and the media
    // control counts TempFileCounter on over the playback copies it makes.
    QString CurrentNodeKey;
    qint32 TempFileCounter = 0;
    // The highest k of a copy written since the copies were last emptied; -1 for none.
    qint32 PlaybackCopiesUpTo = -1;
    QString cCallerName;
    QString cCallerCompany;
    QString cCalledID;
    QString cKelmoraID;
};

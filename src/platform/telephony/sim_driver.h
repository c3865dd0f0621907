#pragma once
// The test driver of the simulated telephony provider: it plays the far ends of the calls
// (rings an address, presses keys, speaks a wave file, hangs up, decides the fate of the
// calls the system places) and records what the system did.

#include "platform/telephony/telephony.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace Tel {

class SimDriver {
public:
    // What becomes of a call the system places, or of a consultation call it dials.
    enum class Fate { Answer, Busy, NoAnswer, Rejected, Refused };

    struct PlayedFile {
        int address = 0;
        QString path;
        QByteArray bytes; // the file as it was when played
        qint64 atMs = 0;
    };
    struct GeneratedDigits {
        int address = 0;
        QString digits;
        int mode = 0;
        qint64 atMs = 0; // simulated time the generation started
    };
    struct TerminalSelection {
        int address = 0;
        QString terminalClass;
        int mediaType = 0;
        int direction = 0;
        bool selected = true; // false: unselected
    };
    struct Disconnect {
        int address = 0;
        int code = 0;
    };
    struct Recording {
        int address = 0;
        QString path;
        QByteArray samples;
        QByteArray format;
    };
    struct Dialled {
        int address = 0;
        QString destination;
        bool consultation = false;
    };
    struct PhoneRequest {
        QString kind; // "hookswitch", "gain", "volume"
        quint32 device = 0;
        quint32 value = 0;
    };
    struct Log {
        QList<PlayedFile> played;
        QList<GeneratedDigits> digits;
        QList<TerminalSelection> terminals;
        QList<Disconnect> disconnects;
        QList<Recording> recordings;
        QList<Dialled> dialled;
        QList<QByteArray> userUserInfoSent;
        QList<PhoneRequest> phoneRequests;
    };

    // Forgets every call, registration, open line and record; the address file is read
    // again at the next initialisation.
    static void reset();
    // Simulated milliseconds per real millisecond (1 by default).
    static void setSpeedUp(double factor);
    static qint64 nowMs();
    static int toRealMs(qint64 simulatedMs);
    static void setRingIntervalMs(int milliseconds);
    // Whether an incoming call reports its call hub before the rings (all editions but 2).
    static void setHubEventBeforeRings(bool on);
    // The next initialisation of a telephony object fails.
    static void setInitializeFails(bool fails);

    // Offers a call on an address (1-based); rings below 1 ring until answered or hung up.
    static CallPtr ring(int address, const QString &callerId, const QString &callerName = QString(),
        const QString &calledId = QString(), int rings = -1);
    // Presses keys one after another, intervalMs apart, the first one intervalMs from now.
    static void pressKeys(const CallPtr &call, const QString &keys, int intervalMs = 200);
    // The far end speaks a wave file: its samples go into the recording running on the call.
    static bool sendFarEndAudio(const CallPtr &call, const QString &wavePath);
    static void hangUp(const CallPtr &call);
    static void setOutgoingFate(int address, Fate fate);
    static void setConsultationFate(int address, Fate fate);
    static void sendFaxTone(const CallPtr &call);
    static void sendUserUserInfo(const CallPtr &call, const QByteArray &bytes);
    // A call of another application on the address, which the lines see with monitor privilege.
    static CallPtr holdForeignCall(int address);
    static void releaseForeignCall(const CallPtr &call);

    // The calls of an address in the order they were made, outgoing ones included.
    static QList<CallPtr> calls(int address);
    static const Log &log();
    static void clearLog();
};

} // namespace Tel

#pragma once
// The driver of the simulated telephony provider, for tests and the line console: it plays
// the far ends of the calls (rings an address, presses keys, speaks a wave file, hangs up,
// decides the fate of the calls the system places), tells watchers what happens on a line
// and, while asked to, records what the system did.

#include "platform/telephony/telephony.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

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
    // What the system handed to lineSetCallPrivilege and lineSetupTransfer.
    struct PrivilegeRequest {
        quint32 call = 0;
        quint32 privilege = 0;
    };
    struct TransferSetup {
        quint32 call = 0;
        QByteArray callParams;
    };
    // A command line the system gave a call's data modem.
    struct ModemCommand {
        int address = 0;
        QString text;
    };
    // How a driver fax machine's fax ended: spandsp's completion code (0: all pages went)
    // and its text, -1 "not answered" when the line never answered.
    struct FaxResult {
        int address = 0;
        bool sending = true;
        int code = -1;
        QString text;
        int pages = 0;
        QString remoteIdent;
        QString file; // the file sent, or the one received into (which goes with the machine)
        QByteArray received; // a receiving machine's file as it was at its end
        bool callEnded = false; // the call ended before the fax did
    };
    struct PhoneRequest {
        QString kind; // "hookswitch", "gain", "volume"
        quint32 device = 0;
        quint32 value = 0;
    };
    // A setting the system made on a stream's control, accepted within its range: the audio
    // device control (ADP_*) of an audio capture stream, the quality (SQP_*) of a video one.
    struct StreamSetting {
        int address = 0;
        int property = 0;
        long value = 0;
    };
    // What the system did, latest entries only (see setLogging).
    struct Log {
        QList<PlayedFile> played;
        QList<GeneratedDigits> digits;
        QList<TerminalSelection> terminals;
        QList<Disconnect> disconnects;
        QList<Recording> recordings;
        QList<Dialled> dialled;
        QList<QByteArray> userUserInfoSent;
        QList<PhoneRequest> phoneRequests;
        QList<PrivilegeRequest> privileges;
        QList<TransferSetup> transferSetups;
        QList<ModemCommand> modemCommands;
        QList<FaxResult> faxResults;
        QList<StreamSetting> audioDeviceSettings;
        QList<StreamSetting> quality;
    };

    // One thing that happened on a line, for the line console's watch: kind "ring",
    // "answer" (the line's or, on a call the system placed, the far end's), "play" (detail:
    // the prompt's file name, bytes: the file as played), "record", "digits" (the digits the
    // line generated), "dial" (the destination as the system dialled it), "disconnect"
    // (whoever ended the call; detail: the cause, see causeWord); and what the far end did:
    // "keys", "say", "hangup", "fax-tone"; "modem" (detail: a command line the system gave
    // the call's data modem); at a driver fax machine's end "fax-sent" (detail: the pages),
    // "fax-received" (the machine that answered a modem's dial; detail: the pages) or
    // "fax-failed" (detail: the reason), always before the "disconnect" of its call.
    struct LineEvent {
        int address = 0;
        QString kind;
        QString detail;
        QByteArray bytes;
        // The simulated clock (nowMs()) when it happened: the watchers are called at once, so
        // this is the moment itself, not when a posted event got through.
        qint64 atMs = 0;
    };
    enum class RingResult { Offered, Busy, NoSuchLine, NotAFaxFile };
    // The word for a disconnect cause (CEC_DISCONNECT_...): "normal", "busy", "no answer",
    // "rejected", "bad address", "cancelled", "failed"; the number for any other.
    static QString causeWord(int cause);

    // Forgets every call, registration, open line and record; the address file is read
    // again at the next initialisation. Whether the log is kept stays as it was.
    static void reset();
    // Simulated milliseconds per real millisecond (1 by default); the program's timers
    // (Timer::setTimeScale) run on the same scale.
    static void setSpeedUp(double factor);
    static qint64 nowMs();
    static int toRealMs(qint64 simulatedMs);
    static void setRingIntervalMs(int milliseconds);
    // Whether an incoming call reports its call hub before the rings (all editions but 2).
    static void setHubEventBeforeRings(bool on);
    // The next initialisation of a telephony object fails.
    static void setInitializeFails(bool fails);
    // The next lineInitialize fails (once).
    static void setLineInitializeFails(bool fails);

    // Offers a call on an address (1-based); rings below 1 ring until answered or hung up.
    // A board or modem line that has a live call gives the far end busy (nullptr, *result
    // Busy); ISDN and IP lines offer a second call.
    static CallPtr ring(int address, const QString &callerId, const QString &callerName = QString(),
        const QString &calledId = QString(), int rings = -1, RingResult *result = nullptr);
    // A fax machine calls the address: once answered it sends the fax TIFF (ident: its station
    // ident), first its calling tone, then T.30 over the call's audio. The file is checked
    // first (RingResult::NotAFaxFile). The outcome goes to the log and the watchers.
    static constexpr int kFaxRings = 10;
    static CallPtr ringWithFax(int address, const QString &callerId, const QString &tiffPath, const QString &ident,
        RingResult *result = nullptr);
    // The caller on an answered call starts a fax machine: from now on it sends the fax TIFF as
    // ringWithFax's machine does. False when the call is gone or the file is not a fax TIFF.
    static bool startFaxSending(const CallPtr &call, const QString &tiffPath, const QString &ident);
    // A fax machine waits on the address: the line's next data call with an empty destination
    // (a manual receive) gets the fax TIFF once its modem answers. False for a file that is
    // not a fax TIFF or an address that is no modem line.
    static bool setFaxWaitingOnLine(int address, const QString &tiffPath, const QString &ident);
    // The machine waiting on the address gives up; false when none was waiting.
    static bool withdrawWaitingFax(int address);
    // Presses keys one after another, intervalMs apart, the first one intervalMs from now.
    static void pressKeys(const CallPtr &call, const QString &keys, int intervalMs = 200);
    // The far end speaks a wave file from now on: its samples are mixed into the recording
    // running on the call at the time they are heard (a recording that starts meanwhile
    // hears the rest). False (with the reason) for a file
    // that is not a PCM wave; *durationMs is how long it speaks.
    static bool sendFarEndAudio(
        const CallPtr &call, const QString &wavePath, qint64 *durationMs = nullptr, QString *error = nullptr);
    // The far end hangs up. A connected call on a board or modem line is disconnected
    // kHangUpNoticedMs later (the line notices by the tone that follows); other calls at once.
    static void hangUp(const CallPtr &call);
    // Short and fixed, so a far end's hang-up falls well inside the dialer's busy window.
    static constexpr qint64 kHangUpNoticedMs = 300;
    // How long the far end of a call the system places rings before it answers (Fate::Answer).
    static constexpr qint64 kDefaultAnswerAfterMs = 2000;
    static void setOutgoingFate(int address, Fate fate, qint64 answerAfterMs = kDefaultAnswerAfterMs);
    static void setConsultationFate(int address, Fate fate);
    // Consultation calls of transfers set up on the address that the system has not dropped.
    static int consultationCalls(int address);
    // While on, a playback started on the address never ends by itself: it stays active until
    // the system stops it (a prompt whose end the line never reports).
    static void setPlaybackStalls(int address, bool stalls);
    // While on, the address refuses to answer the calls offered to it (answer fails).
    static void setAnswerRefused(int address, bool refused);
    static void sendFaxTone(const CallPtr &call);
    static void sendUserUserInfo(const CallPtr &call, const QByteArray &bytes);
    // A call of another application on the address, which the lines see with monitor privilege.
    static CallPtr holdForeignCall(int address);
    static void releaseForeignCall(const CallPtr &call);

    // The calls of an address still alive, in the order they were made, outgoing ones
    // included. The provider drops a call once it is disconnected and nobody holds it.
    static QList<CallPtr> calls(int address);
    // The latest live call offered on an address by the driver; nullptr when none.
    static CallPtr currentCall(int address);
    // The latest live call the far end takes part in: offered by ring() or placed by the
    // system (not another application's); nullptr when none.
    static CallPtr farEndCall(int address);
    // The far end answers a call the system placed that is still dialling; false for any other call.
    static bool answerOutgoing(const CallPtr &call);
    // Whether a far-end call was ever made on the address since the provider was reset.
    static bool hadCall(int address);
    // Calls `settled` once: true when the call is answered, false when it ends unanswered
    // (at once, from the event loop, when it is no longer offered or dialling).
    static void whenAnsweredOrEnded(const CallPtr &call, std::function<void(bool answered)> settled);
    static int lineCount();

    // Keeps the log (each list's latest `limit` entries) while on; off by default, so a
    // program that runs for weeks holds nothing.
    static void setLogging(bool on, int limit = 200);
    static const Log &log();
    static void clearLog();
    // Calls alive and bytes the log holds: what the provider keeps.
    static int heldCalls();
    static qint64 heldLogBytes();

    // Calls the watcher with every line event from now on; returns its id for unwatch().
    static int watch(std::function<void(const LineEvent &)> watcher);
    static void unwatch(int id);
    // Calls the watcher with the outcome of every driver fax machine's fax from now on.
    static int watchFaxResults(std::function<void(const FaxResult &)> watcher);
    static void unwatchFaxResults(int id);
};

} // namespace Tel

/*
 * Plays the far ends of simulated calls by turning each request into work on provider() and the
 * SimCall objects it tracks; no call or line state is kept here. ring() and holdForeignCall() make
 * the calls, and the functions that act on one take a general CallPtr, cast it back and give up
 * when that yields nothing. Later actions on a call go through provider().after() with a weak
 * pointer, so a waiting action does not keep the call alive. Settings of a line are written only
 * after load() has succeeded and the address has been found.
 */
#include "platform/telephony/sim_driver.h"

#include "platform/fax/fax_pages.h"
#include "platform/telephony/sim_link.h"
#include "platform/telephony/sim_provider.h"

#include "core/routines.h"

#include <algorithm>

namespace Tel {

namespace {

// Gives null both for a null pointer, such as an expired weak one, and for a call of another
// class, so one test in the caller covers both.
std::shared_ptr<SimCall> simCall(const CallPtr &call)
{
    return std::dynamic_pointer_cast<SimCall>(call);
}

} // namespace

void SimDriver::reset()
{
    provider().reset();
}

void SimDriver::setSpeedUp(double factor)
{
    provider().setSpeedUp(factor);
}

qint64 SimDriver::nowMs()
{
    return provider().nowMs();
}

int SimDriver::toRealMs(qint64 simulatedMs)
{
    return provider().toRealMs(simulatedMs);
}

void SimDriver::setRingIntervalMs(int milliseconds)
{
    provider().m_ringIntervalMs = milliseconds;
}

void SimDriver::setHubEventBeforeRings(bool on)
{
    provider().m_hubBeforeRings = on ? 1 : 0;
}

void SimDriver::setInitializeFails(bool fails)
{
    provider().m_initializeFails = fails;
}

void SimDriver::setLineInitializeFails(bool fails)
{
    provider().m_lineInitializeFails = fails;
}

CallPtr SimDriver::ring(int address, const QString &callerId, const QString &callerName, const QString &calledId,
    int rings, RingResult *result)
{
    // Returns a null call so that a failed check can report and leave in one statement; the
    // Offered case further down ignores the return value.
    auto outcome = [result](RingResult value) {
        if (result)
            *result = value;
        return CallPtr();
    };
    if (!provider().load() || !provider().line(address))
        return outcome(RingResult::NoSuchLine);
    const bool ringing = provider().line(address)->rings();
    // A line that rings carries one call: the far end of a second one hears busy.
    if (ringing && provider().hasLiveCall(address))
        return outcome(RingResult::Busy);
    // Written before the call is announced, so the caller's result is already set if an observer
    // reacts during the steps below.
    outcome(RingResult::Offered);
    auto call = std::make_shared<SimCall>(address, false);
    call->m_callerId = callerId;
    call->m_callerName = callerName;
    call->m_calledId = calledId;
    // A video line's callers send pictures too.
    call->m_videoOffered = provider().line(address)->video;
    // The details are filled in and the call is tracked before anyone hears of it: an observer may
    // ask for the caller's number or look the call up as soon as it is notified. The offering
    // state comes last, for a call that is already known.
    provider().track(call);
    notifyNewCall(call, false);
    if (provider().hubEventBeforeRings())
        call->postHub(CHE_CALLJOIN, { call });
    call->setState(CS_OFFERING, CEC_NONE);
    if (ringing) {
        // Every count below 1 becomes -1, the one value that stands for ringing without a limit: 0
        // and -5 both end up as -1.
        call->ringOnce(rings > 0 ? rings : -1);
    } else {
        provider().tell(address, QStringLiteral("ring"));
        // There are no single rings to count on such a line, so the limit becomes a time: 3 rings
        // at an interval of 6000 ms give up after 18000 simulated ms. The cast makes the product
        // 64 bits wide.
        if (rings > 0) {
            std::weak_ptr<Call> weak = call;
            provider().after(qint64(rings) * provider().m_ringIntervalMs, [weak] {
                // The timer is not cancelled when the call is answered, so it has to check that
                // the call still exists and is still only offered. Without the state test it would
                // hang up a conversation.
                if (auto offered = simCall(weak.lock()); offered && offered->m_state == CS_OFFERING)
                    offered->farEndHangUp();
            });
        }
    }
    return call;
}

CallPtr SimDriver::ringWithFax(
    int address, const QString &callerId, const QString &tiffPath, const QString &ident, RingResult *result)
{
    // Checked before ringing, so that a bad file never makes the line ring. When ring() itself
    // fails, it has already written the reason to the result.
    if (!Fax::checkFaxTiff(tiffPath)) {
        if (result)
            *result = RingResult::NotAFaxFile;
        return nullptr;
    }
    const CallPtr call = ring(address, callerId, QString(), QString(), kFaxRings, result);
    if (!call)
        return nullptr;
    // The callback is stored in the call's own list of listeners. A shared pointer in it would
    // make the call own itself and stay alive for as long as the callback is stored.
    std::weak_ptr<Call> weak = call;
    whenAnsweredOrEnded(call, [weak, address, tiffPath, ident](bool answered) {
        if (answered) {
            startFaxSending(weak.lock(), tiffPath, ident);
            return;
        }
        // The defaults already say sending, code -1 and no pages, so only the address, the text
        // and the file are filled in. The file is let go of after the report that names it.
        FaxResult unanswered;
        unanswered.address = address;
        unanswered.text = QStringLiteral("not answered");
        unanswered.file = tiffPath;
        provider().reportFax(unanswered);
        provider().dropFaxFile(tiffPath);
    });
    return call;
}

bool SimDriver::startFaxSending(const CallPtr &call, const QString &tiffPath, const QString &ident)
{
    const auto answered = simCall(call);
    // The file is checked here even though ringWithFax() has done so, because it may have changed
    // or gone while the call was ringing.
    if (!answered || !Fax::checkFaxTiff(tiffPath))
        return false;
    // The call takes ownership of the machine, which therefore needs no cleanup here.
    answered->startFaxLink(
        std::make_unique<SimFaxMachine>(answered->m_address, SimFaxMachine::Role::Sending, tiffPath, ident));
    return true;
}

void SimDriver::pressKeys(const CallPtr &call, const QString &keys, int intervalMs)
{
    std::weak_ptr<Call> weak = call;
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const QChar key = keys.at(i);
        // All keys are scheduled at once, each at its own distance from now: "12#" at 200 ms is
        // pressed at 200, 400 and 600. Each key looks the call up again, so the keys left over
        // when the call has gone are dropped.
        provider().after(qint64(intervalMs) * (i + 1), [weak, key] {
            if (auto pressed = simCall(weak.lock())) {
                // The watchers are told first, so they see the key before anything the system does
                // in answer to it.
                provider().tell(pressed->m_address, QStringLiteral("keys"), QString(key));
                pressed->receiveKey(key);
            }
        });
    }
}

bool SimDriver::sendFarEndAudio(const CallPtr &call, const QString &wavePath, qint64 *durationMs, QString *error)
{
    auto target = simCall(call);
    if (!target) {
        if (error)
            *error = QStringLiteral("no call");
        return false;
    }
    Media::Wave wave;
    // On failure readWave() is left to fill in the reason, and neither the call nor the watchers
    // have been touched yet.
    if (!Media::readWave(wavePath, &wave, error))
        return false;
    const qint64 ms = target->receiveAudio(wave);
    provider().tell(target->m_address, QStringLiteral("say"), FileNameOf(wavePath));
    if (durationMs)
        *durationMs = ms;
    return true;
}

void SimDriver::hangUp(const CallPtr &call)
{
    if (auto target = simCall(call))
        target->farEndHangUp();
}

bool SimDriver::setFaxWaitingOnLine(int address, const QString &tiffPath, const QString &ident)
{
    if (!Fax::checkFaxTiff(tiffPath) || !provider().load() || !provider().line(address)
        || !provider().line(address)->isModem())
        return false;
    // Only a file that is being replaced is dropped. Setting the same path again must keep it, as
    // the machine is about to send that very file.
    if (provider().line(address)->waitingFaxFile != tiffPath)
        provider().dropFaxFile(provider().line(address)->waitingFaxFile);
    provider().line(address)->waitingFaxFile = tiffPath;
    provider().line(address)->waitingFaxIdent = ident;
    return true;
}

bool SimDriver::withdrawWaitingFax(int address)
{
    SimLine *line = provider().load() ? provider().line(address) : nullptr;
    if (!line || line->waitingFaxFile.isEmpty())
        return false;
    // Dropped while the field still holds the path. Clearing the field then marks the line as
    // having no machine waiting, so a second withdrawal returns false.
    provider().dropFaxFile(line->waitingFaxFile);
    line->waitingFaxFile.clear();
    line->waitingFaxIdent.clear();
    return true;
}

void SimDriver::setOutgoingFate(int address, Fate fate, qint64 answerAfterMs)
{
    if (!provider().load() || !provider().line(address))
        return;
    provider().line(address)->outgoingFate = fate;
    provider().line(address)->answerAfterMs = answerAfterMs;
}

void SimDriver::setConsultationFate(int address, Fate fate)
{
    if (provider().load() && provider().line(address))
        provider().line(address)->consultationFate = fate;
}

int SimDriver::consultationCalls(int address)
{
    const auto &consultations = provider().m_consultations;
    // Iterating a Qt map yields its values, so the lambda sees the consultations and not their
    // handles. An entry goes when lineDrop() drops it, or at the next lineSetupTransfer() once its
    // original call no longer exists.
    return int(std::count_if(consultations.cbegin(), consultations.cend(),
        [address](const SimConsultation &consultation) { return consultation.address == address; }));
}

void SimDriver::setPlaybackStalls(int address, bool stalls)
{
    if (provider().load() && provider().line(address))
        provider().line(address)->playbackStalls = stalls;
}

void SimDriver::setAnswerRefused(int address, bool refused)
{
    if (provider().load() && provider().line(address))
        provider().line(address)->answerRefused = refused;
}

void SimDriver::sendFaxTone(const CallPtr &call)
{
    if (auto target = simCall(call))
        target->reportFaxTone();
}

void SimDriver::sendUserUserInfo(const CallPtr &call, const QByteArray &bytes)
{
    auto target = simCall(call);
    if (!target)
        return;
    // The event only says which kind of information changed, so the bytes must be on the call
    // before observers are told to read them.
    target->m_userUserInfo = bytes;
    Event event;
    event.code = TE_CALLINFOCHANGE;
    event.infoChange = CIC_USERUSERINFO;
    target->postToObservers(event);
}

CallPtr SimDriver::holdForeignCall(int address)
{
    if (!provider().load() || !provider().line(address))
        return nullptr;
    auto call = std::make_shared<SimCall>(address, false);
    // Set before the announcement, so observers can tell the call apart from the start. The mark
    // also keeps it out of currentCall() and farEndCall(), and stops lineSetCallPrivilege() from
    // granting ownership.
    call->m_foreign = true;
    provider().track(call);
    notifyNewCall(call, true);
    call->postHub(CHE_CALLHUBNEW, { call });
    // Goes straight to connected without being offered: the other application has already taken
    // the call.
    call->setState(CS_CONNECTED, CEC_NONE);
    return call;
}

void SimDriver::releaseForeignCall(const CallPtr &call)
{
    auto target = simCall(call);
    // The live test makes a second release harmless, with no repeated idle event for the hub.
    if (!target || !target->m_foreign || !target->isLive())
        return;
    target->farEndGone();
    target->postHub(CHE_CALLHUBIDLE, {});
}

QList<CallPtr> SimDriver::calls(int address)
{
    QList<CallPtr> found;
    for (const auto &call : provider().callsOf(address))
        found.append(call);
    return found;
}

CallPtr SimDriver::currentCall(int address)
{
    const auto calls = provider().callsOf(address);
    // Searched from the back because the newest call is last. With an incoming call followed by
    // one the system placed, both live, this returns the first and farEndCall() the second.
    for (auto it = calls.crbegin(); it != calls.crend(); ++it) {
        if (!(*it)->m_outgoing && !(*it)->m_foreign && (*it)->isLive())
            return *it;
    }
    return nullptr;
}

CallPtr SimDriver::farEndCall(int address)
{
    const auto calls = provider().callsOf(address);
    for (auto it = calls.crbegin(); it != calls.crend(); ++it) {
        if (!(*it)->m_foreign && (*it)->isLive())
            return *it;
    }
    return nullptr;
}

bool SimDriver::answerOutgoing(const CallPtr &call)
{
    auto target = simCall(call);
    if (!target || !target->m_outgoing || target->m_state != CS_INPROGRESS)
        return false;
    target->setState(CS_CONNECTED, CEC_NONE);
    return true;
}

bool SimDriver::hadCall(int address)
{
    return provider().load() && provider().line(address) && provider().line(address)->hadCall;
}

void SimDriver::whenAnsweredOrEnded(const CallPtr &call, std::function<void(bool answered)> settled)
{
    auto target = simCall(call);
    if (!target)
        return;
    if (target->m_state == CS_OFFERING || target->m_state == CS_INPROGRESS) {
        // The call keeps the callback until it leaves the offered or dialling state.
        target->m_settledListeners.append(std::move(settled));
        return;
    }
    // A call on hold counts as answered, since it was connected before it was held.
    const bool answered = target->m_state == CS_CONNECTED || target->m_state == CS_HOLD;
    // Posted even though the answer is known, so the callback never runs inside this function and
    // the caller can finish its own setup first.
    provider().after(0, [settled = std::move(settled), answered] { settled(answered); });
}

QString SimDriver::causeWord(int cause)
{
    static const QMap<int, QString> kWords { { CEC_DISCONNECT_NORMAL, QStringLiteral("normal") },
        { CEC_DISCONNECT_BUSY, QStringLiteral("busy") }, { CEC_DISCONNECT_BADADDRESS, QStringLiteral("bad address") },
        { CEC_DISCONNECT_NOANSWER, QStringLiteral("no answer") },
        { CEC_DISCONNECT_CANCELLED, QStringLiteral("cancelled") },
        { CEC_DISCONNECT_REJECTED, QStringLiteral("rejected") }, { CEC_DISCONNECT_FAILED, QStringLiteral("failed") } };
    // A cause without a word comes back as its decimal number, so a watcher still gets something
    // to show.
    return kWords.value(cause, QString::number(cause));
}

int SimDriver::lineCount()
{
    return provider().load() ? provider().lineCount() : 0;
}

void SimDriver::setLogging(bool on, int limit)
{
    // A limit of 0 is how the provider is told to keep nothing.
    provider().setLogging(on ? limit : 0);
}

const SimDriver::Log &SimDriver::log()
{
    // This is the provider's own log, not a snapshot: clearLog() empties it under a caller that
    // still holds the reference. Copy it to compare before and after.
    return provider().m_log;
}

void SimDriver::clearLog()
{
    provider().m_log = {};
}

int SimDriver::watchFaxResults(std::function<void(const FaxResult &)> watcher)
{
    // Ids come from a counter and not from a position, so removing one watcher leaves the ids of
    // the others valid.
    const int id = provider().m_nextFaxWatcher++;
    provider().m_faxWatchers.insert(id, std::move(watcher));
    return id;
}

void SimDriver::unwatchFaxResults(int id)
{
    provider().m_faxWatchers.remove(id);
}

int SimDriver::heldCalls()
{
    return SimCall::aliveCount();
}

qint64 SimDriver::heldLogBytes()
{
    return provider().logBytes();
}

int SimDriver::watch(std::function<void(const LineEvent &)> watcher)
{
    return provider().addWatcher(std::move(watcher));
}

void SimDriver::unwatch(int id)
{
    provider().removeWatcher(id);
}

} // namespace Tel

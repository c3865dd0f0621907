#pragma once
// Calls that a phone played by hand makes to a line over UDP, its sound sent and heard by a
// StrayRtpSender: the steps that show where the line sends, shared by the tests that run the
// lines in process and those that call the installed program. Each step says why the line
// failed it, or nothing.

#include "support/sip_hand_phone.h"
#include "support/sip_tones.h"
#include "support/stray_rtp.h"

#include <functional>

namespace HandCalls {

// A 20 ms mu-law frame of the loudest samples, both ways.
inline QByteArray loudestMuLawFrame()
{
    QByteArray loud(160, char(0));
    for (qsizetype i = 0; i < loud.size(); i += 2)
        loud[i] = char(0x80);
    return loud;
}

// A phone's call: its signalling socket, its sound (sent from a port of 127.0.0.1), the phone.
struct Call {
    QUdpSocket signalling;
    StrayRtpSender sound { 0, loudestMuLawFrame(), 160 };
    HandPhone phone;
    int waitMs = 10000;

    // Binds the sockets and names the call; false when one cannot bind.
    bool open(quint16 linePort, int wait)
    {
        if (!signalling.bind(QHostAddress::LocalHost, 0) || !sound.bind())
            return false;
        phone.callId = "hand-" + QByteArray::number(signalling.localPort()) + "@127.0.0.1";
        phone.linePort = linePort;
        phone.waitMs = wait;
        waitMs = wait;
        return true;
    }
    // An INVITE (a re-INVITE once answered) whose description names the port, the sound's
    // unless given; why it was not answered 200.
    QString invite(quint16 port = 0)
    {
        const QByteArray status = phone.invite(signalling, "127.0.0.1", port ? port : sound.port());
        return status == "SIP/2.0 200 OK" ? QString() : QStringLiteral("answered ") + QString::fromLatin1(status);
    }
    bool waitFor(const std::function<bool()> &condition) const { return QTest::qWaitFor(condition, waitMs); }
    // The line's packets to the phone's sound, at least `count` more than `before`.
    bool soundReceives(int before, int count) const
    {
        return waitFor([&] { return sound.received() >= before + count; });
    }
};

// The phone behind a NAT describes `described` and sends from its sound's port, which the line
// takes and answers; `recording` (if any) waits until the line records it. A re-INVITE repeats
// the description (a session refresh): the line goes on sending to the sound's port, nothing to
// the described one, and nothing to a stranger at 127.0.0.9 who then sends to its RTP port.
inline QString refreshFromBehindANat(
    Call &call, QUdpSocket &described, quint16 rtpPort, const std::function<bool()> &recording = {})
{
    // A steady level, a sixteenth of the phone's; a stream of its own.
    StrayRtpSender stranger(0, QByteArray(160, char(0xc0)), 160);
    stranger.setStream(0xbadbad, 0);
    if (!stranger.bind(QHostAddress(QStringLiteral("127.0.0.9"))))
        return QStringLiteral("127.0.0.9 cannot be bound");
    if (const QString failure = call.invite(described.localPort()); !failure.isEmpty())
        return failure;
    call.sound.start({ rtpPort }, 20);
    if (!call.soundReceives(0, 10))
        return QStringLiteral("the phone behind the NAT is not answered");
    if (recording && !call.waitFor(recording))
        return QStringLiteral("the line does not record");
    while (described.hasPendingDatagrams())
        described.receiveDatagram();

    if (const QString failure = call.invite(described.localPort()); !failure.isEmpty())
        return QStringLiteral("the refresh: ") + failure;
    if (!call.soundReceives(call.sound.received(), 25))
        return QStringLiteral("the phone behind the NAT is not answered after the refresh");
    if (described.hasPendingDatagrams())
        return QStringLiteral("sent to the described port after the refresh");
    stranger.start({ rtpPort }, 20);
    const bool strangerSent = call.waitFor([&stranger] { return stranger.sent() >= 50; });
    stranger.stop();
    if (!strangerSent || !call.soundReceives(call.sound.received(), 10))
        return QStringLiteral("the stranger or the phone stopped");
    if (stranger.received() > 0)
        return QStringLiteral("%1 packets sent to the stranger").arg(stranger.received());
    return described.hasPendingDatagrams() ? QStringLiteral("sent to the described port") : QString();
}

// How the phone holds the call and resumes it, and the direction the line answers each with.
struct Hold {
    QByteArray connection; // the hold's description's address in place of the sound's
    QByteArray direction; // its direction attribute
    QByteArray answered;
    QByteArray resumed; // the resume's direction attribute
};

// The ways to hold as rows of a test's table, and the row's way.
inline void addHoldRows()
{
    QTest::addColumn<QByteArray>("connection");
    QTest::addColumn<QByteArray>("direction");
    QTest::addColumn<QByteArray>("answered");
    QTest::addColumn<QByteArray>("resumed");
    QTest::newRow("0.0.0.0") << QByteArray("0.0.0.0") << QByteArray() << QByteArray("a=sendrecv") << QByteArray();
    QTest::newRow("a=sendonly") << QByteArray() << QByteArray("a=sendonly") << QByteArray("a=recvonly")
                                << QByteArray("a=sendrecv");
    QTest::newRow("a=inactive") << QByteArray() << QByteArray("a=inactive") << QByteArray("a=inactive") << QByteArray();
}
inline Hold holdOfRow()
{
    QFETCH(QByteArray, connection);
    QFETCH(QByteArray, direction);
    QFETCH(QByteArray, answered);
    QFETCH(QByteArray, resumed);
    return { connection, direction, answered, resumed };
}

// The phone speaks, holds, and resumes: the line answers each re-INVITE 200 with its
// description's direction, sends nothing while the phone holds (for a second of the phone's
// packets after what was on its way) and its sound again once it resumes.
inline QString holdAndResume(Call &call, const Hold &hold, quint16 rtpPort)
{
    if (const QString failure = call.invite(); !failure.isEmpty())
        return failure;
    call.sound.start({ rtpPort }, 20);
    if (!call.soundReceives(0, 10))
        return QStringLiteral("the phone is not answered");
    const auto phoneSends = [&call](int count) {
        const int before = call.sound.sent();
        return call.waitFor([&] { return call.sound.sent() >= before + count; });
    };
    call.phone.connection = hold.connection;
    call.phone.direction = hold.direction;
    if (const QString failure = call.invite(); !failure.isEmpty())
        return QStringLiteral("the hold: ") + failure;
    if (!call.phone.answer.contains(hold.answered + "\r\n"))
        return QStringLiteral("the hold answered:\n") + QString::fromLatin1(call.phone.answer);
    if (!phoneSends(10))
        return QStringLiteral("the phone stopped");
    const int held = call.sound.received();
    if (!phoneSends(50))
        return QStringLiteral("the phone stopped");
    if (call.sound.received() != held)
        return QStringLiteral("%1 packets sent while held").arg(call.sound.received() - held);

    call.phone.connection.clear();
    call.phone.direction = hold.resumed;
    if (const QString failure = call.invite(); !failure.isEmpty())
        return QStringLiteral("the resume: ") + failure;
    if (!call.phone.answer.contains("a=sendrecv\r\n"))
        return QStringLiteral("the resume answered:\n") + QString::fromLatin1(call.phone.answer);
    return call.soundReceives(held, 25) ? QString() : QStringLiteral("nothing sent after the resume");
}

// The phone's offer names 0.0.0.0: it is answered, and the line sends where its sound comes
// from once it took that source.
inline QString offerNamingNoAddress(Call &call, quint16 rtpPort)
{
    call.phone.connection = "0.0.0.0";
    if (const QString failure = call.invite(); !failure.isEmpty())
        return failure;
    call.sound.start({ rtpPort }, 20);
    return call.soundReceives(0, 10) ? QString() : QStringLiteral("the phone's source is not answered");
}

// A recording (16-bit samples) frame by frame: 'L' the phone's loud frame, 's' one at the
// stranger's level, a sixteenth of it, '.' quieter.
inline QString framesHeardIn(const QByteArray &samples)
{
    const int peak = SipTones::toneIn(samples, 1).peak;
    constexpr qsizetype kFrameBytes = 320;
    QString frames;
    for (qsizetype at = 0; at + kFrameBytes <= samples.size(); at += kFrameBytes) {
        const int framePeak = SipTones::toneIn(samples.mid(at, kFrameBytes), 1).peak;
        frames += framePeak > peak / 2 ? u'L' : framePeak > peak / 40 && framePeak <= peak / 4 ? u's' : u'.';
    }
    return frames;
}

// Why the recording (16-bit samples) does not hold the phone's loud frames alone: a frame at
// the stranger's level, a sixteenth of theirs, or too few of the phone's.
inline QString strangerHeardIn(const QByteArray &samples)
{
    const QString frames = framesHeardIn(samples);
    if (const qsizetype stranger = frames.count(u's'); stranger > 0)
        return QStringLiteral("%1 frames of the stranger recorded").arg(stranger);
    const qsizetype phone = frames.count(u'L');
    return phone > 50 ? QString() : QStringLiteral("%1 frames of the phone recorded").arg(phone);
}

// What a phone that keeps its call does, as rows of a test's table: it holds and goes quiet,
// then sends from a new port of its NAT; a stranger sends first; it moves its described port,
// then a stranger sends; it goes quiet during a hold and resumes without the marker bit.
inline void addKeptCallRows()
{
    QTest::addColumn<QString>("scenario");
    for (const char *scenario : { "a hold, then a new NAT port", "a stranger first", "a move, then a stranger",
             "a pause without the marker bit" })
        QTest::newRow(scenario) << QString::fromLatin1(scenario);
}

// Ticks of the phone's clock a pause lasts at least: two seconds.
constexpr int kPauseTicks = 100;
// Packets the phone sends after its pause, or while a stranger sends: three seconds.
constexpr int kPacketsAfter = 150;

// How the call went, for judging its recording.
struct KeptCall {
    int pausedTicks = 0; // the pause's length, 0 without one
};

// The phone describes the port given (a phone behind a NAT) or its sound's (0), and is
// answered where its sound comes from; `recording` (if any) waits until the line records.
inline QString answeredFrom(Call &call, quint16 described, quint16 rtpPort, const std::function<bool()> &recording)
{
    if (const QString failure = call.invite(described); !failure.isEmpty())
        return failure;
    call.sound.start({ rtpPort }, 20);
    if (!call.soundReceives(0, 10))
        return QStringLiteral("the phone is not answered");
    return recording && !call.waitFor(recording) ? QStringLiteral("the line does not record") : QString();
}

inline bool phoneSends(const Call &call, int packets)
{
    const int before = call.sound.sent();
    return call.waitFor([&] { return call.sound.sent() >= before + packets; });
}

// The phone holds as given and goes quiet for a pause; it resumes with its first description
// and speaks again, from a new port of its NAT if told, its stream running on without a marker
// bit. The line answers it again (at the new port) and sends nothing to the described one.
inline QString pauseDuringAHold(Call &call, const Hold &hold, QUdpSocket *described, bool newPort, quint16 rtpPort,
    const std::function<bool()> &recording, KeptCall *kept)
{
    const quint16 describedPort = described ? described->localPort() : 0;
    if (const QString failure = answeredFrom(call, describedPort, rtpPort, recording); !failure.isEmpty())
        return failure;
    call.phone.connection = hold.connection;
    call.phone.direction = hold.direction;
    if (const QString failure = call.invite(describedPort); !failure.isEmpty())
        return QStringLiteral("the hold: ") + failure;
    call.sound.pause();
    const int pausedAt = call.sound.ticks();
    if (!call.waitFor([&] { return call.sound.ticks() >= pausedAt + kPauseTicks; }))
        return QStringLiteral("the phone's clock stopped");
    if (newPort && !call.sound.moveToNewPort())
        return QStringLiteral("no new port for the phone");
    while (described && described->hasPendingDatagrams())
        described->receiveDatagram();
    call.phone.connection.clear();
    call.phone.direction.clear();
    if (const QString failure = call.invite(describedPort); !failure.isEmpty())
        return QStringLiteral("the resume: ") + failure;
    const int before = call.sound.received();
    const int sentBefore = call.sound.sent();
    kept->pausedTicks = call.sound.ticks() - pausedAt;
    call.sound.resume();
    if (!call.soundReceives(before, 25))
        return QStringLiteral("the phone is not answered after the resume (%1 packets sent to it)")
            .arg(call.sound.received() - before);
    if (!call.waitFor([&] { return call.sound.sent() >= sentBefore + kPacketsAfter; }))
        return QStringLiteral("the phone stopped");
    call.sound.stop();
    return described && described->hasPendingDatagrams() ? QStringLiteral("sent to the described port") : QString();
}

// A stranger at 127.0.0.9, who knows only the line's RTP port, sends from the answer on, the
// phone behind a NAT after it; or after the phone's re-INVITE moved its described port while
// its sound goes on from the NAT's. The line sends the stranger nothing and keeps answering
// the phone.
inline QString strangerBesideTheCall(
    Call &call, QUdpSocket &described, bool moveFirst, quint16 rtpPort, const std::function<bool()> &recording)
{
    // A steady level, a sixteenth of the phone's; a stream of its own.
    StrayRtpSender stranger(0, QByteArray(160, char(0xc0)), 160);
    stranger.setStream(0xbadbad, 0);
    QUdpSocket movedTo;
    if (!stranger.bind(QHostAddress(QStringLiteral("127.0.0.9"))) || !movedTo.bind(QHostAddress::LocalHost, 0))
        return QStringLiteral("127.0.0.9 or a port cannot be bound");
    if (moveFirst) {
        if (const QString failure = answeredFrom(call, described.localPort(), rtpPort, recording); !failure.isEmpty())
            return failure;
        if (const QString failure = call.invite(movedTo.localPort()); !failure.isEmpty())
            return QStringLiteral("the move: ") + failure;
        if (!phoneSends(call, 50))
            return QStringLiteral("the phone stopped");
        stranger.start({ rtpPort }, 20);
    } else {
        if (const QString failure = call.invite(described.localPort()); !failure.isEmpty())
            return failure;
        stranger.start({ rtpPort }, 20);
        if (!call.waitFor([&stranger] { return stranger.sent() >= 10; }))
            return QStringLiteral("the stranger stopped");
        call.sound.start({ rtpPort }, 20);
        if (recording && !call.waitFor(recording))
            return QStringLiteral("the line does not record");
    }
    const int before = call.sound.received();
    const bool sent = phoneSends(call, kPacketsAfter);
    stranger.stop();
    call.sound.stop();
    if (!sent)
        return QStringLiteral("the phone stopped");
    if (stranger.received() > 0)
        return QStringLiteral("%1 packets sent to the stranger").arg(stranger.received());
    return call.sound.received() >= before + kPacketsAfter / 2
        ? QString()
        : QStringLiteral("%1 packets sent to the phone beside the stranger").arg(call.sound.received() - before);
}

// The row's call (addKeptCallRows), up to the phone's last packet; why the line failed it.
inline QString keepCall(
    const QString &scenario, Call &call, quint16 rtpPort, const std::function<bool()> &recording, KeptCall *kept)
{
    QUdpSocket described;
    if (!described.bind(QHostAddress::LocalHost, 0))
        return QStringLiteral("no port to describe");
    if (scenario == QLatin1String("a hold, then a new NAT port"))
        return pauseDuringAHold(
            call, { {}, "a=inactive", "a=inactive", {} }, &described, true, rtpPort, recording, kept);
    if (scenario == QLatin1String("a pause without the marker bit"))
        return pauseDuringAHold(call, { "0.0.0.0", {}, "a=sendrecv", {} }, nullptr, false, rtpPort, recording, kept);
    return strangerBesideTheCall(
        call, described, scenario == QLatin1String("a move, then a stranger"), rtpPort, recording);
}

// Why the recording of the call does not hold what the phone said: none of the stranger's
// frames; after a pause, the silence as long as it was (give or take the ticks of the jitter
// buffer and the re-INVITE's answer), then the phone's frames it sent after.
inline QString keptCallHeardIn(const KeptCall &kept, const QByteArray &samples)
{
    if (const QString stranger = strangerHeardIn(samples); !stranger.isEmpty())
        return stranger;
    if (kept.pausedTicks == 0)
        return QString();
    const QString frames = framesHeardIn(samples);
    const qsizetype first = frames.indexOf(u'L');
    const QString spoken = frames.mid(first, frames.lastIndexOf(u'L') - first + 1);
    qsizetype longest = 0;
    qsizetype longestEnd = 0;
    for (qsizetype at = 0, run = 0; at < spoken.size(); ++at) {
        run = spoken.at(at) == u'L' ? 0 : run + 1;
        if (run > longest) {
            longest = run;
            longestEnd = at + 1;
        }
    }
    const qsizetype after = spoken.mid(longestEnd).count(u'L');
    if (longest < kept.pausedTicks - 10 || longest > kept.pausedTicks + 10 || after < kPacketsAfter - 10)
        return QStringLiteral("a pause of %1 frames recorded as %2, then %3 of the phone's frames (of %4)")
            .arg(kept.pausedTicks)
            .arg(longest)
            .arg(after)
            .arg(kPacketsAfter);
    return QString();
}

} // namespace HandCalls

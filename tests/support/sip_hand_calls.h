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
    // A steady level, a sixteenth of the phone's.
    StrayRtpSender stranger(0, QByteArray(160, char(0xc0)), 160);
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

// Why the recording (16-bit samples) does not hold the phone's loud frames alone: a frame at
// the stranger's level, a sixteenth of theirs, or too few of the phone's.
inline QString strangerHeardIn(const QByteArray &samples)
{
    const int peak = SipTones::toneIn(samples, 1).peak;
    constexpr qsizetype kFrameBytes = 320;
    int phoneFrames = 0;
    int strangerFrames = 0;
    for (qsizetype at = 0; at + kFrameBytes <= samples.size(); at += kFrameBytes) {
        const int framePeak = SipTones::toneIn(samples.mid(at, kFrameBytes), 1).peak;
        phoneFrames += framePeak > peak / 2;
        strangerFrames += framePeak > peak / 40 && framePeak <= peak / 4;
    }
    if (strangerFrames > 0)
        return QStringLiteral("%1 frames of the stranger recorded").arg(strangerFrames);
    return phoneFrames > 50 ? QString() : QStringLiteral("%1 frames of the phone recorded").arg(phoneFrames);
}

} // namespace HandCalls

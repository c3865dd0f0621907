#pragma once
// A SIP phone played by hand over UDP from this machine, for the tests that call a line.

#include <QByteArray>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QRegularExpression>
#include <QTest>
#include <QUdpSocket>

// A phone played by hand over UDP: the requests of one call to a line, each sent from the
// socket given, with a description that names the place its sound should go to.
struct HandPhone {
    QByteArray callId;
    QByteArray lineTag; // the To tag of the line's answer
    quint16 linePort = 0;
    int cseq = 0;
    QByteArray contact {}; // host:port; the address each request comes from when empty
    QByteArray connection {}; // the description's address in place of the sound's ("0.0.0.0")
    QByteArray direction {}; // the description's direction attribute ("a=sendonly"), if any
    QByteArray answer {}; // the line's description in its last 200
    int waitMs = 10000; // for the line's final answer

    struct Sound {
        QByteArray address;
        quint16 port = 0;
    };

    QByteArray request(const QByteArray &method, const QUdpSocket &from, const Sound *sound, int number) const
    {
        const QByteArray me = from.localAddress().toString().toLatin1() + ':' + QByteArray::number(from.localPort());
        const QByteArray address = sound && connection.isEmpty() ? sound->address : connection;
        const QByteArray description = sound ? "v=0\r\no=- 1 " + QByteArray::number(number) + " IN IP4 " + address
                + "\r\ns=-\r\nc=IN IP4 " + address + "\r\nt=0 0\r\nm=audio " + QByteArray::number(sound->port)
                + " RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n" + (direction.isEmpty() ? QByteArray() : direction + "\r\n")
                                             : QByteArray();
        return method + " sip:200@127.0.0.1:" + QByteArray::number(linePort) + " SIP/2.0\r\nVia: SIP/2.0/UDP " + me
            + ";branch=z9hG4bK" + method + QByteArray::number(number)
            + "\r\nFrom: <sip:5550199@127.0.0.1>;tag=caller\r\n" + "To: <sip:200@127.0.0.1>"
            + (lineTag.isEmpty() ? QByteArray() : ";tag=" + lineTag) + "\r\nCall-ID: " + callId
            + "\r\nCSeq: " + QByteArray::number(number) + ' ' + method + "\r\nContact: <sip:5550199@"
            + (contact.isEmpty() ? me : contact) + ">\r\nMax-Forwards: 70\r\n"
            + (sound ? "Content-Type: application/sdp\r\n" : "")
            + "Content-Length: " + QByteArray::number(description.size()) + "\r\n\r\n" + description;
    }

    // An INVITE (a re-INVITE once the line answered) and its final answer's status line; the
    // line's tag is taken from its first 200, which is acknowledged.
    QByteArray invite(QUdpSocket &from, const QUdpSocket &sound)
    {
        return invite(from, sound.localAddress().toString().toLatin1(), sound.localPort());
    }
    QByteArray invite(QUdpSocket &from, const QByteArray &soundAddress, quint16 soundPort)
    {
        const int number = ++cseq;
        const Sound sound { soundAddress, soundPort };
        from.writeDatagram(request("INVITE", from, &sound, number), QHostAddress::LocalHost, linePort);
        const QByteArray status = finalAnswer(from);
        if (status.startsWith("SIP/2.0 200"))
            from.writeDatagram(request("ACK", from, nullptr, number), QHostAddress::LocalHost, linePort);
        return status;
    }

    // Hangs up (the line's answer is not waited for).
    void bye(QUdpSocket &from)
    {
        from.writeDatagram(request("BYE", from, nullptr, ++cseq), QHostAddress::LocalHost, linePort);
    }
    // Hangs up and returns the status line of the line's answer.
    QByteArray byeAnswered(QUdpSocket &from)
    {
        bye(from);
        return finalAnswer(from);
    }

    // The status line of the line's final answer to the last request from the socket; the
    // description it carries is kept, and the line's tag when none is known yet.
    QByteArray finalAnswer(QUdpSocket &from)
    {
        QByteArray status;
        (void)QTest::qWaitFor(
            [&] {
                while (from.hasPendingDatagrams()) {
                    const QByteArray reply = from.receiveDatagram().data();
                    const QByteArray line = reply.left(reply.indexOf("\r\n"));
                    if (line.mid(8, 3).toInt() < 200)
                        continue;
                    status = line;
                    answer = reply.mid(reply.indexOf("\r\n\r\n") + 4);
                    const QRegularExpressionMatch tag
                        = QRegularExpression(QStringLiteral("\r\nTo:[^\r]*;tag=([^;\r]+)"))
                              .match(QString::fromLatin1(reply));
                    if (lineTag.isEmpty() && tag.hasMatch())
                        lineTag = tag.captured(1).toLatin1();
                }
                return !status.isEmpty();
            },
            waitMs);
        return status;
    }
};

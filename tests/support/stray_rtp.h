#pragma once
// Someone on this machine who sends RTP to a call's ports: in order, a packet every few
// milliseconds, from a port of 127.0.0.1 of its own; it counts what is sent to it. A stranger,
// or a caller's stream whose numbers it is told: where they start, how many packets go, and
// where a new stream (another SSRC) takes over. It may pause, its clock running on as a
// phone's does when it goes quiet, and go on from another port, as a phone behind a NAT that
// dropped its idle mapping does.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QNetworkDatagram>
#include <QTimer>
#include <QUdpSocket>
#include <QtEndian>

class StrayRtpSender {
public:
    // Each packet carries the payload in the payload type, its timestamp a step on.
    StrayRtpSender(int payloadType, const QByteArray &payload, quint32 timestampStep)
        : m_payloadType(payloadType)
        , m_payload(payload)
        , m_timestampStep(timestampStep)
    {
        QObject::connect(&m_socket, &QUdpSocket::readyRead, &m_socket, [this] {
            while (m_socket.hasPendingDatagrams()) {
                m_socket.receiveDatagram();
                if (++m_received == 1 && m_startWhenSentTo)
                    m_timer.start(m_everyMs);
            }
        });
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { sendOne(); });
    }
    StrayRtpSender(const StrayRtpSender &) = delete;
    StrayRtpSender &operator=(const StrayRtpSender &) = delete;

    bool bind(const QHostAddress &address = QHostAddress::LocalHost) { return m_socket.bind(address, 0); }
    // Goes on from another port of its address; what is sent to the port before is lost.
    bool moveToNewPort()
    {
        const QHostAddress address = m_socket.localAddress();
        const quint16 before = m_socket.localPort();
        m_socket.close();
        return m_socket.bind(address, 0) && m_socket.localPort() != before;
    }
    // Its ticks send nothing until it resumes; its timestamps run on, its sequence numbers do
    // not, and the first packet after carries no marker bit.
    void pause() { m_paused = true; }
    void resume() { m_paused = false; }
    // Its timer's ticks so far, paused or not: the sender's clock.
    int ticks() const { return m_ticks; }
    quint16 port() const { return m_socket.localPort(); }
    // The stream's SSRC and first sequence number; after the packets given (0: no end) it stops.
    void setStream(quint32 ssrc, quint16 firstSequence, int packets = 0)
    {
        m_ssrc = ssrc;
        m_sequence = firstSequence;
        m_packets = packets;
    }
    // After the packets given, a new stream goes on in its place.
    void setNextStream(int after, quint32 ssrc, quint16 firstSequence)
    {
        m_nextAfter = after;
        m_nextSsrc = ssrc;
        m_nextSequence = firstSequence;
    }
    void start(const QList<quint16> &ports, int everyMs)
    {
        m_ports = ports;
        m_timer.start(everyMs);
    }
    // Starts once a packet comes to it: when the call sends to its port.
    void startWhenSentTo(const QList<quint16> &ports, int everyMs)
    {
        m_ports = ports;
        m_everyMs = everyMs;
        m_startWhenSentTo = true;
    }
    void stop() { m_timer.stop(); }
    // Packets sent to it so far.
    int received() const { return m_received; }
    // Packets it sent so far.
    int sent() const { return m_sent; }

private:
    void sendOne()
    {
        ++m_ticks;
        if (m_paused) {
            m_timestampOffset += m_timestampStep;
            return;
        }
        if (m_nextAfter > 0 && m_sent == m_nextAfter) {
            m_ssrc = m_nextSsrc;
            m_sequence = m_nextSequence;
        }
        QByteArray packet(12, char(0));
        packet[0] = char(0x80);
        packet[1] = char(m_payloadType);
        qToBigEndian(m_sequence, packet.data() + 2);
        qToBigEndian(quint32(m_sequence * m_timestampStep + m_timestampOffset), packet.data() + 4);
        qToBigEndian(m_ssrc, packet.data() + 8);
        packet += m_payload;
        ++m_sequence;
        for (const quint16 port : std::as_const(m_ports))
            m_socket.writeDatagram(packet, QHostAddress::LocalHost, port);
        if (++m_sent == m_packets)
            m_timer.stop();
    }

    int m_payloadType;
    QByteArray m_payload;
    quint32 m_timestampStep;
    QUdpSocket m_socket;
    QTimer m_timer;
    QList<quint16> m_ports;
    quint32 m_ssrc = 0x5eed;
    quint16 m_sequence = 0;
    int m_packets = 0;
    int m_nextAfter = 0;
    quint32 m_nextSsrc = 0;
    quint16 m_nextSequence = 0;
    int m_everyMs = 0;
    bool m_startWhenSentTo = false;
    int m_received = 0;
    int m_sent = 0;
    int m_ticks = 0;
    bool m_paused = false;
    quint32 m_timestampOffset = 0;
};

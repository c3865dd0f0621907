#pragma once
// Someone else on this machine who sends RTP to a call's ports: in order, one SSRC, a packet
// every few milliseconds, from a port of 127.0.0.1 of its own; it counts what is sent to it.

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
                ++m_received;
            }
        });
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { sendOne(); });
    }
    StrayRtpSender(const StrayRtpSender &) = delete;
    StrayRtpSender &operator=(const StrayRtpSender &) = delete;

    bool bind() { return m_socket.bind(QHostAddress::LocalHost, 0); }
    void start(const QList<quint16> &ports, int everyMs)
    {
        m_ports = ports;
        m_timer.start(everyMs);
    }
    void stop() { m_timer.stop(); }
    // Packets sent to it so far.
    int received() const { return m_received; }

private:
    void sendOne()
    {
        QByteArray packet(12, char(0));
        packet[0] = char(0x80);
        packet[1] = char(m_payloadType);
        qToBigEndian(m_sequence, packet.data() + 2);
        qToBigEndian(quint32(m_sequence * m_timestampStep), packet.data() + 4);
        qToBigEndian(quint32(0x5eed), packet.data() + 8);
        packet += m_payload;
        ++m_sequence;
        for (const quint16 port : std::as_const(m_ports))
            m_socket.writeDatagram(packet, QHostAddress::LocalHost, port);
    }

    int m_payloadType;
    QByteArray m_payload;
    quint32 m_timestampStep;
    QUdpSocket m_socket;
    QTimer m_timer;
    QList<quint16> m_ports;
    quint16 m_sequence = 0;
    int m_received = 0;
};

#pragma once
// SIP lines for tests on this machine: a port to give one, and its section of telephony.ini.

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QTcpServer>
#include <QUdpSocket>

namespace SipLineSection {

// A port nobody uses now, for UDP and TCP alike (a SIP line listens on both); 0 when none.
inline quint16 freePort()
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        QUdpSocket udp;
        if (!udp.bind(QHostAddress::AnyIPv4, 0))
            continue;
        QTcpServer tcp;
        if (tcp.listen(QHostAddress::AnyIPv4, udp.localPort()))
            return udp.localPort();
    }
    return 0;
}

// An even port from which `count` ports in a row are free now, for a line's RTP range
// ("rtpports=first-last"); 0 when none.
inline quint16 freeRtpPorts(int count = 2)
{
    for (int attempt = 0; attempt < 50; ++attempt) {
        QUdpSocket first;
        if (!first.bind(QHostAddress::AnyIPv4, 0) || first.localPort() % 2 != 0 || first.localPort() > 65535 - count)
            continue;
        bool free = true;
        for (int next = 1; next < count && free; ++next) {
            QUdpSocket socket;
            free = socket.bind(QHostAddress::AnyIPv4, quint16(first.localPort() + next));
        }
        if (free)
            return first.localPort();
    }
    return 0;
}

// The section of a SIP line on the port taking calls from this machine; `more` adds keys, a
// line each ("video=1\n").
inline QByteArray section(const QString &name, quint16 port, const QString &more = QString())
{
    return (
        QStringLiteral("[address]\nname=%1\nprovider=sip.tsp\nport=%2\npeers=127.0.0.1\n").arg(name).arg(port) + more)
        .toUtf8();
}

} // namespace SipLineSection

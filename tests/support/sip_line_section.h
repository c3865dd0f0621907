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

// The section of a SIP line on the port taking calls from this machine; `more` adds keys, a
// line each ("video=1\n").
inline QByteArray section(const QString &name, quint16 port, const QString &more = QString())
{
    return (
        QStringLiteral("[address]\nname=%1\nprovider=sip.tsp\nport=%2\npeers=127.0.0.1\n").arg(name).arg(port) + more)
        .toUtf8();
}

} // namespace SipLineSection

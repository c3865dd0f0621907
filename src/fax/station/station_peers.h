#pragma once
// Which computers may talk to the fax server: the addresses and ranges of the setting
// networksetup/allowedworkstations ("192.168.1.0/24, 10.0.0.7"), or, while it is empty, the
// loopback, link-local and private ranges, so a server with a public address takes no
// logins from the internet.

#include <QHostAddress>
#include <QString>

namespace StationPeers {

QString allowedSetting();
// An IPv4 peer seen through an IPv6 socket, as IPv4; any other address as it is.
QHostAddress plainAddress(const QHostAddress &peer);
// Whether the peer is allowed by the list (the setting's text).
bool isAllowed(const QHostAddress &peer, const QString &list);

} // namespace StationPeers

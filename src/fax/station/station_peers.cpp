/*
 * Decides whether a peer may connect, by a comma-separated list of addresses and subnets or, when
 * that list names nothing, by loopback and the built-in ranges.
 */
#include "fax/station/station_peers.h"

#include "core/settings.h"

#include <QStringList>

#include <array>

namespace StationPeers {

namespace {

// The ranges an office network uses when the list is empty.
constexpr std::array<const char *, 6> kOfficeRanges
    = { "10.0.0.0/8", "172.16.0.0/12", "192.168.0.0/16", "fc00::/7", "169.254.0.0/16", "fe80::/10" };

bool inEntry(const QHostAddress &peer, const QString &entry)
{
    if (entry.contains(u'/')) {
        const QPair<QHostAddress, int> subnet = QHostAddress::parseSubnet(entry);
        return !subnet.first.isNull() && peer.isInSubnet(subnet);
    }
    const QHostAddress address(entry);
    // An entry that does not parse matches no peer.
    return !address.isNull() && plainAddress(address) == peer;
}

} // namespace

QHostAddress plainAddress(const QHostAddress &peer)
{
    bool isV4 = false;
    const quint32 v4 = peer.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4) : peer;
}

QString allowedSetting()
{
    return Settings::read(QStringLiteral("networksetup"), QStringLiteral("allowedworkstations"), QString());
}

bool isAllowed(const QHostAddress &peer, const QString &list)
{
    const QHostAddress address = plainAddress(peer);
    if (address.isNull())
        return false;
    const QStringList entries = list.split(u',', Qt::SkipEmptyParts);
    bool listed = false;
    for (const QString &entry : entries) {
        const QString plain = entry.trimmed();
        if (plain.isEmpty())
            continue;
        // Set before the entry is tested, so a list holding only a mistyped entry refuses everyone
        // instead of opening the built-in ranges; a list of just commas and blanks counts as
        // empty.
        listed = true;
        if (inEntry(address, plain))
            return true;
    }
    if (listed)
        return false;
    // Loopback is in none of the office ranges, so it needs its own test.
    if (address.isLoopback())
        return true;
    for (const char *range : kOfficeRanges) {
        if (address.isInSubnet(QHostAddress::parseSubnet(QString::fromLatin1(range))))
            return true;
    }
    return false;
}

} // namespace StationPeers

#pragma once
// The station's own address, as the directory service registers it: the addresses of one
// network adapter, or the fixed address its owner entered.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

struct NetworkAdapter {
    // What the connection list shows and the stored connection type names.
    QString description;
    QStringList addresses;
    // A dial-up (point-to-point) link.
    bool pointToPoint = false;
};

namespace StationAddress {

// The first connection type: whatever dial-up link is up.
QString dialupAdapter();
// The interfaces that are up, not loopback and hold an address, in the system's order.
QList<NetworkAdapter> adapters();
// The addresses of the first adapter of the connection type, joined by single blanks; empty
// when none matches.
QString adapterAddress(const QString &connectionType);
// The connection list: the dial-up entry first, then every adapter that is not a dial-up
// link nor the television tuner's.
QStringList connectionTypes();
// The address to register now: the fixed one when the station has one, else its adapter's.
QString currentAddress();

// Test seam: the adapters in place of the system's; an empty function restores them.
void setAdaptersForTesting(std::function<QList<NetworkAdapter>()> adapters);

} // namespace StationAddress

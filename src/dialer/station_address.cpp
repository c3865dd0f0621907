/*
 * Works out the address text the station gives out, from the stored settings and the network
 * adapters present at that moment. currentAddress() either returns the fixed text or passes the
 * stored connection type to adapterAddress(), which walks adapters() and takes the first match.
 * The adapter list is built anew for each call; the only state kept here is the replaceable
 * adapter source.
 */
#include "dialer/station_address.h"

#include "core/settings.h"

#include <QNetworkInterface>

namespace {

// A dial-up link's description holds this key.
const QString kDialupKey = QStringLiteral("WAN");

// Returned by reference so that setAdaptersForTesting() can replace it. While it is empty,
// adapters() asks the system.
std::function<QList<NetworkAdapter>()> &adapterSource()
{
    static std::function<QList<NetworkAdapter>()> source;
    return source;
}

QList<NetworkAdapter> systemAdapters()
{
    QList<NetworkAdapter> found;
    for (const QNetworkInterface &interface : QNetworkInterface::allInterfaces()) {
        const auto flags = interface.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        NetworkAdapter adapter { interface.humanReadableName(), {}, flags.testFlag(QNetworkInterface::IsPointToPoint) };
        for (const QNetworkAddressEntry &entry : interface.addressEntries())
            adapter.addresses.append(entry.ip().toString());
        if (!adapter.addresses.isEmpty())
            found.append(adapter);
    }
    return found;
}

bool isDialup(const NetworkAdapter &adapter)
{
    return adapter.pointToPoint || adapter.description.contains(kDialupKey);
}

bool matches(const NetworkAdapter &adapter, const QString &connectionType)
{
    if (connectionType == StationAddress::dialupAdapter())
        return isDialup(adapter);
    // A case-sensitive substring test: a stored "eth" matches "eth0", and an empty type matches
    // whichever adapter comes first.
    return adapter.description.contains(connectionType);
}

} // namespace

namespace StationAddress {

QString dialupAdapter()
{
    return QStringLiteral("Dialup Adapter");
}

QList<NetworkAdapter> adapters()
{
    return adapterSource() ? adapterSource()() : systemAdapters();
}

QString adapterAddress(const QString &connectionType)
{
    for (const NetworkAdapter &adapter : adapters()) {
        if (matches(adapter, connectionType))
            return adapter.addresses.join(u' ');
    }
    return QString();
}

QStringList connectionTypes()
{
    QStringList types { dialupAdapter() };
    for (const NetworkAdapter &adapter : adapters()) {
        // Dial-up links are left out because the first entry already stands for them all.
        if (!isDialup(adapter)
            && !adapter.description.contains(QStringLiteral("microsoft tv/video connection"), Qt::CaseInsensitive))
            types.append(adapter.description);
    }
    return types;
}

QString currentAddress()
{
    const auto setting = [](const char *key, const QString &defaultValue) {
        return Settings::read(QStringLiteral("ipdialer"), QLatin1String(key), defaultValue);
    };
    // Only the exact text "1" selects the fixed address. If that address is empty, the result is
    // empty too; the adapters are not tried instead.
    if (setting("hasfixedipaddress", QStringLiteral("0")) == u"1")
        return setting("fixedipaddress", QString());
    return adapterAddress(setting("connectiontype", dialupAdapter()));
}

void setAdaptersForTesting(std::function<QList<NetworkAdapter>()> adapters)
{
    adapterSource() = std::move(adapters);
}

} // namespace StationAddress

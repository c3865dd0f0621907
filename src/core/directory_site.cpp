/*
 * Reads the directory site's address from the settings, with a default derived from gWebAddress.
 */
#include "core/directory_site.h"

#include "core/app_state.h"
#include "core/settings.h"

#include <QUrl>

QString directorySite()
{
    const QUrl web(gWebAddress);
    // Without a host the default stays empty instead of a bare "://".
    const QString editionSite
        = web.host().isEmpty() ? QString() : web.scheme() + QStringLiteral("://") + web.host();
    QString site = Settings::read(QStringLiteral("ipdialer"), QStringLiteral("directorysite"), editionSite);
    while (site.endsWith(u'/'))
        site.chop(1);
    return site;
}

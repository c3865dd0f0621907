/*
 * Recognises two provider file names, compared whole and without regard to case.
 */
#include "core/provider_file.h"

bool isIpProviderFile(const QString &providerFile)
{
    return providerFile.compare(QLatin1String("sip.tsp"), Qt::CaseInsensitive) == 0
        || providerFile.compare(QLatin1String("h323.tsp"), Qt::CaseInsensitive) == 0;
}

// FileExists stands alone so that tools which only handle files (the wave join benchmark)
// link without the window system.

#include "shell/app_state.h"
#include "shell/conversions.h"
#include "shell/routines.h"

#include <QFile>
#include <QFileInfo>

qint16 FileExists(const QString &Path)
{
    const QString path = Conv::trimBlanks(Path);
    if (path.isEmpty())
        return kFalse;
    const QString lastFour = path.right(4);
    if (lastFour.at(0) != u'.')
        return kFalse;
    QFile file(path);
    if (QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly))
        return kFalse;
    return kTrue;
}

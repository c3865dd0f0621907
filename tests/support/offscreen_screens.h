#pragma once
// Screens of a set size for a test's offscreen windows, with the frames a window manager draws
// around them: call before the application is made.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QRect>
#include <QStringList>
#include <QTemporaryDir>

namespace OffscreenScreens {

// False when the settings file could not be written; `folder` must outlive the application.
inline bool use(const QList<QRect> &screens, const QTemporaryDir &folder)
{
    QStringList entries;
    for (qsizetype i = 0; i < screens.size(); ++i) {
        const QRect &screen = screens[i];
        entries << QStringLiteral("{\"name\": \"screen%1\", \"x\": %2, \"y\": %3, \"width\": %4, \"height\": %5, "
                                  "\"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}")
                       .arg(i)
                       .arg(screen.x())
                       .arg(screen.y())
                       .arg(screen.width())
                       .arg(screen.height());
    }
    const QString path = folder.filePath(QStringLiteral("screens.json"));
    QFile file(path);
    if (!folder.isValid() || !file.open(QIODevice::WriteOnly))
        return false;
    file.write(("{\"windowFrameMargins\": true, \"screens\": [" + entries.join(u',') + "]}").toUtf8());
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + path).toUtf8());
    return true;
}

} // namespace OffscreenScreens

#include "dialer/dialer_place.h"

#include <QGuiApplication>
#include <QLocalServer>

#include <unistd.h>

namespace DialerPlace {

namespace {

constexpr int kPlaces = 8;
// About a title bar's height: each window's top edge stays in sight under the next.
constexpr int kStep = 32;

// The desktop the windows share. The offscreen platform gives each program a screen of its
// own, so its windows cannot cover another program's.
QString displayName()
{
    const QString platform = QGuiApplication::platformName();
    if (platform == u"offscreen" || platform == u"minimal")
        return platform + QString::number(::getpid());
    const QString wayland = qEnvironmentVariable("WAYLAND_DISPLAY");
    return platform + (wayland.isEmpty() ? qEnvironmentVariable("DISPLAY") : wayland);
}

QString placeName(int place)
{
    return QStringLiteral("parlomax-dialer-%1-%2-%3").arg(::getuid()).arg(displayName()).arg(place);
}

} // namespace

int claim(QObject *owner)
{
    for (int place = 0; place < kPlaces; ++place) {
        auto *holder = new QLocalServer(owner);
        holder->setSocketOptions(QLocalServer::AbstractNamespaceOption);
        if (holder->listen(placeName(place)))
            return place;
        delete holder;
    }
    return 0;
}

QPoint offsetOf(int place)
{
    return QPoint(place * kStep, place * kStep);
}

} // namespace DialerPlace

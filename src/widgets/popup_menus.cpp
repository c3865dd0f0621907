#include "widgets/popup_menus.h"

#include <QGuiApplication>
#include <QMenu>
#include <QRect>
#include <QScreen>

void popUpMenuUnder(QMenu *menu, const QRect &area)
{
    const QSize size = menu->sizeHint();
    QPoint place(area.left(), area.bottom() + 1);
    const QScreen *screen = QGuiApplication::screenAt(area.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect room = screen->availableGeometry();
        if (place.y() + size.height() - 1 > room.bottom()) {
            if (area.top() - size.height() >= room.top()) {
                place.setY(area.top() - size.height());
            } else {
                // Beside the area, as high as its bottom allows: right of it, else left of it.
                place.setY(qMax(room.top(), room.bottom() + 1 - size.height()));
                place.setX(area.right() + 1);
                if (place.x() + size.width() - 1 > room.right())
                    place.setX(area.left() - size.width());
            }
        }
    }
    menu->popup(place);
}

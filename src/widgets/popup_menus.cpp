#include "widgets/popup_menus.h"

#include <QAction>
#include <QEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QToolButton>

namespace {

QPoint placeClearOf(const QSize &size, const QRect &area)
{
    QPoint place(area.left(), area.bottom() + 1);
    const QScreen *screen = QGuiApplication::screenAt(area.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return place;
    const QRect room = screen->availableGeometry();
    if (place.y() + size.height() - 1 <= room.bottom())
        return place;
    if (area.top() - size.height() >= room.top()) {
        place.setY(area.top() - size.height());
        return place;
    }
    // Beside the area, as high as its bottom allows: right of it, else left of it.
    place.setY(qMax(room.top(), room.bottom() + 1 - size.height()));
    place.setX(area.right() + 1);
    if (place.x() + size.width() - 1 > room.right())
        place.setX(area.left() - size.width());
    return place;
}

// Watches a tool button and its menu: a menu that a press on the button opened is moved
// clear of the button before it is drawn.
class ArrowMenuPlacer : public QObject {
public:
    ArrowMenuPlacer(QToolButton *button, QMenu *menu)
        : QObject(button)
        , m_button(button)
        , m_menu(menu)
    {
        button->installEventFilter(this);
        menu->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_button && event->type() == QEvent::MouseButtonPress)
            m_pressed = true;
        else if (watched == m_button && event->type() == QEvent::MouseButtonRelease)
            m_pressed = false;
        else if (watched == m_menu && event->type() == QEvent::Show && m_pressed && m_button)
            moveClear();
        else if (watched == m_menu && event->type() == QEvent::Hide)
            m_pressed = false;
        return false;
    }

private:
    void moveClear()
    {
        const QRect button(m_button->mapToGlobal(QPoint(0, 0)), m_button->size());
        if (m_menu->geometry().intersects(button))
            m_menu->move(placeClearOf(m_menu->size(), button));
    }

    // Held as widgets: their events still come while their own destructors run, and a
    // pointer of the derived type would name an object that is no longer one.
    QPointer<QWidget> m_button;
    QPointer<QWidget> m_menu;
    bool m_pressed = false;
};

} // namespace

void popUpMenuUnder(QMenu *menu, const QRect &area)
{
    menu->popup(placeClearOf(menu->sizeHint(), area));
}

void keepArrowMenuClear(QToolButton *button)
{
    if (!button)
        return;
    // A toolbar's button shows the menu of its action.
    QMenu *menu = button->menu();
    if (!menu && button->defaultAction())
        menu = button->defaultAction()->menu();
    if (menu)
        new ArrowMenuPlacer(button, menu);
}

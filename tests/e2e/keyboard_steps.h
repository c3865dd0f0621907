#pragma once
// Steps the keyboard tests share: key presses in a row, the way along a menu bar measured on
// the window laid out offscreen, and a key pressed until a window closes.

#include "keyboard_session.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QStringList>

namespace KeyboardSteps {

inline QStringList presses(const QString &key, int count)
{
    QStringList keys;
    for (int i = 0; i < count; ++i)
        keys << key;
    return keys;
}

// The Right presses from one menu of the bar to another; the keyboard skips hidden menus.
inline int rightsBetween(const QMenuBar *bar, const QMenu *from, const QMenu *to)
{
    int rights = -1;
    for (QAction *menu : bar->actions()) {
        if (menu == from->menuAction())
            rights = 0;
        else if (rights < 0 || !menu->isVisible())
            continue;
        if (menu == to->menuAction())
            return rights;
        ++rights;
    }
    return -1;
}

// Presses the key in the window until it closes: keys that come before a window just shown is
// active in the program are lost.
inline bool keyUntilGone(KeyboardSession &session, qulonglong window, const QString &key)
{
    for (int tries = 0; window && tries < 10; ++tries) {
        if (!session.focus(window) || !session.key({ key }))
            return false;
        if (session.waitUntilGone(window, 5000))
            return true;
    }
    return false;
}

} // namespace KeyboardSteps

#pragma once
// Steps the keyboard tests share: key presses in a row, the ways along a menu bar and through
// a window's tab order and a control's place, measured on the window laid out offscreen, and a
// key pressed until a window closes.

#include "keyboard_session.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QStringList>

namespace KeyboardSteps {

// The centre of a control in its window's own pixels.
inline QPoint centreIn(const QWidget *window, const QWidget *control)
{
    return control->mapTo(window, control->rect().center());
}

// Tab (or Backtab) presses from the focused control until `target` (or a part of it) has the
// focus; -1 when the focus comes round without reaching it.
inline int tabsTo(QWidget *target, Qt::Key key = Qt::Key_Tab)
{
    for (int tabs = 1; tabs < 40; ++tabs) {
        QTest::keyClick(QApplication::focusWidget(), key);
        QWidget *focused = QApplication::focusWidget();
        if (focused == target || target->isAncestorOf(focused))
            return tabs;
    }
    return -1;
}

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
// active in the program are lost. A window that closed slowly after an earlier press refuses
// the focus: it is gone, which is what was asked.
inline bool keyUntilGone(KeyboardSession &session, qulonglong window, const QString &key)
{
    for (int tries = 0; window && tries < 10; ++tries) {
        if (!session.focus(window) || !session.key({ key }))
            return session.waitUntilGone(window, 0);
        if (session.waitUntilGone(window, 5000))
            return true;
    }
    return false;
}

// The start-up shows the Tip of the Day and goes on under it. Once the window titled
// `mainTitle` is up, Escape closes the tip (again, should that window's arrival have taken the
// key). The main window, focused; 0 when a step fails.
inline qulonglong closeTipOfTheDay(KeyboardSession &session, const QString &mainTitle)
{
    const qulonglong tip = session.waitForWindow(QStringLiteral("Tip of the Day"));
    const qulonglong main = tip ? session.waitForWindow(mainTitle) : 0;
    if (!main || !keyUntilGone(session, tip, QStringLiteral("Escape")))
        return 0;
    return session.focus(main) ? main : 0;
}

} // namespace KeyboardSteps

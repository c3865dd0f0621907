#pragma once
// Menus and menu entries carrying object names, so tests and the keyboard-driven checks find
// them by name whatever their caption says.

#include <QString>

class QAction;
class QMenu;
class QMenuBar;

QMenu *namedMenu(QMenuBar *bar, const QString &caption, const char *name);
QAction *namedMenuEntry(QMenu *menu, const QString &caption, const char *name);
QAction *namedSeparator(QMenu *menu, const char *name);

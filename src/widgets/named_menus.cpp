/*
 * Adds a menu, an entry or a separator and sets its object name in the same step; the bar or menu
 * it joins owns it, and the caller gets a plain pointer.
 */
#include "widgets/named_menus.h"

#include <QMenu>
#include <QMenuBar>

QMenu *namedMenu(QMenuBar *bar, const QString &caption, const char *name)
{
    QMenu *menu = bar->addMenu(caption);
    menu->setObjectName(QString::fromLatin1(name));
    return menu;
}

QAction *namedMenuEntry(QMenu *menu, const QString &caption, const char *name)
{
    QAction *entry = menu->addAction(caption);
    entry->setObjectName(QString::fromLatin1(name));
    return entry;
}

QAction *namedSeparator(QMenu *menu, const char *name)
{
    QAction *entry = menu->addSeparator();
    entry->setObjectName(QString::fromLatin1(name));
    return entry;
}

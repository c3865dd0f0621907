#pragma once
// The way to an entry of the main window's menus at the keyboard, measured on the same
// window laid out offscreen in the test's own process: the keyboard skips the entries an
// edition hides, the separators and the disabled entries.

#include "core/app_state.h"
#include "shell/main_form.h"
#include "support/fixture.h"
#include "support/main_window.h"

#include <QAction>
#include <QMenu>

// The main window's title and how many Down presses lead from the first entry of the menu
// to the entry; -1 when the entry is not in that menu.
struct MenuPath {
    QString title;
    int downs = -1;
};

inline MenuPath measureMenuPath(int edition, QMenu *MainForm::*menu, QAction *MainForm::*entry)
{
    MenuPath path;
    ProgramFolderFixture mirror(edition);
    MainForm *main = loadMainWindow();
    path.title = main->windowTitle();
    int reachable = 0;
    for (QAction *action : (main->*menu)->actions()) {
        if (action == main->*entry) {
            path.downs = reachable;
            break;
        }
        if (action->isVisible() && action->isEnabled() && !action->isSeparator())
            ++reachable;
    }
    unloadMainWindows();
    return path;
}

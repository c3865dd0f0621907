#pragma once
// The small tool-window frame some dialogs have: a thin title bar, no task-bar entry.

#include "widgets/dialog_frame.h"

#include <QWidget>

// Call after fixDialogFrame: keeps its title-bar buttons and size, makes the frame a tool
// window and centres it again (changing the frame may move the window).
inline void makeToolWindow(QWidget *dialog)
{
    dialog->setWindowFlag(Qt::Tool);
    centreOnScreen(dialog);
}

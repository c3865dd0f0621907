/*
 * Gives a dialog its fixed frame and size and centres windows on the free area of their screen, or
 * of the primary one.
 */
#include "shell/dialog_frame.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

void fixDialogFrame(QWidget *dialog, TitleButtons buttons)
{
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (buttons == TitleButtons::CloseBox)
        flags |= Qt::WindowCloseButtonHint;
    // Setting the flags hides a visible widget, so this belongs before the dialog is shown.
    dialog->setWindowFlags(flags);
    dialog->adjustSize();
    dialog->setFixedSize(dialog->size());
    centreOnScreen(dialog);
}

void centreOnScreen(QWidget *window)
{
    const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}

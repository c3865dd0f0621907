#pragma once
// The fixed frame of the system's small dialogs: a title bar without minimise and
// maximise boxes, a size that follows the contents, centred on the screen.

class QWidget;

enum class TitleButtons { CloseBox, None };

// Call once the dialog's controls are laid out.
void fixDialogFrame(QWidget *dialog, TitleButtons buttons = TitleButtons::CloseBox);
void centreOnScreen(QWidget *window);

#pragma once
// The fixed frame of the system's small dialogs: a title bar without minimise and
// maximise boxes, a size that follows the contents, centred on the screen.

#include <QRect>

class QDialogButtonBox;
class QPushButton;
class QWidget;

enum class TitleButtons { CloseBox, None };

// Call once the dialog's controls are laid out.
void fixDialogFrame(QWidget *dialog, TitleButtons buttons = TitleButtons::CloseBox);
// Centres the window, with the frame the window manager draws around it, on its screen; one
// larger than the screen keeps its title bar on it.
void centreOnScreen(QWidget *window);

// The "&Ok" (default) and "&Cancel" buttons of a dialog, named OkButton and CancelButton,
// in a button box to add to its layout.
QDialogButtonBox *okCancelButtons(QWidget *dialog, QPushButton *&ok, QPushButton *&cancel);

// The font size the twips of a dialog's design were measured with (8 points at 96 dpi),
// for dialogs placed control by control, so that their texts fit their places.
void useDesignFont(QWidget *dialog);

// A control's place given in twips, in pixels.
QRect twipsRect(int left, int top, int width, int height);

// A push button of a dialog, named, at its place; Enter does not press it unless it is made
// the default button.
QPushButton *dialogButton(QWidget *dialog, const char *name, const char *caption, const QRect &place);

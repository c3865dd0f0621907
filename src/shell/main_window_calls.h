#pragma once
// The few calls other subsystems make on the main window. Each does nothing while the main
// window is not loaded and says whether it was.

#include <QString>

class QPoint;

// Enables or disables every receive-fax command of the main window together.
bool mainWindowSetReceiveFaxEnabled(bool enabled);
// Shows the message counts in the main window's caption (short form while minimised) and
// its mail picture.
bool mainWindowShowMessageIndicator(const QString &captionShort, const QString &captionFull, bool messagesWaiting);
// Asks the main window to close as its close box does (the shut-down); true when it closed.
bool mainWindowRequestClose();
// Pops the main window's Action menu up at a point of the screen; its entries insert into
// the active line window.
bool mainWindowPopupActionMenu(const QPoint &globalPos);

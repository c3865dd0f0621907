#pragma once
// Windows and texts sized to the room they have: a window wholly on a small screen, a status
// text whole in its label.

#include <QList>
#include <QMargins>

class QLabel;
class QWidget;

// Sizes and places a top-level window so that it lies wholly, frame included, on its screen's
// available area: at its own size where there is room, else as large as the area allows,
// moved onto the area where it sticks out. A fixed-size window whose controls stand at their
// places keeps `buttons` (its row of buttons at the bottom) in view under a scrolling area
// that holds the rest. Call once the window is laid out, before it is shown.
void fitWindowOnScreen(QWidget *window, const QList<QWidget *> &buttons = {});

// The frame the window manager draws (or is expected to draw) around a top-level window.
QMargins expectedFrameMargins(const QWidget *window);

// Shrinks the label's font, from the size it would take, until its wrapped text fits the
// label's height, so that no line of it is cut off.
void fitTextInLabel(QLabel *label);

#pragma once
// Where a menu a button or the pointer opens stands on the screen.

class QMenu;
class QRect;
class QToolButton;

// Pops `menu` up under `area` (screen coordinates: a button, or the pointer as a 1 x 1 area),
// its left edge at the area's; above the area where the screen has no room below, beside it
// where it has room for neither. The menu never covers the area: the release of the click
// that opened it, or the next click there, must not choose an entry.
void popUpMenuUnder(QMenu *menu, const QRect &area);

// The menu a press on `button` opens (its arrow half) stands where popUpMenuUnder would put it
// under the button, instead of over the button where the screen is short.
void keepArrowMenuClear(QToolButton *button);

#pragma once
// Where a dialer window opens. Every dialer opens at its screen's centre, so the dialers of two
// stations started on one desktop would stand exactly on top of each other: each takes the
// first free of a few places stepping down and right from there. A place is held by a listening
// socket in the kernel's abstract namespace named for the user, the display and the place: no
// file stands for it, and the kernel lets it go when the window goes or its program ends,
// however it ends.

#include <QPoint>

class QObject;

namespace DialerPlace {

// Takes the first free place for a window that holds it while `owner` lives; the place's
// number, 0 (the first place) also when every place is taken.
int claim(QObject *owner);

// How far the place stands from the first.
QPoint offsetOf(int place);

} // namespace DialerPlace

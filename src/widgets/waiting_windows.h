#pragma once
// Windows that wait for the person, opened while others stand on the screen: where one
// stands so that it covers nothing, and what waits until it has been answered.

#include <functional>

class QObject;
class QWidget;

// Places `window` beside `anchor` so that neither covers the other: right of it where the
// screen has room, else the two side by side about the screen's centre (the anchor moved
// for it). Where the screen is too narrow for both, `window` keeps its place. Either way it
// is raised in front of the anchor.
void standBeside(QWidget *window, QWidget *anchor);

// Runs `then` now when no modal window waits for the person, else once the waiting ones have
// closed; nothing when `context` is gone by then.
void afterWaitingWindows(QObject *context, std::function<void()> then);

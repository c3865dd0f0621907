#pragma once
// Where a step hands control back to the event loop before it goes on, so that the events
// already queued (a line's replies, a timer) run first.

#include <QCoreApplication>

inline void yieldToEvents()
{
    QCoreApplication::processEvents();
}

#pragma once
// The queue of deferred file moves in table FilesToCopy: a greeting recorded by telephone
// waits there until it replaces the live greeting file.

#include <QSqlDatabase>

// Moves the oldest queued file. A copy goes to a temporary file beside the destination and
// is renamed over it, so a failed copy never truncates the live file; a failed copy stays
// queued for the next tick; a row whose source is gone is dropped.
void moveNextQueuedFile(const QSqlDatabase &voice);

#pragma once
// What could not be written yet (a full disk) and is kept in memory is tried again on a timer
// of the program's own until it is written.

#include <QString>

#include <functional>

// Runs `writeKept` every few seconds on the program's timer named `name` until it returns true
// (all it kept is written); a call while that timer runs changes nothing. Without an
// application object nothing runs.
void retryUntilWritten(const QString &name, const std::function<bool()> &writeKept);

#pragma once
// Stopping the program from outside (Ctrl+C, `kill`, the closing of the terminal it was
// started from): the first stop signal cancels the open modal windows as their Escape key
// would, ends every call as its caller's hang-up would (a message being left is kept) and
// deactivates every active line, and then closes the main window, the shut-down its close box
// starts, whose quit ends every session; a second one ends the process at once.

// Installed before the first start-up window. Until startUpOver(), a stop only cancels the
// windows start-up waits on; the shut-down follows in the main loop, so a stop at any time
// ends the program as its close box does.
void shutDownOnStopSignals();
// Start-up has made its windows and lines; the main loop follows.
void startUpOver();

// What the first stop signal starts, from the event loop that happens to run.
void shutDownAfterStop();

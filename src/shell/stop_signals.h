#pragma once
// Stopping the program from outside (Ctrl+C, `kill`): the first stop signal cancels the open
// modal windows as their Escape key would, deactivates every active line and then closes the
// main window, the shut-down its close box starts; a second one ends the process at once, as
// File > Exit does.

void shutDownOnStopSignals();

// What the first stop signal starts, from the event loop that happens to run.
void shutDownAfterStop();

#pragma once
// Stopping the program from outside (Ctrl+C, `kill`): the first stop signal deactivates every
// active line and then closes the main window, the shut-down its close box starts; a second
// one ends the process at once, as File > Exit does.

void shutDownOnStopSignals();

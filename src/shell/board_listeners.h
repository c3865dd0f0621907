#pragma once
// The shell connects the program board to the main window, the status window and the dialer:
// here it is decided which fact loads a window that is not open yet.

// Connects the board once; later calls only set the dialer's loader again.
void connectBoardToWindows();

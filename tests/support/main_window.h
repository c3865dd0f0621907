#pragma once
// Loading and unloading the main window in a test, as the start-up does.

class MainForm;

// Loads the main window over the databases an install lays down (dialogs it opens are closed).
MainForm *loadMainWindow();
// Unloads the main, status and dialer windows, so the next test loads fresh ones.
void unloadMainWindows();

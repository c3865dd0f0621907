#pragma once
// The call status display of a line window: its CallState shown in the window's status bar
// (text and lamp), in the status window and in the dialer window, with the receive-fax
// commands and the fax timers that belong to some states. It reads CallState, never sets it.
// CallEngine::DisplayStatus runs it on the engine's window.

class ScriptFrm;

void DisplayStatus(ScriptFrm &window);

#pragma once
// The dialer window hears the program board: each fact reaches the dialer that is loaded or,
// once the shell has given a loader, the one it loads first. A fact that only a loaded dialer
// shows is told only while one is (the board's dialerLoaded()).

#include <functional>

class DialerForm;

// Connects the board to the dialer once; every dialer window calls it when it loads.
void listenToBoardInDialer();
// How a fact that needs a dialer loads one when none is (the shell's form).
void setDialerLoader(std::function<DialerForm *()> load);
// The dialer to tell: the loaded one, else the one the loader loads; nullptr without either.
DialerForm *dialerToTell();
// The dialer window as it loads and unloads: the board learns whether one is loaded, its
// video boxes and its own call's count.
void dialerLoaded(DialerForm *dialer);
void dialerUnloaded(DialerForm *dialer);

#pragma once
// The few calls other windows make on the main window. Each does nothing while the main
// window is not loaded and says whether it was. The windowless layers tell the main window
// what happened through the program board instead.

#include "doors/window_door.h"

#include <QString>

class QRect;

// Asks the main window to close as its close box does (the shut-down); true when it closed.
bool mainWindowRequestClose();
// Pops the main window's Action menu up under an area of the screen (popUpMenuUnder); its
// entries insert into the active line window.
bool mainWindowPopupActionMenu(const QRect &globalArea);
// Runs the main window's View Messages command (the dialer's mail button).
bool mainWindowViewMessages();
// Opens a new line window with the fax script and activates it (receiving now or not).
bool mainWindowRunFaxScript(bool Receiving);
// The state of the station connection to the fax server (7: connected; 0 while no main
// window is loaded) and a text sent over it (false when there was no main window).
int mainWindowStationState();
bool mainWindowStationSend(const QString &text);
// A workstation's login to its fax server: the login dialog, then the connection.
bool mainWindowLoginToServer();
// The About box as the dialer shows it; "Go To Web" then opens gWebAddress.
bool mainWindowShowDialerAbout();
// The answer-phone edition's quick setup, modal.
bool mainWindowAnswerPhoneSetup();
// The main window's Receive a Fax command.
bool mainWindowReceiveFax();
// Restores the main window when it is minimised and brings it to the front.
bool mainWindowRestore();
// Ends the program as File > Exit does.
bool mainWindowExit();
// The fax setup dialog, modal.
bool mainWindowFaxSetup();
// The main window's Send a Fax command: the compose window, then the check that a line sends it.
bool mainWindowSendFax();

// What the main window does for the calls above; it opens MainWindowDoor while it is loaded.
class MainWindowCalls {
public:
    virtual ~MainWindowCalls() = default;
    virtual bool requestClose() = 0;
    virtual void popupActionMenu(const QRect &globalArea) = 0;
    virtual void viewMessages() = 0;
    virtual void runFaxScript(bool Receiving) = 0;
    virtual int stationState() const = 0;
    virtual void stationSend(const QString &text) = 0;
    virtual void loginToServer() { }
    // The dialer's side commands; a stand-in main window needs none of them.
    virtual void showDialerAbout() { }
    virtual void answerPhoneSetup() { }
    virtual void receiveFax() { }
    virtual void restore() { }
    virtual void exitProgram() { }
    virtual void faxSetup() { }
    virtual void sendFax() { }
};
using MainWindowDoor = WindowDoor<MainWindowCalls>;

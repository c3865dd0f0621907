/*
 * Forwards calls from other windows to the main window through MainWindowDoor, so that callers
 * need no knowledge of its class. Each function looks the window up again at every call and never
 * loads it.
 */
#include "doors/main_window_calls.h"

bool mainWindowRequestClose()
{
    MainWindowCalls *main = MainWindowDoor::loaded();
    // False has two meanings here: no main window is loaded, or it is loaded and declined to
    // close.
    return main && main->requestClose();
}

bool mainWindowPopupActionMenu(const QRect &globalArea)
{
    MainWindowCalls *main = MainWindowDoor::loaded();
    if (main)
        main->popupActionMenu(globalArea);
    // Reports only that a main window was there to take the call, not that the menu led to
    // anything.
    return main != nullptr;
}

bool mainWindowViewMessages()
{
    MainWindowCalls *main = MainWindowDoor::loaded();
    if (main)
        main->viewMessages();
    return main != nullptr;
}

bool mainWindowRunFaxScript(bool Receiving)
{
    MainWindowCalls *main = MainWindowDoor::loaded();
    if (main)
        main->runFaxScript(Receiving);
    return main != nullptr;
}

int mainWindowStationState()
{
    const MainWindowCalls *main = MainWindowDoor::loaded();
    return main ? main->stationState() : 0;
}

bool mainWindowStationSend(const QString &text)
{
    MainWindowCalls *main = MainWindowDoor::loaded();
    if (main)
        main->stationSend(text);
    return main != nullptr;
}

namespace {

// Shared body of the commands without arguments or result. The call through the member pointer is
// still virtual, so the loaded window's override runs, or the empty default where it has none.
bool callMainWindow(void (MainWindowCalls::*command)())
{
    MainWindowCalls *main = MainWindowDoor::loaded();
    if (main)
        (main->*command)();
    return main != nullptr;
}

} // namespace

bool mainWindowShowDialerAbout()
{
    return callMainWindow(&MainWindowCalls::showDialerAbout);
}

bool mainWindowAnswerPhoneSetup()
{
    return callMainWindow(&MainWindowCalls::answerPhoneSetup);
}

bool mainWindowReceiveFax()
{
    return callMainWindow(&MainWindowCalls::receiveFax);
}

bool mainWindowRestore()
{
    return callMainWindow(&MainWindowCalls::restore);
}

bool mainWindowExit()
{
    return callMainWindow(&MainWindowCalls::exitProgram);
}

bool mainWindowFaxSetup()
{
    return callMainWindow(&MainWindowCalls::faxSetup);
}

bool mainWindowSendFax()
{
    return callMainWindow(&MainWindowCalls::sendFax);
}

bool mainWindowLoginToServer()
{
    return callMainWindow(&MainWindowCalls::loginToServer);
}

/*
 * Subscribes the windows to the program board, so that code reporting a fact needs to know no
 * window. Each signal gets a small lambda that looks up its window when the signal arrives and
 * passes the values on. Facts for the main window are dropped while it is not loaded, whereas
 * those for the status window go through form.
 */
#include "shell/board_listeners.h"

#include "board/program_board.h"
#include "core/app_state.h"
#include "dialer/dialer_board.h"
#include "dialer/dialer_form.h"
#include "shell/frm_status.h"
#include "shell/main_form.h"
#include "shell/startup.h"
#include "widgets/forms.h"

#include <utility>

namespace {

// The status window shows every line's state: the first fact loads it.
void connectStatusWindow()
{
    // The board is both sender and context, so the connections last as long as the board. No
    // window pointer is captured, so a window may close and be loaded again between two signals.
    ProgramBoard *facts = &board();
    QObject::connect(facts, &ProgramBoard::portsChanged, facts, [] { form<frmStatus>()->AddPorts(); });
    QObject::connect(facts, &ProgramBoard::lineStatusChanged, facts,
        [](const QString &text, const QString &icon, int port) { form<frmStatus>()->ChangeStatus(text, icon, port); });
    QObject::connect(facts, &ProgramBoard::lineCallerChanged, facts,
        [](const QString &caller, int port) { form<frmStatus>()->ChangeCallerID(caller, port); });
    QObject::connect(facts, &ProgramBoard::lineScriptChanged, facts,
        [](const QString &script, int port) { form<frmStatus>()->ChangeScript(script, port); });
}

// The main window is told only while it is loaded.
void connectMainWindow()
{
    ProgramBoard *facts = &board();
    QObject::connect(facts, &ProgramBoard::receiveFaxAllowed, facts, [](bool enabled) {
        if (MainForm *main = loadedForm<MainForm>())
            main->setReceiveFaxEnabled(enabled);
    });
    QObject::connect(facts, &ProgramBoard::mainReceiveFaxAllowed, facts, [](bool enabled) {
        if (MainForm *main = loadedForm<MainForm>())
            main->setOwnReceiveFaxEnabled(enabled);
    });
    QObject::connect(facts, &ProgramBoard::messageCountsChanged, facts,
        [](const QString &captionShort, const QString &captionFull, bool waiting) {
            if (MainForm *main = loadedForm<MainForm>())
                main->showMessageIndicator(captionShort, captionFull, waiting);
        });
    // A fax modem makes receiving possible: in the main window, or in the dialer where it is
    // the only window.
    QObject::connect(facts, &ProgramBoard::faxModemFound, facts, [] {
        // The dialer is asked just when the main window is not loaded and the dialer window is
        // enabled; dialerToTell may still give null, and then the fact is dropped.
        if (MainForm *main = loadedForm<MainForm>())
            main->setReceiveFaxEnabled(true);
        else if (gDialerWindowEnabled == kTrue) {
            if (DialerForm *dialer = dialerToTell())
                dialer->setReceiveFaxButtonEnabled(true);
        }
    });
}

} // namespace

void connectBoardToWindows()
{
    // Stands before the guard because the loader is to be set on every call.
    setDialerLoader([] { return dialerForPrintedFax(); });
    static bool connected = false;
    // exchange returns the old value: the first call sees false and connects, the second sees true
    // and leaves. Connecting twice would run each handler twice per signal.
    if (std::exchange(connected, true))
        return;
    connectStatusWindow();
    connectMainWindow();
}

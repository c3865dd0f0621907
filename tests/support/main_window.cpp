/*
 * Runs the main window's load over databases created beforehand, and unloads the windows again
 * between tests.
 */
#include "support/main_window.h"

#include "core/schema.h"
#include "dialer/dialer_form.h"
#include "shell/frm_status.h"
#include "shell/main_form.h"
#include "support/fixture.h"
#include "widgets/forms.h"

MainForm *loadMainWindow()
{
    createMissingDatabases();
    // A modal dialog opened during Form_Load would otherwise block this call.
    autoCloseModalDialogs();
    MainForm *main = form<MainForm>();
    main->Form_Load();
    stopAutoCloseModalDialogs();
    return main;
}

void unloadMainWindows()
{
    unloadForm<MainForm>();
    unloadForm<frmStatus>();
    unloadForm<DialerForm>();
}

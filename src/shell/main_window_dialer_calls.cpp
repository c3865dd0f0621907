// What the main window does for the dialer's side buttons: the dialer may not know the
// windows of the shell, so it asks through the main window's door.

#include "core/app_state.h"
#include "core/routines.h"
#include "fax/setup/fax_setup_form.h"
#include "shell/frm_setup_answer_phone.h"
#include "shell/frm_splash.h"
#include "shell/main_form.h"

#include <memory>

void MainForm::showDialerAbout()
{
    auto about = std::make_unique<frmSplash>();
    about->setupDialerAboutBox();
    about->exec();
    if (about->OpenWeb && !gWebAddress.isEmpty())
        openUrl(gWebAddress);
}

void MainForm::answerPhoneSetup()
{
    frmSetupAnswerPhone setup(this);
    setup.exec();
}

void MainForm::restore()
{
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
}

void MainForm::faxSetup()
{
    FaxSetupForm window(this);
    window.exec();
}

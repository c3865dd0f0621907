// The main window's side of a workstation's connection to its fax server: the client of the
// link, made on first use, and what its replies show in the dialer and the fax setup.
#include "shell/main_form.h"

#include "core/cp1252.h"
#include "core/timer.h"
#include "dialer/dialer_form.h"
#include "fax/client/frm_fax_printer.h"
#include "fax/client/frm_wrk_progress.h"
#include "fax/client/station_client.h"
#include "fax/setup/fax_setup_form.h"
#include "fax/station/station_link.h"
#include "shell/startup.h"
#include "widgets/forms.h"

#include <QAction>
#include <QApplication>
#include <QTimer>

namespace {

class DialerStationHost final : public StationClientHost {
public:
    void showServerConnected() override { showInDialer(QStringLiteral("Connected to Server"), true); }
    void showServerLost() override { showInDialer(QStringLiteral("Not connected to Server"), false); }
    void handPrintedFaxToDialer() override
    {
        DialerForm *dialer = dialerForPrintedFax();
        dialer->PrintFileName = std::exchange(gPrintedFaxFile, QString());
        dialer->Blubtimer->setEnabled(true);
    }
    void settingsStored() override
    {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (auto *setup = qobject_cast<FaxSetupForm *>(window))
                setup->hide();
        }
    }

private:
    static void showInDialer(const QString &status, bool canSend)
    {
        DialerForm *dialer = loadedForm<DialerForm>();
        if (!dialer)
            return;
        dialer->setDialStatus(status);
        dialer->toolbarButton(QStringLiteral("sendfax"))->setEnabled(canSend);
    }
};

} // namespace

StationClient *MainForm::stationClient()
{
    if (!m_stationClient)
        m_stationClient = new StationClient(std::make_unique<DialerStationHost>(), this);
    return m_stationClient;
}

int MainForm::stationState() const
{
    return m_stationClient ? m_stationClient->StationSock->State() : StationLink::Closed;
}

void MainForm::stationSend(const QString &text)
{
    // The sender waits in the progress window next: with nothing sent, nothing would close it.
    if (!stationClient()->send(Cp1252::encode(text)))
        QTimer::singleShot(0, this, [] { unloadForm<frmWrkProgress>(); });
}

void MainForm::loginToServer()
{
    stationClient()->loginAndConnect();
}

void MainForm::ConnectToServer(bool Silent)
{
    stationClient()->ConnectToServer(Silent);
}

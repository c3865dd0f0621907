// The dialer's side of the directory service: the lookup and registration its commands use,
// the timer that registers a changed address, and the IP editions' setup dialog.

#include "core/edition_and_units.h"
#include "core/settings.h"
#include "core/timer.h"
#include "dialer/dialer_form.h"
#include "dialer/directory_service.h"
#include "dialer/frm_ip_dialer_setup.h"
#include "dialer/station_address.h"
#include "widgets/dialog_frame.h"

#include <QCheckBox>
#include <QGroupBox>

QString DialerForm::UpdateDirectory(const QString &KelmoraID, const QString &KelmoraP, const QString &kelmoraIP)
{
    return Inet1->UpdateDirectory(KelmoraID, KelmoraP, kelmoraIP);
}

QString DialerForm::QueryDirectory(const QString &KelmoraID)
{
    return Inet1->QueryDirectory(KelmoraID);
}

void DialerForm::DirectoryTimer_Timer()
{
    DirectoryTimer->setEnabled(false);
    registerChangedAddress();
    DirectoryTimer->setEnabled(true);
}

// An unchanged address costs no request; a refused or failed one is tried again next tick.
void DialerForm::registerChangedAddress()
{
    const QString section = QStringLiteral("ipdialer");
    const QString id = Settings::read(section, QStringLiteral("kelmoraid"), QString());
    const QString password = storedDirectoryPassword();
    const QString address = StationAddress::currentAddress();
    if (id.isEmpty() || password.isEmpty() || address.isEmpty()
        || address == Settings::read(section, QStringLiteral("lastlocalip"), QString()))
        return;
    if (UpdateDirectory(id, password, address).isEmpty())
        Settings::write(section, QStringLiteral("lastlocalip"), address);
}

// The dialog registers a changed identity itself; the timer must not run beside it.
void DialerForm::showIpSetup()
{
    DirectoryTimer->setEnabled(false);
    {
        frmIPDialerSetup setup(this);
        setup.showModal();
        if (!setup.cancel && isVideoPhoneEdition())
            layOutAfterVideoSetup(setup.FloatingWindows->isChecked());
    }
    DirectoryTimer->setEnabled(true);
}

void DialerForm::layOutAfterVideoSetup(bool floatingWindows)
{
    const auto pixelsOf = [](int twips) { return twipsRect(0, 0, twips, 0).width(); };
    const int width = pixelsOf(floatingWindows ? 2415 : 5880);
    setFixedWidth(width);
    if (!ChatFrame->isHidden()) {
        const int chatLeft = floatingWindows ? PreviewFrame->x() : width;
        ChatFrame->move(chatLeft, ChatFrame->y());
        setFixedWidth(chatLeft + ChatFrame->width() + pixelsOf(200));
    }
    placeTitleButtons(80);
}

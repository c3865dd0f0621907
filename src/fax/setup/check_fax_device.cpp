/*
 * Warns the user when faxes will have to wait, by edition and by the stored faxdevice setting. The
 * answer phone edition ignores the setting and only asks whether tapidevicestack has a row; the
 * voice modem edition looks there for the chosen device. When voice.mdb cannot be read, the error
 * is logged and neither of these two checks shows a message.
 */
#include "fax/setup/check_fax_device.h"

#include "core/database.h"
#include "core/debug_log.h"
#include "core/edition_and_units.h"
#include "core/port_record.h"
#include "core/settings.h"
#include "doors/main_window_calls.h"
#include "widgets/message_box.h"

#include <QSqlError>
#include <QSqlQuery>

#include <optional>

namespace {

const QString kCheckNoFaxDevice = QStringLiteral("Use No Tapi Device");
const QString kCheckFaxConnection = QStringLiteral("checkfaxdevice");

// Whether tapidevicestack has a row (for the given address, compared as the fax line's poll
// compares, when one is given); nothing when voice.mdb cannot be read. The connection is
// closed before it returns.
std::optional<bool> faxCheckLineFound(const QString &addressName = QString())
{
    std::optional<bool> found;
    QString error;
    {
        // The inner block destroys the query and the database handle before Db::close, as Qt
        // requires before a connection is removed.
        const QSqlDatabase voice = Db::open(kCheckFaxConnection, Db::voicePath(), &error);
        bool read = false;
        QSqlQuery rows = Db::select(voice, QStringLiteral("SELECT addressname FROM tapidevicestack"), {}, &read);
        if (read) {
            found = false;
            // A null address, the default argument, accepts the first row; an empty but non-null
            // one would still be compared.
            while (!*found && rows.next())
                found = addressName.isNull() || namesDevice(addressName, rows.value(0).toString());
        } else if (error.isEmpty()) {
            // Used only when Db::open left no message, so the earlier cause is the one logged.
            error = rows.lastError().text();
        }
    }
    Db::close(kCheckFaxConnection);
    if (!found)
        LogError(QStringLiteral("main"), 0, error, QStringLiteral("CheckFaxDevice"));
    return found;
}

} // namespace

void CheckFaxDevice()
{
    if (isAnswerPhoneEdition()) {
        if (faxCheckLineFound() == false)
            Msg::messageBox(
                QStringLiteral("Faxes will not be send until you have a selected a valid device in setup."));
        return;
    }
    const QString device = Settings::read(QStringLiteral("settings"), QStringLiteral("faxdevice"), QString());
    const bool chosen = !device.isEmpty() && device != kCheckNoFaxDevice;
    if (chosen) {
        // The result has three states: "!= false" holds for a found device and for an unreadable
        // database, so only a definite absence asks the question.
        if (!isVoiceModemEdition() || faxCheckLineFound(device) != false)
            return;
        const Msg::Answer answer = Msg::messageBox(
            QStringLiteral("The fax will not be send until your device is listening for incoming calls. Do you want to "
                           "do this now?"),
            Msg::YesNo);
        if (answer == Msg::Yes)
            mainWindowRunFaxScript(false);
        return;
    }
    if (isFaxWorkstation())
        return;
    Msg::messageBox(QStringLiteral("This fax will not be send until you have selected a device to send faxes with.")
        + QStringLiteral("\r\nYou can do this in Setup."));
}

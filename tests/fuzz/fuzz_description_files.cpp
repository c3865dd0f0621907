// The description files of the program folder, read as the device table is built from them:
// never a crash, whatever the files hold. An input is "telephony.ini", "modems.ini",
// "modems.not" and "modems.skp", each after the one before and a "\n==\n" line.

#include "harness.h"

#include "core/port_record.h"
#include "dialer/dialer_form.h"
#include "platform/telephony/description_files.h"
#include "platform/telephony/sim_driver.h"
#include "shell/frm_status.h"
#include "telephony/modem_registry.h"
#include "telephony/port_table.h"
#include "widgets/forms.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>

namespace {

// The compatibility notice is a modal window; it is closed as soon as it shows.
class NoticeCloser {
public:
    NoticeCloser()
    {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [] {
            if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                dialog->reject();
        });
        m_timer.start();
    }

private:
    QTimer m_timer;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Fuzz::programFolder(4);
    const QList<QByteArray> parts = Fuzz::split(Fuzz::bytesOf(data, size), 4);
    Fuzz::writeFile(QStringLiteral("telephony.ini"), parts[0]);
    Fuzz::writeFile(QStringLiteral("modems.ini"), parts[1]);
    Fuzz::writeFile(QStringLiteral("modems.not"), parts[2]);
    Fuzz::writeFile(QStringLiteral("modems.skp"), parts[3]);

    QList<Tel::IniSection> sections;
    FUZZ_CHECK(Tel::readIniSections(Tel::modemFilePath(), &sections));
    for (const Tel::IniSection &section : std::as_const(sections)) {
        const QString name = section.value(QStringLiteral("FriendlyName"));
        ModemManufacturer(name);
        ModemDriverVersion(name);
        ModemPort(name);
        ModemHasSpeakerphone(name);
    }

    NoticeCloser closer;
    Tel::SimDriver::reset();
    BuildPortTable();
    FUZZ_CHECK(gPortTable.count() >= 1);
    gPortTable.clear();
    unloadForm<frmStatus>();
    unloadForm<DialerForm>();
    return 0;
}

/*
 * Lets the user pick one device from the rows of gPortTable and hands the choice back through
 * SelectedPortIndex and cancel. LoadTapiDevices fills the list and preselects a row, so
 * SelectedPortIndex must be set before it; Ok overwrites that field from the current row and
 * clears cancel. The two static choosers run this whole sequence with a window of their own:
 * choosePortIndex returns the number, and chooseDefaultFaxDevice stores the device name in the
 * setting that the devices setup dialog also reads and writes.
 */
#include "telephony_setup/modem_select_form.h"

#include "core/app_state.h"
#include "core/edition_and_units.h"
#include "core/port_record.h"
#include "core/settings.h"
#include "telephony_setup/device_list.h"
#include "widgets/dialog_frame.h"
#include "widgets/modal_hook.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <memory>

ModemSelectForm::ModemSelectForm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ModemSelectForm"));
    setWindowTitle(QStringLiteral("Select a TAPI Device for this script"));

    Label1 = new QLabel(QStringLiteral("Available TAPI devices"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    ModemList = DeviceList::create(this,
        { QStringLiteral("modemname"), QStringLiteral("port"), QStringLiteral("hasvoice"), QStringLiteral("hasfax") },
        { QStringLiteral("DeviceName"), QStringLiteral("Port"), QStringLiteral("Voice"), QStringLiteral("Fax") });
    ModemList->setMinimumSize(6000 / kTwipsPerPixel, 2400 / kTwipsPerPixel);

    QDialogButtonBox *buttons = okCancelButtons(this, Okbutton, Command1);
    Okbutton->setObjectName(QStringLiteral("Okbutton"));
    Command1->setObjectName(QStringLiteral("Command1"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(ModemList, 1);
    layout->addWidget(buttons);

    connect(Okbutton, &QPushButton::clicked, this, &ModemSelectForm::Okbutton_Click);
    // Cancel and Esc hide the window: cancel stays -1, SelectedPortIndex keeps its value.
    connect(Command1, &QPushButton::clicked, this, &QDialog::reject);
    connect(ModemList, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *row) {
        // Okbutton_Click reads the current row, so the double-clicked one is made current first.
        ModemList->setCurrentItem(row);
        Okbutton_Click();
    });
    fixDialogFrame(this, TitleButtons::None);
    // The pointer shows the arrow while the chooser is up; whoever set the hourglass still
    // restores it.
    if (QApplication::overrideCursor())
        QApplication::changeOverrideCursor(Qt::ArrowCursor);
}

void ModemSelectForm::LoadTapiDevices()
{
    for (int index = 1; index <= gPortTable.count(); ++index) {
        const PortRecord &record = gPortTable[index];
        // The first table row, the no-device row, is listed regardless; a later one needs voice or
        // fax.
        if (index > 1 && record.HasVoice != kTrue && record.HasFax != kTrue)
            continue;
        DeviceList::addRow(ModemList, record, false);
    }
    // The first row is the fallback, kept when nothing is to be preselected or the wanted device
    // was filtered out.
    if (ModemList->topLevelItemCount() > 0)
        ModemList->setCurrentItem(ModemList->topLevelItem(0));
    if (SelectedPortIndex > 0) {
        // Port index 7 is looked up as the row key "m7".
        const QString wanted = QStringLiteral("m") + QString::number(SelectedPortIndex);
        for (int position = 0; position < ModemList->topLevelItemCount(); ++position) {
            if (DeviceList::rowKey(ModemList->topLevelItem(position)) == wanted) {
                ModemList->setCurrentItem(ModemList->topLevelItem(position));
                break;
            }
        }
    }
    // Cuts off the fourth column, which works because "hasfax" is the last one created.
    if (gFaxEnabled == kFalse)
        ModemList->setColumnCount(3);
}

QString ModemSelectForm::selectedDeviceName() const
{
    const QTreeWidgetItem *row = ModemList->currentItem();
    return row ? row->text(0) : QString();
}

void ModemSelectForm::Okbutton_Click()
{
    // With no row (an empty device table) Ok chooses no device.
    SelectedPortIndex = DeviceList::portIndexOf(ModemList->currentItem());
    // The choosers test this flag and not the result of showModal, since hide() sets no dialog
    // result.
    cancel = 0;
    hide();
}

int ModemSelectForm::showModal()
{
    return ModalHook<ModemSelectForm>::showModal(*this);
}

// The driver is set for the class and not for one window, so it also reaches the windows that the
// static choosers create themselves.
void ModemSelectForm::setTestDriver(std::function<void(ModemSelectForm &)> driver)
{
    ModalHook<ModemSelectForm>::setDriver(std::move(driver));
}

void ModemSelectForm::pressOk()
{
    // Goes through click() so that the connected slot runs as for a real press.
    Okbutton->click();
}

void ModemSelectForm::pressCancel()
{
    Command1->click();
}

std::optional<qint16> ModemSelectForm::choosePortIndex(qint32 current, const QString &caption)
{
    auto chooser = std::make_unique<ModemSelectForm>();
    if (!caption.isEmpty())
        chooser->setWindowTitle(caption);
    chooser->SelectedPortIndex = current;
    chooser->LoadTapiDevices();
    chooser->showModal();
    if (chooser->cancel != 0)
        return std::nullopt;
    // Narrowed to 16 bits, so port indexes are expected to stay within 32767.
    return qint16(chooser->SelectedPortIndex);
}

bool ModemSelectForm::chooseDefaultFaxDevice()
{
    auto chooser = std::make_unique<ModemSelectForm>();
    chooser->setWindowTitle(QStringLiteral("Select a device to receive a fax"));
    chooser->LoadTapiDevices();
    chooser->showModal();
    // Cancel leaves the stored default as it was.
    if (chooser->cancel != 0)
        return false;
    Settings::write(QStringLiteral("settings"), QStringLiteral("defaultdevice"), chooser->selectedDeviceName());
    return true;
}

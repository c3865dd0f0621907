/*
 * Lists the telephony devices of gPortTable and lets the user choose the default one. Form_Load
 * fills two widgets by different filters: the combo box with the no-device row and the devices
 * that can do voice or fax, and the list with the devices that have no comment. sortByComments
 * orders the list and selects its first row, and a change of the current row runs ModemList_Click,
 * which sets the advanced controls to match. Ok stores the name in the combo box; the selection in
 * the list has no part in it.
 */
#include "telephony_setup/modem_setup_form.h"

#include "core/app_state.h"
#include "core/debug_log.h"
#include "core/edition_and_units.h"
#include "core/port_record.h"
#include "core/settings.h"
#include "telephony_setup/device_list.h"
#include "widgets/dialog_frame.h"
#include "widgets/pictures.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const QString kModemSetupSection = QStringLiteral("settings");
const QString kDefaultDeviceKey = QStringLiteral("defaultdevice");

// One column of the list: the key that columnOf finds it by, its heading, and whether it is left
// out when fax is off.
struct Column {
    const char *key;
    const char *heading;
    bool faxOnly;
};
// The order here is the order on screen. The device name must stay first, because ModemList_Click
// reads it as column 0; the other columns it and sortByComments need are looked up by key.
constexpr Column kColumns[] = {
    { "modemname", "Device Name", false },
    { "port", "Port", false },
    { "hasvoice", "Voice", false },
    { "hasfax", "Fax", true },
    { "comments", "Comments", false },
};

// Stand-in until the fax engine's advanced settings window is built.
void logAdvancedOptions(int portIndex)
{
    if (gDebugOn == 1)
        DebugLog(QStringLiteral("main"), QStringLiteral("FaxSetupAdvanced::ShowStrings ") + QString::number(portIndex));
}

ModemSetupForm::AdvancedOptions &advancedOptions()
{
    // Held inside a function so that it is set up at the first call, whatever order static objects
    // are built in; the returned reference lets setAdvancedOptions replace it.
    static ModemSetupForm::AdvancedOptions show = logAdvancedOptions;
    return show;
}

} // namespace

ModemSetupForm::ModemSetupForm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ModemSetupForm"));
    setWindowTitle(QStringLiteral("Tapi Devices Setup"));

    Label1 = new QLabel(QStringLiteral("Supported Tapi Devices in your system"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    mShowAllDevices = new QPushButton(QStringLiteral("Show All Devices"), this);
    mShowAllDevices->setObjectName(QStringLiteral("mShowAllDevices"));
    mShowAllDevices->setAutoDefault(false);

    QStringList keys;
    QStringList headings;
    for (const Column &column : kColumns) {
        // Without fax the column is not made, so columnOf gives -1 for "hasfax", and code that
        // asks for it has to test gFaxEnabled first.
        if (column.faxOnly && gFaxEnabled == kFalse)
            continue;
        keys.append(QString::fromLatin1(column.key));
        headings.append(QString::fromLatin1(column.heading));
    }
    ModemList = DeviceList::create(this, keys, headings);
    ModemList->setMinimumSize(7500 / kTwipsPerPixel, 2400 / kTwipsPerPixel);

    LabelAdvanced = new QLabel(QStringLiteral("Advanced Options"), this);
    LabelAdvanced->setObjectName(QStringLiteral("LabelAdvanced"));
    LabelAdvanced->setEnabled(false);
    AdvancedButton = new QToolButton(this);
    AdvancedButton->setObjectName(QStringLiteral("AdvancedButton"));
    AdvancedButton->setAccessibleName(QStringLiteral("Advanced Options"));
    AdvancedButton->setIcon(picture(QStringLiteral("fax")));
    // Stays off until a row whose fax column says "Yes" is current.
    AdvancedButton->setEnabled(false);

    DefaultDeviceFrame
        = new QGroupBox(QStringLiteral("Default Tapi Device when opening or creating a new script"), this);
    DefaultDeviceFrame->setObjectName(QStringLiteral("DefaultDeviceFrame"));
    DefaultDevice = new QComboBox(DefaultDeviceFrame);
    DefaultDevice->setObjectName(QStringLiteral("DefaultDevice"));
    DefaultDevice->setAccessibleName(QStringLiteral("DefaultDevice"));
    auto *frameLayout = new QHBoxLayout(DefaultDeviceFrame);
    frameLayout->addWidget(DefaultDevice, 1);

    QDialogButtonBox *buttons = okCancelButtons(this, Okbutton, Command1);
    Okbutton->setObjectName(QStringLiteral("Okbutton"));
    Command1->setObjectName(QStringLiteral("Command1"));

    auto *top = new QHBoxLayout();
    top->addWidget(Label1, 1);
    top->addWidget(mShowAllDevices);
    auto *advanced = new QHBoxLayout();
    advanced->addWidget(LabelAdvanced, 1);
    advanced->addWidget(AdvancedButton);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(ModemList, 1);
    layout->addLayout(advanced);
    layout->addWidget(DefaultDeviceFrame);
    layout->addWidget(buttons);

    connect(ModemList, &QTreeWidget::itemClicked, this, &ModemSetupForm::ModemList_Click);
    // The click signal alone would miss moves by keyboard or from code. A mouse click can raise
    // both, which makes no difference, as the slot just works from the current row again.
    connect(ModemList, &QTreeWidget::currentItemChanged, this, &ModemSetupForm::ModemList_Click);
    connect(mShowAllDevices, &QPushButton::clicked, this, &ModemSetupForm::mShowAllDevices_Click);
    connect(AdvancedButton, &QToolButton::clicked, this, &ModemSetupForm::AdvancedButton_Click);
    connect(Okbutton, &QPushButton::clicked, this, &ModemSetupForm::Okbutton_Click);
    connect(Command1, &QPushButton::clicked, this, &QDialog::reject);
    // Comes after the widgets and connections are made, since it fills and selects in them.
    Form_Load();
    fixDialogFrame(this, TitleButtons::None);
}

void ModemSetupForm::setAdvancedOptions(AdvancedOptions show)
{
    // An empty function puts the logging default back, so AdvancedButton_Click can call the result
    // without a test.
    advancedOptions() = show ? std::move(show) : AdvancedOptions(logAdvancedOptions);
}

void ModemSetupForm::Form_Load()
{
    if (gFaxEnabled == kFalse) {
        LabelAdvanced->hide();
        AdvancedButton->hide();
    }

    for (int index = 1; index <= gPortTable.count(); ++index) {
        const PortRecord &record = gPortTable[index];
        // A device with voice and a comment is offered in the combo box but is missing from the
        // list until all devices are shown.
        if (index == 1 || record.HasVoice == kTrue || record.HasFax == kTrue)
            DefaultDevice->addItem(record.AddressName);
        if (index > 1 && record.Comment.isEmpty())
            DeviceList::addRow(ModemList, record, false);
    }

    if (DefaultDevice->count() > 0)
        DefaultDevice->setCurrentIndex(0);
    // findText gives -1 for a name that is not in the box, and the first entry then stays
    // selected. Upper and lower case must match.
    const int stored = DefaultDevice->findText(
        Settings::read(kModemSetupSection, kDefaultDeviceKey, QString()), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (stored >= 0)
        DefaultDevice->setCurrentIndex(stored);

    sortByComments();
}

// Supported devices (empty comment) first, each group in table order; the first row is
// selected and its advanced controls set.
void ModemSetupForm::sortByComments()
{
    if (ModemList->topLevelItemCount() == 0)
        return;
    // An empty text sorts before any other, which is what puts the uncommented devices on top.
    ModemList->sortItems(DeviceList::columnOf(ModemList, QStringLiteral("comments")), Qt::AscendingOrder);
    ModemList->setCurrentItem(ModemList->topLevelItem(0));
    // Called directly as well, because setCurrentItem emits nothing if the row was current
    // already.
    ModemList_Click();
}

void ModemSetupForm::ModemList_Click()
{
    const QTreeWidgetItem *row = ModemList->currentItem();
    if (!row || gFaxEnabled == kFalse)
        return;
    LabelAdvanced->setText(QStringLiteral("Advanced Options for ") + row->text(0));
    const bool fax = row->text(DeviceList::columnOf(ModemList, QStringLiteral("hasfax"))) == u"Yes";
    LabelAdvanced->setEnabled(fax);
    AdvancedButton->setEnabled(fax);
}

void ModemSetupForm::mShowAllDevices_Click()
{
    // Emptied first, so that a second press does not double the rows. The combo box keeps its
    // entries and its choice.
    ModemList->clear();
    Label1->setText(QStringLiteral("All Tapi Devices in your System"));
    // Starts after the no-device row and applies no filter, so devices with a comment appear too.
    for (int index = 2; index <= gPortTable.count(); ++index)
        DeviceList::addRow(ModemList, gPortTable[index], true);
    sortByComments();
}

void ModemSetupForm::AdvancedButton_Click()
{
    const QTreeWidgetItem *row = ModemList->currentItem();
    if (!row)
        return;
    // The function gets the PortIndex of the device and not its place in the list, which sorting
    // changes.
    advancedOptions()(DeviceList::portIndexOf(row));
}

void ModemSetupForm::Okbutton_Click()
{
    // Saved as a name and not as an index, since Form_Load finds the entry again by its text.
    Settings::write(kModemSetupSection, kDefaultDeviceKey, DefaultDevice->currentText());
    hide();
}

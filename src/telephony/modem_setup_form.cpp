/*
 * Shows the telephony devices of the port table and lets the operator choose the default one. The
 * constructor builds the widgets, connects them and then calls Form_Load, which picks the columns,
 * fills the list with supported devices and the box with possible defaults. Show All Devices
 * refills the list with comments included. Both paths end in sortByComments, which selects the
 * first row and so sets the advanced controls. Only the OK button writes a setting.
 */
#include "telephony/modem_setup_form.h"

#include "core/app_state.h"
#include "core/debug_log.h"
#include "core/port_record.h"
#include "core/settings.h"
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

// Sizes are written in units of 15 to the pixel: the list's 7500 by 2400 becomes 500 by 160
// pixels, and its first column of 3000 becomes 200.
constexpr int kTwipsPerPixel = 15;
// Column 0 of each row carries its device key in this role, "m" followed by the PortIndex.
constexpr int kKeyRole = Qt::UserRole;
const QString kSection = QStringLiteral("settings");
const QString kDefaultDeviceKey = QStringLiteral("defaultdevice");

QString yesNo(qint16 flag)
{
    return flag == kTrue ? QStringLiteral("Yes") : QStringLiteral("No");
}

// Stand-in until the fax engine's advanced settings window is built.
void logAdvancedOptions(int portIndex)
{
    if (gDebugOn == 1)
        DebugLog(QStringLiteral("main"), QStringLiteral("FaxSetupAdvanced::ShowStrings ") + QString::number(portIndex));
}

ModemSetupForm::AdvancedOptions &advancedOptions()
{
    // Shared by all instances of the form and never empty, since setAdvancedOptions puts the
    // logging default back when given an empty function; AdvancedButton_Click calls it unchecked.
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
    // Push buttons in a dialog are auto-default, so without this Enter could press the button
    // while it has the focus.
    mShowAllDevices->setAutoDefault(false);

    ModemList = new QTreeWidget(this);
    ModemList->setObjectName(QStringLiteral("ModemList"));
    ModemList->setAccessibleName(QStringLiteral("ModemList"));
    ModemList->setRootIsDecorated(false);
    ModemList->setUniformRowHeights(true);
    ModemList->setAllColumnsShowFocus(true);
    ModemList->setSelectionMode(QAbstractItemView::SingleSelection);
    ModemList->setMinimumSize(7500 / kTwipsPerPixel, 2400 / kTwipsPerPixel);

    LabelAdvanced = new QLabel(QStringLiteral("Advanced Options"), this);
    LabelAdvanced->setObjectName(QStringLiteral("LabelAdvanced"));
    // Disabled together with its button until ModemList_Click finds a selected row with fax.
    LabelAdvanced->setEnabled(false);
    AdvancedButton = new QToolButton(this);
    AdvancedButton->setObjectName(QStringLiteral("AdvancedButton"));
    AdvancedButton->setAccessibleName(QStringLiteral("Advanced Options"));
    AdvancedButton->setIcon(picture(QStringLiteral("fax")));
    AdvancedButton->setEnabled(false);

    DefaultDeviceFrame
        = new QGroupBox(QStringLiteral("Default Tapi Device when opening or creating a new script"), this);
    DefaultDeviceFrame->setObjectName(QStringLiteral("DefaultDeviceFrame"));
    DefaultDevice = new QComboBox(DefaultDeviceFrame);
    DefaultDevice->setObjectName(QStringLiteral("DefaultDevice"));
    DefaultDevice->setAccessibleName(QStringLiteral("DefaultDevice"));
    auto *frameLayout = new QHBoxLayout(DefaultDeviceFrame);
    frameLayout->addWidget(DefaultDevice, 1);

    // Has to fill both button members, which the next lines and the connections below use.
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
    // Clicks alone would miss moves made with the keyboard, so a change of the current row runs
    // the same handler.
    connect(ModemList, &QTreeWidget::currentItemChanged, this, &ModemSetupForm::ModemList_Click);
    connect(mShowAllDevices, &QPushButton::clicked, this, &ModemSetupForm::mShowAllDevices_Click);
    connect(AdvancedButton, &QToolButton::clicked, this, &ModemSetupForm::AdvancedButton_Click);
    connect(Okbutton, &QPushButton::clicked, this, &ModemSetupForm::Okbutton_Click);
    connect(Command1, &QPushButton::clicked, this, &QDialog::reject);
    // Comes after every widget and connection exists, because it fills the list and may hide the
    // advanced controls.
    Form_Load();
    fixDialogFrame(this, TitleButtons::None);
}

void ModemSetupForm::setAdvancedOptions(AdvancedOptions show)
{
    advancedOptions() = show ? std::move(show) : AdvancedOptions(logAdvancedOptions);
}

int ModemSetupForm::columnOf(const QString &key) const
{
    // Gives -1 for a column that is not shown, as "hasfax" is while fax is off.
    return int(m_columnKeys.indexOf(key));
}

void ModemSetupForm::Form_Load()
{
    const bool withFax = gFaxEnabled != kFalse;
    QStringList headings;
    // The column keys and the headings must stay in step, entry for entry. Comments is column 4
    // with fax and column 3 without, which is why columns are looked up by key instead of by a
    // fixed number.
    m_columnKeys = { QStringLiteral("modemname"), QStringLiteral("port"), QStringLiteral("hasvoice") };
    headings = { QStringLiteral("Device Name"), QStringLiteral("Port"), QStringLiteral("Voice") };
    if (withFax) {
        m_columnKeys.append(QStringLiteral("hasfax"));
        headings.append(QStringLiteral("Fax"));
    } else {
        LabelAdvanced->hide();
        AdvancedButton->hide();
    }
    m_columnKeys.append(QStringLiteral("comments"));
    headings.append(QStringLiteral("Comments"));
    ModemList->setColumnCount(int(m_columnKeys.size()));
    ModemList->setHeaderLabels(headings);
    ModemList->setColumnWidth(0, 3000 / kTwipsPerPixel);

    for (int index = 1; index <= gPortTable.count(); ++index) {
        const PortRecord &record = gPortTable[index];
        // Row 1 is offered as a default whatever it supports, but never listed as a device. Later
        // rows need voice or fax to be offered, and an empty comment to be listed, so the box can
        // hold a device that the list leaves out.
        if (index == 1 || record.HasVoice == kTrue || record.HasFax == kTrue)
            DefaultDevice->addItem(record.AddressName);
        if (index > 1 && record.Comment.isEmpty())
            addDeviceRow(index, false);
    }

    if (DefaultDevice->count() > 0)
        DefaultDevice->setCurrentIndex(0);
    // The default is stored by name, so it survives a change in table order. A name that is no
    // longer offered gives -1, and the first entry stays selected.
    const int stored = DefaultDevice->findText(
        Settings::read(kSection, kDefaultDeviceKey, QString()), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (stored >= 0)
        DefaultDevice->setCurrentIndex(stored);

    sortByComments();
}

void ModemSetupForm::addDeviceRow(int tableRow, bool withComment)
{
    const PortRecord &record = gPortTable[tableRow];
    // Building the item with the list as parent appends it and gives the list ownership.
    auto *row = new QTreeWidgetItem(ModemList);
    row->setData(0, kKeyRole, QStringLiteral("m") + QString::number(record.PortIndex));
    row->setText(columnOf(QStringLiteral("modemname")), record.AddressName);
    row->setText(columnOf(QStringLiteral("port")), record.AttachedTo);
    row->setText(columnOf(QStringLiteral("hasvoice")), yesNo(record.HasVoice));
    if (columnOf(QStringLiteral("hasfax")) >= 0)
        row->setText(columnOf(QStringLiteral("hasfax")), yesNo(record.HasFax));
    if (withComment)
        row->setText(columnOf(QStringLiteral("comments")), record.Comment);
}

// Supported devices (empty comment) first, each group in table order; the first row is
// selected and its advanced controls set.
void ModemSetupForm::sortByComments()
{
    if (ModemList->topLevelItemCount() == 0)
        return;
    // In ascending order an empty text comes before any comment; the remaining rows follow by the
    // text of their comments.
    ModemList->sortItems(columnOf(QStringLiteral("comments")), Qt::AscendingOrder);
    ModemList->setCurrentItem(ModemList->topLevelItem(0));
    // Called directly as well, since no change is signalled if the first row was already current.
    // The handler only derives the controls from the row, so a second run alters nothing.
    ModemList_Click();
}

void ModemSetupForm::ModemList_Click()
{
    const QTreeWidgetItem *row = ModemList->currentItem();
    // No row is current in an empty list, and with fax off the "hasfax" column read below does not
    // exist.
    if (!row || gFaxEnabled == kFalse)
        return;
    LabelAdvanced->setText(QStringLiteral("Advanced Options for ") + row->text(0));
    // Compares the text shown in the cell, so it depends on the wording that yesNo returns.
    const bool fax = row->text(columnOf(QStringLiteral("hasfax"))) == u"Yes";
    LabelAdvanced->setEnabled(fax);
    AdvancedButton->setEnabled(fax);
}

void ModemSetupForm::mShowAllDevices_Click()
{
    ModemList->clear();
    Label1->setText(QStringLiteral("All Tapi Devices in your System"));
    // Starts at 2 like the first filling, so row 1 stays out here too. The default device box is
    // left as it is, with the operator's choice.
    for (int index = 2; index <= gPortTable.count(); ++index)
        addDeviceRow(index, true);
    sortByComments();
}

void ModemSetupForm::AdvancedButton_Click()
{
    const QTreeWidgetItem *row = ModemList->currentItem();
    if (!row)
        return;
    // Dropping the leading "m" turns "m12" into 12. The PortIndex is carried in the row because
    // sorting makes its position useless for finding the device.
    advancedOptions()(row->data(0, kKeyRole).toString().mid(1).toInt());
}

void ModemSetupForm::Okbutton_Click()
{
    // Stores an empty text when the box has no entries.
    Settings::write(kSection, kDefaultDeviceKey, DefaultDevice->currentText());
    // Hiding ends the dialog without accept(), so no accepted signal is sent and the stored
    // setting is what tells of the OK.
    hide();
}

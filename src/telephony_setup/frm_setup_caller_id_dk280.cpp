/*
 * Edits the serial port of the switchboard and one extension for each telephony device, all kept
 * in the settings. Form_Load fills the port box and the list from the settings and gPortTable,
 * editExtension changes only the text in the list, and Ok writes everything back, so Cancel drops
 * the edits. The list holds no key for its devices: list row n stands for table row n + 2, on
 * loading and on saving alike, and so the rows must keep their order.
 */
#include "telephony_setup/frm_setup_caller_id_dk280.h"

#include "core/app_state.h"
#include "core/conversions.h"
#include "core/port_record.h"
#include "core/routines.h"
#include "core/settings.h"
#include "telephony/caller_id_feed.h"
#include "widgets/dialog_frame.h"
#include "widgets/message_box.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const QString kDk280Section = QStringLiteral("settings");
constexpr int kPortCount = 16;
constexpr int kExtensionLength = 3;
constexpr int kNameColumn = 0;
constexpr int kExtensionColumn = 1;

} // namespace

frmSetupCallerIDDK280::frmSetupCallerIDDK280(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSetupCallerIDDK280"));
    setWindowTitle(QStringLiteral("External Source: Toshiba DK280"));

    cmbPort = new QComboBox(this);
    cmbPort->setObjectName(QStringLiteral("cmbPort"));
    lvExtensions = new QTreeWidget(this);
    lvExtensions->setObjectName(QStringLiteral("lvExtensions"));
    lvExtensions->setAccessibleName(QStringLiteral("lvExtensions"));
    lvExtensions->setRootIsDecorated(false);
    lvExtensions->setHeaderLabels({ QStringLiteral("Line Name"), QStringLiteral("Extension") });
    lvExtensions->header()->resizeSection(kNameColumn, 260);
    lvExtensions->setMinimumSize(380, 160);
    cmdEdit = new QPushButton(QStringLiteral("&Edit"), this);
    cmdEdit->setObjectName(QStringLiteral("cmdEdit"));
    cmdEdit->setAutoDefault(false);

    QDialogButtonBox *buttons = okCancelButtons(this, OkButton, CancelButton);
    HelpButton = new QPushButton(QStringLiteral("&Help"), this);
    HelpButton->setObjectName(QStringLiteral("HelpButton"));
    HelpButton->setAutoDefault(false);
    buttons->addButton(HelpButton, QDialogButtonBox::HelpRole);

    auto *portRow = new QFormLayout;
    portRow->addRow(QStringLiteral("Serial Port"), cmbPort);
    auto *listRow = new QHBoxLayout;
    listRow->addWidget(lvExtensions, 1);
    listRow->addWidget(cmdEdit, 0, Qt::AlignTop);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(portRow);
    layout->addLayout(listRow);
    layout->addWidget(buttons);

    connect(lvExtensions, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *row) { editExtension(row); });
    connect(cmdEdit, &QPushButton::clicked, this, [this] { editExtension(lvExtensions->currentItem()); });
    connect(OkButton, &QPushButton::clicked, this, &frmSetupCallerIDDK280::OkButton_Click);
    connect(CancelButton, &QPushButton::clicked, this, &QWidget::hide);
    connect(HelpButton, &QPushButton::clicked, this, [] { ShowHelp(gProgramDir + gHelpFile); });
    Form_Load();
    fixDialogFrame(this);
}

void frmSetupCallerIDDK280::Form_Load()
{
    // The entry index is the port number less one: port 3 sits at index 2, and the index is what
    // Ok stores.
    for (int port = 1; port <= kPortCount; ++port)
        cmbPort->addItem(QString::number(port));
    // A stored index the list does not have selects port 1.
    cmbPort->setCurrentIndex(qMax(0, storedExternalPortIndex()));
    // gPortTable counts from 1 and its first row is the no-device row, so the devices start at 2.
    // A table of four rows gives three list rows.
    for (int row = 2; row <= gPortTable.count(); ++row) {
        // The key is built from the device's PortIndex and not from its table row, so the setting
        // does not depend on the position in the table.
        const QString extension = Settings::read(kDk280Section, externalCidKey(gPortTable[row].PortIndex), QString());
        new QTreeWidgetItem(lvExtensions, { gPortTable[row].AddressName, extension });
    }
}

void frmSetupCallerIDDK280::editExtension(QTreeWidgetItem *row)
{
    // The Edit button passes a null row when no row is current.
    if (!row)
        return;
    bool cancelled = false;
    const QString answer
        = Msg::inputBox(QStringLiteral("Enter Extension"), QStringLiteral("Extension for: ") + row->text(kNameColumn),
            row->text(kExtensionColumn), &cancelled, false, this);
    // An empty answer keeps the old extension, just as Cancel does.
    if (cancelled || answer.isEmpty())
        return;
    // An answer of "2045" is cut to "204". The setting itself is not written until Ok.
    row->setText(kExtensionColumn, Conv::trimBlanks(answer).left(kExtensionLength));
}

void frmSetupCallerIDDK280::OkButton_Click()
{
    Settings::write(kDk280Section, QStringLiteral("externalport"), QString::number(cmbPort->currentIndex()));
    for (int row = 2; row <= gPortTable.count(); ++row) {
        // Table row 2 is list row 0. topLevelItem returns null past the end, as when the table has
        // grown since loading, and an empty extension is then stored.
        const QTreeWidgetItem *item = lvExtensions->topLevelItem(row - 2);
        Settings::write(
            kDk280Section, externalCidKey(gPortTable[row].PortIndex), item ? item->text(kExtensionColumn) : QString());
    }
    hide();
}

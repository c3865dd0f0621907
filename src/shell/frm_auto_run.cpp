/*
 * Shows the stored auto-run rows in a tree and lets the operator add, edit or delete them. Changes
 * go to the table through the entry editor or the delete function, and the tree is then refilled
 * from the table, so it is only a snapshot. Every item carries the key of its row, which the edit
 * and delete handlers turn back into an id. Closing only hides the dialog; the destructor writes
 * the start-up delay and a flag worked out from the Auto Activate column to the settings.
 */
#include "shell/frm_auto_run.h"

#include "core/app_state.h"
#include "core/conversions.h"
#include "core/database.h"
#include "core/port_record.h"
#include "core/routines.h"
#include "core/settings.h"
#include "shell/autorun_table.h"
#include "shell/frm_edit_autorun.h"
#include "widgets/dialog_frame.h"
#include "widgets/message_box.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <memory>

namespace {

// Item data role holding the key of the row in the first column, as text: autorunID 12 is kept as
// "A12".
constexpr int kAutoRunKeyRole = Qt::UserRole;
// Used as column indexes, so the order has to match the header labels set in the constructor.
enum Column { FileNameColumn, DeviceColumn, AutoLoadColumn, AutoActivateColumn };

// Only the value 1 gives "yes". Form_Unload compares the column text with this word, so a change
// of wording here must be made there too.
QString yesNo(qint32 flag)
{
    return flag == 1 ? QStringLiteral("yes") : QStringLiteral("no");
}

// The device's name when the device table still has it (row 1, no device, never matches).
QString deviceText(const QString &tapidevice)
{
    // The table is counted from 1, so the last row is count() itself. With a count of 1 the loop
    // body never runs and the fallback text is returned.
    for (int row = 2; row <= gPortTable.count(); ++row) {
        if (gPortTable[row].AddressName == tapidevice)
            return gPortTable[row].AddressName;
    }
    return QStringLiteral("Unkown");
}

QPushButton *button(const QString &name, const QString &caption, QWidget *parent)
{
    auto *created = new QPushButton(caption, parent);
    created->setObjectName(name);
    // Push buttons in a QDialog are auto-default unless told otherwise, and the focused one would
    // then take the Enter key from the default button.
    created->setAutoDefault(false);
    return created;
}

} // namespace

frmAutoRun::frmAutoRun(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAutoRun"));
    setWindowTitle(QStringLiteral("Setup Auto-Activate & AutoLoad"));

    AutoRunList = new QTreeWidget(this);
    AutoRunList->setObjectName(QStringLiteral("AutoRunList"));
    AutoRunList->setAccessibleName(QStringLiteral("AutoRunList"));
    AutoRunList->setRootIsDecorated(false);
    AutoRunList->setUniformRowHeights(true);
    AutoRunList->setAllColumnsShowFocus(true);
    AutoRunList->setTextElideMode(Qt::ElideMiddle);
    AutoRunList->setHeaderLabels({ QStringLiteral("File Name"), QStringLiteral("Tapi Device"),
        QStringLiteral("Auto Load"), QStringLiteral("Auto Activate") });
    AutoRunList->setColumnWidth(FileNameColumn, 300);
    AutoRunList->setColumnWidth(DeviceColumn, 170);
    AutoRunList->setColumnWidth(AutoLoadColumn, 80);
    AutoRunList->header()->setStretchLastSection(true);
    AutoRunList->setMinimumSize(660, 170);

    auto *delayLabel
        = new QLabel(QStringLiteral("Enter the startup delay of the program when Auto Activate is enabled"), this);
    AutoRunDelay = new QLineEdit(this);
    AutoRunDelay->setObjectName(QStringLiteral("AutoRunDelay"));
    AutoRunDelay->setMaxLength(3);
    AutoRunDelay->setFixedWidth(AutoRunDelay->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 12);
    delayLabel->setBuddy(AutoRunDelay);
    auto *delayRow = new QHBoxLayout();
    delayRow->addWidget(delayLabel);
    delayRow->addWidget(AutoRunDelay);
    delayRow->addWidget(new QLabel(QStringLiteral("Seconds"), this));
    delayRow->addStretch();

    AddButton = button(QStringLiteral("AddButton"), QStringLiteral("&Add"), this);
    AddButton->setDefault(true);
    EditButton = button(QStringLiteral("EditButton"), QStringLiteral("&Edit"), this);
    DeleteButton = button(QStringLiteral("DeleteButton"), QStringLiteral("&Delete"), this);
    CloseButton = button(QStringLiteral("CloseButton"), QStringLiteral("&Close"), this);
    HelpButton = button(QStringLiteral("HelpButton"), QStringLiteral("&Help"), this);
    auto *buttonRow = new QHBoxLayout();
    buttonRow->addWidget(AddButton);
    buttonRow->addWidget(EditButton);
    buttonRow->addWidget(DeleteButton);
    buttonRow->addStretch();
    buttonRow->addWidget(HelpButton);
    buttonRow->addWidget(CloseButton);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(AutoRunList);
    layout->addLayout(delayRow);
    layout->addSpacing(4);
    layout->addLayout(buttonRow);

    connect(AddButton, &QPushButton::clicked, this, &frmAutoRun::AddButton_Click);
    connect(EditButton, &QPushButton::clicked, this, &frmAutoRun::EditButton_Click);
    connect(DeleteButton, &QPushButton::clicked, this, &frmAutoRun::DeleteButton_Click);
    // Hiding ends a running exec() without destroying the dialog, so nothing is stored yet at this
    // point; that waits for the destructor.
    connect(CloseButton, &QPushButton::clicked, this, &QWidget::hide);
    connect(HelpButton, &QPushButton::clicked, this, &frmAutoRun::HelpButton_Click);
    connect(AutoRunList, &QTreeWidget::itemDoubleClicked, this, &frmAutoRun::EditButton_Click);

    AutoRunDelay->setText(
        Settings::read(QStringLiteral("startup"), QStringLiteral("autorundelay"), QStringLiteral("0")));
    // Comes after the widgets are built, because it fills the tree and may show a message box on
    // top of this dialog while it is still being constructed.
    FillAutoRunList();
    fixDialogFrame(this);
}

frmAutoRun::~frmAutoRun()
{
    // The destructor body runs before QWidget deletes the child widgets, so the delay box and the
    // list can still be read here.
    Form_Unload();
}

// Every row is listed: start-up opens every row, so none may be hidden from the operator.
void frmAutoRun::FillAutoRunList()
{
    AutoRunList->clear();
    bool ok = false;
    const QList<AutorunRow> rows = readAutorunRows(&ok);
    // Remembered for Form_Unload: after a failed read the tree is empty, and that must not be
    // taken for a table without entries.
    m_listRead = ok;
    if (!ok) {
        Msg::messageBox(QStringLiteral("The auto-run list could not be read from ") + Db::voicePath(), Msg::OkOnly,
            Msg::Exclamation, QString(), this);
        return;
    }
    for (const AutorunRow &row : rows) {
        auto *item = new QTreeWidgetItem(AutoRunList);
        item->setData(FileNameColumn, kAutoRunKeyRole, QStringLiteral("A") + QString::number(row.autorunID));
        item->setText(FileNameColumn, row.filename);
        item->setText(DeviceColumn, deviceText(row.tapidevice));
        item->setText(AutoLoadColumn, yesNo(row.autoload));
        item->setText(AutoActivateColumn, yesNo(row.autoactivate));
    }
    // Each refill discards the old items and with them the selection, so the first row becomes
    // current again.
    if (AutoRunList->topLevelItemCount() > 0)
        AutoRunList->setCurrentItem(AutoRunList->topLevelItem(0));
}

// Without a current item the first row stands in. On an empty list topLevelItem(0) is null, so
// callers have to check the result.
QTreeWidgetItem *frmAutoRun::selectedItem() const
{
    QTreeWidgetItem *item = AutoRunList->currentItem();
    return item ? item : AutoRunList->topLevelItem(0);
}

qint32 frmAutoRun::autorunIdOf(const QTreeWidgetItem *item)
{
    // Drops the leading letter and converts the rest: "A12" becomes "12" and then 12.
    return item->data(FileNameColumn, kAutoRunKeyRole).toString().mid(1).toInt();
}

void frmAutoRun::AddButton_Click()
{
    // The limit is compared with the rows listed: if gMaxLines were 4, a list of four would refuse
    // a fifth.
    if (AutoRunList->topLevelItemCount() >= gMaxLines) {
        Msg::messageBox(QStringLiteral("You can only run ") + QString::number(gMaxLines) + QStringLiteral(" ports"),
            Msg::OkOnly, Msg::NoIcon, QString(), this);
        return;
    }
    auto editor = std::make_unique<frmEditAutorun>(this);
    editor->NewAutoRun();
    editor->exec();
    // The editor clears cancel only after the row has been written, so a cancelled edit leaves the
    // list and its selection alone.
    if (editor->cancel == kFalse)
        FillAutoRunList();
}

void frmAutoRun::EditButton_Click()
{
    QTreeWidgetItem *item = selectedItem();
    if (!item)
        return;
    auto editor = std::make_unique<frmEditAutorun>(this);
    editor->EditAutoRun(autorunIdOf(item));
    editor->exec();
    if (editor->cancel == kFalse)
        FillAutoRunList();
}

void frmAutoRun::DeleteButton_Click()
{
    QTreeWidgetItem *item = selectedItem();
    if (!item)
        return;
    if (Msg::messageBox(QStringLiteral("Are you sure?"), Msg::YesNo, Msg::Question, QString(), this) != Msg::Yes)
        return;
    if (!deleteAutorunRow(autorunIdOf(item)))
        Msg::messageBox(QStringLiteral("The entry could not be deleted from ") + Db::voicePath(), Msg::OkOnly,
            Msg::Exclamation, QString(), this);
    // Refilled after a failed delete as well, so the list shows what the table really holds.
    FillAutoRunList();
}

void frmAutoRun::HelpButton_Click()
{
    ShowHelp(gProgramDir + gHelpFile);
}

// Stores the number form of the delay rather than the typed text, and a negative entry such as -5
// becomes "0". The delay is saved even when the list could not be read; only the activate flag
// depends on the list.
void frmAutoRun::Form_Unload()
{
    const double delay = Conv::val(AutoRunDelay->text());
    const QString normalised = delay < 0 ? QStringLiteral("0") : Conv::numberForm(delay);
    AutoRunDelay->setText(normalised);
    Settings::write(QStringLiteral("startup"), QStringLiteral("autorundelay"), normalised);
    // A list that could not be read says nothing about the stored entries.
    if (!m_listRead)
        return;
    // One "yes" in the column is enough to store "1". A list that was read and is empty stores
    // "0".
    bool anyActivates = false;
    for (int i = 0; i < AutoRunList->topLevelItemCount(); ++i)
        anyActivates = anyActivates || AutoRunList->topLevelItem(i)->text(AutoActivateColumn) == QStringLiteral("yes");
    Settings::write(QStringLiteral("startup"), QStringLiteral("autorundelayactivate"),
        anyActivates ? QStringLiteral("1") : QStringLiteral("0"));
}

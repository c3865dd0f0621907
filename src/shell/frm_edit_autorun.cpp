/*
 * Edits one auto-run entry: a script file, a device and two flags. The caller first picks the
 * mode, insert or update, and then runs the dialog. Ok checks the script, writes the row through
 * the table functions and only then clears cancel and hides, so a failed check or write keeps the
 * editor open with its contents. Script paths, whether stored or freshly picked, pass through one
 * setter that keeps the stored path and the box in step.
 */
#include "shell/frm_edit_autorun.h"

#include "core/app_state.h"
#include "core/conversions.h"
#include "core/database.h"
#include "core/port_record.h"
#include "core/routines.h"
#include "shell/autorun_table.h"
#include "shell/tool_window.h"
#include "widgets/dialog_frame.h"
#include "widgets/file_dialog.h"
#include "widgets/message_box.h"
#include "widgets/read_only_field.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

frmEditAutorun::frmEditAutorun(QWidget *parent)
    : QDialog(parent)
    , cancel(kTrue)
{
    setObjectName(QStringLiteral("frmEditAutorun"));
    setWindowTitle(QStringLiteral("Edit an Auto-Activate & Auto Load"));

    SCriptBox = new ReadOnlyField(this);
    SCriptBox->setObjectName(QStringLiteral("SCriptBox"));
    SCriptBox->setMinimumWidth(340);
    SelectButton = new QToolButton(this);
    SelectButton->setObjectName(QStringLiteral("SelectButton"));
    SelectButton->setAccessibleName(QStringLiteral("SelectButton"));
    SelectButton->setToolTip(QStringLiteral("Select a Script File"));
    SelectButton->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    auto *scriptRow = new QHBoxLayout();
    scriptRow->addWidget(SCriptBox);
    scriptRow->addWidget(SelectButton);

    DeviceSelectBox = new QComboBox(this);
    DeviceSelectBox->setObjectName(QStringLiteral("DeviceSelectBox"));
    DeviceSelectBox->setEditable(false);

    CheckAutoLoad = new QCheckBox(QStringLiteral("Auto Load"), this);
    CheckAutoLoad->setObjectName(QStringLiteral("CheckAutoLoad"));
    CheckAutoActivate = new QCheckBox(QStringLiteral("Auto Activate"), this);
    CheckAutoActivate->setObjectName(QStringLiteral("CheckAutoActivate"));
    auto *checkRow = new QHBoxLayout();
    checkRow->addWidget(CheckAutoLoad);
    checkRow->addWidget(CheckAutoActivate);
    checkRow->addStretch();

    auto *form = new QFormLayout();
    auto *scriptLabel = new QLabel(QStringLiteral("Script"), this);
    scriptLabel->setBuddy(SCriptBox);
    form->addRow(scriptLabel, scriptRow);
    auto *deviceLabel = new QLabel(QStringLiteral("Tapi Device"), this);
    deviceLabel->setBuddy(DeviceSelectBox);
    form->addRow(deviceLabel, DeviceSelectBox);
    form->addRow(QString(), checkRow);

    QDialogButtonBox *buttons = okCancelButtons(this, OkButton, CancelButton);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addSpacing(6);
    layout->addWidget(buttons);

    connect(SelectButton, &QToolButton::clicked, this, &frmEditAutorun::SelectButton_Click);
    connect(CheckAutoActivate, &QCheckBox::clicked, this, &frmEditAutorun::CheckAutoActivate_Click);
    connect(OkButton, &QPushButton::clicked, this, &frmEditAutorun::OkButton_Click);
    connect(CancelButton, &QPushButton::clicked, this, &QWidget::hide);

    // Needs OkButton to exist already, because it disables that button when there is no device to
    // offer.
    fillDeviceSelectBox();
    // Defaults for a new entry; EditAutoRun overwrites them with the stored flags.
    CheckAutoLoad->setChecked(true);
    CheckAutoActivate->setChecked(true);
    fixDialogFrame(this);
    makeToolWindow(this);
}

// The usable devices: every device row but "no device" that carries no comment.
void frmEditAutorun::fillDeviceSelectBox()
{
    for (int row = 2; row <= gPortTable.count(); ++row) {
        if (gPortTable[row].Comment.isEmpty())
            DeviceSelectBox->addItem(gPortTable[row].AddressName, int(gPortTable[row].PortIndex));
    }
    // An entry needs a device, so with an empty box Ok is disabled and nothing can be saved.
    if (DeviceSelectBox->count() == 0)
        OkButton->setEnabled(false);
    else
        DeviceSelectBox->setCurrentIndex(0);
}

// Makes storeEntry insert a row. The script stays empty, so Ok refuses until one is chosen.
void frmEditAutorun::NewAutoRun()
{
    setWindowTitle(QStringLiteral("Add New Auto Load & Auto Activate"));
    m_newEntry = true;
}

// Loads the row into the widgets and makes storeEntry update it under the same id. If the row
// cannot be read, the constructor's defaults remain and the script is empty, so Ok asks for a
// script first.
void frmEditAutorun::EditAutoRun(qint32 id)
{
    m_autorunID = id;
    if (const std::optional<AutorunRow> row = readAutorunRow(id)) {
        chooseScript(row->filename);
        // setChecked does not emit clicked, so CheckAutoActivate_Click stays out of it and the two
        // flags appear exactly as stored.
        CheckAutoLoad->setChecked(row->autoload != 0);
        CheckAutoActivate->setChecked(row->autoactivate != 0);
        // findText gives -1 for a device that is not in the box; the test then keeps the current
        // selection, where index -1 would clear it.
        const int device = DeviceSelectBox->findText(row->tapidevice, Qt::MatchExactly);
        if (device >= 0)
            DeviceSelectBox->setCurrentIndex(device);
    }
    m_newEntry = false;
}

void frmEditAutorun::SelectButton_Click()
{
    FileDialog::OpenRequest request;
    request.title = QStringLiteral("Select a Script File");
    request.fileName = QStringLiteral("*.cfe");
    request.filter = QStringLiteral("Call Flow File(*.cfe)|*.cfe");
    request.initialDir = gProgramDir + QStringLiteral("scripts");
    request.defaultExt = QStringLiteral("cfe");
    const QString chosen = FileDialog::getOpenFileName(request, this);
    // An empty result means nothing was chosen. A name with an asterisk is still a pattern, like
    // the suggested "*.cfe", and not a script.
    if (!chosen.isEmpty() && !chosen.contains(u'*'))
        chooseScript(chosen);
}

void frmEditAutorun::chooseScript(const QString &path)
{
    // Set together with the box and nowhere else, so the operator sees the path that will be
    // stored.
    m_scriptFile = path;
    SCriptBox->setText(path);
}

// Works one way: ticking Auto Activate also ticks Auto Load, while unticking it leaves Auto Load
// as it was. It runs on the operator's clicks, not on setChecked.
void frmEditAutorun::CheckAutoActivate_Click(bool checked)
{
    if (checked)
        CheckAutoLoad->setChecked(true);
}

// The checks run from the cheapest to the write itself, and each failure returns with cancel still
// true. The existence test also applies to a stored path that was not changed, so an entry whose
// script has gone cannot be saved again unaltered.
void frmEditAutorun::OkButton_Click()
{
    if (m_scriptFile.isEmpty()) {
        Msg::messageBox(QStringLiteral("You need to select a script"), Msg::OkOnly, Msg::NoIcon, QString(), this);
        return;
    }
    if (!FileExists(m_scriptFile)) {
        Msg::messageBox(QStringLiteral("This Scriptfile does not exist"), Msg::OkOnly, Msg::NoIcon, QString(), this);
        return;
    }
    if (!storeEntry()) {
        Msg::messageBox(QStringLiteral("The entry could not be saved in ") + Db::voicePath(), Msg::OkOnly,
            Msg::Exclamation, QString(), this);
        return;
    }
    cancel = kFalse;
    hide();
}

bool frmEditAutorun::storeEntry()
{
    AutorunRow row;
    // Tells the update which row to change; for a new entry it is still 0.
    row.autorunID = m_autorunID;
    row.filename = m_scriptFile;
    row.tapidevice = Conv::trimBlanks(DeviceSelectBox->currentText());
    row.autoload = CheckAutoLoad->isChecked() ? 1 : 0;
    row.autoactivate = CheckAutoActivate->isChecked() ? 1 : 0;
    return m_newEntry ? insertAutorunRow(row) : updateAutorunRow(row);
}

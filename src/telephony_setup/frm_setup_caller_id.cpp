/*
 * Lets the user choose where caller ID comes from and keeps the choice in two settings, the type
 * and the index of the external source. Form_Load turns the stored values into widget state while
 * the constructor runs, the toggled signal of optExternal switches the source controls on and off,
 * and Ok writes the state back. The setup dialog of the source saves its own settings on its own
 * Ok, so Cancel here does not undo them.
 */
#include "telephony_setup/frm_setup_caller_id.h"

#include "core/app_state.h"
#include "core/conversions.h"
#include "core/routines.h"
#include "core/settings.h"
#include "telephony_setup/frm_setup_caller_id_dk280.h"
#include "widgets/dialog_frame.h"
#include "widgets/message_box.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <memory>

namespace {

const QString kCallerIdSection = QStringLiteral("settings");
const QString kTypeKey = QStringLiteral("calleridtype");
const QString kSourceKey = QStringLiteral("externalsource");
// The external sources the system knows, in list order; the index is what is stored.
const char *const kSources[] = { "Toshiba DK280 Switchboard Serial Output" };

} // namespace

frmSetupCallerID::frmSetupCallerID(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSetupCallerID"));
    setWindowTitle(QStringLiteral("Caller ID Setup"));

    optInternal = new QRadioButton(QStringLiteral("Use caller ID from Modem/Voice board"), this);
    optInternal->setObjectName(QStringLiteral("optInternal"));
    // Qt makes radio buttons with the same parent exclusive, so both belong to the dialog and not
    // to a frame.
    optExternal = new QRadioButton(QStringLiteral("Use Caller ID from external source"), this);
    optExternal->setObjectName(QStringLiteral("optExternal"));
    fraExternal = new QGroupBox(QStringLiteral("Select an external source"), this);
    fraExternal->setObjectName(QStringLiteral("fraExternal"));
    lstSources = new QListWidget(fraExternal);
    lstSources->setObjectName(QStringLiteral("lstSources"));
    lstSources->setAccessibleName(QStringLiteral("lstSources"));
    lstSources->setFixedHeight(80);
    cmdSetup = new QPushButton(QStringLiteral("&Setup"), fraExternal);
    cmdSetup->setObjectName(QStringLiteral("cmdSetup"));
    cmdSetup->setAutoDefault(false);
    auto *frameLayout = new QHBoxLayout(fraExternal);
    frameLayout->addWidget(lstSources, 1);
    frameLayout->addWidget(cmdSetup, 0, Qt::AlignTop);

    QDialogButtonBox *buttons = okCancelButtons(this, OkButton, CancelButton);
    HelpButton = new QPushButton(QStringLiteral("&Help"), this);
    HelpButton->setObjectName(QStringLiteral("HelpButton"));
    HelpButton->setAutoDefault(false);
    buttons->addButton(HelpButton, QDialogButtonBox::HelpRole);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(optInternal);
    layout->addWidget(optExternal);
    layout->addWidget(fraExternal);
    layout->addWidget(buttons);
    setMinimumWidth(420);

    // The two options are exclusive: the external one's state says it all, whether it was
    // chosen by mouse, keyboard or the load.
    connect(optExternal, &QRadioButton::toggled, this, &frmSetupCallerID::enableExternalChoice);
    connect(lstSources, &QListWidget::itemClicked, this, &frmSetupCallerID::lstSources_Click);
    connect(cmdSetup, &QPushButton::clicked, this, &frmSetupCallerID::cmdSetup_Click);
    connect(OkButton, &QPushButton::clicked, this, &frmSetupCallerID::OkButton_Click);
    connect(CancelButton, &QPushButton::clicked, this, &QWidget::hide);
    connect(HelpButton, &QPushButton::clicked, this, [] { ShowHelp(gProgramDir + gHelpFile); });
    // Runs after the connections are made, since it counts on the toggled signal to enable the
    // source controls when it checks optExternal.
    Form_Load();
    fixDialogFrame(this);
}

void frmSetupCallerID::Form_Load()
{
    for (const char *source : kSources)
        lstSources->addItem(QString::fromLatin1(source));
    lstSources->setCurrentRow(0);
    optInternal->setChecked(true);
    // optExternal was unchecked before, so checking optInternal emits no toggled from it and the
    // controls have to be switched off by hand.
    enableExternalChoice(false);
    // Only the exact text "external" counts; a missing or different value leaves the internal
    // choice.
    if (Settings::read(kCallerIdSection, kTypeKey, QStringLiteral("internal")) != QStringLiteral("external"))
        return;
    optExternal->setChecked(true);
    // A stored index that names no entry keeps the first one selected.
    const QString stored = Conv::trimBlanks(Settings::read(kCallerIdSection, kSourceKey, QStringLiteral("0")));
    bool isNumber = false;
    const int index = stored.toInt(&isNumber);
    // With one source listed, "0" selects it, while "1", "-1" and "abc" fail this test.
    if (isNumber && index >= 0 && index < lstSources->count())
        lstSources->setCurrentRow(index);
}

void frmSetupCallerID::enableExternalChoice(bool enabled)
{
    // The list and the button get their own state too, because a child that was disabled itself
    // stays so when its frame is enabled.
    fraExternal->setEnabled(enabled);
    lstSources->setEnabled(enabled);
    cmdSetup->setEnabled(enabled);
}

void frmSetupCallerID::lstSources_Click()
{
    if (lstSources->isEnabled() && lstSources->currentRow() == 0)
        cmdSetup->setEnabled(true);
}

void frmSetupCallerID::cmdSetup_Click()
{
    // Row 0 is the one source that has a setup dialog.
    if (lstSources->currentRow() != 0)
        return;
    // The dialog is this window's child but is deleted here first; a QObject leaves its parent on
    // deletion, so it is not deleted twice.
    auto setup = std::make_unique<frmSetupCallerIDDK280>(this);
    setup->exec();
}

void frmSetupCallerID::OkButton_Click()
{
    Msg::messageBox(QStringLiteral("You need to restart the program for the changes to take effect"), Msg::OkOnly,
        Msg::NoIcon, QString(), this);
    if (optInternal->isChecked()) {
        // The source index is not written here, so switching to internal leaves the earlier one in
        // the settings.
        Settings::write(kCallerIdSection, kTypeKey, QStringLiteral("internal"));
    } else {
        Settings::write(kCallerIdSection, kTypeKey, QStringLiteral("external"));
        Settings::write(kCallerIdSection, kSourceKey, QString::number(lstSources->currentRow()));
    }
    // Ends exec() without setting a result, so it returns the same value as after Cancel, and the
    // settings alone carry the choice.
    hide();
}

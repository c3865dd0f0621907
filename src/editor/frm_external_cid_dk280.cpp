/*
 * Lets the operator set a waiting time and edit an SQL statement, and reports the outcome through
 * cancel. The constructor builds and connects the controls, showModal() runs the dialog, and the
 * press methods carry out each button's work. The time stays in its text field for the opener to
 * read, whereas the statement and its connection live in global variables that the nested SQL
 * dialog shares.
 */
#include "editor/frm_external_cid_dk280.h"

#include "core/app_state.h"
#include "core/conversions.h"
#include "core/routines.h"
#include "editor/panel_editors.h"
#include "editor/sql_form.h"
#include "widgets/dialog_frame.h"
#include "widgets/message_box.h"
#include "widgets/modal_hook.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// In seconds. The field's initial text and the message in pressOk() spell out the same 6, so all
// three have to change together.
constexpr double kShortestWait = 6;

} // namespace

frmExternalCIDDK280::frmExternalCIDDK280(QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("frmExternalCIDDK280"));
    setWindowTitle(QStringLiteral("External Caller ID Settings"));
    setFixedSize(twipsRect(0, 0, 4650, 1785).size());

    auto *waitLabel
        = new QLabel(QStringLiteral("Max. waiting time for Caller ID after call is finished (in seconds)"), this);
    waitLabel->setWordWrap(true);
    waitLabel->setGeometry(twipsRect(120, 120, 3720, 435));
    MaxWaitTime = new QLineEdit(QStringLiteral("6"), this);
    MaxWaitTime->setObjectName(QStringLiteral("MaxWaitTime"));
    MaxWaitTime->setAccessibleName(QStringLiteral("MaxWaitTime"));
    // Two characters limit the wait to 99 seconds.
    MaxWaitTime->setMaxLength(2);
    MaxWaitTime->setGeometry(twipsRect(3960, 150, 495, 315));
    auto *statementLabel = new QLabel(QStringLiteral("SQL Query executed when Caller ID is processed"), this);
    statementLabel->setGeometry(twipsRect(120, 660, 3720, 315));
    ButtonEditSQL = dialogButton(this, "ButtonEditSQL", "&Edit", twipsRect(3960, 630, 615, 375));
    CmdOk = dialogButton(this, "CmdOk", "&Ok", twipsRect(600, 1200, 1050, 375));
    CmdOk->setDefault(true);
    cmdCancel = dialogButton(this, "cmdCancel", "&Cancel", twipsRect(1800, 1200, 1050, 375));
    HelpButton = dialogButton(this, "HelpButton", "&Help", twipsRect(3000, 1200, 1050, 375));

    connect(ButtonEditSQL, &QPushButton::clicked, this, &frmExternalCIDDK280::pressEditSql);
    connect(CmdOk, &QPushButton::clicked, this, &frmExternalCIDDK280::pressOk);
    connect(cmdCancel, &QPushButton::clicked, this, &frmExternalCIDDK280::pressCancel);
    connect(HelpButton, &QPushButton::clicked, this, &frmExternalCIDDK280::pressHelp);
    centreOnScreen(this);
    cancel = true;
}

int frmExternalCIDDK280::showModal()
{
    return ModalHook<frmExternalCIDDK280>::showModal(*this);
}

void frmExternalCIDDK280::setTestDriver(std::function<void(frmExternalCIDDK280 &)> driver)
{
    ModalHook<frmExternalCIDDK280>::setDriver(std::move(driver));
}

void frmExternalCIDDK280::pressEditSql()
{
    SQLForm dialog(this);
    dialog.ScriptFormTag = ScriptFormTag;
    // Copies are taken before the nested dialog runs, because it works on the globals themselves.
    const QString connect = gSQLConnect;
    const QString query = gSQLQuery;
    dialog.setStatementOnly();
    dialog.showModal();
    // Any tag other than "ok" counts as a cancelled edit, including one that was never set.
    if (dialog.Tag != QLatin1String("ok")) {
        gSQLConnect = connect;
        gSQLQuery = query;
    }
}

void frmExternalCIDDK280::pressHelp()
{
    ShowHelp(gProgramDir + gHelpFile);
}

void frmExternalCIDDK280::pressOk()
{
    // "5" is refused and "6" passes. After a refusal the dialog stays open with cancel still true.
    if (Conv::val(MaxWaitTime->text()) < kShortestWait) {
        Msg::messageBox(QStringLiteral("The maximum waiting time must be at least 6 seconds"), Msg::OkOnly, Msg::NoIcon,
            QString(), this);
        return;
    }
    // The dialog is only hidden, not destroyed, so its opener can still read cancel and
    // MaxWaitTime.
    cancel = false;
    hide();
}

void frmExternalCIDDK280::pressCancel()
{
    hide();
}

// QDialog::reject() is not called, so its result code and rejected signal play no part; cancel
// alone tells the outcome.
void frmExternalCIDDK280::reject()
{
    // Escape and a close by the window manager count as Cancel.
    pressCancel();
}

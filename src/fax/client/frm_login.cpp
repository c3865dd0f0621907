/*
 * Asks for a mailbox number and PIN and keeps them in the settings store when the box is ticked.
 * The constructor builds the controls and then fills them from the store, so the caller sees
 * either the saved login or empty boxes. Ok checks both entries, stores them, copies them to the
 * two globals and hides the window; Cancel just hides it. The caller tells the two apart by the
 * cancel flag.
 */
#include "fax/client/frm_login.h"

#include "core/app_state.h"
#include "core/conversions.h"
#include "core/secret_box.h"
#include "core/settings.h"
#include "fax/client/station_client.h"
#include "widgets/dialog_frame.h"
#include "widgets/message_box.h"
#include "widgets/modal_hook.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The section holds three entries: save ("1" or "0"), mailbox and password. The last two are read
// back only while save is "1".
const QString kLoginSection = QStringLiteral("networklogin");

// An entry that is missing reads as empty text, so a store without a saved login leaves the boxes
// empty.
QString readLogin(const char *key)
{
    return Settings::read(kLoginSection, QString::fromLatin1(key), QString());
}

void writeLogin(const char *key, const QString &value)
{
    Settings::write(kLoginSection, QString::fromLatin1(key), value);
}

// A PIN typed into the settings file by hand is taken as it stands; one sealed under a key
// this user cannot open leaves the box empty.
QString storedPassword()
{
    const QString stored = readLogin("password");
    if (!SecretBox::isSealed(stored))
        return stored;
    QString plain;
    return SecretBox::open(stored, plain) ? plain : QString();
}

// Ok uses this for both boxes: "0" or "000" has the value 0 and is refused, "12" is taken.
bool startsBelowOne(const QString &text)
{
    return Conv::val(text) < 1;
}

} // namespace

frmLogin::frmLogin(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmLogin"));
    setWindowTitle(QStringLiteral("Login"));
    MailboxBox = new QLineEdit(this);
    MailboxBox->setObjectName(QStringLiteral("MailboxBox"));
    MailboxBox->setAccessibleName(QStringLiteral("Mailbox Number"));
    PasswordBox = new QLineEdit(this);
    PasswordBox->setObjectName(QStringLiteral("PasswordBox"));
    PasswordBox->setAccessibleName(QStringLiteral("Password"));
    PasswordBox->setEchoMode(QLineEdit::Password);
    PasswordBox->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    // Qt takes a single & as a shortcut mark, so two are needed to show one.
    SaveStuff = new QCheckBox(QStringLiteral("Save Mailbox Number && Password"), this);
    SaveStuff->setObjectName(QStringLiteral("SaveStuff"));
    auto *fields = new QFormLayout;
    fields->addRow(QStringLiteral("Mailbox Number :"), MailboxBox);
    fields->addRow(QStringLiteral("Password :"), PasswordBox);
    // The call sets CmdOk and cmdCancel, so the names and connections below must come after it.
    QDialogButtonBox *buttons = okCancelButtons(this, CmdOk, cmdCancel);
    CmdOk->setObjectName(QStringLiteral("CmdOk"));
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(SaveStuff);
    layout->addWidget(buttons);
    setMinimumWidth(300);
    connect(CmdOk, &QPushButton::clicked, this, &frmLogin::CmdOk_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmLogin::cmdCancel_Click);
    Form_Load();
    fixDialogFrame(this, TitleButtons::None);
}

void frmLogin::Form_Load()
{
    if (readLogin("save") == u"1") {
        MailboxBox->setText(readLogin("mailbox"));
        PasswordBox->setText(storedPassword());
        SaveStuff->setChecked(true);
    }
    // Stays true until Ok has passed its checks, so closing the window any other way counts as a
    // cancel.
    cancel = true;
}

// A failed check returns before anything is stored or any global is changed, and the window stays
// open for another try.
void frmLogin::CmdOk_Click()
{
    if (startsBelowOne(MailboxBox->text())) {
        Msg::messageBox(QStringLiteral("You must enter a mailbox number"), Msg::OkOnly, Msg::NoIcon, QString(), this);
        return;
    }
    if (startsBelowOne(PasswordBox->text())) {
        Msg::messageBox(QStringLiteral("You must enter a password"), Msg::OkOnly, Msg::NoIcon, QString(), this);
        return;
    }
    storeLogin();
    gUserMailbox = MailboxBox->text();
    gUserPassword = PasswordBox->text();
    cancel = false;
    hide();
}

// The PIN is never stored in clear: when it cannot be sealed, the saved one is removed.
void frmLogin::storeLogin()
{
    if (!SaveStuff->isChecked()) {
        writeLogin("save", QStringLiteral("0"));
        return;
    }
    writeLogin("save", QStringLiteral("1"));
    writeLogin("mailbox", MailboxBox->text());
    QString sealed;
    // A failed seal may leave something in the text, so it is cleared before it is written.
    if (PasswordBox->text().isEmpty() || !SecretBox::seal(PasswordBox->text(), sealed))
        sealed.clear();
    writeLogin("password", sealed);
}

// Leaves cancel and both globals as they are.
void frmLogin::cmdCancel_Click()
{
    hide();
}

int frmLogin::showModal()
{
    return ModalHook<frmLogin>::showModal(*this);
}

void frmLogin::setTestDriver(std::function<void(frmLogin &)> driver)
{
    ModalHook<frmLogin>::setDriver(std::move(driver));
}

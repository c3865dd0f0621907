/*
 * Offers three set-up steps for the answer phone, each behind its own button: the device form, the
 * recording of the greeting and the PIN for remote retrieval. The greeting and the PIN both belong
 * to the one fixed mailbox. The PIN is checked in the dialog for a precise message and again in
 * the storing function, which can be called without the dialog and keeps only a hash.
 */
#include "shell/frm_setup_answer_phone.h"

#include "core/conversions.h"
#include "core/database.h"
#include "core/pin_hash.h"
#include "fax/setup/fax_setup_form.h"
#include "messages/windows/greeting_recording.h"
#include "shell/tool_window.h"
#include "widgets/dialog_frame.h"
#include "widgets/message_box.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlQuery>

#include <memory>

namespace {

// Kept as text because it is bound as such in the query and passed on to the greeting recorder.
const QString kMailbox = QStringLiteral("100");
const QString kPasswordTitle = QStringLiteral("Remote Password");

// Accepts 1 to 15 of the characters 0 to 9 and nothing else: "0042" passes, while an empty text,
// "12a" and 16 digits fail. Blanks fail too, so callers trim first.
bool isValidPin(const QString &pin)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,15}$"));
    return digits.match(pin).hasMatch();
}

QPushButton *setupButton(const QString &name, const QString &caption, QWidget *parent)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setAutoDefault(false);
    button->setMinimumWidth(96);
    return button;
}

} // namespace

bool storeAnswerPhonePin(const QString &pin)
{
    const QString typed = Conv::trimBlanks(pin);
    // Checked before anything is opened, so a bad PIN or a missing database file ends here without
    // a connection.
    if (!isValidPin(typed) || !QFileInfo(Db::voicePath()).isFile())
        return false;
    const QString hash = PinHash::hashPin(typed);
    // An empty hash counts as a failure and must not replace the stored one.
    if (hash.isEmpty())
        return false;
    const QString connection = QStringLiteral("answerphonepin");
    bool stored = false;
    {
        // The inner block destroys the query and the database handle before the connection is
        // closed by name; Qt wants no such object left when a connection is removed.
        const QSqlDatabase db = Db::open(connection, Db::voicePath());
        bool ran = false;
        QSqlQuery update = Db::select(
            db, QStringLiteral("UPDATE UserInfo SET pasword = ? WHERE mailboxnr = ?"), { hash, kMailbox }, &ran);
        // An UPDATE that matches no row still runs without error, so the row count is what shows
        // that the mailbox exists.
        stored = ran && update.numRowsAffected() > 0;
    }
    Db::close(connection);
    return stored;
}

frmSetupAnswerPhone::frmSetupAnswerPhone(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSetupAnswerPhone"));
    setWindowTitle(QStringLiteral("AnswerPhone Setup"));

    SetupDevice = setupButton(QStringLiteral("SetupDevice"), QStringLiteral("&Device"), this);
    SetupMessage = setupButton(QStringLiteral("SetupMessage"), QStringLiteral("&Record"), this);
    SetupMailbox = setupButton(QStringLiteral("SetupMailbox"), QStringLiteral("&Mailbox"), this);
    CancelButton = setupButton(QStringLiteral("CancelButton"), QStringLiteral("&Close"), this);
    CancelButton->setDefault(true);

    auto *grid = new QGridLayout(this);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(10);
    const struct {
        QPushButton *button;
        const char *label;
    } rows[] = {
        { SetupDevice, "Select the device and the options for the device. " },
        { SetupMessage, "Record your main incoming greeting." },
        { SetupMailbox, "Set the password for remote retrieval of your messages." },
    };
    int row = 0;
    for (const auto &entry : rows) {
        grid->addWidget(entry.button, row, 0);
        grid->addWidget(new QLabel(QString::fromLatin1(entry.label), this), row, 1);
        ++row;
    }
    // After the three entries row is 3, which becomes an empty spacer; the increment then puts the
    // Close button in row 4.
    grid->setRowMinimumHeight(row++, 6);
    grid->addWidget(CancelButton, row, 0);

    connect(SetupDevice, &QPushButton::clicked, this, &frmSetupAnswerPhone::SetupDevice_Click);
    connect(SetupMessage, &QPushButton::clicked, this, &frmSetupAnswerPhone::SetupMessage_Click);
    connect(SetupMailbox, &QPushButton::clicked, this, &frmSetupAnswerPhone::SetupMailbox_Click);
    connect(CancelButton, &QPushButton::clicked, this, &QWidget::hide);
    fixDialogFrame(this, TitleButtons::None);
    makeToolWindow(this);
}

void frmSetupAnswerPhone::SetupDevice_Click()
{
    auto setup = std::make_unique<FaxSetupForm>(this);
    setup->exec();
}

void frmSetupAnswerPhone::SetupMessage_Click()
{
    recordMailboxGreeting(kMailbox, this);
}

// The PIN is asked without showing it and stored as typed: leading zeros are part of it.
void frmSetupAnswerPhone::SetupMailbox_Click()
{
    bool cancelled = false;
    const QString answer = Msg::inputBox(QStringLiteral("Please enter the new password for remote message retrieval"),
        kPasswordTitle, QString(), &cancelled, true, this);
    // Cancelling and a blank answer both leave the old password in place without a message, so a
    // PIN cannot be cleared here.
    if (cancelled || Conv::trimBlanks(answer).isEmpty())
        return;
    // Tested here because storeAnswerPhonePin returns the same false for a malformed PIN and for a
    // database failure.
    if (!isValidPin(Conv::trimBlanks(answer))) {
        Msg::messageBox(QStringLiteral("The password must be 1 to 15 digits (0 to 9). The password was not changed."),
            Msg::OkOnly, Msg::Exclamation, kPasswordTitle, this);
        return;
    }
    // The untrimmed answer is fine, since the function trims it itself. The format has already
    // passed, so false now means that hashing or storing failed.
    if (!storeAnswerPhonePin(answer))
        Msg::messageBox(QStringLiteral("The password could not be stored in ") + Db::voicePath()
                + QStringLiteral(". The password was not changed."),
            Msg::OkOnly, Msg::Exclamation, kPasswordTitle, this);
}

/*
 * Shows a small fixed-size dialog for one recipient's number, name and company, and tells the
 * caller whether the entry was accepted. The caller fills the boxes, calls showModal, then reads
 * the boxes and cancel. Accepting trims the number inside its box, so the caller reads it already
 * trimmed, while the name and company come back as typed. Both buttons just hide the dialog, so
 * its contents stay readable until the caller destroys it.
 */
#include "fax/client/frm_edit_fax_broadcast.h"

#include "core/conversions.h"
#include "fax/client/fax_number_keys.h"
#include "widgets/dialog_frame.h"
#include "widgets/message_box.h"
#include "widgets/modal_hook.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <array>

namespace {

QLineEdit *recipientBox(QWidget *dialog, const char *name, const QRect &place)
{
    auto *box = new QLineEdit(dialog);
    box->setObjectName(QString::fromLatin1(name));
    box->setAccessibleName(box->objectName());
    box->setMaxLength(40);
    box->setGeometry(place);
    return box;
}

} // namespace

frmEditFaxBroadcast::frmEditFaxBroadcast(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmEditFaxBroadcast"));
    setWindowTitle(QStringLiteral("Edit a Fax Broadcast"));
    useDesignFont(this);
    setFixedSize(twipsRect(0, 0, 4800, 2070).size());
    const std::array<const char *, 3> captions = { "Fax Number :", "Name :", "Company Name :" };
    // The captions share the boxes' step of 420 twips but sit 30 lower: row 1 has its caption at
    // 570 and its box at 540.
    for (int row = 0; row < 3; ++row)
        (new QLabel(QString::fromLatin1(captions[size_t(row)]), this))
            ->setGeometry(twipsRect(120, 150 + row * 420, 1320, 300));
    FaxNumber = recipientBox(this, "FaxNumber", twipsRect(1500, 120, 3150, 315));
    FaxNAme = recipientBox(this, "FaxNAme", twipsRect(1500, 540, 3150, 315));
    FaxCompany = recipientBox(this, "FaxCompany", twipsRect(1500, 960, 3150, 315));
    FaxNumberKeys::guard(FaxNumber);
    CmdOk = dialogButton(this, "CmdOk", "&Ok", twipsRect(1500, 1470, 1215, 390));
    CmdOk->setDefault(true);
    cmdCancel = dialogButton(this, "cmdCancel", "&Cancel", twipsRect(2880, 1470, 1215, 390));
    // Escape rejects, which hides the dialog as Cancel does.
    connect(CmdOk, &QPushButton::clicked, this, &frmEditFaxBroadcast::pressOk);
    connect(cmdCancel, &QPushButton::clicked, this, &frmEditFaxBroadcast::pressCancel);
    centreOnScreen(this);
}

int frmEditFaxBroadcast::showModal()
{
    return ModalHook<frmEditFaxBroadcast>::showModal(*this);
}

void frmEditFaxBroadcast::setTestDriver(std::function<void(frmEditFaxBroadcast &)> driver)
{
    ModalHook<frmEditFaxBroadcast>::setDriver(std::move(driver));
}

void frmEditFaxBroadcast::pressOk()
{
    FaxNumber->setText(Conv::trimBlanks(FaxNumber->text()));
    // A number made of blanks alone is empty once trimmed, so it is refused here and the dialog
    // stays open.
    if (FaxNumber->text().isEmpty()) {
        Msg::messageBox(QStringLiteral("You must enter a fax number"), Msg::OkOnly, Msg::NoIcon, QString(), this);
        return;
    }
    cancel = false;
    hide();
}

void frmEditFaxBroadcast::pressCancel()
{
    // cancel is left alone: it starts out true, so a caller that makes a new dialog per entry
    // reads this as a refusal.
    hide();
}

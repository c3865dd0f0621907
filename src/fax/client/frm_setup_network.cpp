/*
 * Lets the user change the port the fax server listens on. The constructor shows the stored port,
 * or the default when none is stored. Ok accepts a number from 1 to 65535, writes it only when it
 * differs from the stored one, and then tells the user to restart; a refused entry keeps the
 * window open.
 */
#include "fax/client/frm_setup_network.h"

#include "core/conversions.h"
#include "core/settings.h"
#include "widgets/dialog_frame.h"
#include "widgets/message_box.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kSection = QStringLiteral("networksetup");
const QString kPortKey = QStringLiteral("listensock");
// Form_Load and the comparison in CmdOk_Click must use the same default, or an unchanged box could
// look like a change.
const QString kDefaultPort = QStringLiteral("6310");

} // namespace

frmSetupNetwork::frmSetupNetwork(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSetupNetwork"));
    setWindowTitle(QStringLiteral("Network Setup"));
    auto *explanation
        = new QLabel(QStringLiteral("Please enter the portnumber below the server should use to listen on "
                                    "(you also need to enter this port on the workstations) :"),
            this);
    explanation->setWordWrap(true);
    PortBox = new QLineEdit(kDefaultPort, this);
    PortBox->setObjectName(QStringLiteral("PortBox"));
    PortBox->setAccessibleName(QStringLiteral("PortBox"));
    auto *fields = new QFormLayout;
    fields->addRow(QStringLiteral("Listen on port:"), PortBox);

    QDialogButtonBox *buttons = okCancelButtons(this, CmdOk, cmdCancel);
    CmdOk->setObjectName(QStringLiteral("CmdOk"));
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    HelpButton = new QPushButton(QStringLiteral("&Help"), this);
    HelpButton->setObjectName(QStringLiteral("HelpButton"));
    // Keeps Enter in the port box from pressing Help, as push buttons in a dialog are auto-default
    // otherwise.
    HelpButton->setAutoDefault(false);
    buttons->addButton(HelpButton, QDialogButtonBox::HelpRole);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(explanation);
    layout->addLayout(fields);
    layout->addWidget(buttons);
    setMinimumWidth(380);

    connect(CmdOk, &QPushButton::clicked, this, &frmSetupNetwork::CmdOk_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmSetupNetwork::cmdCancel_Click);
    Form_Load();
    fixDialogFrame(this);
}

void frmSetupNetwork::Form_Load()
{
    PortBox->setText(Settings::read(kSection, kPortKey, kDefaultPort));
}

void frmSetupNetwork::CmdOk_Click()
{
    const QString text = PortBox->text();
    if (!Conv::isNumeric(text)) {
        Msg::messageBox(QStringLiteral("The port number must be numerical"), Msg::OkOnly, Msg::NoIcon, QString(), this);
        return;
    }
    // Kept as a double so that an entry such as 70000 is compared as typed and refused, not
    // wrapped into the valid range by a narrower type.
    const double port = Conv::val(text);
    if (port < 1 || port > 65535) {
        Msg::messageBox(QStringLiteral("The port number must be a value between 1 and 65535"), Msg::OkOnly, Msg::NoIcon,
            QString(), this);
        return;
    }
    // Compares values, not texts: with 6310 stored, "06310" is no change, so nothing is written
    // and no restart is asked for. With nothing stored, entering the default writes nothing
    // either.
    if (port != Conv::val(Settings::read(kSection, kPortKey, kDefaultPort))) {
        Settings::write(kSection, kPortKey, text);
        Msg::messageBox(QStringLiteral("You need to restart the program for the changes to take effect"), Msg::OkOnly,
            Msg::NoIcon, QString(), this);
    }
    hide();
}

void frmSetupNetwork::cmdCancel_Click()
{
    hide();
}

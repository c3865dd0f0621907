/*
 * Shows a modal notice about a refused modem driver and returns whether the user wants it kept
 * away in future. showNotice is the entry: it fetches the window, fills in the texts, runs it
 * until it is hidden, reads the tick box and unloads the window. The tick is only returned, so
 * remembering it is up to the caller.
 */
#include "telephony_setup/invalid_modem_form.h"

#include "widgets/forms.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

InvalidModemForm::InvalidModemForm(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("InvalidModemForm"));
    setWindowTitle(QStringLiteral("Invalid Modem Driver Found"));
    setModal(true);

    ModemName = new QLabel(this);
    ModemName->setObjectName(QStringLiteral("ModemName"));
    DriverVersion = new QLabel(this);
    DriverVersion->setObjectName(QStringLiteral("DriverVersion"));
    Message = new QPlainTextEdit(this);
    Message->setObjectName(QStringLiteral("Message"));
    Message->setAccessibleName(QStringLiteral("Message"));
    Message->setReadOnly(true);
    // The window has a fixed size, so a long notice is read by scrolling.
    Message->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    DontShowAgain = new QCheckBox(QStringLiteral("Do Not Show This Message Next Time"), this);
    DontShowAgain->setObjectName(QStringLiteral("DontShowAgain"));
    OkButton = new QPushButton(QStringLiteral("&Ok"), this);
    OkButton->setObjectName(QStringLiteral("OkButton"));
    OkButton->setDefault(true);
    // Hiding the dialog ends the exec() loop in showNotice.
    connect(OkButton, &QPushButton::clicked, this, &QDialog::hide);

    auto *layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Invalid Driver Found For :"), this), 0, 0);
    layout->addWidget(ModemName, 0, 1);
    layout->addWidget(new QLabel(QStringLiteral("Invalid Driver Found Version :"), this), 1, 0);
    layout->addWidget(DriverVersion, 1, 1);
    layout->addWidget(Message, 2, 0, 1, 2);
    layout->addWidget(DontShowAgain, 3, 0, 1, 2);
    layout->addWidget(OkButton, 4, 1, Qt::AlignRight);
    setFixedSize(420, 300);
}

bool InvalidModemForm::showNotice(const QString &ModemName, const QString &Version, const QString &Notice)
{
    // The method is static and its ModemName parameter has the same name as a label, so the
    // widgets are reached through window.
    InvalidModemForm *window = form<InvalidModemForm>();
    window->ModemName->setText(ModemName);
    window->DriverVersion->setText(Version);
    window->Message->setPlainText(Notice);
    window->DontShowAgain->setChecked(false);
    window->exec();
    // Must be read before unloadForm, after which the window may no longer be used. Closing the
    // window by its title bar gets here too and counts the tick just the same.
    const bool dontShowAgain = window->DontShowAgain->isChecked();
    unloadForm<InvalidModemForm>();
    return dontShowAgain;
}

/*
 * Lets the operator edit the two modem strings of one row in the shared device table gPortTable.
 * ShowStrings picks the row and has to run before exec(), because Ok writes to the row remembered
 * in m_row and does nothing when the table lacks that row. Ok and Cancel both end the modal loop
 * by hiding the dialog, but only Ok stores: first to the settings, then to the table row.
 */
#include "fax/setup/fax_setup_advanced.h"

#include "core/port_record.h"
#include "core/settings.h"
#include "widgets/dialog_frame.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

namespace {

QLineEdit *faxStringRow(QGroupBox *frame, const char *name, const char *caption, int top)
{
    auto *label = new QLabel(QString::fromLatin1(caption), frame);
    label->setGeometry(twipsRect(60, top + 30, 1110, 255));
    auto *box = new QLineEdit(frame);
    box->setObjectName(QString::fromLatin1(name));
    box->setAccessibleName(box->objectName());
    box->setGeometry(twipsRect(1200, top, 3708, 300));
    label->setBuddy(box);
    return box;
}

} // namespace

FaxSetupAdvanced::FaxSetupAdvanced(QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("FaxSetupAdvanced"));
    setWindowTitle(QStringLiteral("Advanced Settings"));
    useDesignFont(this);

    FaxInitFrame = new QGroupBox(QStringLiteral("Initialization strings when sending/receiving faxes"), this);
    FaxInitFrame->setObjectName(QStringLiteral("FaxInitFrame"));
    FaxInitFrame->setGeometry(twipsRect(60, 60, 4995, 1080));
    ResetString = faxStringRow(FaxInitFrame, "ResetString", "Reset String:", 330);
    InitString = faxStringRow(FaxInitFrame, "InitString", "Init String:", 705);

    OkButton = dialogButton(this, "OkButton", "&Ok", twipsRect(2400, 1290, 1215, 375));
    OkButton->setDefault(true);
    Command1 = dialogButton(this, "Command1", "&Cancel", twipsRect(3780, 1290, 1215, 375));
    connect(OkButton, &QPushButton::clicked, this, &FaxSetupAdvanced::OkButton_Click);
    connect(Command1, &QPushButton::clicked, this, &QWidget::hide);

    setFixedSize(twipsRect(0, 0, 5115, 1815).size());
    centreOnScreen(this);
}

void FaxSetupAdvanced::ShowStrings(qint32 PortIndex)
{
    // The sum is made in 64 bits so that the largest qint32 position cannot overflow. The
    // comparison with count() comes before the cast back to int, so a row too large for int is
    // rejected before it could be cut off.
    const qint64 row = qint64(PortIndex) + 1;
    const bool known = row <= gPortTable.count() && gPortTable.contains(int(row));
    m_row = known ? int(row) : 0;
    OkButton->setEnabled(known);
    if (!known) {
        ResetString->clear();
        InitString->clear();
        return;
    }
    const PortRecord &device = gPortTable[m_row];
    ResetString->setText(device.FaxResetString);
    InitString->setText(device.FaxInitString);
    setWindowTitle(QStringLiteral("Advanced Settings for ") + device.AddressName);
}

void FaxSetupAdvanced::OkButton_Click()
{
    if (!gPortTable.contains(m_row))
        return;
    PortRecord &device = gPortTable[m_row];
    // The string's name is the section and the device's AddressName is the key, so the strings are
    // kept per device name, not per row number.
    Settings::write(QStringLiteral("FaxResetString"), device.AddressName, ResetString->text());
    Settings::write(QStringLiteral("FaxInitString"), device.AddressName, InitString->text());
    device.FaxInitString = InitString->text();
    device.FaxResetString = ResetString->text();
    hide();
}

void showFaxSetupAdvanced(qint32 PortIndex, QWidget *parent)
{
    auto dialog = std::make_unique<FaxSetupAdvanced>(parent);
    dialog->ShowStrings(PortIndex);
    dialog->exec();
}

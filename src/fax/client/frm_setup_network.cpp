#include "fax/client/frm_setup_network.h"

#include <QDialogButtonBox>
#include <QVBoxLayout>

frmSetupNetwork::frmSetupNetwork(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSetupNetwork"));
    setWindowTitle(QStringLiteral("Network Setup"));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QWidget::hide);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(buttons);
}

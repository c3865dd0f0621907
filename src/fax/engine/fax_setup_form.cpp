/*
 * A dialog with the fixed title "Fax Setup" whose one button, Close, hides it; hiding also ends a
 * modal exec(), but deletes nothing.
 */
#include "fax/engine/fax_setup_form.h"

#include <QDialogButtonBox>
#include <QVBoxLayout>

FaxSetupForm::FaxSetupForm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FaxSetupForm"));
    setWindowTitle(QStringLiteral("Fax Setup"));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QWidget::hide);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(buttons);
}

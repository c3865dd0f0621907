/*
 * A dialog that holds a file name and a single Close button; Close only hides the window, so
 * Filename can still be read as long as the object lives.
 */
#include "messages/recorder_interface_form.h"

#include <QDialogButtonBox>
#include <QVBoxLayout>

recorderinterfaceform::recorderinterfaceform(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("recorderinterfaceform"));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QWidget::hide);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(buttons);
}

void recorderinterfaceform::ShowEditOptions() { }

void recorderinterfaceform::OpenFile(const QString &FileName)
{
    Filename = FileName;
}

/*
 * Builds a small dialog with a caption, a calendar and Ok and Cancel buttons, and leaves the
 * question and the chosen date to the caller. The result travels through cancel, which starts true
 * and is cleared only by Ok, so closing the window in another way counts as cancelling.
 */
#include "shell/frm_date_picker.h"

#include "core/app_state.h"
#include "shell/tool_window.h"
#include "widgets/dialog_frame.h"

#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

frmDatePicker::frmDatePicker(QWidget *parent)
    : QDialog(parent)
    , cancel(kTrue)
{
    setObjectName(QStringLiteral("frmDatePicker"));
    setWindowTitle(QStringLiteral("Select a Date"));

    CaptionLabel = new QLabel(this);
    CaptionLabel->setObjectName(QStringLiteral("CaptionLabel"));
    CaptionLabel->setAlignment(Qt::AlignHCenter);
    CaptionLabel->setWordWrap(true);
    MonthView1 = new QCalendarWidget(this);
    MonthView1->setObjectName(QStringLiteral("MonthView1"));
    MonthView1->setAccessibleName(QStringLiteral("MonthView1"));
    MonthView1->setGridVisible(true);

    // Supplies both button pointers, so it has to run before the connections below.
    QDialogButtonBox *buttons = okCancelButtons(this, OkButton, CancelButton);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(CaptionLabel);
    layout->addWidget(MonthView1);
    layout->addWidget(buttons);

    connect(OkButton, &QPushButton::clicked, this, [this] {
        cancel = kFalse;
        hide();
    });
    connect(CancelButton, &QPushButton::clicked, this, &QWidget::hide);
    fixDialogFrame(this);
    makeToolWindow(this);
}

/*
 * Asks for the number of seconds after which a busy signal counts as a hang-up, and stores it.
 * EditBusySetting fills the box from the settings, runs the dialog modally and writes the text
 * back when cancel has become kFalse. That happens in OkButton_Click alone, after the input has
 * passed its checks, so every other way of closing leaves the setting as it was.
 */
#include "shell/busy_time_out.h"

#include "core/app_state.h"
#include "core/conversions.h"
#include "core/settings.h"
#include "shell/tool_window.h"
#include "widgets/dialog_frame.h"
#include "widgets/message_box.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace {

// Both limits are themselves allowed: 5 and 60 pass, 4 and 61 are refused.
constexpr double kShortestBusy = 5;
constexpr double kLongestBusy = 60;

} // namespace

// cancel starts as kTrue, so the title bar's close box counts as Cancel without a handler of its
// own.
BusyTimeOut::BusyTimeOut(QWidget *parent)
    : QDialog(parent)
    , cancel(kTrue)
{
    setObjectName(QStringLiteral("BusyTimeOut"));
    setWindowTitle(QStringLiteral("Busy or Hangup?"));

    auto *explanation = new QLabel(
        QStringLiteral("Modems do not understand the difference between a busy tone when you dial a number or a "
                       "hangup when the other party hangs up the phone. Below you can set after how many seconds this "
                       "signal needs to be treated as a remote party's hangup. The default setting will work fine for "
                       "most modems."),
        this);
    explanation->setWordWrap(true);
    explanation->setFixedWidth(380);

    TreatAsHangup = new QLineEdit(QStringLiteral("5"), this);
    TreatAsHangup->setObjectName(QStringLiteral("TreatAsHangup"));
    TreatAsHangup->setMaxLength(2);
    TreatAsHangup->setFixedWidth(TreatAsHangup->fontMetrics().horizontalAdvance(QStringLiteral("000")) + 12);
    auto *treatLabel = new QLabel(QStringLiteral("Treat as hangup after:"), this);
    treatLabel->setBuddy(TreatAsHangup);
    auto *row = new QHBoxLayout();
    row->addWidget(treatLabel);
    row->addWidget(TreatAsHangup);
    row->addWidget(new QLabel(QStringLiteral("seconds."), this));
    row->addStretch();

    // Fills in OkButton and CancelButton, so it must run before the connects below.
    QDialogButtonBox *buttons = okCancelButtons(this, OkButton, CancelButton);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(explanation);
    layout->addSpacing(4);
    layout->addLayout(row);
    layout->addSpacing(4);
    layout->addWidget(buttons);

    connect(OkButton, &QPushButton::clicked, this, &BusyTimeOut::OkButton_Click);
    connect(CancelButton, &QPushButton::clicked, this, &QWidget::hide);
    // Comes after the layout is complete, because it fixes the size to the contents. It also
    // replaces the window flags as a whole, so flags set earlier would be lost; makeToolWindow
    // therefore follows it.
    fixDialogFrame(this);
    makeToolWindow(this);
}

void BusyTimeOut::OkButton_Click()
{
    const QString text = TreatAsHangup->text();
    const double seconds = Conv::val(text);
    // Both tests are needed: val reads the leading number of "9x" as 9, which is in range, and
    // isNumeric is what refuses it.
    if (!Conv::isNumeric(text) || seconds < kShortestBusy || seconds > kLongestBusy) {
        Msg::messageBox(QStringLiteral("You can only select a value between 5 and 60 seconds"), Msg::OkOnly,
            Msg::NoIcon, QString(), this);
        return;
    }
    cancel = kFalse;
    // Hiding ends exec() without an accepted result, which is why the caller looks at cancel and
    // not at exec's return value.
    hide();
}

void BusyTimeOut::EditBusySetting(QWidget *parent)
{
    auto dialog = std::make_unique<BusyTimeOut>(parent);
    dialog->TreatAsHangup->setText(
        Conv::numberForm(Settings::read(QStringLiteral("settings"), QStringLiteral("busy"), QStringLiteral("5"))));
    dialog->exec();
    if (dialog->cancel == kFalse)
        Settings::write(QStringLiteral("settings"), QStringLiteral("busy"), dialog->TreatAsHangup->text());
}

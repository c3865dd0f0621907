/*
 * Builds a dialog of five number boxes from one constant table, whose rows hold both what the
 * constructor needs to draw and fill a box and what Ok needs to check and store it. The
 * constructor walks the table once and stores each new box in the public member its row names.
 * pressOk walks the same table, reads the boxes through those members and accepts the dialog if
 * none was refused.
 */
#include "messages/windows/setup_msgs_advanced.h"

#include "core/app_state.h"
#include "core/conversions.h"
#include "core/routines.h"
#include "core/settings.h"
#include "widgets/dialog_frame.h"
#include "widgets/message_box.h"
#include "widgets/modal_hook.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <array>

namespace {

const QString kAdvancedMsgSection = QStringLiteral("system");

// The pointer to member lets a constant table name a field of a dialog that does not exist yet.
// length counts characters while minimum is compared as a number, so length 1 with minimum 3
// accepts 3 to 9.
struct Timing {
    QLineEdit *Setup_MsgsAdvanced::*box;
    const char *name;
    const char *label;
    const char *key;
    const char *defaultValue;
    int length;
    int minimum;
    const char *refusal;
};

// The boxes from top to bottom, in the order Ok checks them.
const std::array<Timing, 5> kTimings { {
    { &Setup_MsgsAdvanced::MessageWaitingPredialTime, "MessageWaitingPredialTime",
        "Seconds delay after finishing call before dialing Msg Waiting", "messagewaitingpredialtime", "3", 1, 3,
        "Pre dialing time for Message waiting needs to be at least 3 seconds" },
    { &Setup_MsgsAdvanced::MessageWaitingPostDialTime, "MessageWaitingPostDialTime",
        "Seconds delay after dialing Msg Waiting number", "messagewaitingpostdialtime", "1", 1, 1,
        "Post dialing time for Message waiting needs to be at least 1 seconds" },
    { &Setup_MsgsAdvanced::PauseTime, "PauseTime", "Pause Time ( Milliseconds)", "pausetime", "2000", 4, 1000,
        "Pause time needs to be at least 1000 milli seconds" },
    { &Setup_MsgsAdvanced::DTMFDigitLength, "DTMFDigitLength", "DTMF Digit Length ( Milliseconds)", "dtmfdigitlength",
        "100", 4, 100, "DTMF Digit length needs to be at least 100 milliseconds" },
    { &Setup_MsgsAdvanced::Interdigitdelay, "Interdigitdelay", "Interdigit Delay ( Milliseconds)", "interdigitdelay",
        "50", 4, 50, "Interdigit Delay needs to be at least 50 milliseconds" },
} };

constexpr int kRowTop = 120;
constexpr int kRowStep = 420;
constexpr int kAdvancedButtonHeight = 375;

} // namespace

Setup_MsgsAdvanced::Setup_MsgsAdvanced(QWidget *parent)
    : QDialog(parent,
          Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
              | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("Setup_MsgsAdvanced"));
    setWindowTitle(QStringLiteral("Advanced Settings"));
    int top = kRowTop;
    for (const Timing &timing : kTimings) {
        auto *label = new QLabel(QString::fromLatin1(timing.label), this);
        label->setTextFormat(Qt::PlainText);
        label->setGeometry(twipsRect(120, top + 30, 4680, 285));
        auto *edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(timing.name));
        // The limit comes before the text, so QLineEdit cuts a longer stored value to it.
        edit->setMaxLength(timing.length);
        edit->setGeometry(twipsRect(4920, top, 720, 315));
        edit->setText(
            Settings::read(kAdvancedMsgSection, QString::fromLatin1(timing.key), QString::fromLatin1(timing.defaultValue)));
        // Nothing else sets these members: a box declared in the class without a row in the table
        // would stay an uninitialised pointer.
        this->*timing.box = edit;
        top += kRowStep;
    }
    // After five rows top is 120 + 5 * 420 = 2220, so the buttons stand at 2340 and the window is
    // 2340 + 375 + 240 = 2955 twips high. A further row moves both by itself.
    top += 120;
    OkButton = dialogButton(this, "OkButton", "&Ok", twipsRect(720, top, 1215, kAdvancedButtonHeight));
    OkButton->setDefault(true);
    CancelButton = dialogButton(this, "CancelButton", "&Cancel", twipsRect(2160, top, 1215, kAdvancedButtonHeight));
    HelpButton = dialogButton(this, "HelpButton", "&Help", twipsRect(3600, top, 1215, kAdvancedButtonHeight));
    setFixedSize(twipsRect(0, 0, 5880, top + kAdvancedButtonHeight + 240).size());
    centreOnScreen(this);

    connect(OkButton, &QPushButton::clicked, this, &Setup_MsgsAdvanced::pressOk);
    connect(CancelButton, &QPushButton::clicked, this, &Setup_MsgsAdvanced::pressCancel);
    connect(HelpButton, &QPushButton::clicked, this, &Setup_MsgsAdvanced::pressHelp);
}

Setup_MsgsAdvanced::~Setup_MsgsAdvanced() = default;

int Setup_MsgsAdvanced::showModal()
{
    return ModalHook<Setup_MsgsAdvanced>::showModal(*this);
}

void Setup_MsgsAdvanced::setTestDriver(std::function<void(Setup_MsgsAdvanced &)> driver)
{
    ModalHook<Setup_MsgsAdvanced>::setDriver(std::move(driver));
}

void Setup_MsgsAdvanced::pressOk()
{
    for (const Timing &timing : kTimings) {
        QLineEdit *edit = this->*timing.box;
        // Puts the parsed number back in the box; the check and the save both read the box again,
        // so what is stored is what the operator sees.
        edit->setText(Conv::numberForm(Conv::val(edit->text())));
        if (Conv::val(edit->text()) < timing.minimum) {
            Msg::messageBox(QString::fromLatin1(timing.refusal), Msg::OkOnly, Msg::NoIcon, QString(), this);
            return;
        }
        // Runs before the later boxes are looked at: with 5 in the first and 0 in the second, 5 is
        // stored, the refusal appears and the dialog stays open with the last three unread.
        Settings::write(kAdvancedMsgSection, QString::fromLatin1(timing.key), edit->text());
    }
    accept();
}

void Setup_MsgsAdvanced::pressCancel()
{
    // Leaves the stored settings as they are, including values an earlier refused Ok already
    // wrote.
    reject();
}

void Setup_MsgsAdvanced::pressHelp()
{
    ShowHelp(gProgramDir + gHelpFile);
}

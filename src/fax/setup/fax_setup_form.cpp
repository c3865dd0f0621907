/*
 * Builds one fax setup dialog for all editions, fills it from the settings and the identity
 * globals, then shows, hides and moves controls to suit the running edition. The constructor runs
 * these steps in order: createControls, then Form_Load, which ends with applyEditionLayout. Layout
 * steps calculate in twips from the positions that place() records, so controls that move later
 * must have been placed through it. Ok takes one of two paths: a workstation checks and stores the
 * server address and sends its identity to the fax server, while any other station writes its
 * values to its own settings.
 */
#include "fax/setup/fax_setup_form.h"

#include "core/app_state.h"
#include "core/conversions.h"
#include "core/edition_and_units.h"
#include "core/port_record.h"
#include "core/routines.h"
#include "core/settings.h"
#include "doors/main_window_calls.h"
#include "fax/client/frm_setup_network.h"
#include "fax/client/frm_wrk_progress.h"
#include "fax/printing/printer_device.h"
#include "fax/setup/fax_setup_advanced.h"
#include "messages/windows/select_mailbox_form.h"
#include "widgets/dialog_frame.h"
#include "widgets/forms.h"
#include "widgets/message_box.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace {

const QString kSetupFaxSection = QStringLiteral("fax");
// With no fax device in the table this is the single entry of the device list, and Ok then stores
// this text as the device name like any other choice.
const QString kSetupNoFaxDevice = QStringLiteral("Use No Tapi Device");
const QString kSetupRestartText = QStringLiteral("Please restart the program for the changes to take effect");
// sendIdentityToServer compares the main window's station state with this value. In any other
// state a changed identity is not sent, and the operator is told that it will not be stored.
constexpr int kSetupStationConnected = 7;
constexpr int kSetupBelowFrameGap = 100;
constexpr int kSetupBottomGap = 550;

// The identity fields: control, name, label, settings key (the first four also in the
// station's identity globals).
struct FaxSetupTextField {
    // A pointer to member lets one table both create the fields and store them: createControls
    // assigns through it and storeStationSettings reads through it.
    QLineEdit *FaxSetupForm::*field;
    const char *name;
    const char *label;
    const char *key;
    int top;
};
// Captions may change freely, but a changed key would lose the value already stored under the old
// one. A new row here is created and stored without further code; loading it still needs a line in
// Form_Load.
const FaxSetupTextField kFaxSetupTextFields[] = {
    { &FaxSetupForm::FaxName, "FaxName", "Name : ", "name", 864 },
    { &FaxSetupForm::FaxCompany, "FaxCompany", "Company Name : ", "company", 1176 },
    { &FaxSetupForm::FaxLocalID, "FaxLocalID", "Local ID : ", "localid", 1488 },
    { &FaxSetupForm::FaxNumber, "FaxNumber", "Fax Number : ", "fax", 1800 },
    { &FaxSetupForm::Telephone, "Telephone", "Telephone : ", "phone", 2112 },
    { &FaxSetupForm::OutsideLine, "OutsideLine", "Outside Line : ", "outsideline", 2628 },
    { &FaxSetupForm::CallingCard, "CallingCard", "Calling Card : ", "callingcard", 2940 },
};

constexpr int kSetupFieldLeft = 1572;
// The full width is for the workstation layout, where the option frames are hidden. Such a field
// ends at 1572 + 2664 = 4236 and would run into the frames that start at 4150; the narrower width
// below ends at 1572 + 2514 = 4086 and stays clear of them.
constexpr int kSetupFieldWidth = 2664;
// Beside the option frames the fields give up a little width, so the frames hold their whole
// titles.
constexpr int kFieldWidthBesideFrames = 2514;
constexpr int kOptionFrameLeft = 4150;
constexpr int kOptionFrameWidth = 3302;
constexpr int kSetupFieldHeight = 288;

QString setupCheckText(bool checked)
{
    return checked ? QStringLiteral("1") : QStringLiteral("0");
}

// The option whose index is the numeric value of the stored text; none for any other value.
void checkSetupOption(const QList<QRadioButton *> &options, const QString &stored)
{
    // The comparison is made on the unrounded number, so a stored 1.5 selects nothing instead of
    // option 1. It relies on options that are still unchecked, as they are at load: Qt refuses to
    // uncheck the chosen button of an exclusive group, so on a later call an unmatched value would
    // leave the old choice standing.
    const double index = Conv::val(stored);
    for (int position = 0; position < options.size(); ++position)
        options[position]->setChecked(index == position);
}

// The chosen option's index, or the stored text when none is chosen.
QString setupOptionValue(const QList<QRadioButton *> &options, const QString &key)
{
    for (int position = 0; position < options.size(); ++position) {
        if (options[position]->isChecked())
            return QString::number(position);
    }
    // Keeps a stored value that matches no option. If the settings hold 7, no button is checked at
    // load, and Ok writes 7 back until the operator picks an option.
    return Settings::read(kSetupFaxSection, key, QStringLiteral("0"));
}

// Steps the number shown in a label by one, within the range.
void stepSetupNumber(QLabel *number, int step, int minimum, int maximum)
{
    // The limits apply to the result of a step, not to the text shown before it. With the range 0
    // to 15, Up at 15 gives 16 and is cut back to 15; a stored 40 is displayed as 40, and one
    // press of Down gives 39 and so 15.
    const double value = Conv::val(number->text()) + step;
    number->setText(QString::number(int(qBound(double(minimum), value, double(maximum)))));
}

// Builds an up and down pair that changes the number in a separate label. The caller places both,
// and the range given here is the limit for every step made with these arrows.
QWidget *upDownArrows(QWidget *parent, const char *name, QLabel *number, int minimum, int maximum)
{
    auto *arrows = new QWidget(parent);
    arrows->setObjectName(QString::fromLatin1(name));
    auto *layout = new QVBoxLayout(arrows);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Up comes first because the vertical layout stacks the buttons in the order they are added.
    for (const int step : { 1, -1 }) {
        auto *arrow = new QToolButton(arrows);
        arrow->setObjectName(step > 0 ? QStringLiteral("Up") : QStringLiteral("Down"));
        arrow->setArrowType(step > 0 ? Qt::UpArrow : Qt::DownArrow);
        arrow->setAccessibleName(QString::fromLatin1(name) + arrow->objectName());
        // Auto-repeat makes a held button emit clicked again and again, so holding an arrow runs
        // through the numbers one step at a time.
        arrow->setAutoRepeat(true);
        arrow->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // The label is the context object of the connection, so Qt drops the connection when the
        // label is destroyed and the lambda cannot use a deleted label.
        QObject::connect(arrow, &QToolButton::clicked, number,
            [number, step, minimum, maximum] { stepSetupNumber(number, step, minimum, maximum); });
        layout->addWidget(arrow);
    }
    return arrows;
}

QGroupBox *faxSetupFrame(QWidget *parent, const char *name, const char *caption)
{
    auto *frame = new QGroupBox(QString::fromLatin1(caption), parent);
    frame->setObjectName(QString::fromLatin1(name));
    return frame;
}

// A button whose long caption wraps inside it.
QPushButton *wrappedCaptionButton(QWidget *parent, const char *name, const char *caption)
{
    // A QPushButton does not wrap its own text, so the caption sits in a label laid out inside the
    // button. The button's own text stays empty, which is why the caption is also given as the
    // accessible name.
    auto *button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAccessibleName(QString::fromLatin1(caption));
    // Push buttons in a dialog are auto-default unless told otherwise, and one with the focus
    // would take the Enter key from Ok.
    button->setAutoDefault(false);
    auto *text = new QLabel(QString::fromLatin1(caption), button);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    // Lets mouse events pass through the label, so that a click on the words works like a click on
    // the button around them.
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *layout = new QHBoxLayout(button);
    layout->setContentsMargins(4, 0, 4, 0);
    layout->addWidget(text);
    return button;
}

// Makes the display for a number that is changed by arrows. Being a label it takes no typing, so
// the stored text and the results of stepSetupNumber are all it ever has to show.
QLabel *setupNumberLabel(QWidget *parent, const char *name)
{
    auto *number = new QLabel(parent);
    number->setObjectName(QString::fromLatin1(name));
    number->setAccessibleName(number->objectName());
    number->setAlignment(Qt::AlignCenter);
    number->setFrameShape(QFrame::Panel);
    number->setFrameShadow(QFrame::Sunken);
    return number;
}

} // namespace

FaxSetupForm::FaxSetupForm(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("FaxSetupForm"));
    setWindowTitle(QStringLiteral("Fax Setup"));
    useDesignFont(this);
    // The controls must exist before Form_Load fills them, and centring comes last because the
    // window gets its final size at the end of Form_Load, in applyEditionLayout.
    createControls();
    Form_Load();
    centreOnScreen(this);
}

QString FaxSetupForm::storeSettingsRequest(
    const QString &name, const QString &company, const QString &fax, const QString &phone)
{
    // Puts each value between its own pair of tags in a fixed order and closes the request with an
    // end marker. An empty value still gets its pair, so the request has the same shape for every
    // identity.
    return QStringLiteral("<STORE SETTINGS><FAX_NAME>") + name + QStringLiteral("</FAX_NAME><FAX_COMPANY>") + company
        + QStringLiteral("</FAX_COMPANY><FAX_FAX>") + fax + QStringLiteral("</FAX_FAX><FAX_PHONE>") + phone
        + QStringLiteral("</FAX_PHONE>[EOFTAVRIK]");
}

// Sets the control's geometry and records the same rectangle in m_twips. The layout steps read
// their positions from that record, so moving a control with setGeometry alone would leave a stale
// position behind. For a control inside a frame the coordinates count from the frame's corner, not
// the window's.
void FaxSetupForm::place(QWidget *control, int left, int top, int width, int height)
{
    control->setGeometry(twipsRect(left, top, width, height));
    m_twips.insert(control, QRect(left, top, width, height));
}

void FaxSetupForm::createControls()
{
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setWordWrap(true);
    Label2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The explanation fills its place above the first field only in a slightly smaller font.
    QFont smaller = Label2->font();
    smaller.setPixelSize(10);
    Label2->setFont(smaller);
    place(Label2, 72, 72, 7404, 960);

    for (const FaxSetupTextField &entry : kFaxSetupTextFields) {
        auto *field = new QLineEdit(this);
        field->setObjectName(QString::fromLatin1(entry.name));
        field->setAccessibleName(field->objectName());
        auto *label = new QLabel(QString::fromLatin1(entry.label), this);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setBuddy(field);
        this->*entry.field = field;
        // The label has to be in m_labels before moveRow runs, because moveRow looks it up there
        // and places it together with the field.
        m_labels.insert(field, label);
        // All fields start at the narrow width beside the option frames; the workstation layout
        // widens those it keeps.
        moveRow(field, entry.top, kFieldWidthBesideFrames);
    }

    Frame2 = faxSetupFrame(this, "Frame2", "Fax resend retries");
    place(Frame2, kOptionFrameLeft, 780, kOptionFrameWidth, 660);
    place(new QLabel(QStringLiteral("Number of Retries : "), Frame2), 120, 270, 1740, 255);
    Retries = setupNumberLabel(Frame2, "Retries");
    place(Retries, 1900, 255, 450, 285);
    // Limits the arrows to 0 through 15 retries.
    UpDown1 = upDownArrows(Frame2, "UpDown1", Retries, 0, 15);
    place(UpDown1, 2370, 225, 240, 345);

    const struct {
        QGroupBox *FaxSetupForm::*frame;
        QList<QRadioButton *> FaxSetupForm::*options;
        const char *frameName;
        const char *caption;
        const char *optionName;
        const char *options3[3];
        int top;
    } optionFrames[] = {
        { &FaxSetupForm::Frame1, &FaxSetupForm::Speakermode, "Frame1", "Speakermode when sending a Fax", "Speakermode",
            { "Speaker always off", "Speaker always on", "Speaker on till fax starts" }, 1440 },
        { &FaxSetupForm::Frame3, &FaxSetupForm::Speakervolume, "Frame3", "Speaker Volume when sending a Fax",
            "Speakervolume", { "Low volume", "Medium Volume", "High volume" }, 2508 },
    };
    for (const auto &group : optionFrames) {
        QGroupBox *frame = faxSetupFrame(this, group.frameName, group.caption);
        place(frame, kOptionFrameLeft, group.top, kOptionFrameWidth, 1044);
        this->*group.frame = frame;
        for (int index = 0; index < 3; ++index) {
            // Qt makes radio buttons with the same parent exclusive, so giving each group its own
            // frame keeps the speaker mode and the volume independent of each other.
            auto *option = new QRadioButton(QString::fromLatin1(group.options3[index]), frame);
            option->setObjectName(QString::fromLatin1(group.optionName));
            option->setProperty("Index", index);
            // A radio button takes a click only on its circle and text: a box much wider
            // than its text would leave its centre dead.
            place(option, 180, 240 + index * 255, 2640, 255);
            (this->*group.options).append(option);
        }
    }

    AutoPrintFrame = faxSetupFrame(this, "AutoPrintFrame", "Automatically print incoming faxes");
    place(AutoPrintFrame, 75, 3600, 7356, 684);
    EnableAutoPrint = new QCheckBox(QStringLiteral("Enable Autoprint"), AutoPrintFrame);
    EnableAutoPrint->setObjectName(QStringLiteral("EnableAutoPrint"));
    place(EnableAutoPrint, 180, 270, 2100, 285);
    auto *printerLabel = new QLabel(QStringLiteral("Printer :"), AutoPrintFrame);
    printerLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    place(printerLabel, 2400, 270, 720, 285);
    PrinterList = new QComboBox(AutoPrintFrame);
    PrinterList->setObjectName(QStringLiteral("PrinterList"));
    PrinterList->setAccessibleName(PrinterList->objectName());
    printerLabel->setBuddy(PrinterList);
    place(PrinterList, 3180, 240, 4020, 330);

    // In a group box title a single ampersand marks a shortcut key, so it is doubled to show one.
    Frame4 = faxSetupFrame(this, "Frame4", "Tapi Device Used for Sending && Manually Receiving Faxes");
    place(Frame4, 84, 4335, 7356, 684);
    UseForFax = new QComboBox(Frame4);
    UseForFax->setObjectName(QStringLiteral("UseForFax"));
    UseForFax->setAccessibleName(UseForFax->objectName());
    place(UseForFax, 120, 240, 6624, 330);
    AdvancedButton = new QToolButton(Frame4);
    AdvancedButton->setObjectName(QStringLiteral("AdvancedButton"));
    AdvancedButton->setAccessibleName(QStringLiteral("Advanced Options"));
    AdvancedButton->setToolTip(QStringLiteral("Advanced Options"));
    AdvancedButton->setText(QStringLiteral("..."));
    place(AdvancedButton, 6816, 225, 420, 360);

    StartUpFrame = faxSetupFrame(this, "StartUpFrame", "Answering Calls");
    place(StartUpFrame, 84, 5040, 7344, 510);
    mAutoStart = new QCheckBox(QStringLiteral("Answer Incoming Calls."), StartUpFrame);
    mAutoStart->setObjectName(QStringLiteral("mAutoStart"));
    place(mAutoStart, 180, 210, 2700, 255);
    place(new QLabel(QStringLiteral("Answer after : "), StartUpFrame), 3240, 210, 1260, 255);
    xRings = setupNumberLabel(StartUpFrame, "xRings");
    place(xRings, 4500, 195, 450, 270);
    UpDown2 = upDownArrows(StartUpFrame, "UpDown2", xRings, 1, 10);
    place(UpDown2, 4965, 165, 240, 330);
    place(new QLabel(QStringLiteral("rings"), StartUpFrame), 5295, 210, 900, 255);

    NetworkSetupFrame = faxSetupFrame(this, "NetworkSetupFrame", "Network Setup");
    place(NetworkSetupFrame, 90, 5565, 3405, 765);
    SetupNetworkButton = wrappedCaptionButton(
        NetworkSetupFrame, "SetupNetworkButton", "Press here to adjust the settings for the network parameters.");
    place(SetupNetworkButton, 120, 225, 3165, 450);
    UserSetupFrame = faxSetupFrame(this, "UserSetupFrame", "Users Setup");
    place(UserSetupFrame, 4023, 5565, 3405, 765);
    SetupUsersButton = wrappedCaptionButton(UserSetupFrame, "SetupUsersButton", "Press here to add/edit/delete users");
    place(SetupUsersButton, 120, 225, 3165, 450);

    ServerFrame = faxSetupFrame(this, "ServerFrame", "IP Address or Computer Name of Fax Server");
    place(ServerFrame, 108, 2136, 4128, 912);
    const struct {
        QLineEdit *FaxSetupForm::*field;
        const char *name;
        const char *label;
        int top;
        int width;
    } serverFields[] = {
        { &FaxSetupForm::ServerName, "ServerName", "Address/Name :", 255, 2520 },
        { &FaxSetupForm::TalkPort, "TalkPort", "Port :", 570, 900 },
    };
    for (const auto &entry : serverFields) {
        auto *field = new QLineEdit(ServerFrame);
        field->setObjectName(QString::fromLatin1(entry.name));
        field->setAccessibleName(field->objectName());
        auto *label = new QLabel(QString::fromLatin1(entry.label), ServerFrame);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setBuddy(field);
        place(label, 60, entry.top, 1320, kSetupFieldHeight);
        place(field, 1464, entry.top, entry.width, kSetupFieldHeight);
        this->*entry.field = field;
    }
    // These frames occupy places that other controls use in the basic layout. StartUpFrame reaches
    // from 5040 to 5550 across the buttons at 5175, and ServerFrame starts at 2136 on top of the
    // Telephone row. They stay hidden until applyEditionLayout shows the ones an edition needs and
    // moves the rest out of the way.
    for (QGroupBox *hidden : { StartUpFrame, NetworkSetupFrame, UserSetupFrame, ServerFrame })
        hidden->hide();

    OkButton = dialogButton(this, "OkButton", "&Ok", {});
    OkButton->setDefault(true);
    Command1 = dialogButton(this, "Command1", "&Cancel", {});
    HelpButton = dialogButton(this, "HelpButton", "&Help", {});
    // The buttons are created without a rectangle and placed here, so that their positions are in
    // the record from which moveButtonsBelow works.
    place(OkButton, 2223, 5175, 780, 555);
    place(Command1, 3366, 5175, 780, 555);
    place(HelpButton, 4509, 5175, 780, 555);
    // The width holds for every layout but the workstation's. The height is replaced at the end of
    // applyEditionLayout, once the buttons have their final row.
    m_windowTwips = QSize(7515, 6360);

    connect(UseForFax, &QComboBox::currentIndexChanged, this, &FaxSetupForm::UseForFax_Click);
    connect(OkButton, &QPushButton::clicked, this, &FaxSetupForm::OkButton_Click);
    // Cancel leaves the values of this dialog unsaved, but it does not undo what the advanced
    // dialog has stored, since that one writes to the settings on its own Ok.
    connect(Command1, &QPushButton::clicked, this, &QWidget::hide);
    connect(HelpButton, &QPushButton::clicked, this,
        [] { ShowHelp(gProgramDir + gHelpFile, QStringLiteral("fax setup.htm")); });
    connect(AdvancedButton, &QToolButton::clicked, this, &FaxSetupForm::AdvancedButton_Click);
    connect(SetupNetworkButton, &QPushButton::clicked, this, [this] {
        frmSetupNetwork window(this);
        window.exec();
    });
    connect(SetupUsersButton, &QPushButton::clicked, this, &FaxSetupForm::SetupUsersButton_Click);
}

// The field and its label at a row's height.
void FaxSetupForm::moveRow(QLineEdit *field, int top, int width)
{
    place(field, kSetupFieldLeft, top, width, kSetupFieldHeight);
    // The label ends 60 twips before the field: it spans 0 to 1512, and the field begins at 1572.
    place(m_labels.value(field), 0, top, kSetupFieldLeft - 60, kSetupFieldHeight);
}

void FaxSetupForm::Form_Load()
{
    const bool workstation = isFaxWorkstation();
    if (workstation) {
        Label2->setText(QStringLiteral("The information entered below will show up on the fax cover sheets. ")
            + QStringLiteral("Contact your network supervisor if you don't know the IP address or Computer Name of "
                             "the computer where the Fax Server is installed."));
    } else {
        Label2->setText(
            QStringLiteral("The information entered below will show up on the fax cover sheets and on top of the fax. ")
            + QStringLiteral("\r\n")
            + QStringLiteral(
                " You only need to enter the Outside Line option if you need to dial a prefix to get an outside line. ")
            + QStringLiteral("\r\n")
            + QStringLiteral(" You only need to enter Calling Card if you use a Calling Card."));
    }

    // An unset value is stored as one blank; the box shows it empty (Ok stores trimmed texts).
    FaxName->setText(Conv::trimBlanks(gFaxName));
    FaxCompany->setText(Conv::trimBlanks(gFaxCompany));
    FaxNumber->setText(Conv::trimBlanks(gFaxNumber));
    Telephone->setText(Conv::trimBlanks(gFaxPhone));
    const QString blank = QStringLiteral(" ");
    // These three have no global, so they are read from the settings. The four boxes above show
    // the globals, the same values that sendIdentityToServer later compares with the boxes to see
    // whether anything changed.
    for (const auto &[field, key] :
        { std::pair { FaxLocalID, "localid" }, { OutsideLine, "outsideline" }, { CallingCard, "callingcard" } })
        field->setText(Conv::trimBlanks(Settings::read(kSetupFaxSection, QString::fromLatin1(key), blank)));
    Retries->setText(Settings::read(kSetupFaxSection, QStringLiteral("retries"), QStringLiteral("0")));

    checkSetupOption(
        Speakervolume, Settings::read(kSetupFaxSection, QStringLiteral("speakervolume"), QStringLiteral("0")));
    checkSetupOption(Speakermode, Settings::read(kSetupFaxSection, QStringLiteral("speakermode"), QStringLiteral("0")));

    // The first item added to an empty combo box becomes current and would run UseForFax_Click on
    // a half-filled list. Signals stay off until chooseDevice makes the real choice.
    UseForFax->blockSignals(true);
    // An entry's data is its row in the device table. The placeholder carries 1 and the devices
    // start at row 2, so data above 1 means a real device, which is what the handlers test.
    UseForFax->addItem(kSetupNoFaxDevice, 1);
    for (int row = 2; row <= gPortTable.count(); ++row) {
        if (gPortTable[row].HasFax == kTrue)
            UseForFax->addItem(gPortTable[row].AddressName, row);
    }
    // Once a real device is listed the placeholder goes. From then on some device is always
    // selected, and Ok stores the first one even when no device had been stored before.
    if (UseForFax->count() > 1)
        UseForFax->removeItem(0);
    UseForFax->blockSignals(false);
    chooseDevice(Settings::read(QStringLiteral("settings"), QStringLiteral("faxdevice"), QString()));

    PrinterList->addItems(Fax::printerDevice().installedPrinters());
    const int stored
        = PrinterList->findText(Settings::read(kSetupFaxSection, QStringLiteral("defaultprinter"), QString()),
            Qt::MatchExactly | Qt::MatchCaseSensitive);
    // A stored printer that is no longer installed gives -1 and clears the selection. The check
    // further down then takes the first printer, and Ok stores that one in its place.
    PrinterList->setCurrentIndex(stored);
    EnableAutoPrint->setChecked(
        Settings::read(kSetupFaxSection, QStringLiteral("enableautoprint"), QStringLiteral("0")) == u"1");
    // Without an installed printer the box is cleared and locked, so Ok stores autoprint as 0 and
    // an empty printer name.
    if (PrinterList->count() == 0) {
        EnableAutoPrint->setChecked(false);
        EnableAutoPrint->setEnabled(false);
    } else if (PrinterList->currentIndex() < 0) {
        PrinterList->setCurrentIndex(0);
    }

    // Runs last because the voice and fax layout may choose another entry from the device list,
    // which must be filled by then.
    applyEditionLayout();
}

// The first entry, then the first whose text is the stored one (case counts); the list's
// change handler runs for the choice either way.
void FaxSetupForm::chooseDevice(const QString &stored)
{
    // Qt reports an index change only when the index really differs, so choosing entry 0 while it
    // is already current would not update the Advanced button. Blocking the signal and calling the
    // handler directly runs it exactly once in both cases.
    UseForFax->blockSignals(true);
    const int match = UseForFax->findText(stored, Qt::MatchExactly | Qt::MatchCaseSensitive);
    UseForFax->setCurrentIndex(match >= 0 ? match : 0);
    UseForFax->blockSignals(false);
    UseForFax_Click();
}

void FaxSetupForm::applyEditionLayout()
{
    // Without stored values the rule is to answer, after 4 rings. Any number other than 0 counts
    // as yes.
    auto readAnswerRule = [this](const QString &section, const QString &answerKey, const QString &ringsKey) {
        mAutoStart->setChecked(Conv::val(Settings::read(section, answerKey, QStringLiteral("1"))) != 0);
        xRings->setText(Settings::read(section, ringsKey, QStringLiteral("4")));
    };
    if (isAnswerPhoneEdition()) {
        Frame4->setTitle(QStringLiteral("Tapi Device Used for Answerphone, Sending && Manual Receiving Faxes"));
        readAnswerRule(QStringLiteral("answerphone"), QStringLiteral("answer"), QStringLiteral("rings"));
        StartUpFrame->show();
        moveButtonsBelow(StartUpFrame);
        // Replaces the choice Form_Load made from faxdevice, because in this edition the list
        // stands for answerphonedevice, and Ok stores it there.
        chooseDevice(Settings::read(QStringLiteral("settings"), QStringLiteral("answerphonedevice"), QString()));
    }
    if (isFaxOnlyEdition()) {
        Frame4->setTitle(QStringLiteral("Tapi Device Used for Sending && Receiving Faxes"));
        StartUpFrame->show();
        readAnswerRule(kSetupFaxSection, QStringLiteral("onlyfaxanswer"), QStringLiteral("onlyfaxrings"));
        moveButtonsBelow(StartUpFrame);
    }
    if (isFaxServer()) {
        NetworkSetupFrame->show();
        UserSetupFrame->show();
        // Each move sets the button row anew, so the last one counts. A station that is both
        // fax-only and server first gets 5040 + 510 + 100 = 5650 and then 5565 + 765 + 100 = 6430,
        // below both rows of frames.
        moveButtonsBelow(NetworkSetupFrame);
    }
    if (isFaxWorkstation()) {
        for (QWidget *hidden : std::initializer_list<QWidget *> { AutoPrintFrame, FaxLocalID, labelOf(FaxLocalID),
                 OutsideLine, labelOf(OutsideLine), CallingCard, labelOf(CallingCard), Frame4, Frame1, Frame2, Frame3 })
            hidden->hide();
        ServerFrame->show();
        TalkPort->setText(
            Settings::read(QStringLiteral("networksetup"), QStringLiteral("talksock"), QStringLiteral("6310")));
        ServerName->setText(Settings::read(QStringLiteral("networksetup"), QStringLiteral("servername"), QString()));
        // Telephone must move first, while FaxNumber still holds its old row. It goes to 1800 and
        // FaxNumber then to 1488, the row of the hidden local ID; in the reverse order both would
        // end up at 1488.
        moveRow(Telephone, twips(FaxNumber).top(), kSetupFieldWidth);
        moveRow(FaxNumber, twips(FaxLocalID).top(), kSetupFieldWidth);
        for (QLineEdit *field : { FaxName, FaxCompany })
            moveRow(field, twips(field).top(), kSetupFieldWidth);
        // QRect's right edge is left + width - 1, hence the added 1. The name field ends at 1572 +
        // 2664 = 4236, which with the margin of 300 makes the window 4536 wide and the explanation
        // above it 4236.
        m_windowTwips.setWidth(twips(FaxName).right() + 1 + 300);
        const QRect label = twips(Label2);
        place(Label2, label.left(), label.top(), m_windowTwips.width() - 300, label.height());
        // The shift brings the buttons into the narrower window: their left edges go from 2223,
        // 3366 and 4509 to 723, 1866 and 3009.
        moveButtonsBelow(ServerFrame, 1500);
    }
    // Must follow all moves, since the height is taken from the button row. With the buttons at
    // 5650 the window is 5650 + 555 + 550 = 6755 high.
    m_windowTwips.setHeight(twips(HelpButton).bottom() + 1 + kSetupBottomGap);
    setFixedSize(twipsRect(0, 0, m_windowTwips.width(), m_windowTwips.height()).size());
}

void FaxSetupForm::moveButtonsBelow(const QWidget *frame, int leftShift)
{
    const QRect below = twips(frame);
    // The new top depends on the frame alone, so repeated calls do not add up. The left shift
    // does, because it is taken from each button's current position.
    const int top = below.top() + below.height() + kSetupBelowFrameGap;
    for (QPushButton *button : { OkButton, Command1, HelpButton }) {
        const QRect at = twips(button);
        place(button, at.left() - leftShift, top, at.width(), at.height());
    }
}

void FaxSetupForm::UseForFax_Click()
{
    // With nothing selected the data converts to 0, so the button is disabled then as well as for
    // the placeholder.
    AdvancedButton->setEnabled(UseForFax->currentData().toInt() > 1);
}

void FaxSetupForm::AdvancedButton_Click()
{
    const int row = UseForFax->currentData().toInt();
    if (row > 1)
        showFaxSetupAdvanced(row - 1, this);
}

void FaxSetupForm::SetupUsersButton_Click()
{
    auto list = std::make_unique<SelectMailboxForm>(this);
    // The mailbox selection window serves here as the list of users. Nothing is to be picked, so
    // Ok is hidden and the remaining button reads Close.
    list->OkButton->hide();
    list->CancelButton->setText(QStringLiteral("Close"));
    list->showModal();
}

void FaxSetupForm::OkButton_Click()
{
    if (isFaxWorkstation()) {
        // The dialog is not hidden here. After a refused address it stays open for correction, and
        // after an accepted one sendIdentityToServer decides whether it closes.
        if (storeWorkstationSettings())
            sendIdentityToServer();
        return;
    }
    storeStationSettings();
    hide();
}

void FaxSetupForm::storeStationSettings()
{
    // The globals are set along with the settings because Form_Load fills these four boxes from
    // the globals; without this, reopening the dialog would show the old values.
    gFaxName = Conv::trimBlanks(FaxName->text());
    gFaxCompany = Conv::trimBlanks(FaxCompany->text());
    gFaxNumber = Conv::trimBlanks(FaxNumber->text());
    gFaxPhone = Conv::trimBlanks(Telephone->text());
    for (const FaxSetupTextField &entry : kFaxSetupTextFields)
        Settings::write(
            kSetupFaxSection, QString::fromLatin1(entry.key), Conv::trimBlanks((this->*entry.field)->text()));
    Settings::write(kSetupFaxSection, QStringLiteral("retries"), Conv::trimBlanks(Retries->text()));
    Settings::write(kSetupFaxSection, QStringLiteral("defaultprinter"), PrinterList->currentText());
    Settings::write(kSetupFaxSection, QStringLiteral("enableautoprint"), setupCheckText(EnableAutoPrint->isChecked()));
    Settings::write(kSetupFaxSection, QStringLiteral("speakervolume"),
        setupOptionValue(Speakervolume, QStringLiteral("speakervolume")));
    Settings::write(
        kSetupFaxSection, QStringLiteral("speakermode"), setupOptionValue(Speakermode, QStringLiteral("speakermode")));

    // In the voice and fax edition the list holds the answerphone's device, which is stored under
    // its own key below, so faxdevice keeps its value.
    if (!isAnswerPhoneEdition())
        Settings::write(QStringLiteral("settings"), QStringLiteral("faxdevice"), UseForFax->currentText());
    if (isFaxOnlyEdition())
        storeAnswerRule(kSetupFaxSection, QStringLiteral("onlyfaxanswer"), QStringLiteral("onlyfaxrings"));
    if (isAnswerPhoneEdition()) {
        storeAnswerRule(QStringLiteral("answerphone"), QStringLiteral("answer"), QStringLiteral("rings"));
        const QString device = UseForFax->currentText();
        // The old name has to be read before the new one is written, or the two would be equal and
        // the restart message would never appear.
        if (device != Settings::read(QStringLiteral("settings"), QStringLiteral("answerphonedevice"), QString())) {
            Settings::write(QStringLiteral("settings"), QStringLiteral("answerphonedevice"), device);
            Msg::messageBox(kSetupRestartText, Msg::OkOnly, Msg::NoIcon, QString(), this);
        }
    }
}

// The lines read the answer rule when they start: a change asks for a restart.
void FaxSetupForm::storeAnswerRule(const QString &section, const QString &answerKey, const QString &ringsKey)
{
    const bool answer = mAutoStart->isChecked();
    // Compared before the writes below, for afterwards the stored values would match the controls.
    // The defaults are the ones used at load, so an untouched rule that was never stored does not
    // count as a change.
    const bool changed = Settings::read(section, ringsKey, QStringLiteral("4")) != xRings->text()
        || Conv::val(Settings::read(section, answerKey, QStringLiteral("1"))) != (answer ? 1 : 0);
    if (changed)
        Msg::messageBox(kSetupRestartText, Msg::OkOnly, Msg::NoIcon, QString(), this);
    Settings::write(section, answerKey, setupCheckText(answer));
    Settings::write(section, ringsKey, xRings->text());
}

// The server's address, checked in order; false, with nothing stored, when one is refused.
bool FaxSetupForm::storeWorkstationSettings()
{
    const QString port = TalkPort->text();
    QString refusal;
    // The port is the field at fault in the first two checks; only the missing server name moves
    // the focus elsewhere. An empty refusal after the chain means that everything passed.
    QLineEdit *field = TalkPort;
    if (!Conv::isNumeric(port)) {
        // The range check comes second because it needs a number: letters are refused here, while
        // 70000 passes this test and fails the next.
        refusal = QStringLiteral("The port number must be numerical");
    } else if (Conv::val(port) < 1 || Conv::val(port) > 65535) {
        refusal = QStringLiteral("The port number must be a value between 1 and 65535");
    } else if (ServerName->text().isEmpty()) {
        refusal = QStringLiteral("You must enter the address of the Network Fax Server");
        field = ServerName;
    }
    if (!refusal.isEmpty()) {
        Msg::messageBox(refusal, Msg::OkOnly, Msg::NoIcon, QString(), this);
        field->setFocus();
        return false;
    }
    // Compares with the address the running program holds, which this method leaves as it is. The
    // new values go to the settings only, hence the request to restart.
    if (ServerName->text() != gServerName || port != gServerPort)
        Msg::messageBox(QStringLiteral("Please restart the Workstation for the network settings to take effect"),
            Msg::OkOnly, Msg::NoIcon, QString(), this);
    Settings::write(QStringLiteral("networksetup"), QStringLiteral("talksock"), port);
    Settings::write(QStringLiteral("networksetup"), QStringLiteral("servername"), ServerName->text());
    return true;
}

// A workstation's identity lives on the fax server. The globals change before the request
// goes out; when the progress window closes without the server's answer (the link hides
// this dialog only on the answer) they are put back, so that the next Ok sends again.
void FaxSetupForm::sendIdentityToServer()
{
    const QString name = Conv::trimBlanks(FaxName->text());
    const QString company = Conv::trimBlanks(FaxCompany->text());
    const QString fax = Conv::trimBlanks(FaxNumber->text());
    const QString phone = Conv::trimBlanks(Telephone->text());
    // Trimmed texts are compared, so added blanks do not count as a change. When nothing differs
    // the dialog closes without troubling the server, even while there is no connection.
    if (name == gFaxName && company == gFaxCompany && fax == gFaxNumber && phone == gFaxPhone) {
        hide();
        return;
    }
    if (mainWindowStationState() != kSetupStationConnected) {
        Msg::messageBox(QStringLiteral("Please note that any changes made to Name, Company Name, Fax or Phone Number "
                                       "will not be stored because there is currently no connection with the Fax "
                                       "Server"),
            Msg::OkOnly, Msg::NoIcon, QString(), this);
        hide();
        return;
    }
    // The order name, company, fax, phone must match the indexes used to restore the globals at
    // the end.
    const QStringList previous { gFaxName, gFaxCompany, gFaxNumber, gFaxPhone };
    gFaxName = name;
    gFaxCompany = company;
    gFaxNumber = fax;
    gFaxPhone = phone;
    mainWindowStationSend(storeSettingsRequest(gFaxName, gFaxCompany, gFaxNumber, gFaxPhone));
    frmWrkProgress *progress = form<frmWrkProgress>();
    progress->Label1->setText(QStringLiteral("Storing Settings"));
    // Blocks here while its event loop keeps running, so the server's answer can still arrive. The
    // request has to go out and the caption has to be set before this call.
    progress->exec();
    if (isHidden())
        return;
    // Without this step the globals would equal the boxes, and the next Ok would take the
    // nothing-changed path and close the dialog without sending. The boxes themselves keep what
    // the operator typed.
    gFaxName = previous[0];
    gFaxCompany = previous[1];
    gFaxNumber = previous[2];
    gFaxPhone = previous[3];
}

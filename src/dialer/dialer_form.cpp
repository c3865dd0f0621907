/*
 * Builds the dialer window, fits it to the running edition, and turns clicks and keys into
 * dialling, hanging up and digits for the call. The constructor makes timers and controls first,
 * places them from a table in twips, and then Form_Load rearranges them, reading positions back
 * from the live widgets. The dial button's "tag" property says what its next press means, and the
 * call and fax methods change it through setDialButton. Toolbar buttons do no work of their own
 * but click the matching button of the window, hidden or not. Status texts pass through
 * setDialStatus, which stays silent while an end reason is held.
 */
#include "dialer/dialer_form.h"

#include "dialer/dialer_ring.h"

#include "core/app_state.h"
#include "core/debug_log.h"
#include "core/edition_and_units.h"
#include "core/end_process.h"
#include "core/port_record.h"
#include "core/routines.h"
#include "core/settings.h"
#include "core/timer.h"
#include "dialer/chat_boxes.h"
#include "dialer/dialer_board.h"
#include "dialer/dialer_place.h"
#include "dialer/directory_service.h"
#include "doors/main_window_calls.h"
#include "messages/message_counts.h"
#include "phonebook/phone_book_table.h"
#include "session/line_session.h"
#include "telephony/tapi2.h"
#include "widgets/message_box.h"
#include "widgets/pictures.h"
#include "widgets/screen_fit.h"
#include "widgets/waiting_windows.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScreen>
#include <QToolBar>
#include <QWindow>

namespace {

// The keypad's characters by button index; the last is the flash.
const char *const kDialButtonTags[] = { "1", "2", "3", "4", "5", "6", "7", "8", "9", "*", "0", "#", "!" };
// Index of the last entry in kDialButtonTags. The loop that creates the keypad includes it; the
// loop that places the digit grid stops before it, since kDesign places the flash button.
const int kFlashButton = 12;
// The characters RemoveAlpha keeps, and the ones a key press may both add to the number and send
// to a running call.
const QString kDialable = QStringLiteral("0123456789#*,!-");
// 1440 twips make an inch, so at 96 pixels an inch one pixel is 15 twips.
const int kTwipsPerPixel = 15;

// The pictures of ImageList1: its key, then the picture drawn for it.
const std::pair<const char *, const char *> kImageList[] = { { "dial", "dial" }, { "mail", "mail" },
    { "nomail", "nomail" }, { "hangup", "hangup" }, { "record", "recordgreeting" }, { "stop", "stop" },
    { "modem", "modem" }, { "phonebook", "phonebook" }, { "cancelfax", "hangup" }, { "lt", "lt" } };

// The key becomes the action's object name, by which toolbarButton finds it and
// Toolbar1_ButtonClick chooses the button to press. The picture name goes straight to picture()
// and need not be a key of ImageList1.
struct DialerToolbarButton {
    const char *key;
    const char *caption;
    const char *picture;
};

// Toolbar1's buttons; the messages button shows the mail picture of the moment.
const DialerToolbarButton kToolbarButtons[] = { { "sendfax", "Send", "sendfax" },
    { "receivefax", "Rec.", "receivefax" }, { "cancelfax", "Cancel", "hangup" }, { "messages", "Msgs.", "nomail" },
    { "phonebook", "P. Book", "phonebook" }, { "setup", "Setup", "buttonsetup" }, { "help", "Help", "help" } };

// Its key must also stand in kToolbarButtons: letKeyboardReachToolbar uses the action it looks up
// without testing for null.
struct ToolbarKey {
    const char *key;
    const char *shortcut;
    const char *toolTip;
};

// The keys of Toolbar1's buttons, free of the window's other keys, and what each button does.
const ToolbarKey kToolbarKeys[] = { { "sendfax", "Alt+S", "Send a Fax" }, { "receivefax", "Alt+R", "Receive a Fax" },
    { "cancelfax", "Alt+C", "Cancel Fax" }, { "messages", "Alt+M", "View Messages" },
    { "phonebook", "Alt+P", "Opens the Phonebook" }, { "setup", "Alt+E", "Setup" }, { "help", "F1", "Help" } };

// What a screen reader says for each control: a name a person understands. The keypad's
// buttons say their character and the dial button its role of the moment.
const std::pair<const char *, const char *> kSpokenNames[] = { { "NumberToDial", "Number to dial" },
    { "DialStatus", "Status" }, { "Image1", "Website" }, { "MinButton1", "Minimize" }, { "MaxButton1", "Close" },
    { "Phonebookbutton", "Phone book" }, { "AddThoPhoneBookButton", "Add to phone book" },
    { "ModemButton", "Select device" }, { "HelpButton", "Help" }, { "MainButton", "Main screen" },
    { "SendFaxButton", "Send a fax" }, { "ReceiveFaxButton", "Receive a fax" }, { "MailButton", "View messages" },
    { "RecordConversationButton", "Record conversation" }, { "BackButton", "Backspace" }, { "DialButton12", "Flash" },
    { "SpeakerPhone", "Speakerphone" }, { "SpeakerButton", "Speaker on" }, { "MuteButton", "Mute" },
    { "VolumeUpButton", "Speaker volume up" }, { "VolumeDownButton", "Speaker volume down" },
    { "MicupButton", "Microphone volume up" }, { "MicDownButton", "Microphone volume down" },
    { "VolumeVolume", "Speaker volume" }, { "MicVolume", "Microphone volume" }, { "Label3", "Speaker" },
    { "Label1", "Microphone" }, { "ChatButton", "Chat" }, { "ResultBox", "Chat history" },
    { "TextBoxIn", "Chat message" }, { "TransmitButton", "Send message" } };

// Gives an empty string for a control missing from the table, such as the digit buttons, whose
// name createKeypad then sets to their character.
QString spokenName(const QString &objectName)
{
    // The names are compared exactly, case included, so a renamed control needs its row here and
    // in kDesign renamed with it.
    for (const auto &[name, spoken] : kSpokenNames) {
        if (objectName == QLatin1String(name))
            return QString::fromLatin1(spoken);
    }
    return QString();
}

// The name is the control's object name. placeAtDesign finds the widget by it and uses the result
// untested, so each row needs a control that was created and named before placing.
struct DesignPlace {
    const char *name;
    int left, top, width, height;
};

// Where each control stands at design, in twips.
const DesignPlace kDesign[] = {
    { "Image1", 120, 60, 480, 480 },
    { "TitleLabel", 660, 60, 2400, 600 },
    { "MinButton1", 10504, 60, 288, 288 },
    { "MaxButton1", 10812, 60, 288, 288 },
    { "NumberToDial", 120, 600, 2175, 660 },
    // Two lines high: a status longer than the narrow column wraps.
    { "DialStatus", 120, 1290, 2175, 540 },
    // The dial button takes most of its row, wide enough for each caption with its picture.
    { "DialButton12", 120, 3960, 375, 465 },
    { "BackButton", 525, 3960, 375, 465 },
    { "DialHangupButton", 930, 3960, 1365, 465 },
    { "Label3", 120, 4560, 390, 300 },
    { "VolumeDownButton", 510, 4560, 330, 300 },
    { "VolumeVolume", 840, 4560, 300, 300 },
    { "VolumeUpButton", 1140, 4560, 330, 300 },
    { "SpeakerButton", 1500, 4560, 795, 300 },
    { "LevelSeparator", 120, 4890, 2175, 15 },
    { "Label1", 120, 4920, 390, 300 },
    { "MicDownButton", 510, 4920, 330, 300 },
    { "MicVolume", 840, 4920, 300, 300 },
    { "MicupButton", 1140, 4920, 330, 300 },
    { "MuteButton", 1500, 4920, 795, 300 },
    { "SpeakerPhone", 120, 5280, 1680, 300 },
    { "ChatButton", 855, 5280, 615, 420 },
    { "RecordConversationButton", 1815, 5280, 480, 420 },
    { "ButtonSeparator", 120, 5760, 2175, 15 },
    { "Phonebookbutton", 120, 5820, 480, 420 },
    { "AddThoPhoneBookButton", 660, 5820, 480, 420 },
    { "ModemButton", 1200, 5820, 480, 420 },
    { "HelpButton", 1740, 5820, 480, 420 },
    { "SendFaxButton", 2520, 600, 1200, 480 },
    { "ReceiveFaxButton", 2520, 1140, 1200, 480 },
    { "MailButton", 2520, 1680, 1200, 480 },
    { "MainButton", 2520, 2220, 1200, 480 },
    { "PreviewFrame", 2520, 600, 3240, 2580 },
    { "OtherPartyFrame", 2520, 3240, 3240, 2580 },
    { "ChatFrame", 5880, 600, 3300, 5400 },
    { "Toolbar1", 120, 6000, 4000, 600 },
};
// The design size, 745 by 424 pixels, is only the starting point: the edition layouts called from
// Form_Load set a narrower window.
const int kDesignWidth = 11175;
const int kDesignHeight = 6360;

// Rounds to the nearest pixel, so small differences in twips can vanish: 10504 / 15 = 700.27 gives
// 700, the same pixel as 10500.
int pixels(int twips)
{
    return qRound(double(twips) / kTwipsPerPixel);
}

// Exact, unlike pixels(): a pixel count turned into twips and back is unchanged, but a design
// value may not be. 10504 twips become 700 pixels and read back as 10500.
int twips(int pixels)
{
    return pixels * kTwipsPerPixel;
}

// Position and size are rounded separately, so a right edge can land one pixel away from the
// rounded sum of left and width.
void place(QWidget *control, int left, int top, int width, int height)
{
    control->setGeometry(pixels(left), pixels(top), pixels(width), pixels(height));
}

// Reads where the control stands now, not its place in kDesign, so the result depends on which
// layout steps have already run. It counts from the parent's left edge.
int leftOf(const QWidget *control)
{
    return twips(control->x());
}

int topOf(const QWidget *control)
{
    return twips(control->y());
}

int widthOf(const QWidget *control)
{
    return twips(control->width());
}

int heightOf(const QWidget *control)
{
    return twips(control->height());
}

// Used to stack controls. Image1 placed at 50 twips lands on pixel 3 and reads back as 45; with
// its height of 480 the bottom is 525.
int bottomOf(const QWidget *control)
{
    return topOf(control) + heightOf(control);
}

// Keeps the vertical position in pixels, so repeated moves add no rounding there.
void moveLeft(QWidget *control, int left)
{
    control->move(pixels(left), control->y());
}

// What a press of the dial button does, by its tag: a fax running cancels, any tag but these
// hangs up.
QString dialButtonCaption(const QString &tag)
{
    // The match is exact: "Dial" gets its own caption, while a lower-case "dial" would fall
    // through to "Hangup". Both fax tags share one caption because pressing the button cancels
    // either kind.
    const struct {
        const char *tag;
        const char *caption;
    } captions[] = {
        { "Dial", "Dial" },
        { "Pickup", "Pickup" },
        { "sendfax", "Cancel Fax" },
        { "receivefax", "Cancel Fax" },
    };
    for (const auto &row : captions) {
        if (tag == QLatin1String(row.tag))
            return QString::fromLatin1(row.caption);
    }
    return QStringLiteral("Hangup");
}

// The dial button's caption as words a screen reader says.
QString spokenDialButtonName(const QString &tag)
{
    const QString caption = dialButtonCaption(tag);
    if (caption == u"Hangup")
        return QStringLiteral("Hang up");
    if (caption == u"Pickup")
        return QStringLiteral("Pick up");
    return caption;
}

// The editions whose only window is the dialer, the main window staying hidden.
bool dialerIsTheProgramsWindow()
{
    return editionIn({ 1, 5, 6, 7, 9, 11 });
}

// Settings are kept as text, so callers compare switches with "0" or "1" and must pass a default
// in the same form.
QString ipDialerSetting(const QString &key, const QString &defaultValue)
{
    return Settings::read(QStringLiteral("ipdialer"), key, defaultValue);
}

QString dialerSetting(const QString &key, const QString &defaultValue)
{
    return Settings::read(QStringLiteral("settings"), key, defaultValue);
}

} // namespace

// The order of the steps matters. Pictures are loaded before createControls, which already sets
// the dial button's icon; the toolbar exists before showMailPicture, which also changes its
// messages button; and the controls stand at their design places before Form_Load, whose layouts
// measure them. dialerLoaded is told last, once the window is complete.
DialerForm::DialerForm(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("DialerForm"));
    setWindowTitle(QStringLiteral("Zr Dialer"));
    // Its own minimise and close buttons stand top right instead of the system's.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    setAutoFillBackground(true);
    // Child widgets inherit this palette, which gives the labels white text on black. Button
    // captions use another colour role, so createToolbar sets its own.
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    black.setColor(QPalette::WindowText, Qt::white);
    setPalette(black);
    // ImageList1 is looked up by key with value(), so a key missing here gives an empty icon and
    // no error.
    for (const auto &[key, pictureKey] : kImageList)
        ImageList1.insert(QString::fromLatin1(key), picture(QString::fromLatin1(pictureKey)));
    m_ring = new DialerRing(this);
    m_ownCall = std::make_unique<DialerCall>();
    // Claimed before Form_Load, which adds this place's offset when it centres the window.
    m_place = DialerPlace::claim(this);
    createTimers();
    createControls();
    connectCallHandling();
    createKeypad();
    createLevelControls();
    createToolbar();
    connectSideButtons();
    // The dial button is created before the number box, so without this Tab would not lead from
    // the number to the button that dials it.
    setTabOrder(NumberToDial, DialHangupButton);
    // Taken when the window first becomes active.
    NumberToDial->setFocus();
    showMailPicture(QStringLiteral("nomail"));
    placeAtDesign();
    Form_Load();
    dialerLoaded(this);
}

// Tells the listener while the child controls still exist: Qt deletes them only after this body
// has run.
DialerForm::~DialerForm()
{
    dialerUnloaded(this);
}

// Timer1 is created switched on and its handler switches it off, so it acts once after start.
// DirectoryTimer is created off; closing the IP setup dialog is one place that switches it on.
// These two are the ones that get their tick handler here.
void DialerForm::createTimers()
{
    Timer1 = new Timer(QStringLiteral("Timer1"), this, 2000, true);
    connect(Timer1, &Timer::tick, this, [this] { Timer1_Timer(); });
    RejectTimer = new Timer(QStringLiteral("RejectTimer"), this, 4000, false);
    RelaxTimer = new Timer(QStringLiteral("RelaxTimer"), this, 800, false);
    // Created without an interval: Form_Load sets it from the "busy" setting.
    BusyOrHangupTimer = new Timer(QStringLiteral("BusyOrHangupTimer"), this);
    TransmitIDTimer = new Timer(QStringLiteral("TransmitIDTimer"), this, 1000, false);
    SetCameraWindowTimer = new Timer(QStringLiteral("SetCameraWindowTimer"), this, 3000, false);
    DirectoryTimer = new Timer(QStringLiteral("DirectoryTimer"), this, 5000, false);
    connect(DirectoryTimer, &Timer::tick, this, [this] { DirectoryTimer_Timer(); });
    Inet1 = new DirectoryService(this);
    Blubtimer = new Timer(QStringLiteral("Blubtimer"), this, 500, false);
}

// Makes a button owned by the window. The name serves three purposes: finding the control, placing
// it from kDesign and looking up its spoken name. A button made with a new name stays unplaced
// until kDesign has a row for it.
QPushButton *DialerForm::addButton(const char *name, const QString &caption, const QString &toolTip)
{
    auto *button = new QPushButton(caption, this);
    named(button, name);
    if (!toolTip.isEmpty())
        button->setToolTip(toolTip);
    return button;
}

// The object name is set first because the spoken name is looked up by it.
void DialerForm::named(QWidget *control, const char *name)
{
    control->setObjectName(QString::fromLatin1(name));
    control->setAccessibleName(spokenName(control->objectName()));
}

// Creates the controls without placing them; placeAtDesign does that later through their object
// names. The dial button comes first, since setDialButton works on it directly.
void DialerForm::createControls()
{
    DialHangupButton = addButton("DialHangupButton", QString());
    setDialButton(QStringLiteral("Dial"), QStringLiteral("dial"));
    NumberToDial = new QPlainTextEdit(this);
    named(NumberToDial, "NumberToDial");
    // Tab would otherwise type a tab character into the number instead of moving on to the dial
    // button.
    NumberToDial->setTabChangesFocus(true);
    // Sends each key press through eventFilter first, which lets Return dial and keeps undialable
    // characters out.
    NumberToDial->installEventFilter(this);
    DialStatus = new QLabel(this);
    named(DialStatus, "DialStatus");
    DialStatus->setWordWrap(true);
    TitleLabel = new QLabel(this);
    named(TitleLabel, "TitleLabel");
    // Stays hidden unless layOutToolbarWindow shows it.
    TitleLabel->hide();
    Image1 = addButton("Image1", QString());
    // A flat picture shows no focus: while it has the focus it stands out as a button.
    Image1->setFlat(true);
    // The filter hears the focus arriving and leaving, and switches the flat look off and on.
    Image1->installEventFilter(this);
    Image1->setIcon(picture(QStringLiteral("dial")));
    MinButton1 = addButton("MinButton1", QStringLiteral("_"));
    MaxButton1 = addButton("MaxButton1", QStringLiteral("x"));
    // The window has no frame: these two stand for the system's buttons.
    connect(MinButton1, &QPushButton::clicked, this, [this] { showMinimized(); });
    // Calls the close logic directly instead of close(), passing true because a press here is
    // always the user's. The answer is not needed: hiding or exiting has already been done inside.
    connect(MaxButton1, &QPushButton::clicked, this, [this] { Form_QueryUnload(true); });
    Phonebookbutton = addButton("Phonebookbutton", QString(), QStringLiteral("Opens the Phonebook"));
    Phonebookbutton->setIcon(picture(QStringLiteral("phonebook")));
    AddThoPhoneBookButton
        = addButton("AddThoPhoneBookButton", QStringLiteral("+"), QStringLiteral("Add current number to phonebook"));
    ModemButton = addButton("ModemButton", QString(), QStringLiteral("Select Device"));
    ModemButton->setIcon(picture(QStringLiteral("buttonsetup")));
    HelpButton = addButton("HelpButton", QStringLiteral("?"), QStringLiteral("Help"));
    MainButton = addButton("MainButton", QString(), QStringLiteral("Opens Main Screen"));
    MainButton->setIcon(picture(QStringLiteral("script")));
    SendFaxButton = addButton("SendFaxButton", QString(), QStringLiteral("Send a Fax"));
    SendFaxButton->setIcon(picture(QStringLiteral("sendfax")));
    ReceiveFaxButton = addButton("ReceiveFaxButton", QString(), QStringLiteral("Receive a Fax"));
    ReceiveFaxButton->setIcon(picture(QStringLiteral("receivefax")));
    ReceiveFaxButton->setEnabled(false);
    MailButton = addButton("MailButton", QString(), QStringLiteral("View Messages"));
    connect(MailButton, &QPushButton::clicked, this, [] { mainWindowViewMessages(); });
    RecordConversationButton = addButton("RecordConversationButton", QString(), QStringLiteral("Record Conversation"));
    RecordConversationButton->setProperty("tag", QStringLiteral("stopped"));
    RecordConversationButton->setEnabled(false);
    createChatPanel();
    PreviewFrame = new QGroupBox(QStringLiteral("My Camera"), this);
    named(PreviewFrame, "PreviewFrame");
    PreviewFrame->hide();
    // A child of the frame, so its place counts from the frame's corner and it is shown and hidden
    // together with the frame.
    PreviewBox = new QWidget(PreviewFrame);
    named(PreviewBox, "PreviewBox");
    OtherPartyFrame = new QGroupBox(QStringLiteral("Other Party"), this);
    named(OtherPartyFrame, "OtherPartyFrame");
    OtherPartyFrame->hide();
    OtherPartyBox = new QWidget(OtherPartyFrame);
    named(OtherPartyBox, "OtherPartyBox");
    // Loops over the addresses of the two members, so the new lines are stored in the members
    // themselves and not in copies of the pointers.
    for (QFrame **line : { &LevelSeparator, &ButtonSeparator }) {
        *line = new QFrame(this);
        (*line)->setFrameShape(QFrame::HLine);
    }
    named(LevelSeparator, "LevelSeparator");
    named(ButtonSeparator, "ButtonSeparator");
}

// Fills the toolbar in every edition, though only layOutToolbarWindow shows it. The other editions
// still need its actions, because showMailPicture and the fax methods change them whether they are
// visible or not.
void DialerForm::createToolbar()
{
    Toolbar1 = new QToolBar(this);
    named(Toolbar1, "Toolbar1");
    makeCompactToolbar(Toolbar1, 16, 0);
    // Captions in white, readable on the black window; the button under the pointer lights
    // up dark grey, not white, so its caption stays readable there too.
    QPalette captions = Toolbar1->palette();
    captions.setColor(QPalette::ButtonText, Qt::white);
    captions.setColor(QPalette::Disabled, QPalette::ButtonText, Qt::gray);
    captions.setColor(QPalette::Button, QColor(0x40, 0x40, 0x40));
    Toolbar1->setPalette(captions);
    for (const DialerToolbarButton &entry : kToolbarButtons) {
        QAction *button
            = Toolbar1->addAction(picture(QString::fromLatin1(entry.picture)), QString::fromLatin1(entry.caption));
        // This name is the button's identity: the click handler and toolbarButton both go by it,
        // not by the caption.
        button->setObjectName(QString::fromLatin1(entry.key));
    }
    // Off until showFaxRunning enables it; showFaxEnded turns it off again.
    toolbarButton(QStringLiteral("cancelfax"))->setEnabled(false);
    // One connection serves all the buttons, since the signal hands over the action that was
    // triggered.
    connect(Toolbar1, &QToolBar::actionTriggered, this,
        [this](QAction *button) { Toolbar1_ButtonClick(button->objectName()); });
    Toolbar1->hide();
}

// Creates 13 buttons, indexes 0 to 12, in the order of kDialButtonTags: index 9 is the star, 10
// the zero and 11 the hash. They are appended in that order, so a position in DialButton is also
// the index given to DialButton_Click.
void DialerForm::createKeypad()
{
    for (int index = 0; index <= kFlashButton; ++index) {
        const QString tag = QString::fromLatin1(kDialButtonTags[index]);
        auto *button = new QPushButton(tag, this);
        const QByteArray name = "DialButton" + QByteArray::number(index);
        named(button, name.constData());
        // The flash button keeps the name "Flash" from kSpokenNames, as its own character says
        // nothing to a listener.
        if (index != kFlashButton)
            button->setAccessibleName(tag);
        button->setProperty("tag", tag);
        connect(button, &QPushButton::clicked, this, [this, index] { DialButton_Click(index); });
        DialButton.append(button);
    }
    DialButton[kFlashButton]->setToolTip(QStringLiteral("Flash/Recall"));
    BackButton = addButton("BackButton", QString(), QStringLiteral("Backspace"));
    BackButton->setIcon(picture(QStringLiteral("lt")));
    connect(BackButton, &QPushButton::clicked, this, [this] { BackButton_Click(); });
}

// Creates the speakerphone box and the two rows of level controls, and connects the level controls
// last, when all of them exist.
void DialerForm::createLevelControls()
{
    SpeakerPhone = new QCheckBox(QStringLiteral("Speakerphone"), this);
    named(SpeakerPhone, "SpeakerPhone");
    // clicked, unlike toggled, is not sent when code calls setChecked. Code that ticks the box
    // must therefore call SpeakerPhone_Click itself, as takeSavedSpeakerphoneChoice does.
    connect(SpeakerPhone, &QCheckBox::clicked, this, [this] { SpeakerPhone_Click(); });
    SpeakerButton = new QCheckBox(QStringLiteral("On"), this);
    SpeakerButton->setToolTip(QStringLiteral("Turn Speaker on/off when making a call"));
    named(SpeakerButton, "SpeakerButton");
    MuteButton = new QCheckBox(QStringLiteral("Mute"), this);
    MuteButton->setToolTip(QStringLiteral("Mute when making a call"));
    named(MuteButton, "MuteButton");
    VolumeUpButton = new QPushButton(QStringLiteral("+"), this);
    named(VolumeUpButton, "VolumeUpButton");
    VolumeDownButton = new QPushButton(QStringLiteral("-"), this);
    named(VolumeDownButton, "VolumeDownButton");
    MicupButton = new QPushButton(QStringLiteral("+"), this);
    named(MicupButton, "MicupButton");
    MicDownButton = new QPushButton(QStringLiteral("-"), this);
    named(MicDownButton, "MicDownButton");
    VolumeVolume = newLevelLabel("VolumeVolume");
    MicVolume = newLevelLabel("MicVolume");
    Label3 = new QLabel(QStringLiteral("Spk"), this);
    named(Label3, "Label3");
    Label1 = new QLabel(QStringLiteral("Mic"), this);
    named(Label1, "Label1");
    connectLevelControls();
}

// Sets the visible text and the accessible description together and then reports the change. The
// accessible name is left alone, so it keeps saying what the label is for while the description
// carries its value.
void DialerForm::showText(QLabel *label, const QString &text)
{
    label->setText(text);
    label->setAccessibleDescription(text);
    tellLevelChanged(label);
}

// Puts every control at its design place, whatever the edition. The edition layouts rely on this
// as their starting point.
void DialerForm::placeAtDesign()
{
    for (const DesignPlace &design : kDesign)
        place(findChild<QWidget *>(QString::fromLatin1(design.name)), design.left, design.top, design.width,
            design.height);
    // Three columns 735 twips apart and four rows 525 apart. Index 7, the "8", has column 7 % 3 =
    // 1 and row 7 / 3 = 2, so it stands at 120 + 735 = 855 and 1860 + 1050 = 2910.
    for (int index = 0; index < kFlashButton; ++index)
        place(DialButton[index], 120 + (index % 3) * 735, 1860 + (index / 3) * 525, 675, 465);
    // These coordinates count from the surrounding frame, not from the window.
    for (QWidget *box : { static_cast<QWidget *>(PreviewBox), static_cast<QWidget *>(OtherPartyBox) })
        place(box, 120, 300, 3000, 2160);
    place(ResultBox, 120, 300, 3060, 3900);
    place(TextBoxIn, 120, 4260, 2300, 900);
    place(TransmitButton, 2500, 4260, 680, 900);
    setWindowSize(kDesignWidth, kDesignHeight);
}

// Fixes the size, so a later change must come through here or another setFixed call; an ordinary
// resize would have no effect.
void DialerForm::setWindowSize(int width, int height)
{
    setFixedSize(pixels(width), pixels(height));
}

// The height goes through twips and back without loss, so it stays the same to the pixel.
void DialerForm::setWindowWidth(int width)
{
    setWindowSize(width, twips(this->height()));
}

// Resets the call state and applies one layout: the first branch that matches the edition wins,
// and an edition matching none keeps the design layout.
void DialerForm::Form_Load()
{
    // Reset before the status is cleared, because setDialStatus returns at once while
    // state.EndReasonHeld is set.
    state = DialerState();
    SpeakerPhone->setChecked(false);
    SpeakerPhone->setEnabled(false);
    setDialStatus(QString());
    // The setting is in seconds and the timer wants milliseconds: "5" gives 5000 and "2.5" gives
    // 2500. Text that is not a number reads as 0.
    BusyOrHangupTimer->setInterval(int(dialerSetting(QStringLiteral("busy"), QStringLiteral("5")).toDouble() * 1000));
    if (isVoiceModemEdition())
        fitWidthToSideButtons();
    else if (isAnswerPhoneEdition())
        layOutAnswerPhone();
    else if (editionIn({ 1, 5, 9 }))
        layOutToolbarWindow();
    else if (isIpPhoneEdition())
        layOutIpPhone();
    // Must follow the layouts, since centring uses the window's final size. The available area
    // leaves out the taskbar and similar strips.
    if (QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center() + DialerPlace::offsetOf(m_place));
}

void DialerForm::layOutAnswerPhone()
{
    MainButton->hide();
    fitWidthToSideButtons();
    showModemButtonAsSetup();
}

// The window ends just right of its top-right buttons, which stand right above the column of
// side buttons: the frames right of that column stay hidden in these editions.
void DialerForm::fitWidthToSideButtons()
{
    // With the design places this is 2520 + 1200 + 75 = 3795 twips, or 253 pixels.
    setWindowWidth(leftOf(SendFaxButton) + widthOf(SendFaxButton) + 75);
    placeTitleButtons(75);
}

// The spoken name must change along with the tool tip, or a screen reader would go on saying
// "Select device".
void DialerForm::showModemButtonAsSetup()
{
    ModemButton->setToolTip(QStringLiteral("Setup"));
    ModemButton->setAccessibleName(QStringLiteral("Setup"));
}

// Call it after the window's width is set, as it measures from the right edge. In a window 3795
// wide with a margin of 75, the close button, 19 pixels or 285 twips wide, goes to 3795 - 285 - 75
// = 3435, so its right edge is at 3720, in line with the side buttons.
void DialerForm::placeTitleButtons(int rightMargin)
{
    const int windowWidth = twips(width());
    for (QPushButton *button : { MinButton1, MaxButton1 })
        place(button, leftOf(button), topOf(button), 288, 288);
    moveLeft(MaxButton1, windowWidth - widthOf(MaxButton1) - rightMargin);
    // Placed against the close button, so that one has to be moved first.
    moveLeft(MinButton1, leftOf(MaxButton1) - widthOf(MinButton1) - 20);
}

// Turns the dialer into a small window of picture, title, status and toolbar for editions 1, 5 and
// 9. Each part is placed below the one before it, so the order from top to bottom must stay.
void DialerForm::layOutToolbarWindow()
{
    setWindowWidth(4680);
    place(Image1, 50, 50, widthOf(Image1), heightOf(Image1));
    place(TitleLabel, leftOf(Image1) + widthOf(Image1) + 50, 50, widthOf(TitleLabel), heightOf(TitleLabel));
    TitleLabel->show();
    setDialStatus(QStringLiteral("Not Active"));
    if (isEdition(5))
        TitleLabel->setText(QStringLiteral("Parlomax\nFax Edition"));
    else if (isEdition(9))
        TitleLabel->setText(QStringLiteral("Parlomax\nNetwork Fax Server"));
    else
        layOutWorkstationTitle();
    // The width is read again here because layOutWorkstationTitle may have narrowed the window
    // from 4680 to 2700; the status is then 2550 wide instead of 4530.
    place(DialStatus, 50, bottomOf(Image1) + 100, twips(width()) - 150, 300);
    DialStatus->setAlignment(Qt::AlignCenter);
    placeTitleButtons(50);
    place(Toolbar1, leftOf(DialStatus), bottomOf(DialStatus) + 100, widthOf(DialStatus), heightOf(Toolbar1));
    Toolbar1->show();
    // The hidden buttons still carry out the toolbar's commands: click() works on a hidden button
    // but does nothing on a disabled one. Hide them here, do not disable or delete them.
    for (QWidget *control : std::initializer_list<QWidget *> { ReceiveFaxButton, SendFaxButton, MailButton,
             Phonebookbutton, ModemButton, HelpButton, NumberToDial, MainButton, SpeakerButton, VolumeUpButton,
             VolumeDownButton, Label3, VolumeVolume, LevelSeparator, BackButton, Label1, MicVolume, MicupButton,
             MicDownButton, MuteButton, DialButton[0], DialButton[1], DialButton[2], AddThoPhoneBookButton })
        control->hide();
    setWindowSize(twips(width()), topOf(Toolbar1) + heightOf(Toolbar1) + 700);
    setWindowIcon(QApplication::windowIcon());
    // Runs after the final size is set, since it hides whatever does not fit inside it.
    hideControlsOutsideWindow();
    letKeyboardReachToolbar();
}

// A control left beyond the window's edge would still take the focus and be reported as shown
// to assistive tools, though nobody sees it.
void DialerForm::hideControlsOutsideWindow()
{
    // Looks at direct children only, as controls inside a frame disappear with the frame. A
    // control that is only partly outside is hidden too, and separate windows that belong to the
    // dialer are left alone.
    for (QWidget *control : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!control->isWindow() && !rect().contains(control->geometry()))
            control->hide();
    }
}

// The toolbar is this window's only way to its commands: its buttons join the Tab order, show
// their focus in the captions' white, and answer a key each, named in their tool tips.
void DialerForm::letKeyboardReachToolbar()
{
    QPalette focusRing = Toolbar1->palette();
    focusRing.setColor(QPalette::Highlight, Qt::white);
    Toolbar1->setPalette(focusRing);
    for (const ToolbarKey &entry : kToolbarKeys) {
        QAction *button = toolbarButton(QString::fromLatin1(entry.key));
        button->setShortcut(QKeySequence(QString::fromLatin1(entry.shortcut)));
        // Gives tips such as "Setup (Alt+E)", with the key written the way the platform writes it.
        button->setToolTip(QString::fromLatin1(entry.toolTip) + QStringLiteral(" (")
            + button->shortcut().toString(QKeySequence::NativeText) + u')');
        // Tab reaches the button, but a mouse click does not move the focus to it.
        Toolbar1->widgetForAction(button)->setFocusPolicy(Qt::TabFocus);
    }
    focusFirstToolbarButton();
}

// Skips hidden and disabled buttons, and leaves the focus where it is when none qualifies. After
// layOutWorkstationTitle that is the case: four buttons are hidden and the other three disabled.
// In editions 5 and 9 the Send button takes the focus.
void DialerForm::focusFirstToolbarButton()
{
    for (QAction *button : Toolbar1->actions()) {
        if (button->isVisible() && button->isEnabled()) {
            Toolbar1->widgetForAction(button)->setFocus();
            return;
        }
    }
}

// Leaves three toolbar buttons visible but disabled. enableSetupAndHelp brings back Setup and Help
// once the first-run question or the server check gets that far.
void DialerForm::layOutWorkstationTitle()
{
    TitleLabel->setText(QStringLiteral("Parlomax\nWorkstation"));
    setWindowTitle(QStringLiteral("Parlomax Workstation"));
    for (const char *key : { "receivefax", "phonebook", "messages", "cancelfax" })
        toolbarButton(QString::fromLatin1(key))->setVisible(false);
    // Replaces the "Not Active" that layOutToolbarWindow has just set.
    setDialStatus(QStringLiteral("Not connected to Server"));
    setWindowWidth(2700);
    // At its place beside the picture the title would reach to about 2970 twips, beyond the new
    // width of 2700.
    TitleLabel->hide();
    QAction *setup = toolbarButton(QStringLiteral("setup"));
    setup->setText(QStringLiteral("   ") + setup->text() + QStringLiteral("   "));
    for (const char *key : { "setup", "sendfax", "help" })
        toolbarButton(QString::fromLatin1(key))->setEnabled(false);
}

// Rearranges the design layout for the IP editions: hides what they do not use, gives the freed
// places to other buttons and sets the window's width. Several steps measure controls that earlier
// steps moved or hid, so keep their order.
void DialerForm::layOutIpPhone()
{
    showModemButtonAsSetup();
    for (QWidget *control : std::initializer_list<QWidget *> { SendFaxButton, ReceiveFaxButton, MailButton, MainButton,
             ButtonSeparator, SpeakerPhone, RecordConversationButton, DialButton[kFlashButton] })
        control->hide();
    // Hidden controls keep their geometry, so the record button still lends its place here.
    HelpButton->setGeometry(RecordConversationButton->geometry());
    HelpButton->show();
    place(ChatButton, leftOf(DialButton[10]), topOf(HelpButton), widthOf(ChatButton), heightOf(ChatButton));
    ChatButton->show();
    // Only the video edition uses the wide form. 5880 takes in the two picture frames, which end
    // at 2520 + 3240 = 5760, while 2415 ends just right of the keypad. layOutAfterVideoSetup uses
    // the same two widths, so change them together.
    const bool docked = ipDialerSetting(QStringLiteral("floatingwindows"), QStringLiteral("0")) == u"0";
    setWindowSize(isVideoPhoneEdition() && docked ? 5880 : 2415, 6250);
    // The IP phone too: left at their design place, its only close and minimise buttons
    // would stand outside the narrow window.
    placeTitleButtons(80);
    if (isVideoPhoneEdition()) {
        PreviewFrame->show();
        OtherPartyFrame->show();
    }
    setWindowIcon(QApplication::windowIcon());
    // Without the flash button the back button takes its place, and the dial button the rest of
    // the row up to the speaker box's right edge.
    moveLeft(BackButton, leftOf(DialButton[kFlashButton]));
    // At the design places the dial button starts at 120 + 375 + 30 = 525 and runs to the speaker
    // box's right edge at 1500 + 795 = 2295, which makes it 1770 wide instead of 1365.
    const int dialLeft = leftOf(DialButton[kFlashButton]) + widthOf(BackButton) + 30;
    place(DialHangupButton, dialLeft, topOf(DialHangupButton),
        leftOf(SpeakerButton) + widthOf(SpeakerButton) - dialLeft, heightOf(DialHangupButton));
    // Moved sideways only now; its row was needed above to place the chat button.
    moveLeft(HelpButton, leftOf(MuteButton));
    ResultBox->clear();
    TextBoxIn->clear();
    // Clicks the button so that a chat left open is restored the way a user would open it. This
    // comes last, when the window has its size and the boxes are empty.
    if (ipDialerSetting(QStringLiteral("showchat"), QStringLiteral("0")) == u"1")
        ChatButton->click();
}

// Runs once after start: it switches itself off first, so a question left open on the screen
// cannot bring a second tick.
void DialerForm::Timer1_Timer()
{
    Timer1->setEnabled(false);
    unsetCursor();
    if (isVoiceModemEdition())
        return;
    // Asked over the tip of the day, the question would cover it: it comes once the tip is read.
    afterWaitingWindows(this, [this] { askAtFirstRunOrLogIn(); });
}

// Until "showsetup" is stored it reads as "0" and counts as a first run, which returns before the
// server check. Later starts go straight to that check on a fax workstation.
void DialerForm::askAtFirstRunOrLogIn()
{
    if (ipDialerSetting(QStringLiteral("showsetup"), QStringLiteral("0")) == u"0") {
        askForFirstSetup();
        return;
    }
    if (isFaxWorkstation())
        checkWorkstationServer();
}

void DialerForm::askForFirstSetup()
{
    // Saved before asking, so the prompt comes once even when the program ends meanwhile.
    Settings::write(QStringLiteral("ipdialer"), QStringLiteral("showsetup"), QStringLiteral("1"));
    const QString prompt
        = QStringLiteral("Please configure ") + gEditionName + QStringLiteral(" before your first use");
    if (Msg::messageBoxBeside(this, prompt, Msg::OkCancel) == Msg::Ok) {
        if (isVideoPhoneEdition())
            ShowHelp(gProgramDir + gHelpFile, QStringLiteral("ipvideosetup.htm>sidewindow"));
        else if (isIpPhoneEdition())
            ShowHelp(gProgramDir + gHelpFile, QStringLiteral("ipsetup.htm>sidewindow"));
        // The same click the toolbar's Setup button makes; it works although the toolbar editions
        // hide this button.
        ModemButton->click();
        return;
    }
    Msg::messageBoxBeside(
        this, QStringLiteral("You can always open the setup by pressing on the Setup Button (left top corner)"));
    // After a Cancel the workstation's toolbar is still disabled, so Setup must be enabled here
    // for the user to reach it later.
    if (isFaxWorkstation())
        enableSetupAndHelp();
}

void DialerForm::enableSetupAndHelp()
{
    for (const char *key : { "setup", "help" })
        toolbarButton(QString::fromLatin1(key))->setEnabled(true);
}

// Logs in to the server only when a port and a server name are set; otherwise it says what is
// missing and keeps Send disabled. The port is tested first, so one missing item is reported at a
// time.
void DialerForm::checkWorkstationServer()
{
    // Enabled before the checks, because Setup is where the user has to supply a missing value.
    enableSetupAndHelp();
    QString missing;
    // The default applies when no port is stored. Text that is not a number converts to 0 and
    // counts as no port.
    if (Settings::read(QStringLiteral("networksetup"), QStringLiteral("talksock"), QStringLiteral("6310")).toDouble()
        == 0)
        missing = QStringLiteral("You have not specified a port. Please enter a port in setup");
    else if (Settings::read(QStringLiteral("networksetup"), QStringLiteral("servername"), QString()).isEmpty())
        missing
            = QStringLiteral("You have not specified a IP address or computer name.\nPlease enter a computer name or "
                             "IP address in Setup");
    if (missing.isEmpty()) {
        mainWindowLoginToServer();
        return;
    }
    Msg::messageBox(missing, Msg::OkOnly, Msg::NoIcon, QString(), this);
    toolbarButton(QStringLiteral("sendfax"))->setEnabled(false);
}

// Presses the window's own button for the command, so both ways run the same code. A disabled
// button ignores the click: Receive needs ReceiveFaxButton enabled as well as its toolbar button.
// "cancelfax" goes to the dial button, whose tag then names the running fax.
void DialerForm::Toolbar1_ButtonClick(const QString &key)
{
    const std::pair<const char *, QAbstractButton *> commands[] = { { "sendfax", SendFaxButton },
        { "receivefax", ReceiveFaxButton }, { "messages", MailButton }, { "phonebook", Phonebookbutton },
        { "setup", ModemButton }, { "help", HelpButton }, { "cancelfax", DialHangupButton } };
    for (const auto &[command, button] : commands) {
        if (key == QLatin1String(command))
            button->click();
    }
}

// Changes the tag, picture, caption and spoken name together, so they cannot disagree. It leaves
// the enabled state alone, which callers set themselves. Offering "Dial" also clears the video
// boxes, and dialOffered is sent on every call, with false for any other tag.
void DialerForm::setDialButton(const QString &tag, const QString &imageKey)
{
    DialHangupButton->setProperty("tag", tag);
    DialHangupButton->setProperty("imageKey", imageKey);
    DialHangupButton->setIcon(ImageList1.value(imageKey));
    DialHangupButton->setText(dialButtonCaption(tag));
    DialHangupButton->setAccessibleName(spokenDialButtonName(tag));
    DialHangupButton->setAccessibleDescription(tag);
    // Every end of a call offers Dial again.
    if (tag == u"Dial")
        clearVideoBoxes();
    Q_EMIT dialOffered(tag == u"Dial");
}

// Handles waiting events so that the raise can take effect before it returns. Other handlers may
// run meanwhile, so a caller should not assume its state is unchanged afterwards.
void DialerForm::TakeControl()
{
    raise();
    activateWindow();
    QCoreApplication::processEvents();
}

// Keeps the dialable characters in their order and drops the rest: "Tel. 555-0123 x4" becomes
// "555-01234". The result is empty when nothing is dialable.
QString DialerForm::RemoveAlpha(const QString &sIn)
{
    QString dialable;
    for (const QChar character : sIn) {
        if (kDialable.contains(character))
            dialable.append(character);
    }
    return dialable;
}

// setPlainText puts the caret at the start, so without this the next typed digit would land in
// front of the number.
void DialerForm::putCaretAtEnd()
{
    NumberToDial->setFocus();
    NumberToDial->moveCursor(QTextCursor::End);
}

// Adds the button's character to the number and sends it to the call. Setting the text makes no
// key press, so the digit does not pass the key filter and is not sent twice.
void DialerForm::DialButton_Click(int Index)
{
    const QString tag = DialButton[Index]->property("tag").toString();
    NumberToDial->setPlainText(NumberToDial->toPlainText().trimmed() + tag);
    m_ownCall->sendDigits(tag);
    putCaretAtEnd();
}

// Plays the keys End and Backspace to the number box, so the deletion passes the same filter as a
// typed one and resets ClearNumberAfterCall. End comes first, so the character goes from the end
// and not from wherever the caret stands.
void DialerForm::BackButton_Click()
{
    NumberToDial->setFocus();
    for (const int key : { int(Qt::Key_End), int(Qt::Key_Backspace) }) {
        QKeyEvent press(
            QEvent::KeyPress, key, Qt::NoModifier, key == Qt::Key_Backspace ? QStringLiteral("\b") : QString());
        QCoreApplication::sendEvent(NumberToDial, &press);
    }
}

// Returns true when the key may enter the number box. A dialable character is also sent to the
// call at once, so typing during a call works like pressing the keypad.
bool DialerForm::NumberToDial_KeyPress(const QString &typed)
{
    if (typed.size() == 1 && kDialable.contains(typed.front())) {
        m_ownCall->sendDigits(typed);
        state.ClearNumberAfterCall = 0;
        return true;
    }
    if (typed == u"\b") {
        state.ClearNumberAfterCall = 0;
        return true;
    }
    // An IP phone with no call takes other characters too, letters included. During a call, and in
    // the other editions, they are refused.
    if (isIpPhoneEdition() && !m_ownCall->call())
        return true;
    state.ClearNumberAfterCall = 0;
    return false;
}

// A number on a line of its own is ready to dial: Return dials it as the dial button would,
// which then holds the focus for the hang-up. Under a number and a name, Return still breaks
// the line.
bool DialerForm::dialOnReturn(const QKeyEvent *key)
{
    const bool returnKey = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    // The number pad's Enter carries the keypad modifier, so that one is allowed; Shift, Ctrl or
    // Alt with Return does not dial.
    if (!returnKey || key->modifiers() & ~Qt::KeypadModifier || NumberToDial->toPlainText().contains(u'\n'))
        return false;
    // Return only ever dials: with any other tag, such as during a call, it neither hangs up nor
    // cancels a fax.
    if (DialHangupButton->property("tag").toString() != u"Dial" || !DialHangupButton->isEnabled())
        return false;
    // A move by a key, as Tab's: the button draws its focus frame.
    setAttribute(Qt::WA_KeyboardFocusChange);
    DialHangupButton->setFocus(Qt::OtherFocusReason);
    DialHangupButton->click();
    return true;
}

// True while the disabled dial button holds the focus and no key is moving it. offerDial disables
// the button between calls, and Qt would then pass the focus to the next control; keeping it lets
// the user go on from the same button.
bool DialerForm::dialButtonKeepsFocus() const
{
    return focusWidget() == DialHangupButton && !DialHangupButton->isEnabled() && !DialHangupButton->isHidden()
        && !m_movingFocusByKey;
}

// Qt asks this when the focused control is disabled. Answering true says the move is dealt with,
// so the focus stays on the dial button.
bool DialerForm::focusNextPrevChild(bool next)
{
    if (dialButtonKeepsFocus())
        return true;
    return QWidget::focusNextPrevChild(next);
}

// Marks the time during which a key press is handled, so that dialButtonKeepsFocus lets Tab
// through. The old value comes back on every way out, and an event nested inside a key press keeps
// the mark.
bool DialerForm::event(QEvent *event)
{
    // Tab pressed while the disabled dial button holds the focus comes here: it moves on.
    const QScopedValueRollback byKey(m_movingFocusByKey, m_movingFocusByKey || event->type() == QEvent::KeyPress);
    return QWidget::event(event);
}

// Returning true swallows the event, false lets the number box have it. Image1's focus events are
// only watched, and still go on to the picture.
bool DialerForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Image1 && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        Image1->setFlat(event->type() == QEvent::FocusOut);
    if (watched != NumberToDial || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    if (dialOnReturn(key))
        return true;
    // Keys without a character (arrows, End) and control keys other than Backspace and Enter
    // (Tab, Escape, shortcuts) pass unfiltered.
    const QString typed = key->key() == Qt::Key_Backspace ? QStringLiteral("\b") : key->text();
    if (typed.isEmpty()
        || (typed.size() == 1 && typed.front().category() == QChar::Other_Control && typed != u"\b" && typed != u"\r"))
        return false;
    // The two answers are opposite: NumberToDial_KeyPress says true to accept a key, while a
    // filter says true to drop it.
    return !NumberToDial_KeyPress(typed);
}

// Includes the speakerphone box itself, for a line that has no speakerphone at all.
// SpeakerPhone_Click leaves the box out, so that it can be ticked again.
void DialerForm::setSpeakerphoneControlsEnabled(bool enabled)
{
    for (QWidget *control : std::initializer_list<QWidget *> { SpeakerPhone, MuteButton, MicupButton, MicDownButton,
             VolumeUpButton, VolumeDownButton, SpeakerButton, Label3, Label1 })
        control->setEnabled(enabled);
}

// Lets the level controls follow the tick and saves the choice, which takeSavedSpeakerphoneChoice
// reads back. That method also calls this one, so a restored choice is written again with the same
// meaning.
void DialerForm::SpeakerPhone_Click()
{
    const bool ticked = SpeakerPhone->isChecked();
    for (QWidget *control : std::initializer_list<QWidget *> {
             MuteButton, MicupButton, MicDownButton, VolumeUpButton, VolumeDownButton, SpeakerButton, Label3, Label1 })
        control->setEnabled(ticked);
    if (ticked)
        SpeakerPhone->setProperty("tag", QStringLiteral("1"));
    Settings::write(QStringLiteral("settings"), QStringLiteral("usespeakerphone"),
        ticked ? QStringLiteral("1") : QStringLiteral("0"));
}

// Finds the saved device by name and takes the first row that matches. When none does, gDialerPort
// and the speakerphone controls stay as they were.
void DialerForm::chooseDialDevice()
{
    const QString key = isIpPhoneEdition() ? QStringLiteral("zodeduvuvardevice") : QStringLiteral("dialdevice");
    // Rows count from 1. The first row's name is the default, and the count is tested so that an
    // empty table is never read.
    const QString wanted = dialerSetting(key, gPortTable.count() > 0 ? gPortTable[1].AddressName : QString());
    for (int row = 1; row <= gPortTable.count(); ++row) {
        const PortRecord &port = gPortTable[row];
        if (port.AddressName != wanted)
            continue;
        useDialDevice(port);
        return;
    }
}

void DialerForm::useDialDevice(const PortRecord &port)
{
    // Holds the port's own index, not its row in the table, which is why followDialerLine searches
    // by PortIndex.
    gDialerPort = port.PortIndex;
    if (!isIpPhoneEdition())
        setWindowTitle(port.AddressName);
    offerSpeakerphoneOf(port);
}

// On an IP line the levels reach the call's own sound terminals, so they are always offered.
void DialerForm::offerSpeakerphoneOf(const PortRecord &port)
{
    // Only -1 counts as having a speakerphone; any other value, 1 included, counts as none.
    const bool speakerphone = isIpPhoneEdition() || port.HasSpeakerphone == -1;
    setSpeakerphoneControlsEnabled(speakerphone);
    SpeakerPhone->setProperty("tag", speakerphone ? QStringLiteral("1") : QStringLiteral("0"));
}

// Call it after offerSpeakerphoneOf, whose result it tests: a line without a speakerphone keeps
// its box as it is and the saved choice untouched. A missing setting means on; text that is not a
// number means off.
void DialerForm::takeSavedSpeakerphoneChoice()
{
    if (!SpeakerPhone->isEnabled())
        return;
    SpeakerPhone->setChecked(dialerSetting(QStringLiteral("usespeakerphone"), QStringLiteral("1")).toInt() != 0);
    SpeakerPhone_Click();
}

// The answer-phone line binds after the device choice and carries the dialer's calls, so the
// speakerphone and its levels are that line's, whatever device the settings named before.
void DialerForm::followDialerLine()
{
    for (int row = 1; row <= gPortTable.count(); ++row) {
        const PortRecord &port = gPortTable[row];
        if (port.PortIndex != gDialerPort)
            continue;
        offerSpeakerphoneOf(port);
        takeSavedSpeakerphoneChoice();
        return;
    }
}

// Restores levels and switches from the settings and then hands the sound to the lines, which has
// to come after all four are set. For both switches any text other than "on" means off.
void DialerForm::showSavedLevels()
{
    showText(VolumeVolume, dialerSetting(QStringLiteral("volume"), QStringLiteral("2")));
    showText(MicVolume, dialerSetting(QStringLiteral("mike"), QStringLiteral("2")));
    SpeakerButton->setChecked(dialerSetting(QStringLiteral("speaker"), QStringLiteral("on")) == u"on");
    MuteButton->setChecked(dialerSetting(QStringLiteral("mute"), QStringLiteral("off")) == u"on");
    handSoundToLines();
}

// Null for an unknown key. Callers passing a key from kToolbarButtons use the result directly,
// while the mail picture and receive methods test it first.
QAction *DialerForm::toolbarButton(const QString &key) const
{
    for (QAction *action : Toolbar1->actions()) {
        if (action->objectName() == key)
            return action;
    }
    return nullptr;
}

// Takes up the lines once the port table is filled. The device is chosen first, because it decides
// whether the speakerphone box is enabled and so whether the saved choice applies. The fixed
// titles come last and replace the device name set earlier.
void DialerForm::AddPorts()
{
    if (gPortTable.count() > 0)
        setWindowTitle(gPortTable[1].AddressName);
    chooseDialDevice();
    showSavedLevels();
    takeSavedSpeakerphoneChoice();
    if (gEditionCode == u"5" || gEditionCode == u"9" || gEditionCode == u"11")
        setWindowTitle(gCaptionFull);
    else if (gEditionCode == u"6")
        setWindowTitle(QStringLiteral("Parlomax VideoPhone"));
    else if (gEditionCode == u"7")
        setWindowTitle(QStringLiteral("Parlomax IP Phone"));
}

void DialerForm::showCaption(const QString &captionShort, const QString &captionFull)
{
    setWindowTitle(isMinimized() ? captionShort : captionFull);
}

// While an end reason is held, a new text is neither shown nor remembered. Otherwise the text
// asked for is kept in m_askedStatus, and the label may show a different one chosen by
// statusInPlaceOf.
void DialerForm::setDialStatus(const QString &text)
{
    if (state.EndReasonHeld)
        return;
    m_askedStatus = text;
    showDialStatus(statusInPlaceOf(text));
}

// Shows a text without asking whether an end reason is held; setDialStatus makes that test. The
// tool tip repeats the text in full.
void DialerForm::showDialStatus(const QString &text)
{
    if (gDebugOn == 1)
        DebugLog(QStringLiteral("dialer"), QStringLiteral("status: ") + text);
    showText(DialStatus, text);
    // A long reason wraps to more lines than the narrow column holds at the window's size.
    fitTextInLabel(DialStatus);
    DialStatus->setToolTip(text);
    emit dialStatusShown(text);
}

void DialerForm::setReceiveFaxButtonEnabled(bool enabled)
{
    ReceiveFaxButton->setEnabled(enabled);
}

// With honourNoTag set, a toolbar button tagged "no" keeps its state, whether the call asks to
// enable or to disable it.
void DialerForm::setReceiveFaxToolbarEnabled(bool enabled, bool honourNoTag)
{
    QAction *button = toolbarButton(QStringLiteral("receivefax"));
    if (button && !(honourNoTag && button->property("tag").toString() == u"no"))
        button->setEnabled(enabled);
}

void DialerForm::setOtherParty(const QString &caption)
{
    OtherPartyFrame->setTitle(caption);
}

void DialerForm::offerHangUp()
{
    DialHangupButton->setEnabled(true);
    setDialButton(QStringLiteral("hangup"), QStringLiteral("hangup"));
}

// Offers Dial after a call but leaves the button disabled and starts RelaxTimer, so the next call
// cannot be dialled at once. showFaxEnded, by contrast, enables the button straight away.
void DialerForm::offerDial()
{
    DialHangupButton->setEnabled(false);
    setDialButton(QStringLiteral("Dial"), QStringLiteral("dial"));
    RelaxTimer->setEnabled(true);
}

// The tag should be "sendfax" or "receivefax", which give the caption "Cancel Fax"; any other
// would read as a different action. The toolbar's Cancel is enabled too, since it presses this
// same button.
void DialerForm::showFaxRunning(const QString &tag)
{
    setDialButton(tag, QStringLiteral("hangup"));
    toolbarButton(QStringLiteral("cancelfax"))->setEnabled(true);
}

void DialerForm::showFaxEnded()
{
    DialHangupButton->setEnabled(true);
    setDialButton(QStringLiteral("Dial"), QStringLiteral("dial"));
    toolbarButton(QStringLiteral("cancelfax"))->setEnabled(false);
}

// Replaces the text without the key filter, so any characters are accepted and nothing is sent to
// a call.
void DialerForm::setNumberToDial(const QString &text)
{
    NumberToDial->setPlainText(text);
}

// Changes the side button and the toolbar button together, and keeps the key as a property on both
// so the current picture can be read back.
void DialerForm::showMailPicture(const QString &imageKey)
{
    MailButton->setIcon(ImageList1.value(imageKey));
    MailButton->setProperty("imageKey", imageKey);
    if (QAction *button = toolbarButton(QStringLiteral("messages"))) {
        button->setIcon(ImageList1.value(imageKey));
        button->setProperty("imageKey", imageKey);
    }
}

// Enables both level rows whatever the line offers, including the two value labels that
// setSpeakerphoneControlsEnabled leaves out. The speakerphone box itself is not touched.
void DialerForm::enableLevelControls()
{
    for (QWidget *control : std::initializer_list<QWidget *> { Label3, VolumeVolume, VolumeUpButton, VolumeDownButton,
             SpeakerButton, Label1, MicVolume, MicupButton, MicDownButton, MuteButton })
        control->setEnabled(true);
}

// A spontaneous event comes from the window system, such as Alt+F4, and counts as the user's; a
// close() from the program does not. When Form_QueryUnload has dealt with the request, the event
// is ignored so that Qt does not close the window as well.
void DialerForm::closeEvent(QCloseEvent *event)
{
    if (Form_QueryUnload(event->spontaneous()))
        event->ignore();
    else
        event->accept();
}

// The window has no title bar to drag, so pressing on its free surface moves it. windowHandle() is
// null until the native window exists, hence the test.
void DialerForm::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && windowHandle())
        windowHandle()->startSystemMove();
}

// Returns true when the request has been handled here and the window must not close in the usual
// way, false when the program itself closes it and may go on.
bool DialerForm::Form_QueryUnload(bool byUser)
{
    if (!byUser)
        return false;
    // Where the dialer is the only window, hiding it would leave a program nobody can reach:
    // the program ends as File > Exit ends it.
    if (dialerIsTheProgramsWindow()) {
        // When the main window does not carry out the exit, the program is ended from here, with
        // the line sessions ended before the process.
        if (!mainWindowExit()) {
            LineSession::endEverySession();
            endProcessNow();
        }
    } else {
        // Only hides the dialer, so its state and timers live on for the next time it is shown.
        hide();
    }
    return true;
}

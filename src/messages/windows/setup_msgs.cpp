/*
 * Edits the message settings, which live in several places: the delete and played modes in the
 * voice database, the other values in the "system" settings section, and the device choices in the
 * port table. The constructor builds the controls, loads them and then rearranges them for the
 * edition, each step relying on the one before. Ok checks and stores the values in stages, and a
 * failed stage returns with the window still open. Emptying the queue or the recycle bin takes
 * effect at once, so Cancel does not undo it.
 */
#include "messages/windows/setup_msgs.h"

#include "core/app_state.h"
#include "core/conversions.h"
#include "core/database.h"
#include "core/edition_and_units.h"
#include "core/port_record.h"
#include "core/routines.h"
#include "core/settings.h"
#include "messages/message_modes.h"
#include "messages/message_store.h"
#include "messages/windows/setup_msgs_advanced.h"
#include "widgets/dialog_frame.h"
#include "widgets/file_dialog.h"
#include "widgets/message_box.h"
#include "widgets/modal_hook.h"
#include "widgets/pictures.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

const QString kMsgSettingsSection = QStringLiteral("system");
// One name serves loading, saving and emptying the queue, so each of them closes the connection
// before it ends.
const QString kMsgSettingsConnection = QStringLiteral("setup_msgs");
const QString kCrLf = QStringLiteral("\r\n");

// The designed layout, in twips. The load moves the remote frame and the buttons for
// editions that hide frames, and sets the height from the buttons.
constexpr int kFrameLeft = 120;
constexpr int kFrameWidth = 7080;
constexpr int kWindowWidth = 7320;
// The frames share their left edge and width, so only top and height differ.
struct FrameSpot {
    int top;
    int height;
};
// The frames are stacked with gaps of 120 twips: this one ends at 120 + 1560 = 1680 and the next
// starts at 1800. The last ends at 4620 + 2400 = 7020, which puts the buttons at 7140. A changed
// height means moving everything below it.
constexpr FrameSpot kDeleteSpot { 120, 1560 };
constexpr FrameSpot kPlaybackSpot { 1800, 660 };
constexpr FrameSpot kDisconnectSpot { 2580, 900 };
constexpr FrameSpot kRemoteSpot { 3600, 900 };
constexpr FrameSpot kMsgWaitingSpot { 4620, 2400 };
constexpr int kButtonsTop = 7140;
constexpr int kMsgSettingsButtonHeight = 375;
constexpr int kButtonWidth = 1215;
constexpr int kBelowButtons = 600;
// Added to the designed top of the remote frame, not to the place it is moved to: 3600 + 200 =
// 3800.
constexpr int kIsdnButtonsBelowRemote = 200;

QGroupBox *newFrame(QWidget *parent, const char *name, const char *caption, FrameSpot spot)
{
    auto *frame = new QGroupBox(QString::fromLatin1(caption), parent);
    frame->setObjectName(QString::fromLatin1(name));
    frame->setGeometry(twipsRect(kFrameLeft, spot.top, kFrameWidth, spot.height));
    return frame;
}

// Only the caption is bold: the controls inside keep the dialog's font.
void boldCaption(QGroupBox *frame)
{
    // Only children that exist now get the plain font, so the frame must be filled before this is
    // called.
    QFont bold = frame->font();
    bold.setBold(true);
    frame->setFont(bold);
    QFont plain = bold;
    plain.setBold(false); // set explicitly, or the children would take the frame's weight
    for (QWidget *child : frame->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        child->setFont(plain);
}

// Plain text keeps markup characters in the text from being interpreted. Long text wraps inside
// the given rectangle and does not widen the label.
QLabel *newLabel(QWidget *parent, const QString &text, const QRect &place)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setGeometry(place);
    return label;
}

QPushButton *pictureButton(QWidget *parent, const char *name, const QString &glyph, QRgb colour, const QRect &place)
{
    QPushButton *button = dialogButton(parent, name, "", place);
    button->setIcon(glyphPicture(glyph, colour));
    return button;
}

void tell(QWidget *parent, const QString &text)
{
    Msg::messageBox(text, Msg::OkOnly, Msg::NoIcon, QString(), parent);
}

// An answer other than Yes counts as a refusal.
bool ask(QWidget *parent, const QString &text)
{
    return Msg::messageBox(text, Msg::YesNo, Msg::NoIcon, QString(), parent) == Msg::Yes;
}

// Deletes the files directly in each "box..." folder of the bin, in name order, up to the
// first other folder. Linked folders are not entered, so nothing outside the bin is removed;
// a link to a file is removed itself. Files that resist are passed over.
void emptyRecycleBin(const QString &bin)
{
    const QDir binDir(bin);
    // The sort order matters because the loop stops at the first folder with another name: with
    // "box100", "box101" and "old", the first two are emptied and the loop ends at "old". The
    // prefix test is case-sensitive.
    const QStringList folders = binDir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
    for (const QString &folder : folders) {
        if (!folder.startsWith(QStringLiteral("box")))
            break;
        const QDir box(binDir.filePath(folder));
        // Hidden and system files are listed too, otherwise they would stay behind in the bin.
        // Subfolders are not listed, so their contents remain.
        for (const QString &name : box.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
            const QString path = box.filePath(name);
            // QFileInfo follows links, so an entry that leads to a folder is skipped here.
            if (!QFileInfo(path).isDir())
                MessageStore::removeFile(path);
        }
    }
}

} // namespace

setup_msgs::setup_msgs(QWidget *parent)
    : QDialog(parent,
          Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("setup_msgs"));
    setWindowTitle(QStringLiteral("Messages Setup"));
    buildControls();
    loadValues();
    fitToEdition();
    // Done after fitToEdition, which may shrink the window; centring earlier would use the wrong
    // height.
    centreOnScreen(this);
    // Takes one pointer override off Qt's stack, such as an hourglass shown while the window
    // loads. Qt ignores the call when none is set.
    QApplication::restoreOverrideCursor();
}

setup_msgs::~setup_msgs() = default;

void setup_msgs::buildControls()
{
    DeleteFrame = newFrame(this, "DeleteFrame", "Deleting Messages", kDeleteSpot);
    // Radio buttons with the same parent exclude each other, so checking one clears the other.
    // loadValues and saveModes rely on this and need no button group.
    Delete_Delete = new QRadioButton(QStringLiteral("Permanently delete the messages"), DeleteFrame);
    Delete_Delete->setObjectName(QStringLiteral("Delete_Delete"));
    Delete_Delete->setGeometry(twipsRect(240, 300, 6600, 285));
    Delete_Save = new QRadioButton(QStringLiteral("Save Deleted Messages to Parlomax Recycle bin"), DeleteFrame);
    Delete_Save->setObjectName(QStringLiteral("Delete_Save"));
    Delete_Save->setGeometry(twipsRect(240, 600, 6600, 285));
    auto *line = new QFrame(DeleteFrame);
    line->setFrameShape(QFrame::HLine);
    line->setGeometry(twipsRect(120, 960, 6840, 30));
    newLabel(DeleteFrame, QStringLiteral("Remove Messages from Parlomax Recycle bin"), twipsRect(240, 1110, 5880, 285));
    RemoveDeletedButton = pictureButton(DeleteFrame, "RemoveDeletedButton", QStringLiteral("\u2715"), 0xffc0392b,
        twipsRect(6360, 1035, 480, 420));

    PlaybackFrame = newFrame(this, "PlaybackFrame", "Message Playback", kPlaybackSpot);
    MakePlayedOld = new QCheckBox(QStringLiteral("Make played messages old in Message Overview"), PlaybackFrame);
    MakePlayedOld->setObjectName(QStringLiteral("MakePlayedOld"));
    MakePlayedOld->setGeometry(twipsRect(240, 300, 6600, 285));

    DisconnectFrame = newFrame(this, "DisconnectFrame", "Disconnect tone removal when Recording", kDisconnectSpot);
    newLabel(DisconnectFrame,
        QStringLiteral("Seconds removed from a message if the caller hangs up during recording a message/greeting"),
        twipsRect(240, 270, 5760, 540));
    DisconnectRemove = new QLineEdit(DisconnectFrame);
    DisconnectRemove->setObjectName(QStringLiteral("DisconnectRemove"));
    // One character limits the value to a single digit, 0 to 9; pressOk turns anything that is not
    // a digit into a number.
    DisconnectRemove->setMaxLength(1);
    DisconnectRemove->setGeometry(twipsRect(6240, 360, 480, 315));

    RemoteFrame = newFrame(this, "RemoteFrame", "Remote Message Directory", kRemoteSpot);
    newLabel(RemoteFrame, QStringLiteral("Remote directory when viewing messages on pc."), twipsRect(240, 270, 6000, 285));
    RemoteDirectory = new QLineEdit(RemoteFrame);
    RemoteDirectory->setObjectName(QStringLiteral("RemoteDirectory"));
    RemoteDirectory->setGeometry(twipsRect(240, 540, 6000, 315));
    mSelectDirectory
        = pictureButton(RemoteFrame, "mSelectDirectory", QStringLiteral("\u2026"), 0xff6c737c, twipsRect(6360, 480, 480, 420));

    MsgWaitingFrame = newFrame(this, "MsgWaitingFrame", "Message Waiting", kMsgWaitingSpot);
    MsgWaitingLabel = newLabel(MsgWaitingFrame, QString(), twipsRect(240, 270, 6600, 600));
    MsgWaitingLabel->setObjectName(QStringLiteral("MsgWaitingLabel"));
    newLabel(MsgWaitingFrame, QStringLiteral("Device to Use"), twipsRect(240, 990, 1800, 285));
    MessageWaitingDevice = new QComboBox(MsgWaitingFrame);
    MessageWaitingDevice->setObjectName(QStringLiteral("MessageWaitingDevice"));
    // The operator can pick only listed devices, so the current text is a port's name or empty
    // when nothing is selected.
    MessageWaitingDevice->setEditable(false);
    MessageWaitingDevice->setGeometry(twipsRect(2160, 960, 4680, 315));
    newLabel(MsgWaitingFrame, QStringLiteral("Advanced Options"), twipsRect(240, 1470, 1800, 285));
    MsgWaitingAdvancedButton = pictureButton(MsgWaitingFrame, "MsgWaitingAdvancedButton", QStringLiteral("\u2699"),
        0xff6c737c, twipsRect(2160, 1395, 480, 420));
    newLabel(MsgWaitingFrame, QStringLiteral("Delete Queue"), twipsRect(240, 1950, 1800, 285));
    EmptyQueueButton = pictureButton(MsgWaitingFrame, "EmptyQueueButton", QStringLiteral("\u2715"), 0xffc0392b,
        twipsRect(2160, 1875, 480, 420));
    EmptyQueueButton->setToolTip(QStringLiteral("Remove all Message waiting light requests"));

    // Runs after all frames have their controls, since boldCaption resets the font of the children
    // it finds at that moment.
    for (QGroupBox *frame : { DeleteFrame, PlaybackFrame, DisconnectFrame, RemoteFrame, MsgWaitingFrame })
        boldCaption(frame);

    // Created with empty rectangles; placeButtons gives the three buttons their geometry and fixes
    // the window size with it.
    OkButton = dialogButton(this, "OkButton", "&Ok", QRect());
    OkButton->setDefault(true);
    CancelButton = dialogButton(this, "CancelButton", "&Cancel", QRect());
    HelpButton = dialogButton(this, "HelpButton", "&Help", QRect());
    placeButtons(kButtonsTop);

    connect(OkButton, &QPushButton::clicked, this, &setup_msgs::pressOk);
    connect(CancelButton, &QPushButton::clicked, this, &setup_msgs::pressCancel);
    connect(HelpButton, &QPushButton::clicked, this, &setup_msgs::pressHelp);
    connect(mSelectDirectory, &QPushButton::clicked, this, &setup_msgs::pressSelectDirectory);
    connect(EmptyQueueButton, &QPushButton::clicked, this, &setup_msgs::pressEmptyQueue);
    connect(RemoveDeletedButton, &QPushButton::clicked, this, &setup_msgs::pressRemoveDeleted);
    connect(MsgWaitingAdvancedButton, &QPushButton::clicked, this, &setup_msgs::pressAdvanced);
}

// Places the three buttons at a top and makes the window end 600 twips below them.
void setup_msgs::placeButtons(int top)
{
    const int lefts[] = { 1500, 3000, 4500 };
    QPushButton *buttons[] = { OkButton, CancelButton, HelpButton };
    for (int i = 0; i < 3; ++i)
        buttons[i]->setGeometry(twipsRect(lefts[i], top, kButtonWidth, kMsgSettingsButtonHeight));
    // For the full layout the height is 7140 + 375 + 600 = 8115 twips.
    setFixedSize(twipsRect(0, 0, kWindowWidth, top + kMsgSettingsButtonHeight + kBelowButtons).size());
}

// Only the top left corner of the converted rectangle is used, so the frame keeps its size.
void setup_msgs::moveFrame(QGroupBox *frame, int top)
{
    frame->move(twipsRect(kFrameLeft, top, 0, 0).topLeft());
}

void setup_msgs::loadValues()
{
    // The label has no buddy, so an "&" of the edition's name shows as written.
    MsgWaitingLabel->setText(gEditionName
        + QStringLiteral(" can turn on the message waiting light on the extension defined in the mailbox after a caller "
                         "has left a message."));
    DisconnectRemove->setText(Conv::trimBlanks(gDisconnectRemove));

    // Saving is the default: it stays checked unless the stored mode is exactly "delete".
    Delete_Save->setChecked(true);
    {
        // The database handle is a temporary that ends with this statement, so no copy is left
        // when the connection is closed below.
        const MessageModes modes = readMessageModes(Db::open(kMsgSettingsConnection, Db::voicePath()));
        MakePlayedOld->setChecked(modes.makePlayedOld == 1);
        if (modes.deleteMode == u"delete")
            Delete_Delete->setChecked(true);
    }
    Db::close(kMsgSettingsConnection);

    // Ports count from 1. The first is offered whatever its HasVoice value, the others only when
    // it is -1: with values 0, 0 and -1 the list holds ports 1 and 3. An index in the list is
    // therefore not a port number.
    if (gPortTable.count() >= 1)
        MessageWaitingDevice->addItem(gPortTable[1].AddressName);
    for (int row = 2; row <= gPortTable.count(); ++row) {
        if (gPortTable[row].HasVoice == -1)
            MessageWaitingDevice->addItem(gPortTable[row].AddressName);
    }
    // The first device's name is handed over as the fallback value; with no ports that is an empty
    // string.
    const QString device
        = Settings::read(kMsgSettingsSection, QStringLiteral("messagewaitingdevice"), MessageWaitingDevice->itemText(0));
    // A stored name that is no longer listed gives -1, which clears the selection and makes
    // pressOk ask for a choice.
    MessageWaitingDevice->setCurrentIndex(MessageWaitingDevice->findText(device, Qt::MatchExactly | Qt::MatchCaseSensitive));
    // Kept so that pressOk can tell whether the device changed. It may be -1, and then a first
    // choice counts as a change too.
    m_loadedDevice = MessageWaitingDevice->currentIndex();

    RemoteDirectory->setText(Settings::read(kMsgSettingsSection, QStringLiteral("remotemessagedirectory"), QString()));
}

// Both blocks can apply; the second then sets the final positions.
void setup_msgs::fitToEdition()
{
    // With the other frames hidden, the remote frame moves to the top, 120 to 1020 twips. The
    // buttons go to 1800 and the window ends at 1800 + 375 + 600 = 2775.
    if (gVoiceSystemEnabled == 0) {
        for (QGroupBox *frame : { MsgWaitingFrame, DeleteFrame, DisconnectFrame, PlaybackFrame })
            frame->hide();
        moveFrame(RemoteFrame, kDeleteSpot.top);
        placeButtons(kPlaybackSpot.top);
    }
    // The remote frame takes the place of the hidden disconnect frame, 2580 to 3480 twips. The
    // buttons follow at 3800 and the window ends at 4775.
    if (isIsdnEdition()) {
        DisconnectFrame->hide();
        MsgWaitingFrame->hide();
        placeButtons(kRemoteSpot.top + kIsdnButtonsBelowRemote);
        moveFrame(RemoteFrame, kDisconnectSpot.top);
    }
}

int setup_msgs::showModal()
{
    return ModalHook<setup_msgs>::showModal(*this);
}

void setup_msgs::setTestDriver(std::function<void(setup_msgs &)> driver)
{
    ModalHook<setup_msgs>::setDriver(std::move(driver));
}

// Writes the two database modes and returns false when the database did not open or the write
// failed. The inner block releases the handle before the connection is closed.
bool setup_msgs::saveModes()
{
    MessageModes modes;
    modes.deleteMode = Delete_Save->isChecked() ? QStringLiteral("save") : QStringLiteral("delete");
    modes.makePlayedOld = MakePlayedOld->isChecked() ? 1 : 0;
    bool saved = false;
    {
        const QSqlDatabase db = Db::open(kMsgSettingsConnection, Db::voicePath());
        saved = db.isOpen() && writeMessageModes(db, modes);
    }
    Db::close(kMsgSettingsConnection);
    return saved;
}

// Stores in stages: the directory check comes first so that a wrong path stops everything before
// anything is written, then the database modes, then the settings one by one.
void setup_msgs::pressOk()
{
    // The numeric value written back without blanks: "", "-" and a letter give "0".
    DisconnectRemove->setText(Conv::numberForm(Conv::val(DisconnectRemove->text())));
    RemoteDirectory->setText(Conv::trimBlanks(RemoteDirectory->text()));
    const QString remote = RemoteDirectory->text();
    // The file name is appended as it is, so the directory has to end in its separator: "D:\msgs\"
    // is checked as "D:\msgs\voice.mdb". An empty directory skips the check and is stored as
    // empty.
    if (!remote.isEmpty() && FileExists(remote + QStringLiteral("voice.mdb")) == 0) {
        tell(this, QStringLiteral("Could not find voice.mdb file in the remote message directory."));
        return;
    }
    // A choice that could not be stored is said so, and the window stays open to try again.
    if (!saveModes()) {
        tell(this, QStringLiteral("The message settings could not be saved in ") + Db::voicePath());
        return;
    }
    // A value outside 0 to 9 is passed over without a message and the old one stays. The global is
    // updated with the setting because loadValues fills the field from the global, not from the
    // settings.
    const double seconds = Conv::val(DisconnectRemove->text());
    if (seconds >= 0 && seconds < 10) {
        Settings::write(kMsgSettingsSection, QStringLiteral("disconnectremove"), DisconnectRemove->text());
        gDisconnectRemove = DisconnectRemove->text();
    }
    Settings::write(kMsgSettingsSection, QStringLiteral("remotemessagedirectory"), remote);

    // No selection happens when the stored device has left the list or there are no ports. The
    // values handled above are already stored at this point; only the device is still open.
    if (MessageWaitingDevice->currentIndex() < 0) {
        tell(this,
            QStringLiteral("You need to select 1 option from the message waiting device list") + kCrLf
                + QStringLiteral("If you don't want to use message waiting, then select ")
                + MessageWaitingDevice->itemText(0));
        return;
    }
    // Stored by name, since an index would point to another device once the list of voice ports
    // changes.
    Settings::write(kMsgSettingsSection, QStringLiteral("messagewaitingdevice"), MessageWaitingDevice->currentText());
    // Compares with the index at loading, so choosing another device and then going back gives no
    // restart notice.
    if (MessageWaitingDevice->currentIndex() != m_loadedDevice) {
        // The blank belongs to the model text, so an empty model leaves no double blank in the
        // sentence.
        const QString model = gModelLine.isEmpty() ? QString() : u' ' + gModelLine;
        tell(this,
            QStringLiteral("You need to restart ") + gEditionName + model
                + QStringLiteral(" for the Message waiting changes to take effect"));
    }
    accept();
}

void setup_msgs::pressCancel()
{
    reject();
}

void setup_msgs::pressHelp()
{
    ShowHelp(gProgramDir + gHelpFile);
}

void setup_msgs::pressSelectDirectory()
{
    RemoteDirectory->setText(Conv::trimBlanks(RemoteDirectory->text()));
    FileDialog::OpenRequest request;
    request.title = QStringLiteral("Select Remote Message Directory");
    request.fileName = QStringLiteral("voice.mdb");
    request.filter = QStringLiteral("Message Database (voice.mdb)|voice.mdb");
    // Starts in the directory typed so far, or in the program directory when the field is empty.
    request.initialDir = RemoteDirectory->text().isEmpty() ? gProgramDir : RemoteDirectory->text();
    // The operator picks the voice.mdb file itself and only its directory is kept. Cancelling
    // returns an empty name and leaves the field as it was, apart from the trimmed blanks.
    const QString chosen = FileDialog::getOpenFileName(request, this);
    if (!chosen.isEmpty())
        RemoteDirectory->setText(DirectoryOf(chosen));
}

void setup_msgs::pressEmptyQueue()
{
    if (!ask(this,
            QStringLiteral("This will remove all outstanding Message Waiting Light requests from the queue.") + kCrLf
                + QStringLiteral("Do you want to continue?")))
        return;
    // The handle returned by Db::open lives only for this statement, so it is gone before the
    // close on the next line. Keeping it in a local variable would leave it alive during the
    // close.
    const bool emptied = Db::exec(Db::open(kMsgSettingsConnection, Db::voicePath()), QStringLiteral("DELETE FROM msgwaiting"));
    Db::close(kMsgSettingsConnection);
    // A queue that is still full is not reported as emptied.
    tell(this,
        emptied ? QStringLiteral("Queue emptied")
                : QStringLiteral("The message waiting queue could not be emptied in ") + Db::voicePath());
}

void setup_msgs::pressRemoveDeleted()
{
    if (!ask(this,
            QStringLiteral("This will remove all messages from the ") + gEditionName
                + QStringLiteral(" Recycle bin permanently.") + kCrLf + QStringLiteral("Are you sure you want to continue?")))
        return;
    // Qt stacks override cursors, so each set needs one restore; a return added between the two
    // would leave the hourglass on. It is restored before the message so that the box shows the
    // normal pointer.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    emptyRecycleBin(gMessagesDir + QStringLiteral("recycle bin"));
    QApplication::restoreOverrideCursor();
    tell(this, QStringLiteral("All messages have been removed from the ") + gEditionName + QStringLiteral(" Recycle bin"));
}

void setup_msgs::pressAdvanced()
{
    // Lives on the stack although it has a parent: it is destroyed on return, and Qt then takes it
    // off the parent's child list, so it is not deleted twice.
    Setup_MsgsAdvanced advanced(this);
    advanced.showModal();
}

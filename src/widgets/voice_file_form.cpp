/*
 * A modal dialog that picks an existing voice, script or video file or takes the name of a new
 * one. DisplayOptions comes before showModal: it sets the folder, the mode and, through
 * applyModeRow, the file pattern and texts. Folder changes all go through moveFolderList, which
 * refills both lists. pressOk joins folder and name into VoiceFile, tests it by the rules of the
 * mode and hides the form; the caller learns the outcome from showModal and the path from
 * VoiceFile.
 */
#include "widgets/voice_file_form.h"

#include "widgets/modal_hook.h"

#include "core/app_state.h"
#include "core/conversions.h"
#include "core/edition_and_units.h"
#include "core/routines.h"
#include "core/voice_file_note.h"
#include "widgets/dialog_frame.h"
#include "widgets/message_box.h"

#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

constexpr int kFrameTop = 2985 / kTwipsPerPixel;
// The height without the information frame, for script files. The sum is made before the division,
// so it is rounded once.
constexpr int kShortHeight = (2985 + 500) / kTwipsPerPixel;
constexpr int kWidth = 520;
// Holds the frame of 140 pixels and a margin of 10 below it.
constexpr int kHeight = kFrameTop + 150;

// What the dialog shows for one pair of mode and extension. In nameBox and pattern a null means
// that the text is made from the extension asked for.
struct ModeRow {
    const char *mode;
    const char *extension; // nullptr: any extension
    bool editable;
    const char *nameBox; // nullptr: "*." + extension
    const char *pattern; // nullptr: "*." + extension
    // Only shown, as the single entry of the type box; the list is filtered by the pattern.
    const char *typeEntry;
    const char *caption;
};

// clang-format off
const ModeRow kModes[] = {
    {"open",     "wav", false, nullptr, nullptr,  "Voice file(*.wav)",     "Open a Wave file"},
    {"open",     "cfe", false, nullptr, nullptr,  "Call Flow File(*.cfe)", "Open a Script File"},
    {"saveas",   nullptr, true, nullptr, nullptr, "Call Flow File(*.cfe)", "Save Script As"},
    {"new",      "wav", true,  nullptr, nullptr,  "Voice file(*.wav)",     "New Wave file"},
    {"select",   "wav", false, nullptr, nullptr,  "Voice file(*.wav)",     "Select a Wave file"},
    {"select",   "avi", false, nullptr, nullptr,  "Video file(*.avi)",     "Select a Video file"},
    {"question", nullptr, false, "*.wav", "q?.wav", "Voice file(q?.wav)",  "Open a Wave file"},
};
// clang-format on

const ModeRow *modeRow(const QString &mode, const QString &extension)
{
    // The first match wins, and a row with a null extension takes any, so a row for a particular
    // extension must stand before such a row of the same mode. A known mode can still find
    // nothing, such as "open" with "avi"; applyModeRow handles that.
    for (const ModeRow &row : kModes) {
        if (mode == QLatin1String(row.mode) && (!row.extension || extension == QLatin1String(row.extension)))
            return &row;
    }
    return nullptr;
}

// The buddy gets the focus when the user presses Alt with the letter marked by & in the text.
QLabel *label(const QString &text, QWidget *buddy, QWidget *parent, int x, int y)
{
    auto *result = new QLabel(text, parent);
    result->setBuddy(buddy);
    result->move(x, y);
    return result;
}

} // namespace

// CustomizeWindowHint with nothing but the title hint leaves the title bar without a close button.
VoiceFileForm::VoiceFileForm(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("VoiceFileForm"));
    setWindowTitle(QStringLiteral("Choose Vox File"));
    setModal(true);
    buildControls();
    setFixedSize(kWidth, kHeight);
    centreOnScreen(this);
}

void VoiceFileForm::buildControls()
{
    Filename = new QLineEdit(this);
    Filename->setObjectName(QStringLiteral("Filename"));
    Filename->setGeometry(10, 26, 200, 22);
    label(QStringLiteral("&File Name : "), Filename, this, 10, 8);

    filebox = new QListWidget(this);
    filebox->setObjectName(QStringLiteral("filebox"));
    filebox->setAccessibleName(QStringLiteral("filebox"));
    filebox->setGeometry(10, 52, 200, 96);

    Directory = new QLineEdit(this);
    Directory->setObjectName(QStringLiteral("Directory"));
    // Display only: the folder is changed through the folder and drive lists, and moveFolderList
    // writes it here.
    Directory->setEnabled(false);
    Directory->setGeometry(220, 26, 190, 22);
    label(QStringLiteral("&Directories :"), Directory, this, 220, 8);

    directorybox = new QListWidget(this);
    directorybox->setObjectName(QStringLiteral("directorybox"));
    directorybox->setAccessibleName(QStringLiteral("directorybox"));
    directorybox->setGeometry(220, 52, 190, 96);

    filetypebox = new QComboBox(this);
    filetypebox->setObjectName(QStringLiteral("filetypebox"));
    filetypebox->setGeometry(10, 170, 200, 22);
    label(QStringLiteral("List of Files of &Type:"), filetypebox, this, 10, 152);

    drivebox = new QComboBox(this);
    drivebox->setObjectName(QStringLiteral("drivebox"));
    drivebox->setGeometry(220, 170, 190, 22);
    // The roots the system knows: one per drive letter on Windows, just "/" on Unix. The entry's
    // text is the path that chooseDrive receives.
    for (const QFileInfo &drive : QDir::drives())
        drivebox->addItem(drive.absolutePath());
    label(QStringLiteral("&Drives:"), drivebox, this, 220, 152);

    okbutton = new QPushButton(QStringLiteral("&Ok"), this);
    okbutton->setObjectName(QStringLiteral("okbutton"));
    okbutton->setGeometry(425, 26, 85, 26);
    okbutton->setDefault(true);
    cancelbutton = new QPushButton(QStringLiteral("&Cancel"), this);
    cancelbutton->setObjectName(QStringLiteral("cancelbutton"));
    cancelbutton->setGeometry(425, 58, 85, 26);

    Frame1 = new QGroupBox(QStringLiteral("Voice File Information"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setGeometry(10, kFrameTop, kWidth - 20, 140);
    VoxFileInfo = new QPlainTextEdit(Frame1);
    VoxFileInfo->setObjectName(QStringLiteral("VoxFileInfo"));
    VoxFileInfo->setAccessibleName(QStringLiteral("VoxFileInfo"));
    VoxFileInfo->setReadOnly(true);
    VoxFileInfo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    VoxFileInfo->setGeometry(8, 20, kWidth - 36, 112);

    connect(okbutton, &QPushButton::clicked, this, &VoiceFileForm::pressOk);
    connect(cancelbutton, &QPushButton::clicked, this, &VoiceFileForm::pressCancel);
    connect(filebox, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) { clickFile(item->text()); });
    // The first click of the pair has already put the file's name in the name box through
    // clickFile, and pressOk reads it there.
    connect(filebox, &QListWidget::itemDoubleClicked, this, [this] { pressOk(); });
    // The full path travels in the item's data because the text may be "..", which says nothing
    // about where it leads.
    connect(directorybox, &QListWidget::itemActivated, this,
        [this](QListWidgetItem *item) { chooseFolder(item->data(Qt::UserRole).toString()); });
    // textActivated is sent for the user's choice only, so the setCurrentText calls in chooseDrive
    // do not call it again.
    connect(drivebox, &QComboBox::textActivated, this, &VoiceFileForm::chooseDrive);
}

void VoiceFileForm::setTestDriver(std::function<void(VoiceFileForm &)> driver)
{
    ModalHook<VoiceFileForm>::setDriver(std::move(driver));
}

int VoiceFileForm::showModal()
{
    ModalHook<VoiceFileForm>::showModal(*this);
    // The result comes from the flag and not from the dialog's own code, since pressOk closes with
    // hide() and never calls accept().
    return cancel ? QDialog::Rejected : QDialog::Accepted;
}

void VoiceFileForm::DisplayOptions(const QString &OpenMode, const QString &Extension, const QString &StartDirectory)
{
    // The drive comes first because chooseDrive also moves the folder list; the start directory
    // then replaces that folder for "wav" and "cfe". Other extensions stay where chooseDrive put
    // them.
    chooseDrive(DriveOf(StartDirectory));
    if (Extension == QLatin1String("wav") || Extension == QLatin1String("cfe"))
        moveFolderList(StartDirectory);
    if (Extension == QLatin1String("cfe")) {
        Frame1->hide();
        setFixedSize(kWidth, kShortHeight);
    }
    // Both must be set before applyModeRow, which reads them. Its refill also replaces the file
    // list made above with the earlier pattern.
    m_mode = OpenMode;
    m_extension = Extension;
    applyModeRow();

    // In this mode VoiceFile is input as well: a path left there by the caller or an earlier
    // choice is opened again, in its own folder.
    if (OpenMode == QLatin1String("select") && FileExists(VoiceFile) == kTrue) {
        chooseDrive(DriveOf(VoiceFile));
        moveFolderList(DirectoryOf(VoiceFile));
        const QString name = FileNameOf(VoiceFile);
        for (int row = 0; row < filebox->count(); ++row) {
            if (filebox->item(row)->text() == name) {
                filebox->setCurrentRow(row);
                // Selecting a row in code sends no itemClicked, so the name box and the note have
                // to be filled by hand.
                clickFile(name);
                break;
            }
        }
    }
}

void VoiceFileForm::applyModeRow()
{
    const QString ownPattern = QStringLiteral("*.") + m_extension;
    const ModeRow *row = modeRow(m_mode, m_extension);
    const bool known = m_mode == QLatin1String("open") || m_mode == QLatin1String("saveas")
        || m_mode == QLatin1String("new") || m_mode == QLatin1String("select") || m_mode == QLatin1String("question");
    // An unknown mode leaves the controls, the pattern and the file list as they are.
    if (!known)
        return;
    const bool editable = m_mode == QLatin1String("saveas") || m_mode == QLatin1String("new");
    Filename->setReadOnly(!editable);
    if (!editable)
        Filename->setCursor(Qt::ArrowCursor);

    // "open" and "new" with an extension of their own still filter by it; "select" with one
    // lists every file.
    if (row) {
        // The name box and the filter can differ: "question" shows "*.wav" but lists by "q?.wav",
        // so q1.wav appears and q12.wav does not.
        Filename->setText(row->nameBox ? QString::fromLatin1(row->nameBox) : ownPattern);
        m_pattern = row->pattern ? QString::fromLatin1(row->pattern) : ownPattern;
        filetypebox->clear();
        filetypebox->addItem(QString::fromLatin1(row->typeEntry));
        filetypebox->setCurrentIndex(0);
        setWindowTitle(QString::fromLatin1(row->caption));
    } else if (m_mode != QLatin1String("select")) {
        Filename->setText(ownPattern);
        m_pattern = ownPattern;
    }
    // Needed here because the pattern may have changed since moveFolderList last filled the list.
    fillFileList();
    // The pattern in an editable name box is selected, so the name typed replaces it: Ok
    // never takes a name that still holds the "*".
    if (editable)
        Filename->selectAll();
    if (m_mode == QLatin1String("new"))
        Filename->setFocus();
}

// Moves to a drive, or to the last one that worked when the name is empty. A drive that cannot be
// reached gives an error box and changes neither folder nor file list.
void VoiceFileForm::chooseDrive(const QString &drive)
{
    const QString target = drive.isEmpty() ? m_lastGoodDrive : drive;
    if (QDir(target).exists()) {
        drivebox->setCurrentText(target);
        m_lastGoodDrive = target;
        const QString current = QDir::currentPath();
        // Stays in the working directory if that lies on the drive, else goes to the drive's root:
        // for "C:/" the directory "C:/work" is kept, while "D:/data" leads to "C:/". With "/" the
        // working directory always matches.
        moveFolderList(current.startsWith(target) ? current : target);
        return;
    }
    FileErrorBox(68);
    // The box already shows the drive the user picked, so it is set back.
    drivebox->setCurrentText(m_lastGoodDrive);
}

void VoiceFileForm::chooseFolder(const QString &path)
{
    moveFolderList(path);
}

// Returns false and leaves the lists and m_folder untouched when the folder is empty or missing.
bool VoiceFileForm::moveFolderList(const QString &path)
{
    QString folder = path;
    folder.replace(u'\\', u'/');
    const QDir dir(folder);
    // The test for empty text is needed: QDir takes an empty path as the working directory, which
    // exists.
    if (folder.isEmpty() || !dir.exists())
        return false;
    m_folder = QDir::cleanPath(dir.absolutePath());
    directorybox->clear();
    QDir parent(m_folder);
    // cdUp fails at the root, so no ".." entry is offered there.
    if (parent.cdUp()) {
        // Giving the list as parent adds the item to it and makes the list its owner; clear()
        // deletes it.
        auto *up = new QListWidgetItem(QStringLiteral(".."), directorybox);
        up->setData(Qt::UserRole, parent.absolutePath());
    }
    for (const QString &sub : QDir(m_folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        auto *item = new QListWidgetItem(sub, directorybox);
        item->setData(Qt::UserRole, QDir(m_folder).filePath(sub));
    }
    Directory->setText(m_folder);
    // Has to follow the assignment of m_folder, which it reads.
    fillFileList();
    return true;
}

void VoiceFileForm::fillFileList()
{
    filebox->clear();
    if (m_folder.isEmpty())
        return;
    // Name filters ignore case unless QDir::CaseSensitive is given, so "*.wav" also lists
    // HELLO.WAV.
    filebox->addItems(QDir(m_folder).entryList({ m_pattern }, QDir::Files, QDir::Name));
}

// Takes over a file's name and shows the note stored beside it under the same name with "txt": for
// greet.wav, left(dot + 1) is "greet." and the note is greet.txt.
void VoiceFileForm::clickFile(const QString &fileName)
{
    Filename->setText(fileName);
    const qsizetype dot = fileName.indexOf(u'.');
    const QString description = m_folder + u'/' + fileName.left(dot + 1) + QStringLiteral("txt");
    VoxFileInfo->setPlainText(readVoiceFileNote(description));
}

void VoiceFileForm::typeName(const QString &name)
{
    // Acts as the keyboard would: in the modes that only pick a file, the box takes no text.
    if (!Filename->isReadOnly())
        Filename->setText(name);
}

bool VoiceFileForm::nameIsTyped() const
{
    return m_mode == QLatin1String("saveas") || m_mode == QLatin1String("new");
}

// With the extension "wav", "hello" becomes "hello.wav", "hello.cfe" stays, and "v1.2", with one
// character after its dot, becomes "v1.2.wav".
QString VoiceFileForm::nameWithExtension(const QString &name) const
{
    const QString trimmed = Conv::trimBlanks(name);
    // A name with a dot keeps its own extension, but only one of three characters: any
    // other ("v1.2") is refused by FileExists, so the file could never be opened again.
    const qsizetype dot = trimmed.lastIndexOf(u'.');
    if (dot >= 0 && trimmed.size() - dot - 1 == 3)
        return trimmed;
    // Without an extension to add, a dotted name is kept rather than given a bare dot at its end.
    if (dot >= 0 && m_extension.isEmpty())
        return trimmed;
    return trimmed + u'.' + m_extension;
}

void VoiceFileForm::pressOk()
{
    // The box still holds the pattern, so no file has been chosen; the dialog stays open without a
    // message.
    if (Filename->text().contains(u'*'))
        return;
    const QString name = nameWithExtension(Filename->text());
    Filename->setText(name);
    // The root folder "/" already ends in a slash. VoiceFile is set before the checks below, so
    // after a refusal it holds the refused path: use it only when showModal returned Accepted.
    VoiceFile = m_folder + (m_folder.endsWith(u'/') ? QString() : QStringLiteral("/")) + name;

    const bool mustExist
        = m_mode == QLatin1String("open") || m_mode == QLatin1String("select") || m_mode == QLatin1String("question");
    if (mustExist && FileExists(VoiceFile) != kTrue) {
        Msg::messageBox(
            VoiceFile.toUpper() + QStringLiteral("\nThis file does not exist\n\nPlease select an existing file"));
        return;
    }
    const QString uservox = gProgramDir + QStringLiteral("uservox/");
    // A plain comparison of text, case included. The slash at the end of uservox keeps out a
    // neighbour such as "uservox2/", and gProgramDir must itself end in a slash.
    if (m_mode == QLatin1String("select") && !VoiceFile.startsWith(uservox)) {
        Msg::messageBox(QStringLiteral("You can only select wave files in ") + uservox + QStringLiteral(" ")
            + QStringLiteral(" and its subdirectories"));
        return;
    }
    // Only a typed name can overwrite something. Any answer but Yes returns with the dialog open,
    // so another name can be entered.
    if (nameIsTyped() && FileExists(VoiceFile) == kTrue) {
        const Msg::Answer answer = Msg::messageBox(
            VoiceFile.toUpper() + QStringLiteral("\nThis file already exists\n\nReplace existing file?"), Msg::YesNo,
            Msg::NoIcon, Msg::executableTitle(), this);
        if (answer != Msg::Yes)
            return;
    }
    // Set before hide(), which ends the modal loop and lets showModal read the flag.
    cancel = false;
    hide();
}

void VoiceFileForm::pressCancel()
{
    hide();
}

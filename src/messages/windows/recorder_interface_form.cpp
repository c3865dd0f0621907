/*
 * Edits one greeting through a fixed working copy: New and Open fill that copy, the audio device
 * plays and records on it, and the file named by Filename is replaced only when a recording is
 * saved. A changed flag, set once a recording has started, makes New, Open and the destructor ask
 * about saving first. Menu and toolbar share the same actions, so enabling or disabling a command
 * acts on both. The device reports back through two signals, one for the end of playing or
 * recording and one for the position.
 */
#include "messages/windows/recorder_interface_form.h"

#include "core/app_state.h"
#include "core/debug_log.h"
#include "core/routines.h"
#include "core/voice_file_note.h"
#include "core/wave_header.h"
#include "core/whole_file.h"
#include "messages/left_recordings.h"
#include "messages/message_store.h"
#include "platform/audio/wave_device.h"
#include "widgets/message_box.h"
#include "widgets/modal_hook.h"
#include "widgets/named_menus.h"
#include "widgets/pictures.h"
#include "widgets/voice_file_form.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

#include <initializer_list>

namespace {

const QString kCaption = QStringLiteral("Greeting Editor");
// The dynamic property under which each action carries its toolbar key; toolbarButton searches by
// it.
const char *const kKeyProperty = "toolbarKey";

struct RecorderToolbarButton {
    const char *key;
    const char *picture;
};

// The toolbar's buttons in the order of its commands: key, picture.
constexpr RecorderToolbarButton kRecorderButtons[] = { { "new", "buttonnew" }, { "open", "open" }, { "pause", "pause" },
    { "stop", "stop" }, { "play", "play" }, { "record", "recordgreeting" }, { "exit", "exit" }, { "help", "help" } };

// The parts are joined without a separator, so gProgramDir has to end in "/" here and in the other
// paths built from it.
QString templatePath()
{
    return gProgramDir + QStringLiteral("sysvox/base.wav");
}

// An empty recording: sysvox/base.wav, or a fresh 8000 Hz 16-bit mono header when the
// template is missing or cannot be read.
QByteArray emptyRecording()
{
    QFile base(templatePath());
    if (base.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = base.readAll();
        // readAll can return part of a file when reading fails, so the error state is checked as
        // well as the size. An empty template counts as unusable and falls through to the fresh
        // header.
        if (base.error() == QFileDevice::NoError && !bytes.isEmpty())
            return bytes;
    }
    return QByteArray::fromStdString(Wave::header(Wave::pcmFormat(1, 8000, 16), 0));
}

void enable(std::initializer_list<QAction *> commands, bool enabled)
{
    for (QAction *command : commands)
        command->setEnabled(enabled);
}

} // namespace

// The three builders depend on their order: buildMenus creates the actions and the layout,
// buildToolbar uses both, and buildControls adds to the layout. The device's signals are connected
// last because their handlers use actions and the time label, which exist only by then.
recorderinterfaceform::recorderinterfaceform(QWidget *parent)
    : QDialog(parent)
    , MMControl1(new Audio::WaveDevice(this))
{
    setObjectName(QStringLiteral("recorderinterfaceform"));
    setWindowTitle(kCaption);
    buildMenus();
    buildToolbar();
    buildControls();
    connect(MMControl1, &Audio::WaveDevice::done, this, &recorderinterfaceform::deviceDone);
    connect(MMControl1, &Audio::WaveDevice::statusUpdate, this, &recorderinterfaceform::showPosition);
}

// The device and the widgets are children of this window and are deleted after this body, so the
// save question can still use them here.
recorderinterfaceform::~recorderinterfaceform()
{
    // The unload goes on whatever the answer: Cancel acts as No.
    if (m_recordingChanged)
        ConfirmSaveRecording();
    // Whatever was not saved goes with the device.
    LeftRecordings::forgetGreetingRecording({});
    setEnabled(false);
    // This cursor is pushed and not popped here: it outlasts the window until other code restores
    // it.
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

void recorderinterfaceform::buildMenus()
{
    auto *bar = new QMenuBar(this);
    mFile = bar->addMenu(QStringLiteral("&File"));
    menufilenew = namedMenuEntry(mFile, QStringLiteral("&New"), "menufilenew");
    menufileopen = namedMenuEntry(mFile, QStringLiteral("&Open"), "menufileopen");
    mFile->addSeparator();
    menufileexit = namedMenuEntry(mFile, QStringLiteral("&Exit"), "menufileexit");
    mEdit = bar->addMenu(QStringLiteral("&Edit"));
    menuEditPause = namedMenuEntry(mEdit, QStringLiteral("&Pause"), "menuEditPause");
    menueditstop = namedMenuEntry(mEdit, QStringLiteral("&Stop"), "menueditstop");
    menueditplay = namedMenuEntry(mEdit, QStringLiteral("&Play"), "menueditplay");
    menuditrecord = namedMenuEntry(mEdit, QStringLiteral("&Record"), "menuditrecord");
    mHelp = bar->addMenu(QStringLiteral("&Help"));
    mHelpHelp = namedMenuEntry(mHelp, QStringLiteral("Help"), "mHelpHelp");

    // Nothing is loaded yet, so the editing commands start disabled. ShowEditOptions turns on New
    // and Open, setReady turns on Play and Record; Exit and Help stay usable throughout.
    enable({ menufilenew, menufileopen, menuEditPause, menueditstop, menueditplay, menuditrecord }, false);
    connect(menufilenew, &QAction::triggered, this, &recorderinterfaceform::NewFile);
    // An empty name makes OpenFile ask the user for a file; a caller that passes a name skips the
    // chooser.
    connect(menufileopen, &QAction::triggered, this, [this] { OpenFile(QString()); });
    connect(menufileexit, &QAction::triggered, this, &recorderinterfaceform::Exit);
    connect(menuEditPause, &QAction::triggered, this, &recorderinterfaceform::Pause);
    connect(menueditstop, &QAction::triggered, this, &recorderinterfaceform::Stop);
    connect(menueditplay, &QAction::triggered, this, &recorderinterfaceform::Play);
    connect(menuditrecord, &QAction::triggered, this, &recorderinterfaceform::Record);
    connect(mHelpHelp, &QAction::triggered, this, &recorderinterfaceform::Help);

    auto *layout = new QVBoxLayout(this);
    // The layout belongs to the dialog from here on; the later builders reach it through layout(),
    // which would be null without this step.
    layout->setMenuBar(bar);
}

void recorderinterfaceform::buildToolbar()
{
    Toolbar1 = new QToolBar(this);
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    // Paired with kRecorderButtons by index: entry 2, for example, gives menuEditPause the key
    // "pause" and its picture. Both lists must be reordered together.
    QAction *const commands[] = { menufilenew, menufileopen, menuEditPause, menueditstop, menueditplay, menuditrecord,
        menufileexit, mHelpHelp };
    // Catches a differing number of entries only; a differing order still compiles and puts keys
    // and pictures on the wrong commands.
    static_assert(std::size(commands) == std::size(kRecorderButtons));
    for (std::size_t i = 0; i < std::size(commands); ++i) {
        QAction *command = commands[i];
        command->setProperty(kKeyProperty, QLatin1String(kRecorderButtons[i].key));
        command->setIcon(picture(QLatin1String(kRecorderButtons[i].picture)));
        Toolbar1->addAction(command);
    }
    layout()->addWidget(Toolbar1);
}

void recorderinterfaceform::buildControls()
{
    Frame1 = new QGroupBox(QStringLiteral("Voice File Text"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    VoxFileInfo = new QPlainTextEdit(Frame1);
    VoxFileInfo->setObjectName(QStringLiteral("VoxFileInfo"));
    VoxFileInfo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    VoxFileInfo->setToolTip(QStringLiteral("Text entered here will be saved with a .txt extension"));
    auto *frameLayout = new QVBoxLayout(Frame1);
    frameLayout->addWidget(VoxFileInfo);
    layout()->addWidget(Frame1);

    topbar = new QStatusBar(this);
    topbar->setObjectName(QStringLiteral("topbar"));
    topbar->setSizeGripEnabled(false);
    timebox = new QLabel(topbar);
    timebox->setObjectName(QStringLiteral("timebox"));
    topbar->addWidget(timebox, 1);
    layout()->addWidget(topbar);

    // Escape presses it; it hides the window like Exit.
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    CancelButton->hide();
    connect(CancelButton, &QPushButton::clicked, this, &recorderinterfaceform::Exit);
    resize(420, 300);
}

// Compares the key stored on each action and returns null when none matches.
QAction *recorderinterfaceform::toolbarButton(const QString &key) const
{
    const QList<QAction *> buttons = Toolbar1->actions();
    for (QAction *button : buttons) {
        if (button->property(kKeyProperty).toString() == key)
            return button;
    }
    return nullptr;
}

// One path for whichever greeting is being edited, so loading another greeting overwrites what the
// copy held.
QString recorderinterfaceform::workingCopyPath()
{
    return gProgramDir + QStringLiteral("temp/rec.wav");
}

int recorderinterfaceform::showModal()
{
    return ModalHook<recorderinterfaceform>::showModal(*this);
}

void recorderinterfaceform::setTestDriver(std::function<void(recorderinterfaceform &)> driver)
{
    ModalHook<recorderinterfaceform>::setDriver(std::move(driver));
}

// Without this call New and Open stay disabled, and the user is held to the file that the caller
// opened.
void recorderinterfaceform::ShowEditOptions()
{
    enable({ menufilenew, menufileopen }, true);
}

// Returns whether the caller may go on: false for Cancel and for a save that failed, true for No
// and for a completed save. It asks unconditionally, so callers test the changed flag first.
bool recorderinterfaceform::ConfirmSaveRecording()
{
    // The device is halted and rewound before the question, so nothing plays or records while the
    // box waits for an answer.
    MMControl1->stop();
    MMControl1->prev();
    const Msg::Answer answer = Msg::messageBox(
        QStringLiteral("Save Changes to ") + Filename + u'?', Msg::YesNoCancel, Msg::NoIcon, {}, this);
    if (answer == Msg::Cancel)
        return false;
    if (answer == Msg::No) {
        LeftRecordings::forgetGreetingRecording({});
        return true;
    }
    return saveRecording();
}

bool recorderinterfaceform::saveRecording()
{
    // The edited file is replaced only by a complete copy of a recording the device wrote:
    // on any failure it stays as it was and the recording stays unsaved.
    QString failure;
    // The steps run in order and the first failure ends them: the device writes its recording into
    // the working copy, the target folder is created, then the copy replaces the greeting. Copying
    // before the device has saved would store the old contents.
    if (!MMControl1->save())
        failure = MMControl1->lastError();
    else if (!QDir().mkpath(QFileInfo(Filename).absolutePath())
        || !MessageStore::copyReplacing(workingCopyPath(), Filename))
        failure = workingCopyPath() + QStringLiteral(" cannot be copied to ") + Filename;
    if (!failure.isEmpty()) {
        if (gDebugOn == 1)
            LogError(QStringLiteral("main"), 0, failure, QStringLiteral("recorderinterfaceform:ConfirmSaveRecording"));
        Msg::messageBox(
            QStringLiteral("The recording could not be saved to ") + Filename, Msg::OkOnly, Msg::Exclamation, {}, this);
        return false;
    }
    // The text, the flag and the note are touched only after the greeting is in place, so a failed
    // save can be tried again.
    SaveVoiceFileText();
    m_recordingChanged = false;
    LeftRecordings::forgetGreetingRecording({});
    return true;
}

// Writes nothing when the box is empty or no file has been chosen, as the note's path is derived
// from Filename.
void recorderinterfaceform::SaveVoiceFileText()
{
    const QString text = VoxFileInfo->toPlainText();
    if (text.isEmpty() || Filename.isEmpty())
        return;
    writeVoiceFileNote(voiceFileNotePath(Filename), text);
}

// Filename must already name the new file, since the note's path comes from it. Whatever the box
// held is replaced.
void recorderinterfaceform::LoadVoiceFileText()
{
    VoxFileInfo->setPlainText(readVoiceFileNote(voiceFileNotePath(Filename)));
}

// Returns false, after telling the user, when the copy cannot be written; the device then keeps
// the file it had open.
bool recorderinterfaceform::replaceWorkingCopy(const QByteArray &bytes)
{
    const QString path = workingCopyPath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    // QSaveFile collects the bytes apart from the target until the commit, so a short write leaves
    // the previous working copy intact.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !commitWholeFile(file)) {
        Msg::messageBox(QStringLiteral("The working copy ") + path + QStringLiteral(" cannot be written."), Msg::OkOnly,
            Msg::Exclamation, {}, this);
        return false;
    }
    // The device still has the replaced file open, so it is closed and opened again to work on the
    // new bytes.
    MMControl1->close();
    MMControl1->open(path);
    return true;
}

// The idle state: Play and Record on, Pause and Stop off. New, Open, Stop and a successful end of
// playing all finish here.
void recorderinterfaceform::setReady()
{
    enable({ menuEditPause, menueditstop }, false);
    enable({ menueditplay, menuditrecord }, true);
}

void recorderinterfaceform::showFileCaption()
{
    setWindowTitle(kCaption + QStringLiteral(" - ") + FileNameOf(Filename));
}

void recorderinterfaceform::NewFile()
{
    MMControl1->stop();
    enable({ menuEditPause, menueditstop }, false);
    // The flag is tested first, so the question appears only after a recording; Cancel or a failed
    // save leaves the current file loaded.
    if (m_recordingChanged && !ConfirmSaveRecording())
        return;
    VoiceFileForm chooser(this);
    chooser.DisplayOptions(QStringLiteral("new"), QStringLiteral("wav"), gProgramDir + QStringLiteral("uservox/"));
    chooser.showModal();
    if (chooser.cancel)
        return;
    // The new file itself comes into being only when a recording is saved.
    if (!replaceWorkingCopy(emptyRecording()))
        return;
    // Set only after the working copy has been replaced, so cancelling or a failed write keeps the
    // previous name together with its contents.
    Filename = chooser.VoiceFile;
    LoadVoiceFileText();
    setReady();
    showFileCaption();
}

void recorderinterfaceform::OpenFile(const QString &fName)
{
    MMControl1->stop();
    enable({ menuEditPause, menueditstop }, false);
    if (m_recordingChanged && !ConfirmSaveRecording())
        return;
    QString file = fName;
    if (file.isEmpty()) {
        VoiceFileForm chooser(this);
        chooser.DisplayOptions(QStringLiteral("open"), QStringLiteral("wav"), gProgramDir + QStringLiteral("uservox/"));
        chooser.showModal();
        if (chooser.cancel)
            return;
        file = chooser.VoiceFile;
    }
    QFile source(file);
    if (source.open(QIODevice::ReadOnly)) {
        if (!replaceWorkingCopy(source.readAll()))
            return;
    } else {
        // A file that cannot be read (a greeting not recorded yet): nothing to edit until a
        // recording starts.
        MMControl1->close();
        // Removes the previous greeting's audio, which would otherwise remain in the working copy
        // under the new file's name.
        QFile::remove(workingCopyPath());
    }
    // Has to come before the caption and the text are refreshed, because both are derived from
    // Filename.
    Filename = file;
    setReady();
    showFileCaption();
    LoadVoiceFileText();
}

// Swaps in an empty working copy, then starts the device on it. Each failure on the way restores
// the commands as they were and leaves the changed flag alone.
void recorderinterfaceform::Record()
{
    // Taken before anything is changed, so that restoreCommands can bring back the state the user
    // started from.
    const bool couldPlay = menueditplay->isEnabled();
    const bool couldRecord = menuditrecord->isEnabled();
    const bool couldStop = menueditstop->isEnabled();
    const auto restoreCommands = [&] {
        menueditplay->setEnabled(couldPlay);
        menuditrecord->setEnabled(couldRecord);
        menueditstop->setEnabled(couldStop);
    };
    menueditstop->setEnabled(true);
    enable({ menueditplay, menuditrecord, menuEditPause }, false);
    MMControl1->stop();
    // A recording not saved yet is written into the working copy and kept aside: should the
    // new one not start, it goes back in place and is still the one offered for saving.
    QByteArray unsaved;
    // Saving must come before the swap below, which closes the device's file. With no unsaved
    // recording the buffer stays empty and nothing is put back later.
    if (m_recordingChanged && MMControl1->save()) {
        QFile workingCopy(workingCopyPath());
        if (workingCopy.open(QIODevice::ReadOnly))
            unsaved = workingCopy.readAll();
    }
    // Every recording replaces the whole file: it starts from an empty one.
    if (!replaceWorkingCopy(emptyRecording())) {
        restoreCommands();
        return;
    }
    if (!MMControl1->record()) {
        // This recording never started: the flag keeps its value.
        if (gDebugOn == 1)
            LogError(
                QStringLiteral("main"), 0, MMControl1->lastError(), QStringLiteral("recorderinterfaceform:Record"));
        Msg::messageBox(
            QStringLiteral("No sound input is available for recording."), Msg::OkOnly, Msg::Exclamation, {}, this);
        if (!unsaved.isEmpty())
            replaceWorkingCopy(unsaved);
        restoreCommands();
        return;
    }
    // Set only once the device has accepted the recording, so a missing sound input does not by
    // itself lead to a save question.
    m_recordingChanged = true;
    // Noted until it is saved or dropped: a start after a kill keeps what was recorded.
    if (!LeftRecordings::noteGreetingRecording({ Filename, {}, MMControl1->scratchPath(), workingCopyPath(), {}, {} }))
        LogError(QStringLiteral("main"), 0, QStringLiteral("cannot note the details of the recording of ") + Filename,
            QStringLiteral("recorderinterfaceform:Record"));
}

// Playing starts from the beginning each time, because the device is stopped and rewound first.
// Record stays disabled until Stop or the end of playing calls setReady.
void recorderinterfaceform::Play()
{
    enable({ menuEditPause, menueditstop }, true);
    enable({ menueditplay, menuditrecord }, false);
    MMControl1->stop();
    MMControl1->prev();
    MMControl1->play();
}

// The commands are left as they are, so Stop stays available while paused.
void recorderinterfaceform::Pause()
{
    MMControl1->pause();
}

// Ends playing and recording alike. A recording stopped here is still unsaved; the changed flag
// stays set for the later question.
void recorderinterfaceform::Stop()
{
    MMControl1->stop();
    MMControl1->prev();
    setReady();
}

// Hides the window and asks nothing; the question about an unsaved recording comes when the form
// is destroyed.
void recorderinterfaceform::Exit()
{
    hide();
}

void recorderinterfaceform::Help()
{
    ShowHelp(gProgramDir + gHelpFile);
}

void recorderinterfaceform::deviceDone(int notifyCode)
{
    // Other codes leave the commands and the position untouched.
    if (notifyCode != Audio::WaveDevice::kNotifySuccessful)
        return;
    MMControl1->stop();
    setReady();
    MMControl1->prev();
}

void recorderinterfaceform::showPosition()
{
    // Integer division drops the fraction: 999 ms shows 0 and 12999 ms shows 12.
    timebox->setText(QString::number(MMControl1->positionMs() / 1000));
}

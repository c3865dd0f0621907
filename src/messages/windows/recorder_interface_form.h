#pragma once
// The greeting editor: records and plays one wave file through a wave device and keeps the
// note beside it. Every edit happens on the working copy temp/rec.wav; the edited file is
// replaced by it only when the operator agrees to save, and only by a complete copy.
//
// Openers: create, set Filename and the caption (the free editor: Filename empty, caption
// "Greeting Editor", ShowEditOptions; a greeting: its path, then OpenFile with it), showModal,
// delete, then restore the mouse pointer that the deletion leaves as the hourglass.

#include <QDialog>

#include <functional>

class QAction;
class QGroupBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QToolBar;

namespace Audio {
class WaveDevice;
}

class recorderinterfaceform : public QDialog {
    Q_OBJECT
public:
    explicit recorderinterfaceform(QWidget *parent = nullptr);
    // Asks whether to save a changed recording (Cancel acts as No), then disables the window
    // and shows the hourglass until the opener restores the pointer.
    ~recorderinterfaceform() override;

    // Full path of the wave file being edited; empty in the free editor before a choice.
    QString Filename;

    // Enables New and Open: only the free editor may swap the file.
    void ShowEditOptions();
    // Asks for a new file name and prepares an empty recording for it.
    void NewFile();
    // Opens the file, or with an empty name a file the operator chooses.
    void OpenFile(const QString &fName);
    // Shows the editor modally, or hands it to the test driver (ModalHook) when one is set.
    int showModal();
    // The test hook: while set, showModal runs the driver on the editor instead of waiting.
    static void setTestDriver(std::function<void(recorderinterfaceform &)> driver);

    // The operator's commands, as the menus and the toolbar give them.
    void Record();
    void Play();
    void Pause();
    void Stop();
    void Exit();
    void Help();

    // A recording was started and not saved since.
    bool recordingChanged() const { return m_recordingChanged; }
    // The toolbar button of a key ("new", "open", "pause", "stop", "play", "record", "exit",
    // "help"): the same action as its menu entry, so the two are enabled together.
    QAction *toolbarButton(const QString &key) const;
    // The working copy the device edits: gProgramDir + "temp/rec.wav".
    static QString workingCopyPath();

    Audio::WaveDevice *MMControl1;
    QStatusBar *topbar;
    QLabel *timebox;
    QGroupBox *Frame1;
    QPlainTextEdit *VoxFileInfo;
    QPushButton *CancelButton;
    QToolBar *Toolbar1;
    QMenu *mFile;
    QMenu *mEdit;
    QMenu *mHelp;
    QAction *menufilenew;
    QAction *menufileopen;
    QAction *menufileexit;
    QAction *menuEditPause;
    QAction *menueditstop;
    QAction *menueditplay;
    QAction *menuditrecord;
    QAction *mHelpHelp;

private:
    void buildControls();
    void buildMenus();
    void buildToolbar();
    // False when the operator cancels, or when the recording could not be saved (it is
    // kept, so the operator can try again).
    bool ConfirmSaveRecording();
    bool saveRecording();
    void SaveVoiceFileText();
    void LoadVoiceFileText();
    // Puts these bytes in place of the working copy and opens it on the device; false, with
    // the operator told, when temp/ cannot be written (the device keeps what it had).
    bool replaceWorkingCopy(const QByteArray &bytes);
    void setReady();
    void showFileCaption();
    void deviceDone(int notifyCode);
    void showPosition();

    bool m_recordingChanged = false;
};

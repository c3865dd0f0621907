#pragma once
// The text-to-speech dialog: the text of a spoken greeting (it may name variables as "~" +
// name + "~"), the voice by its position in the installed voices, the rate (-10 to 10) and
// the volume (0 to 100). Play speaks the text aloud with these settings, as the line would;
// while it speaks, Play, Ok, Cancel, Help and Insert Var are disabled until the end of the
// stream. cancel is true from the load until Ok; Escape or a close by the window manager is
// Cancel, and does nothing while Cancel is disabled.

#include <QDialog>
#include <QString>

#include <functional>

#include "platform/speech/speaker.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSlider;

class frmTTS : public QDialog {
    Q_OBJECT
public:
    // Runs the load step: the voice list with the first voice selected, the sliders at the
    // voice's rate and volume.
    explicit frmTTS(QWidget *parent = nullptr);
    ~frmTTS() override;

    QString ScriptFormTag;
    bool cancel = true;

    QPlainTextEdit *TextToSpeak;
    QComboBox *VoiceCB;
    QSlider *RateSldr;
    QSlider *VolumeSldr;
    QPushButton *InsertVarButton;
    QPushButton *PLayButton;
    QPushButton *StopButton;
    QPushButton *CmdOk;
    QPushButton *cmdCancel;
    QPushButton *HelpButton;

    // Selects the voice at a position; one the engine does not list shows the first voice.
    void selectVoice(int position);

    int showModal();

    // What the operator does, also used by the test driver.
    void pressPlay();
    void pressStop();
    void pressInsertVar();
    void pressHelp();
    void pressOk();
    void pressCancel();

    static void setTestDriver(std::function<void(frmTTS &)> driver);

    void reject() override;

private:
    void buildControls();
    void voiceEvent(Speech::Speaker::Event kind);
    void setSpeaking(bool speaking);

    Speech::Speaker *Voice;
};

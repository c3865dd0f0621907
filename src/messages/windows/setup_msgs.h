#pragma once
// The message settings: whether messages deleted in the overview are recycled or erased,
// whether playing one turns it old, the seconds cut from a recording the caller hung up on,
// the other station's message folder the overview may show and the line that dials the
// message-waiting calls. Emptying the recycle bin and the message-waiting queue and the
// advanced timings take effect at once, whatever Ok or Cancel does afterwards.

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class setup_msgs : public QDialog {
    Q_OBJECT
public:
    // Loads the window from the settings, the mode tables and the device table; restores
    // the normal pointer at the end.
    explicit setup_msgs(QWidget *parent = nullptr);
    ~setup_msgs() override;

    QGroupBox *DeleteFrame;
    QGroupBox *PlaybackFrame;
    QGroupBox *DisconnectFrame;
    QGroupBox *RemoteFrame;
    QGroupBox *MsgWaitingFrame;

    QRadioButton *Delete_Delete;
    QRadioButton *Delete_Save;
    QPushButton *RemoveDeletedButton;
    QCheckBox *MakePlayedOld;
    QLineEdit *DisconnectRemove;
    QLineEdit *RemoteDirectory;
    QPushButton *mSelectDirectory;
    QLabel *MsgWaitingLabel;
    QComboBox *MessageWaitingDevice;
    QPushButton *MsgWaitingAdvancedButton;
    QPushButton *EmptyQueueButton;
    QPushButton *OkButton;
    QPushButton *CancelButton;
    QPushButton *HelpButton;

    int showModal();
    static void setTestDriver(std::function<void(setup_msgs &)> driver);

    // What the operator does, also used by the test driver.
    void pressOk();
    void pressCancel();
    void pressHelp();
    void pressSelectDirectory();
    void pressEmptyQueue();
    void pressRemoveDeleted();
    void pressAdvanced();

private:
    void buildControls();
    void loadValues();
    void fitToEdition();
    void placeButtons(int top);
    void moveFrame(QGroupBox *frame, int top);
    bool saveModes();

    int m_loadedDevice = -1;
};

#pragma once
// The IP and video phone's setup: the camera options, the station's directory identity, how
// it finds its own address, call screening and the ring sound. A changed identity is
// registered with the directory before anything is saved; a refused one saves nothing.
// Protocol: create, showModal, read cancel and FloatingWindows, delete.

#include <QDialog>

#include <functional>

class DirectoryService;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

class frmIPDialerSetup : public QDialog {
    Q_OBJECT
public:
    explicit frmIPDialerSetup(QWidget *parent = nullptr);
    ~frmIPDialerSetup() override;

    // True from the load until Ok has saved.
    bool cancel = true;
    QString UpdateDirectory(const QString &KelmoraID, const QString &KelmoraP, const QString &kelmoraIP);

    // Shows the dialog modally, or hands it to the test driver (ModalHook) when one is set.
    // Without a display and a driver it closes at once, saving nothing.
    int showModal();

    // What the operator does, also used by test drivers.
    void pressOk();
    void pressCancel();
    void pressHelp();
    void pressFirewall();
    void pressWebLink();
    void pressRing();
    void chooseConnection(const QString &connectionType);
    void clickFixedAddress();

    QGroupBox *VideoFrame;
    QCheckBox *UseCamera;
    QCheckBox *FloatingWindows;
    QGroupBox *RefreshFrame;
    QSlider *RefreshSlider;
    QGroupBox *QualityFrame;
    QSlider *BitRateSlider;
    QGroupBox *DirectoryFrame;
    QComboBox *KelmoraSalutation;
    QLineEdit *KelmoraFirstName;
    QLineEdit *KelmoraLastName;
    QLineEdit *KelmoraID;
    QLineEdit *KelmoraPassword;
    QCheckBox *HasFixedIPAddress;
    QLabel *IPLabel;
    QLineEdit *IPBox;
    QPushButton *urlButton;
    QGroupBox *ConnectionFrame;
    QComboBox *ConnectionType;
    QGroupBox *ScreeningFrame;
    QCheckBox *ScreenCalls;
    QGroupBox *RingFrame;
    QLabel *RingLabel;
    QPushButton *RingButton;
    QGroupBox *FirewallFrame;
    QPushButton *FirewallSetupButton;
    QPushButton *ButtonOk;
    QPushButton *ButtonCancel;
    QPushButton *HelpButton;

private:
    void buildControls();
    QGroupBox *addFrame(const char *name, const QString &title);
    void placeAtDesign();
    void Form_Load();
    void loadIdentity();
    void loadOptions();
    void layOutIpPhone();
    void fillConnectionTypes();
    void ConnectionType_Click();
    void HasFixedIPAddress_Click();
    // False, with the message shown and the focus on the offending box, when the identity
    // changed and the directory did not take it.
    bool registerChangedIdentity();
    void saveSettings(const QString &sealedPassword);

    DirectoryService *Inet1;
};

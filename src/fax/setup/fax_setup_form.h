#pragma once

#include <QDialog>
#include <QHash>
#include <QList>
#include <QRect>
#include <QSize>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

// "Fax Setup": the station's fax identity, the dialling extras, resend retries, the speaker
// while sending, the fax device, automatic printing, the answering rule of a fax or
// answer-phone line, and on a workstation the fax server's address. It reads everything
// when it is created; Ok stores it, Ok and Cancel hide it. Create, exec(), delete.
class FaxSetupForm : public QDialog {
    Q_OBJECT
public:
    explicit FaxSetupForm(QWidget *parent = nullptr);

    // The request that stores a workstation's identity on the fax server.
    static QString storeSettingsRequest(
        const QString &name, const QString &company, const QString &fax, const QString &phone);

    QLabel *Label2;
    QLineEdit *FaxName;
    QLineEdit *FaxCompany;
    QLineEdit *FaxLocalID;
    QLineEdit *FaxNumber;
    QLineEdit *Telephone;
    QLineEdit *OutsideLine;
    QLineEdit *CallingCard;
    QGroupBox *Frame2;
    QLabel *Retries;
    QWidget *UpDown1;
    QGroupBox *Frame1;
    QList<QRadioButton *> Speakermode; // by index 0 to 2
    QGroupBox *Frame3;
    QList<QRadioButton *> Speakervolume;
    QGroupBox *AutoPrintFrame;
    QCheckBox *EnableAutoPrint;
    QComboBox *PrinterList;
    QGroupBox *Frame4;
    QComboBox *UseForFax; // item data: the device-table row
    QToolButton *AdvancedButton;
    QGroupBox *StartUpFrame;
    QCheckBox *mAutoStart;
    QLabel *xRings;
    QWidget *UpDown2;
    QGroupBox *ServerFrame;
    QLineEdit *ServerName;
    QLineEdit *TalkPort;
    QGroupBox *NetworkSetupFrame;
    QPushButton *SetupNetworkButton;
    QGroupBox *UserSetupFrame;
    QPushButton *SetupUsersButton;
    QPushButton *OkButton;
    QPushButton *Command1;
    QPushButton *HelpButton;

    // A control's place in twips as the layout last set it (inside its frame for the
    // controls of a frame), and the window's size in twips.
    QRect twips(const QWidget *control) const { return m_twips.value(control); }
    QSize windowTwips() const { return m_windowTwips; }
    // The label in front of a text field.
    QLabel *labelOf(const QLineEdit *field) const { return m_labels.value(field); }

private:
    void createControls();
    void Form_Load();
    void chooseDevice(const QString &stored);
    void applyEditionLayout();
    void moveButtonsBelow(const QWidget *frame, int leftShift = 0);
    void moveRow(QLineEdit *field, int top, int width);
    void place(QWidget *control, int left, int top, int width, int height);

    void UseForFax_Click();
    void OkButton_Click();
    void storeStationSettings();
    void storeAnswerRule(const QString &section, const QString &answerKey, const QString &ringsKey);
    bool storeWorkstationSettings();
    void sendIdentityToServer();
    void AdvancedButton_Click();
    void SetupUsersButton_Click();

    QHash<const QWidget *, QRect> m_twips;
    QHash<const QLineEdit *, QLabel *> m_labels;
    QSize m_windowTwips;
};

#pragma once

#include "fax/client/fax_number_history.h"

#include <QDialog>
#include <QList>
#include <QString>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QToolBar;
class QTreeWidget;
class Timer;
struct BroadcastRecipient;
struct ComposedFax;
struct CoverData;

// "Send a Fax": composes one fax and queues it. The caller creates it, sets FaxType (and
// FaxFile or FaxID), calls LoadFax, shows it modally, reads cancel and deletes it. Hiding it
// ends the modal show.
class Sendfax_1 : public QDialog {
    Q_OBJECT
public:
    explicit Sendfax_1(QWidget *parent = nullptr);

    QString FaxType = QStringLiteral("new"); // "new", or any other text: load the queued fax FaxID
    QString FaxFile; // a page file to attach first, or empty
    QString FaxID;
    qint32 AttachmentIndex = 0;
    qint32 BroadCastIndex = 0;
    qint32 NetWorkBytesToSend = 0;
    qint32 NetWorkBytesSent = 0;
    bool cancel = true; // false once a fax was handed to the queue

    void LoadFax();
    void mSendFax_Click();
    // The texts of AttachmentList in order, "Cover Page" included.
    QStringList attachmentItems() const;

    // The comments with CR LF line ends, as they are stored; setting takes either line end.
    QString commentsText() const;
    void setCommentsText(const QString &text);

    QComboBox *FaxNumber;
    QLineEdit *FaxName;
    QLineEdit *FaxCompany;
    QLabel *Label1;
    QLabel *Label2;
    QLabel *Label3;
    QPushButton *Phonebookbutton;
    QPushButton *AddThoPhoneBookButton;
    QLineEdit *FromName;
    QLineEdit *FromCompany;
    QLineEdit *FromPhone;
    QLineEdit *FromFax;
    QRadioButton *Resolutionstandard;
    QRadioButton *ResolutionFine;
    QRadioButton *Sendasap;
    QRadioButton *SendTimed;
    QLineEdit *SendTH;
    QLineEdit *SendTM;
    QLineEdit *SendDD;
    QLineEdit *SendDM;
    QLineEdit *SendDY;
    QCheckBox *UseCallingCard;
    QLineEdit *FaxSubject;
    QComboBox *CoverPage;
    QPlainTextEdit *FaxComments;
    QTreeWidget *AttachmentList;
    QPushButton *AddAttachmentbutton;
    QPushButton *DeleteAttachmentbutton;
    QPushButton *ViewButton;
    QPushButton *SaveAttachmentButton;
    QPushButton *SendFaxButton;
    QPushButton *CancelButton;
    QToolBar *Toolbar1;
    Timer *Timer1;
    QAction *mLoadCoverSheet;
    QAction *mSaveCoversheet;
    QAction *mExit;
    QAction *mSendFax;
    QAction *mBroadcast;
    QAction *mEmail;
    QAction *FaxLog;
    QAction *mHelpHelp;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createControls();
    void createMenusAndToolbar();
    void fitAttachmentColumn();
    void Form_Load();
    void LoadNumberHistory();
    void SaveNumberHistory();
    void numberChosen();
    void applyCoverChoice();
    void loadQueuedFax();
    void AddAttachmentbutton_Click();
    void DeleteAttachmentbutton_Click();
    void ViewButton_Click();
    void SaveAttachmentButton_Click();
    void Phonebookbutton_Click();
    void AddThoPhoneBookButton_Click();
    void showCoverPreview();
    void Toolbar1_ButtonClick(const QString &key);
    void mBroadcast_Click();
    void FaxLog_Click();
    void setRecipientBoxesEnabled(bool enabled);
    void mExit_Click();
    void mHelpHelp_Click();
    void mSaveCoversheet_Click();
    void mLoadCoverSheet_Click();
    void mEmail_Click();
    CoverData coverData() const;
    bool pagesMailable(const QStringList &pages);

    bool checksPass();
    bool withoutCoverAsked(const QString &what);
    ComposedFax composedFields() const;
    ComposedFax composedFax();
    ComposedFax broadcastFax(const BroadcastRecipient &recipient) const;
    bool queueRow();
    void SubmitBroadcast();

    void addAttachmentItem(const QString &text, bool first = false);

    QList<RememberedRecipient> NumberHistory;
};

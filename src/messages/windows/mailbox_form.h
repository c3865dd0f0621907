#pragma once
// The mailbox window: creates a mailbox (new mode) or edits one (edit mode). Protocol: create,
// in edit mode set MailboxNumber, ShowOptions, showModal, delete. Two pages under a tab
// strip: the owner's details and the mailbox's number, PIN and switches.

#include "messages/mailbox_record.h"

#include <QDialog>
#include <QString>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QWidget;

class mailboxform : public QDialog {
    Q_OBJECT
public:
    explicit mailboxform(QWidget *parent = nullptr);
    ~mailboxform() override;

    // The mailbox being edited; Create sets it to the new number.
    QString MailboxNumber;

    QTabBar *TabStrip1;
    QWidget *UserSetup;
    QWidget *MailBoxSetup;
    QLineEdit *Salution, *firstname, *lastname, *CompanyName, *Department, *Building, *Street, *Town, *County,
        *Postcode, *Country, *WorkPhone, *WorkFax, *HomePhone, *MobilePhone, *EMail, *MsgWaiting;
    QLabel *Label9;
    QPlainTextEdit *notes;
    QLineEdit *mailboxnr;
    QLineEdit *pasword;
    QPushButton *ButtonRecordGreeting;
    QCheckBox *LeaveMessage_Enabled;
    QCheckBox *Retrievemessage_enabled;
    QPushButton *ButtonOk, *ButtonCancel, *CreateMailBoxButton, *HelpButton;

    // "edit": edit mode for MailboxNumber; anything else: new mode.
    void ShowOptions(const QString &OptionType);
    // Shows the window modally, or hands it to the test driver; returns at once when the
    // mailbox could not be loaded (the user has been told).
    int showModal();
    static void setTestDriver(std::function<void(mailboxform &)> driver);

    // The page shown: 1 "User Setup", 2 "Mailbox Setup".
    int currentPage() const { return m_page; }
    bool isEditMode() const { return m_edit; }

    // What the operator does, also used by the test driver.
    void selectPage(int page);
    void pressCreate();
    void pressOk();
    void pressCancel();
    void pressRecordGreeting();
    void pressHelp();

    // A close by the window manager counts as Cancel.
    void reject() override;

private:
    QWidget *buildUserSetup();
    QWidget *buildMailBoxSetup();
    QLineEdit *textBox(const char *name, const char *column, QWidget *page);
    void applyEdition();
    void trimRequiredBoxes();
    void refuse(const QString &text, bool exclamation, int page, QWidget *focus);
    MailboxFields typedFields() const;
    void showFields(const MailboxFields &fields);
    bool saveEdit();
    void cannotOpen();

    QStackedWidget *m_pages = nullptr;
    QString m_connection;
    bool m_edit = false;
    bool m_closeAtOnce = false;
    int m_page = 1;
    MailboxFields m_loaded;
    EmailSettings m_email;
};

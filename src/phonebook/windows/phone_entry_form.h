#pragma once
// The entry dialog: adds one row of the phone book or edits one. Protocol: set gPhoneEntryId
// (empty for a new entry), create the dialog (it reads the entry), optionally fill boxes of a
// new entry, showModal, delete it, then read the table again where needed. It hides itself
// once Ok has stored the entry (Accepted) or on Cancel (Rejected).

#include "phonebook/phone_book_table.h"

#include <QDialog>
#include <QString>

#include <array>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

class PhoneEntryForm : public QDialog {
    Q_OBJECT
public:
    explicit PhoneEntryForm(QWidget *parent = nullptr);

    QComboBox *salutation;
    QLineEdit *FirstName;
    QLineEdit *LastNAme;
    QLineEdit *JobTitle;
    QLineEdit *PhoneNumber;
    QLineEdit *DirectPhone;
    QLineEdit *FaxNumber;
    QLineEdit *Homephone;
    QLineEdit *MobilePhone;
    QLineEdit *Pager;
    QLineEdit *EMail;
    QLineEdit *IPAddress;
    QLineEdit *Companyname;
    QLineEdit *Address1;
    QLineEdit *Address2;
    QLineEdit *Town;
    QLineEdit *County;
    QLineEdit *Postcode;
    QLineEdit *Country;
    QLineEdit *Website;
    QPlainTextEdit *Comment;
    QLineEdit *Handle;
    QLabel *Label2;
    QCheckBox *UseHandle;
    QPushButton *OkButton;
    QPushButton *CancelButton;
    QToolButton *MailButton;
    QToolButton *RunInterNetButton;

    // The text of a column's box, and setting it as a caller does (not filtered, cut to the
    // box's limit).
    QString boxText(PhoneBook::Field field) const;
    void setBoxText(PhoneBook::Field field, const QString &text);

    int showModal();
    static void setTestDriver(std::function<void(PhoneEntryForm &)> driver);

    // What the operator does, also used by test drivers. type() sends each character to the
    // box of this name as a key press, through the boxes' key filter.
    void pressOk();
    void pressCancel();
    void pressMail();
    void pressWeb();
    void type(const QString &box, const QString &text);

    // Escape and a close by the window manager count as Cancel.
    void reject() override;

private:
    QWidget *box(PhoneBook::Field field) const;
    void buildBoxes();
    void layOut();
    void load();
    PhoneBook::PhoneEntry entryFromBoxes(bool trimmed) const;
    bool store();
    void keepCommentWithinLimit();

    std::array<QWidget *, PhoneBook::kTextFields> m_boxes {};
    bool m_cuttingComment = false;
};

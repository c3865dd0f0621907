#pragma once
// The mailbox list in its choosing role: the mailboxes of voice.mdb in number order, one
// preselected, Ok answering the selected mailbox's number and Cancel "-1". Protocol: create,
// set DefaultBox, ShowOptions, showModal, read MailboxNumber, delete. The administration
// buttons (new, edit, delete, sorting) are not part of this window yet.

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>

class QLabel;
class QListWidget;
class QPushButton;

class SelectMailboxForm : public QDialog {
    Q_OBJECT
public:
    explicit SelectMailboxForm(QWidget *parent = nullptr);

    // Empty at the load; "-1" after Cancel; after Ok the selected mailbox as stored.
    QString MailboxNumber;
    // The mailbox to preselect; used when its number is above 0.
    QString DefaultBox;

    QListWidget *List;
    QPushButton *OkButton;
    QPushButton *CancelButton;

    // "edit", "delete", "select" or "justselect" set the caption and the mode; any other
    // text changes nothing.
    void ShowOptions(const QString &OptionType);
    // Reads the mailboxes again and fills the list.
    void FillMailboxList();
    // The number behind each row of the list, from row 0.
    const QStringList &rowNumbers() const { return m_numbers; }

    // Fills the list and shows the window modally, or hands it to the test driver.
    int showModal();

    // What the operator does, also used by the test driver.
    void selectMailbox(const QString &number);
    void doubleClickRow(int row);
    void pressOk();
    void pressCancel();

    static void setTestDriver(std::function<void(SelectMailboxForm &)> driver);

    // A close by the window manager counts as Cancel.
    void reject() override;

    // One list row: first name and last name, each in a column of 17 characters that a
    // longer name overruns, then the number.
    static QString rowText(const QString &firstName, const QString &lastName, const QString &number);

private:
    QString m_mode;
    QStringList m_numbers;
};

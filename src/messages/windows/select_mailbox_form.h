#pragma once
// The mailbox list: every mailbox of voice.mdb by number or by name. It administers the
// mailboxes (New and Edit open the mailbox window; Delete removes a mailbox with its rows,
// messages and greeting) and chooses one (Ok answers the selected mailbox's number, Cancel
// "-1"). Protocol: create, set DefaultBox, ShowOptions, showModal, read MailboxNumber, delete.

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>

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
    QPushButton *NewButton;
    QPushButton *EditButton;
    QPushButton *DeleteButton;
    QPushButton *sortnamebutton;
    QPushButton *SortMailboxnr;
    QPushButton *OkButton;
    QPushButton *CancelButton;

    // "edit", "delete", "select" or "justselect" set the caption and the mode; any other
    // text changes nothing. The mode decides only what a double click does.
    void ShowOptions(const QString &OptionType);
    // Reads the mailboxes again in the current order and fills the list.
    void FillMailboxList();
    // The number behind each row of the list, from row 0.
    const QStringList &rowNumbers() const { return m_numbers; }

    // Fills the list in number order and shows the window modally, or hands it to the test
    // driver.
    int showModal();

    // What the operator does, also used by the test driver.
    void selectMailbox(const QString &number);
    void doubleClickRow(int row);
    void pressNew();
    void pressEdit();
    void pressDelete();
    void pressSortByName();
    void pressSortByNumber();
    void pressOk();
    void pressCancel();

    static void setTestDriver(std::function<void(SelectMailboxForm &)> driver);

    // A close by the window manager counts as Cancel.
    void reject() override;

    // One list row: first name and last name, each in a column of 17 characters that a
    // longer name overruns, then the number.
    static QString rowText(const QString &firstName, const QString &lastName, const QString &number);

private:
    bool hasSelection() const;
    // The selected row's number, from the row table.
    QString selectedNumber() const;
    // Opens the mailbox window modally, then lists the mailboxes in number order again, as
    // when the list becomes active once more.
    void openMailboxWindow(const QString &option, const QString &number);
    // Finds the mailbox's row, asks, then removes its rows and its files.
    void deleteMailbox(const QString &number);

    QString m_mode;
    QStringList m_numbers;
    bool m_byName = false;
};

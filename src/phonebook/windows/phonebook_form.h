#pragma once
// The phone book window: the contacts of the chosen source, narrowed by letter tabs, with Add,
// Edit and Delete on the internal table. Protocol: create (it fills the list), adjust, show
// modally, read SelectedItem or selectedRows() while it is hidden, delete it.

#include "phonebook/windows/phone_list_model.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <functional>

class QPushButton;
class QTabBar;
class QTreeView;

class PhonebookForm : public QDialog {
    Q_OBJECT
public:
    explicit PhonebookForm(QWidget *parent = nullptr);
    ~PhonebookForm() override;

    QTabBar *PhoneTab;
    QTreeView *PhoneList;
    QPushButton *PhoneAddButton;
    QPushButton *PhoneEditButton;
    QPushButton *PhoneDeleteButton;
    QPushButton *OkButton;
    QPushButton *urlButton;
    QPushButton *Command1;

    // After Ok the key of the selected row; empty after Close or with nothing selected.
    QString SelectedItem;

    // Lists the rows whose last name begins with one of the letters ("*": every row).
    void FillPhoneList(const QString &letters);
    const PhoneListModel &model() const { return m_model; }
    // The selected rows in list order (several once multiple selection is on).
    QList<PhoneListRow> selectedRows() const;
    void setMultipleSelection(bool on);

    int showModal();
    static void setTestDriver(std::function<void(PhonebookForm &)> driver);

    // What the operator does, also used by test drivers. selectRow adds the row to the
    // selection when multiple selection is on.
    void chooseTab(int index);
    void selectRow(int row);
    void pressAdd();
    void pressEdit();
    void pressDelete();
    void pressOk();
    void pressClose();
    void pressWebLink();

    // Escape and a close by the window manager count as Close.
    void reject() override;

private:
    void applyColumnWidths();
    void saveColumnWidths() const;
    void refill();
    void setEditing(bool enabled);
    int selectedRow() const;
    void openEntry(const QString &phoneId);
    bool fillFromInternal(const QString &letters, PhoneSourceRows &rows);
    bool fillFromExternal(const QString &letters, PhoneSourceRows &rows);

    PhoneListModel m_model;
    int m_shownTab = 0;
};

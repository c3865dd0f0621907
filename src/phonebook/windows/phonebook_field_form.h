#pragma once
// The field picker of the phone book setup: the columns of the setup's table, one of which
// the operator chooses for the row being changed. Its caption is set by the setup.

#include <QDialog>
#include <QString>

#include <functional>

class QListWidget;
class QPushButton;
class QTimer;

class PhonebookFieldForm : public QDialog {
    Q_OBJECT
public:
    // The columns are those of the table (as typed).
    explicit PhonebookFieldForm(const QString &table, QWidget *parent = nullptr);

    QListWidget *FieldList;
    QPushButton *OkButton;
    QPushButton *CancelButton;
    QTimer *Timer1;

    // Lists the columns of the table through the connect text. After a failure the timer
    // says so once the picker is on screen, and hides it.
    void Fill_List(const QString &connectText);

    int showModal();
    static void setTestDriver(std::function<void(PhonebookFieldForm &)> driver);

    // What the operator does, also used by test drivers.
    void chooseField(const QString &name);
    void pressOk();
    void pressCancel();
    void reject() override;

    // The column chosen with Ok; empty while none is.
    QString chosenField() const { return m_chosen; }

private:
    void fillFailed();

    QString m_table;
    QString m_chosen;
};

#pragma once
// The field picker of the phone book setup: the columns of the setup's table, one of which
// becomes the column of the row being changed. Its caption is set by the setup.

#include <QDialog>
#include <QString>

#include <functional>

class QLabel;
class QListWidget;
class QPushButton;
class QTimer;

class PhonebookFieldForm : public QDialog {
    Q_OBJECT
public:
    // The choice goes into fieldLabel; the columns are those of the table (as typed).
    PhonebookFieldForm(QLabel *fieldLabel, const QString &table, QWidget *parent = nullptr);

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

private:
    void fillFailed();

    QLabel *m_fieldLabel;
    QString m_table;
};

#pragma once
// The phone book setup: where the phone book window takes its entries from (the internal
// table, an external ODBC data source, or the system address book) and, for an external
// source, its connection, table and the columns that hold the names and numbers. The
// choice is stored in section ODBC of the settings on Ok; passwords are stored sealed.
// Protocol: create (it loads the stored choice), show modally, delete it.

#include <QDialog>
#include <QString>

#include <array>
#include <functional>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace OdbcBoxes {
struct Values;
}

class BookSetupForm : public QDialog {
    Q_OBJECT
public:
    explicit BookSetupForm(QWidget *parent = nullptr);

    static constexpr int kFieldRows = 5; // first name, last name, company, telephone, fax

    QRadioButton *UseInternal;
    QRadioButton *UseOutLook;
    QRadioButton *UseExternal;
    QGroupBox *Frame1;
    std::array<QLabel *, 7> OD_lblStep3;
    QComboBox *OD_cboDSNList;
    QLineEdit *OD_txtUID;
    QLineEdit *OD_txtPWD;
    QLineEdit *OD_txtDatabase;
    QComboBox *OD_cboDrivers;
    QLineEdit *OD_txtServer;
    QLineEdit *OD_Table;
    QGroupBox *Frame2;
    std::array<QLabel *, kFieldRows> CaptionLabel;
    std::array<QLabel *, kFieldRows> FieldLabel;
    std::array<QPushButton *, kFieldRows> ChangeField;
    QPushButton *OkButton;
    QPushButton *CancelButton;
    QPushButton *HelpButton;

    // The row whose field the picker changes, as decimal text, while the picker is open.
    QString Tag;

    // Fills the data-source list ("(None)" first, selected) and the driver list.
    void GetDSNsAndDrivers();

    int showModal();
    static void setTestDriver(std::function<void(BookSetupForm &)> driver);

    // What the operator does, also used by test drivers.
    void chooseDataSource(const QString &name);
    void pressChange(int row);
    // The column of a field row, and the panel that shows it.
    void setFieldColumn(int row, const QString &column);
    void pressOk();
    void pressCancel();
    void pressHelp();
    void reject() override;

private:
    void buildControls();
    void load();
    void presetKnownSource();
    void restoreExternal(const QString &dataSource);
    void optionChosen();
    OdbcBoxes::Values connectValues() const;
    QString BuildConnectString() const;
    bool storeExternal();

    std::array<QString, kFieldRows> m_fieldColumns;
    // A stored password this machine cannot open: kept unless another one is typed.
    QString m_unreadablePassword;
};

#pragma once
// The SQL action dialog: the ODBC connection (a data source, or a driver and a server, with
// user, password and database), the statement, and for a select statement the field to fetch
// and the variable that receives it. It takes and gives its values through the exchange
// values gSQLConnect, gSQLQuery, gSQLFieldToGet and gSQLVarStored (editor/panel_editors.h):
// the caller sets them before it creates the dialog, whose load step fills the fields from
// them, and reads them back when Tag is "ok". Tag is "cancel" after Cancel, Escape or a close
// by the window manager. In statement-only mode (setStatementOnly) the field and variable
// rows are hidden and only statements that change data are accepted.

#include "widgets/odbc_source_boxes.h"

#include <QDialog>
#include <QString>

#include <functional>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class SQLForm : public QDialog {
    Q_OBJECT
public:
    // Runs the load step on the exchange values as they are now.
    explicit SQLForm(QWidget *parent = nullptr);

    QString Tag;
    // The tag of the line window whose variables Insert Var and Browse offer.
    QString ScriptFormTag;

    QGroupBox *Frame1;
    QComboBox *cboDSNList;
    QLineEdit *txtUID;
    QLineEdit *txtPWD;
    QLineEdit *txtDatabase;
    QComboBox *cboDrivers;
    QLineEdit *txtServer;
    QLabel *Label1;
    QLineEdit *SqlQuery;
    QPushButton *InsertVarButton;
    QLabel *Label2;
    QLineEdit *FieldToGet;
    QLabel *Label3;
    QLabel *VarStored;
    QPushButton *Varbutton;
    QPushButton *CmdOk;
    QPushButton *cmdCancel;
    QPushButton *HelpButton;

    // Fills the data-source list ("(None)" first, selected) and the driver list (the
    // drivers of the data sources, each once).
    void GetDSNsAndDrivers();
    // The value of the first exact occurrence of Key in the connect text, up to the next
    // ";" or the end; "" when the key does not occur.
    static QString ConnectItemValue(const QString &ConnectText, const QString &Key);

    // Hides the field and variable rows and moves the buttons up into their place.
    void setStatementOnly();
    bool isStatementOnly() const;

    int showModal();

    // What the operator does, also used by the test driver.
    void chooseDataSource(const QString &name);
    void pressInsertVar();
    void pressBrowse();
    void pressHelp();
    void pressOk();
    void pressCancel();

    static void setTestDriver(std::function<void(SQLForm &)> driver);

    void reject() override;

private:
    void buildControls();
    void load();
    void dataSourceChosen();
    // The operator's refusal of the statement, or "" when it fits the mode.
    QString statementRefusal() const;
    // The boxes as they make the connect text; the kept password when none is typed.
    OdbcBoxes::Values connectValues() const;
    QString chooseVariable() const;

    // A stored password this machine cannot open: kept unless another one is typed.
    QString m_unreadablePassword;
};

#pragma once

#include <QDialog>

class QComboBox;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// "External Source: Toshiba DK280": the serial port the switchboard prints on and the
// switchboard extension of each telephony device. Create, exec(), delete.
class frmSetupCallerIDDK280 : public QDialog {
    Q_OBJECT
public:
    explicit frmSetupCallerIDDK280(QWidget *parent = nullptr);

    QComboBox *cmbPort;
    // One row per device after the no-device row, in device-table order.
    QTreeWidget *lvExtensions;
    QPushButton *cmdEdit;
    QPushButton *OkButton;
    QPushButton *CancelButton;
    QPushButton *HelpButton;

    // Asks for the extension of a row and takes the answer.
    void editExtension(QTreeWidgetItem *row);

private:
    void Form_Load();
    void OkButton_Click();
};

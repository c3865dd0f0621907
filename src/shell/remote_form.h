#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

// Chooses a remote message folder: a folder holding voice.mdb becomes the program folder
// for the rest of the run and is stored as Directories/workstationdir. Create, exec(),
// delete.
class Remoteform : public QDialog {
    Q_OBJECT
public:
    explicit Remoteform(QWidget *parent = nullptr);

    QLineEdit *Text1;
    QPushButton *BrowseButton;
    QPushButton *OkButton;
    QPushButton *CancelButton;

private:
    void BrowseButton_Click();
    void OkButton_Click();
};

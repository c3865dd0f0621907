#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QToolButton;
class QPushButton;

// Editor of one auto-run entry. Create, call NewAutoRun() or EditAutoRun(id), exec(),
// read cancel (false when a row was inserted or updated), delete.
class frmEditAutorun : public QDialog {
    Q_OBJECT
public:
    explicit frmEditAutorun(QWidget *parent = nullptr);

    void NewAutoRun();
    void EditAutoRun(qint32 id);

    qint16 cancel;

    QLineEdit *SCriptBox;
    QToolButton *SelectButton;
    QComboBox *DeviceSelectBox;
    QCheckBox *CheckAutoLoad;
    QCheckBox *CheckAutoActivate;
    QPushButton *OkButton;
    QPushButton *CancelButton;

private:
    void fillDeviceSelectBox();
    void SelectButton_Click();
    void CheckAutoActivate_Click(bool checked);
    void OkButton_Click();
    bool storeEntry();

    // The script the box shows; the entry stores this, never the box's text.
    void chooseScript(const QString &path);

    bool m_newEntry = true;
    QString m_scriptFile;
    qint32 m_autorunID = 0;
};

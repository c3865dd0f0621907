#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// The auto-run list: the scripts opened (and activated) at start-up, with the start-up
// delay. Create, exec(), delete; deleting it stores the delay and whether any listed
// entry activates its line.
class frmAutoRun : public QDialog {
    Q_OBJECT
public:
    explicit frmAutoRun(QWidget *parent = nullptr);
    ~frmAutoRun() override;

    QTreeWidget *AutoRunList;
    QLineEdit *AutoRunDelay;
    QPushButton *AddButton;
    QPushButton *EditButton;
    QPushButton *DeleteButton;
    QPushButton *CloseButton;
    QPushButton *HelpButton;

private:
    void FillAutoRunList();
    void AddButton_Click();
    void EditButton_Click();
    void DeleteButton_Click();
    void HelpButton_Click();
    void Form_Unload();
    QTreeWidgetItem *selectedItem() const;
    static qint32 autorunIdOf(const QTreeWidgetItem *item);

    bool m_listRead = false;
};

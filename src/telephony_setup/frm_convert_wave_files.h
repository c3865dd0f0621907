#pragma once

#include <QDialog>

#include <functional>

class QPushButton;
class QTreeWidget;

// "Convert Wave Files": gathers usable wave prompts that have no ".avi" counterpart yet.
class frmConvertWaveFiles : public QDialog {
    Q_OBJECT
public:
    explicit frmConvertWaveFiles(QWidget *parent = nullptr);

    QTreeWidget *ListView1;
    QPushButton *AddButton;
    QPushButton *DeleteButton;
    QPushButton *ConvertButton;
    QPushButton *CloseButton;
    QPushButton *HelpButton;

    // The file chooser: full paths of the chosen files, empty when cancelled. Tests replace it.
    std::function<QStringList()> ChooseFiles;

private:
    void AddButton_Click();
    void DeleteButton_Click();
    void addRow(const QString &path);
    // Shows why a chosen file cannot be added; false when it can.
    static bool refuseSingle(const QString &path);
    static bool refuseOneOfMany(const QString &folder, const QString &name);
};

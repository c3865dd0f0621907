#pragma once

#include <QDialog>

class QFileSystemModel;
class QPushButton;
class QTreeView;

// The folder chooser's start folder on entry and its result on exit: the chosen folder
// with "/" appended, or "" after Cancel.
extern QString gSelectedDirectory;

// A folder chooser. Set gSelectedDirectory, create, exec(), read gSelectedDirectory, delete.
class SelectDirectoryForm : public QDialog {
    Q_OBJECT
public:
    explicit SelectDirectoryForm(QWidget *parent = nullptr);

    // The folder the list stands at; setting it selects and shows it (false when it is
    // not a folder that can be shown).
    QString dir1Path() const;
    bool setDir1Path(const QString &path);

    QTreeView *Dir1;
    QPushButton *OkButton;
    QPushButton *CancelButton;

    // Escape answers as Cancel.
    void reject() override;

private:
    void OkButton_Click();
    void CancelButton_Click();
    void revealFolder();

    QFileSystemModel *m_folders;
    QString m_revealing; // the start folder, until the operator picks another
};

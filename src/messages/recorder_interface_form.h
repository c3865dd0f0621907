#pragma once

#include <QDialog>

// The greeting editor: the caller sets Filename and the caption, calls OpenFile, shows it
// modally and deletes it. Stand-in until the editor is built: it keeps the file name only.
class recorderinterfaceform : public QDialog {
    Q_OBJECT
public:
    explicit recorderinterfaceform(QWidget *parent = nullptr);

    // Enables the editor's Open and New commands.
    void ShowEditOptions();
    // Makes the editor work on this wave file.
    void OpenFile(const QString &FileName);

    QString Filename;
};

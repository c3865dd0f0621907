#pragma once
// The system's own modal file chooser for prompts, greetings and scripts: its own drive,
// folder and file lists, the description kept beside a file, prompts confined to uservox.
// Protocol: create, optionally preset VoiceFile, DisplayOptions, showModal, read cancel and
// VoiceFile, delete.

#include <QDialog>

#include <functional>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QPushButton;

class VoiceFileForm : public QDialog {
    Q_OBJECT
public:
    explicit VoiceFileForm(QWidget *parent = nullptr);

    // True from the load until a successful OK.
    bool cancel = true;
    // In mode "select" the file chosen so far; after a successful OK the full path chosen.
    QString VoiceFile;

    // OpenMode "open", "saveas", "new", "select" or "question"; Extension without the dot.
    void DisplayOptions(const QString &OpenMode, const QString &Extension, const QString &StartDirectory);
    // Shows the chooser modally, or hands it to the test driver when one is set.
    int showModal();

    // What the operator does, also used by the test driver.
    void chooseDrive(const QString &drive);
    void chooseFolder(const QString &path);
    void clickFile(const QString &fileName);
    void typeName(const QString &name);
    void pressOk();
    void pressCancel();

    // The test hook: while set, showModal runs the driver on the chooser instead of showing it.
    static void setTestDriver(std::function<void(VoiceFileForm &)> driver);

    QLineEdit *Filename;
    QListWidget *filebox;
    QLineEdit *Directory;
    QListWidget *directorybox;
    QComboBox *filetypebox;
    QComboBox *drivebox;
    QGroupBox *Frame1;
    QPlainTextEdit *VoxFileInfo;
    QPushButton *okbutton;
    QPushButton *cancelbutton;

private:
    void buildControls();
    void applyModeRow();
    bool moveFolderList(const QString &path);
    void fillFileList();
    void showDescription(const QString &fileName);
    QString nameWithExtension(const QString &name) const;
    bool nameIsTyped() const;

    QString m_mode;
    QString m_extension;
    QString m_pattern = QStringLiteral("*");
    QString m_lastGoodDrive;
    QString m_folder;
};

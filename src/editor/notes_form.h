#pragma once
// The script notes dialog. cancel is true from the load and false after Ok; Cancel, Escape
// and the close box leave it true. The script keeps CR LF line ends: text() gives them back.

#include <QDialog>
#include <QString>

#include <functional>

class QPlainTextEdit;
class QPushButton;

class frmNotes : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxLength = 18000;

    explicit frmNotes(QWidget *parent = nullptr);

    bool cancel = true;
    QPlainTextEdit *Notes;
    QPushButton *CmdOk;
    QPushButton *cmdCancel;

    // Puts the script's notes into the box.
    void setNotes(const QString &notes);
    // The notes as the script keeps them: the text given, unchanged when nothing was edited.
    QString text() const;
    // The length as the notes count it, each line end two characters.
    static int notesLength(const QString &shown);

    int showModal();

    // What the operator does, also used by the test driver.
    void pressOk();
    void pressCancel();

    static void setTestDriver(std::function<void(frmNotes &)> driver);

private:
    // Keeps the box within the length on typing and pasting; a longer text that was put in
    // is kept, only not made longer.
    void keepWithinLength(int position, int added);

    QString m_given;
    QString m_shown;
    bool m_limiting = false;
    int m_length = 0;
};

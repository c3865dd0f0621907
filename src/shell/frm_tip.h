#pragma once

#include <QDialog>
#include <QRandomGenerator>
#include <QStringList>

class QCheckBox;
class QLabel;
class QPushButton;

// The tip of the day: one line of the edition's tips file at random. Deleting it stores
// "Show Tips at Startup" as Options/ShowTips.
class frmTip : public QDialog {
    Q_OBJECT
public:
    explicit frmTip(QWidget *parent = nullptr);
    ~frmTip() override;

    // The tip at start-up: modal to the person but not to the program, so that lines
    // activate and register while it waits for its reader. It deletes itself when closed.
    static void showWithoutWaiting();
    // The start-up tip, while open, beside the window the start-up opened after it (where
    // the screen has room) and in front of it; in front of the others without one.
    static void keepStartupTipInFront(QWidget *openedAfter);

    // Reads the tips file and shows a random tip; false (reading nothing) when the name is
    // empty or the file does not exist.
    qint16 LoadTips(const QString &FileName);
    // Shows the current tip; nothing while the tip list is empty.
    void DisplayCurrentTip();

    QLabel *lblTipText;
    QPushButton *cmdOK;
    QPushButton *cmdNextTip;
    QCheckBox *chkLoadTipsAtStartup;

private:
    void showRandomTip();

    QStringList m_tips; // in file order, tip n at index n - 1
    qint32 m_currentTip = 0;
    QRandomGenerator m_random;
};

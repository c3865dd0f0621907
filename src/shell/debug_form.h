#pragma once

#include <QMainWindow>

class QAction;
class QPlainTextEdit;

// The debug window: mirrors the trace lines on screen while it is open.
class DebugForm : public QMainWindow {
    Q_OBJECT
public:
    explicit DebugForm(QWidget *parent = nullptr);

    QPlainTextEdit *DebugText;
    QAction *mClear;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
};

// Lets every trace line appear in the debug window while it is open.
void mirrorLogIntoDebugWindow();

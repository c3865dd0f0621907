#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;

// "Communicating with Server": shown modally while a workstation waits for the fax server's
// answer; the station link closes it when the answer (or the failure) arrives.
class frmWrkProgress : public QDialog {
    Q_OBJECT
public:
    explicit frmWrkProgress(QWidget *parent = nullptr);

    QLabel *Label1;
    // 0 to 100; hidden until an upload reports progress.
    QProgressBar *ProgressBar1;
};
